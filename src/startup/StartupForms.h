#pragma once

// Registers frmTimer with the form registry.
void RegisterStartupForms();
