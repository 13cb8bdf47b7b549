#include "NoticeForms.h"

#include "frmNoticePrefs.h"

void RegisterNoticeForms() {
    windows::Forms().registerForm<frmNoticePrefs>();
}
