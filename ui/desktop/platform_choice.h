#pragma once

#include <functional>
#include <string>
#include <vector>

// Whether the program runs as an X11 client through XWayland on a Wayland
// session. A native Wayland client can neither stay on top nor keep out of
// the taskbar, and the alert relies on both.

// The value of an environment variable, empty when it is unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

// True on a Wayland session (XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY
// set) that offers XWayland (DISPLAY set), when the user has chosen no
// platform: QT_QPA_PLATFORM unset or empty and no -platform NAME among the
// arguments (argv[0] first, as main receives them).
bool shouldRunOnXWayland(const EnvironmentLookup& environment,
                         const std::vector<std::string>& arguments);

// Before the QApplication is constructed: points Qt at XWayland when
// shouldRunOnXWayland holds for this process, and answers whether it did.
bool chooseXWaylandUnderWayland(int argc, char** argv);
