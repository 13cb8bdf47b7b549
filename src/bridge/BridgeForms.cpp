#include "BridgeForms.h"

#include "frmConnect.h"
#include "frmDengon.h"

void RegisterBridgeForms() {
    windows::Forms().registerForm<frmConnect>();
    windows::Forms().registerForm<frmDengon>();
}
