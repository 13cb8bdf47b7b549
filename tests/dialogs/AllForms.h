#pragma once

#include "bridge/BridgeForms.h"
#include "character/CharacterForms.h"
#include "dialogs/DialogForms.h"
#include "notices/NoticeForms.h"
#include "startup/StartupForms.h"

namespace dlgtest {

// Every window of the program in the form registry, as the program registers them.
inline void registerAllForms() {
    RegisterStartupForms();
    RegisterNoticeForms();
    RegisterBridgeForms();
    RegisterCharacterForms();
    RegisterDialogForms();
}

} // namespace dlgtest
