#pragma once

// Registers the character's windows (frmConsole, frmDbgConsole) with the form registry.
void RegisterCharacterForms();
