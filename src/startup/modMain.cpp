#include "modMain.h"

#include "Global.h"
#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Markers.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

namespace modMain {

namespace {

ProcessEndHook& endHook() {
    static ProcessEndHook hook;
    return hook;
}

// The windows that EndProgram unloads, in this order; the timer window last.
const char* const UnloadOrder[] = {"frmConsole", "frmDbgConsole", "frmAbout", "frmNoticePrefs",
                                   "frmConnect", "frmDengon",     "frmWhois", "frmTimer"};

} // namespace

void setProcessEndHook(ProcessEndHook hook) {
    endHook() = std::move(hook);
}

bool IsAlreadyRunning() {
    return windows::FindWindowA(QStringLiteral("LM2TimerForm"));
}

void Main() {
    // 1. One copy only.
    if (IsAlreadyRunning()) {
        EndProgram();
        return;
    }
    // 2. The character.
    CharObj = new LM2Char;
    if (!CharObj->Inititalize()) {
        CharObj->ErrorDialog();
        EndProgram();
        return;
    }
    // 3. The first run asks for the character's name.
    if (CharObj->LM2CharName().isEmpty()) {
        windows::Forms().showModal(QStringLiteral("frmName"));
        if (!CharObj) {
            return; // the program ended while the dialog was open
        }
    }
    // 4. The bridge to the host.
    BridgeObj = new LM2RINKLE;
    if (!BridgeObj->Inititalize()) {
        BridgeObj->ErrorDialog();
        EndProgram();
        return;
    }
    // 5. Place and show the character; its menu on.
    CharObj->MoveToHomePos();
    CharObj->Show();
    CharObj->CommadsVisible(true);
    // 6. The notice lists (they ask the bridge for channel members).
    NoticeList::InitNoticeLists();
    // 7. The timer window: the mood tick starts and the caption marks this copy.
    windows::Forms().load(QStringLiteral("frmTimer"));
}

void EndProgram() {
    if (CharObj) {
        LM2Char* c = CharObj;
        c->Uninitialize();
        CharObj = nullptr;
        c->deleteLater();
    }
    if (BridgeObj) {
        LM2RINKLE* b = BridgeObj;
        b->Uninitialize();
        BridgeObj = nullptr;
        b->deleteLater();
    }
    for (const char* name : UnloadOrder) {
        windows::Forms().unload(QString::fromLatin1(name));
    }
    if (endHook()) {
        endHook()();
        return;
    }
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace modMain
