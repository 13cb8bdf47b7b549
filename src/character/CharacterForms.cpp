#include "CharacterForms.h"

#include "frmConsole.h"
#include "frmDbgConsole.h"

void RegisterCharacterForms() {
    windows::Forms().registerForm<frmConsole>();
    windows::Forms().registerForm<frmDbgConsole>();
}
