#pragma once

#include <string>

namespace vestrel {

// The XDG autostart entry's file name, in $XDG_CONFIG_HOME/autostart.
inline constexpr const char* kAutostartEntryName = "example.brenlow.Vestrel.desktop";

// One argument of a desktop entry's Exec key: quoted when it holds a blank
// or another reserved character, with '"', '`', '$' and '\' escaped inside
// the quotes, '%' doubled, and then escaped as every string value is.
std::string execArgument(const std::string& argument);

// The autostart entry that starts the executable at the given absolute path
// watching (--watch) when the user logs in.
std::string autostartEntryText(const std::string& executable);

}  // namespace vestrel
