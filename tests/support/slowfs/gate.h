#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vestrel::slowfs {

// The kinds of request the rules act on, counted separately in "stats".
enum class Operation { lookup, getattr, opendir, readdir };

// Marks one request waiting in Gate::pass() as given up by the kernel.
class Interruption {
    friend class Gate;
    bool raised_ = false;  // under the gate's mutex
};

// The rules of the slow file system and the requests passing through them.
//
// Rules apply to a path relative to the mount root ("/", "/held/sub") and to
// everything below it.  For each kind (delay, fail) the rule with the longest
// matching prefix decides, so "fail /ok 0" exempts /ok from "fail / EIO".  A
// delay may be for one kind of request ("delay /big 200000 readdir", a server
// slow to list): at the same prefix it goes before a delay for every kind.  A
// request is first delayed, then waits while any hold covers it, then fails.
// An owner rule changes no request, only the owner that entries show, as a
// share may show another user's files.
class Gate {
  public:
    // Runs one control line; answers the reply without its newline: "ok",
    // "ok key=value ..." for stats, or "error <why>".
    std::string command(std::string_view line);

    // Called by a delayable request on path before it does its work: waits
    // out delays and holds, and answers the errno to fail with, or 0.  Once
    // interrupt() is called on its interruption, the wait ends with EINTR.
    int pass(Operation operation, const std::string& path, Interruption* interruption = nullptr);

    // The kernel gave up on the request waiting with interruption: its caller
    // got a signal.  From any thread.
    void interrupt(Interruption& interruption);

    // Every request the kernel hands over, delayable or not, is counted from
    // its reading until its answer.
    void started();
    void finished();

    // Ends every wait, now and later: the daemon is going away.
    void shutdown();

    // The owner that path shows: the owner rule's, else its own.
    uid_t ownerOf(const std::string& path, uid_t own);

    // The kernel has finished setting the mount up: "ready" answers ok.
    void markReady() { ready_ = true; }

  private:
    bool anyRules() const;
    std::int64_t delayFor(Operation operation, const std::string& path) const;
    bool held(const std::string& path) const;
    std::string stats() const;
    void resetStats();

    std::mutex mutex_;
    std::condition_variable released_;  // holds removed, or shutdown
    std::condition_variable stopping_;  // shutdown only: ends delays early
    bool shutdown_ = false;
    std::map<std::string, std::int64_t> delays_;              // prefix -> microseconds
    std::map<std::string, std::int64_t> operationDelays_[4];  // the same, by Operation
    std::map<std::string, int> failures_;                     // prefix -> errno, 0 exempts
    std::set<std::string> holds_;
    std::map<std::string, uid_t> owners_;  // prefix -> the owner shown
    int heldNow_ = 0;

    std::atomic<bool> ready_{false};
    std::atomic<std::int64_t> inFlight_{0};
    std::atomic<std::int64_t> maxInFlight_{0};
    std::atomic<std::int64_t> requests_{0};
    std::atomic<std::int64_t> delayed_{0};
    std::atomic<std::int64_t> heldTotal_{0};
    std::atomic<std::int64_t> failed_{0};
    std::atomic<std::int64_t> interrupted_{0};
    std::atomic<std::int64_t> byOperation_[4] = {};
};

// "/a//b/" -> "/a/b"; an empty answer for anything not starting with '/'.
std::string normalPrefix(std::string_view text);

// True when prefix is path itself or one of its parents.
bool covers(const std::string& prefix, const std::string& path);

// "EIO", "eio" or "5" -> 5; -1 when unknown.  "0" is accepted (no failure).
int parseErrno(std::string_view text);

}  // namespace vestrel::slowfs
