#pragma once

#include "DesktopControl.h"
#include "EngineOptions.h"

#include <memory>

// The desktop character engine, reached through automation as "Agent.Control.2".
namespace agent::engine {

// The class name the engine is registered under.
inline constexpr const char* kControlClass = "Agent.Control.2";

// Registers the engine's factory for "Agent.Control.2". Every control made
// reads character files with the loader.
void RegisterDesktopEngine(Loader loader);

// True when the program can show the engine's windows on a screen: a Qt
// Widgets application on a windowing platform (X11, or Wayland where the
// windows cannot be placed), not a headless one (offscreen, minimal).
bool CanShowWindows();

// A new control, or null when no display can be opened (see CanShowWindows).
std::unique_ptr<DesktopControl> CreateDesktopControl(Loader loader);

// Call before the application object is made. The engine places its windows
// at screen coordinates, which Wayland does not allow its clients: in a
// Wayland session with XWayland the program runs on X11 instead. Without any
// display the program starts offscreen, so that the engine refuses to start
// and start-up reports it on standard error. An explicit QT_QPA_PLATFORM is kept.
void PreferX11Platform();

// Call before PreferX11Platform. True when the program has a display to run on:
// an explicit QT_QPA_PLATFORM, or an X display (XWayland in a Wayland session)
// that accepts a connection. Otherwise writes one line saying what is missing
// and how to run the program, starting with "program: ", to standard error and
// returns false, so that the program ends instead of Qt aborting.
bool CheckDisplay(const char* program);

} // namespace agent::engine
