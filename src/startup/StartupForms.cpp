#include "StartupForms.h"

#include "frmTimer.h"

void RegisterStartupForms() {
    windows::Forms().registerForm<frmTimer>();
}
