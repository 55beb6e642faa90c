#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vestrel {

// Every thread of the program starts here. std::thread throws when the
// system has no thread to give (too many threads, too little memory), and an
// exception out of a thread start would end the program; here it becomes an
// answer, and the caller refuses the work its own way.

// Starts work on a thread of its own, left to run. Answers "" once started,
// else the system's reason; says nothing and never throws.
std::string tryStartDetached(std::function<void()> work);
// The same for a thread its owner joins.
std::string tryStartThread(std::thread& thread, std::function<void()> work);

// Starts work on a detached thread, or tells the line
// "vestrel: could not start <what>: <reason>" and answers false.
bool startDetached(std::string_view what, std::function<void()> work);
// Tells that line (for a caller that used the try forms).
void tellThreadRefused(std::string_view what, std::string_view reason);

// Where the lines go: standard error, unless a report is set (tests hear
// them there). An empty report goes back to standard error.
using ThreadStartReport = std::function<void(const std::string& line)>;
void setThreadStartReport(ThreadStartReport report);

// For tests: while set, every thread start fails as an exhausted system's
// would (std::system_error, EAGAIN), before any thread is made.
void setThreadStartsRefused(bool refused);

}  // namespace vestrel
