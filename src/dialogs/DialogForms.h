#pragma once

// Registers the lookup, result, naming and about windows (frmWhois,
// frmWhoisResult, frmName, frmAbout) with the form registry.
void RegisterDialogForms();
