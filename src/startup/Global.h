#pragma once

class LM2Char;
class LM2RINKLE;

// The program's two long-lived objects. Both are null before modMain::Main
// creates them and after modMain::EndProgram has released them; every user
// tests for null first and then does nothing.
//
// Ownership: Main creates each with new; EndProgram calls its Uninitialize,
// sets the pointer to null and then deletes the object with deleteLater(),
// because EndProgram can run inside one of the object's own handlers (the
// character's hide completing ends the program). Nobody else deletes them.
extern LM2Char* CharObj;
extern LM2RINKLE* BridgeObj;
