#pragma once

// Registers the notice settings window (frmNoticePrefs) with the form registry.
void RegisterNoticeForms();
