#include "Global.h"

LM2Char* CharObj = nullptr;
LM2RINKLE* BridgeObj = nullptr;
