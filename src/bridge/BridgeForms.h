#pragma once

// Registers the bridge's windows (frmConnect, frmDengon) with the form registry.
void RegisterBridgeForms();
