/*
 * Turns a thread start that failed, or is made to fail, into a reason text, and sends the line
 * about it to one replaceable report or else to standard error.
 */
#include "engine/thread_start.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

namespace vestrel {

namespace {

std::atomic<bool> startsRefused{false};

// Held while the report runs, so lines from several threads come one at a time. A report must not
// call tellThreadRefused or setThreadStartReport itself: the mutex is not recursive.
std::mutex reportMutex;
ThreadStartReport& report() {
    static ThreadStartReport current;
    return current;
}

}  // namespace

std::string threadStartFailure(const std::exception& error) {
    // The code's message is the system's reason alone; what() may put other text around it.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

std::string refusedThreadStart() {
    if (!startsRefused.load(std::memory_order_relaxed)) return {};
    return std::make_error_code(std::errc::resource_unavailable_try_again).message();
}

void tellThreadRefused(std::string_view what, std::string_view reason) {
    std::string line = "vestrel: could not start ";
    line.append(what).append(": ").append(reason);
    std::lock_guard lock(reportMutex);
    if (report())
        report()(line);
    else
        std::cerr << line << '\n' << std::flush;
}

void setThreadStartReport(ThreadStartReport newReport) {
    std::lock_guard lock(reportMutex);
    report() = std::move(newReport);
}

void setThreadStartsRefused(bool refused) {
    startsRefused.store(refused, std::memory_order_relaxed);
}

}  // namespace vestrel
