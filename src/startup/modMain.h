#pragma once

#include <functional>

// Vantor's entry and its one ending path.
namespace modMain {

// True when a top-level window captioned "LM2TimerForm" exists (a running Vantor).
bool IsAlreadyRunning();

// Brings the program up; returns to the event loop (or after EndProgram in tests).
void Main();

// Ends the program: releases the character and the bridge, unloads the open
// windows in their fixed order, then ends the process at once through the
// process-end hook.
void EndProgram();

// The final step of EndProgram. The default flushes the standard streams and
// ends the process; tests replace it to observe the ending in-process.
using ProcessEndHook = std::function<void()>;
void setProcessEndHook(ProcessEndHook hook);

} // namespace modMain
