#include "DialogForms.h"

#include "frmAbout.h"
#include "frmName.h"
#include "frmWhois.h"
#include "frmWhoisResult.h"

void RegisterDialogForms() {
    windows::Forms().registerForm<frmWhois>();
    windows::Forms().registerForm<frmWhoisResult>();
    windows::Forms().registerForm<frmName>();
    windows::Forms().registerForm<frmAbout>();
}
