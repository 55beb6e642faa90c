/*
 * Builds the text of a desktop entry whose Exec line runs the given executable. The path passes
 * through two layers of escaping, first that of a quoted Exec argument and then that of a string
 * value. The order matters because the second layer must also double the backslashes the first one
 * put in.
 */
#include "engine/autostart_entry.h"

#include <string_view>

namespace vestrel {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// The escapes of a string value: the file is read line by line.
std::string escapedValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string execArgument(const std::string& argument) {
    std::string quoted;
    // Without quotes an empty argument would vanish from the line.
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    for (const char c : argument) {
        if (c == '%') quoted += '%';  // %% is a percent sign, not a field code
        // Each character escaped here is also in kReserved, so a text that holds one is quoted.
        if (needsQuotes && kEscapedInQuotes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    // A $ becomes \$ inside the quotes and then \\$ in the file.
    return escapedValue(needsQuotes ? '"' + quoted + '"' : quoted);
}

std::string autostartEntryText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vestrel\n"
           "Comment=Start watching the chosen directories at login\n"
           "Exec=" +
           execArgument(executable) +
           " --watch\n"
           "Icon=example.brenlow.Vestrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace vestrel
