#include "modMain.h"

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

} // namespace

void setProcessEndHook(ProcessEndHook hook) {
    endHook() = std::move(hook);
}

bool IsAlreadyRunning() {
    return windows::FindWindowA(QStringLiteral("LM2TimerForm"));
}

void Main() {
    if (IsAlreadyRunning()) {
        EndProgram();
        return;
    }
}

void EndProgram() {
    if (endHook()) {
        endHook()();
        return;
    }
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace modMain
