#pragma once

#include <functional>

namespace windows {

// Runs the callback on the event loop when the process is asked to end by
// SIGTERM, SIGINT or SIGHUP (logout, Ctrl+C, a closed terminal), so that the
// program can take its ordinary ending path and store what it must. Signals
// arriving before the callback has run are folded into one call. Call once,
// after the application object exists.
void OnTerminationSignal(std::function<void()> callback);

} // namespace windows
