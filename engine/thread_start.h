#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vestrel {

// What every thread start has in common, whichever WorkPort makes it.
// std::thread throws when the system has no thread to give (too many
// threads, too little memory), and an exception out of a thread start would
// end the program; it becomes an answer instead, and the caller refuses the
// work its own way.

// The system's reason in an exception a thread start threw.
std::string threadStartFailure(const std::exception& error);
// "" unless tests have every start refused (setThreadStartsRefused): then
// the reason an exhausted system would give.
std::string refusedThreadStart();

// Tells the line "vestrel: could not start <what>: <reason>".
void tellThreadRefused(std::string_view what, std::string_view reason);

// Where the lines go: standard error, unless a report is set (tests hear
// them there). An empty report goes back to standard error.
using ThreadStartReport = std::function<void(const std::string& line)>;
void setThreadStartReport(ThreadStartReport report);

// For tests: while set, every thread start fails as an exhausted system's
// would (std::system_error, EAGAIN), before any thread is made.
void setThreadStartsRefused(bool refused);

}  // namespace vestrel
