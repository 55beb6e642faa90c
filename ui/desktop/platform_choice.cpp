#include "ui/desktop/platform_choice.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>

namespace {

// Qt takes "-platform NAME" and "--platform NAME" alike, and a trailing
// "-platform" with no name as no choice.
bool namesPlatform(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return false;
    const auto last = arguments.end() - 1;
    return std::any_of(arguments.begin() + 1, last, [](const std::string& argument) {
        return argument == "-platform" || argument == "--platform";
    });
}

}  // namespace

bool shouldRunOnXWayland(const EnvironmentLookup& environment,
                         const std::vector<std::string>& arguments) {
    const bool wayland =
        environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty();
    const bool xwayland = !environment("DISPLAY").empty();
    const bool userChose = !environment("QT_QPA_PLATFORM").empty() || namesPlatform(arguments);
    return wayland && xwayland && !userChose;
}

bool chooseXWaylandUnderWayland(int argc, char** argv) {
    const EnvironmentLookup environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    if (!shouldRunOnXWayland(environment, std::vector<std::string>(argv, argv + argc)))
        return false;
    // Should XWayland not answer after all, Qt falls back to Wayland rather
    // than giving up.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
    return true;
}
