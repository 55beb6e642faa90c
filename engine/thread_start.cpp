#include "engine/thread_start.h"

#include <atomic>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

namespace vestrel {

namespace {

std::atomic<bool> startsRefused{false};

std::mutex reportMutex;
ThreadStartReport& report() {
    static ThreadStartReport current;
    return current;
}

// What the system answers when it has no thread to give.
std::string reasonOf(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

std::thread started(std::function<void()> work) {
    if (startsRefused.load(std::memory_order_relaxed))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
}

}  // namespace

std::string tryStartThread(std::thread& thread, std::function<void()> work) {
    try {
        thread = started(std::move(work));
        return {};
    } catch (const std::exception& error) {
        return reasonOf(error);
    }
}

std::string tryStartDetached(std::function<void()> work) {
    std::thread thread;
    std::string refused = tryStartThread(thread, std::move(work));
    if (thread.joinable()) thread.detach();
    return refused;
}

bool startDetached(std::string_view what, std::function<void()> work) {
    const std::string refused = tryStartDetached(std::move(work));
    if (refused.empty()) return true;
    tellThreadRefused(what, refused);
    return false;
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
