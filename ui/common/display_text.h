#pragma once

#include <QString>
#include <string_view>

// A report line as the window shows it: bytes that are not UTF-8 and line
// breaks (LF, CR) inside a name each become U+FFFD, so one report line stays
// one line. The engine keeps the exact bytes.
QString displayLine(std::string_view line);
