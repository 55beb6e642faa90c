/*
 * Decides for each request whether it waits, fails or goes through, by rules that text commands
 * set per path prefix while requests are running. command() changes the rules and pass() applies
 * them, both under mutex_, which the waits give up so that commands still get in. A request sleeps
 * on stopping_ for a delay and then on released_ for a hold; interrupt() and shutdown() wake both.
 * A rule applies to its prefix and everything below it, and the longest matching prefix wins.
 */
#include "tests/support/slowfs/gate.h"

#include <string.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <iterator>
#include <vector>

namespace vestrel::slowfs {
namespace {

// The words are views into line, so they may be used only as long as the caller's text lives.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The two overloads let eraseCovered() walk a plain set of prefixes and a map keyed by prefix
// alike.
const std::string& keyOf(const std::string& key) {
    return key;
}
template <typename Value>
const std::string& keyOf(const std::pair<const std::string, Value>& entry) {
    return entry.first;
}

// The rule with the longest prefix covering path: path itself, then each
// parent up to "/".  Rules are few but requests many, so no scan of them all.
template <typename Rules>
typename Rules::const_iterator longest(const Rules& rules, const std::string& path) {
    // The path must start with "/", as the walk ends there. With a rule on /dir, "/dir/sub/g" is
    // looked up as itself, then as "/dir/sub", then found as "/dir".
    if (rules.empty()) return rules.end();
    std::string candidate = path;
    while (true) {
        auto found = rules.find(candidate);
        if (found != rules.end() || candidate == "/") return found;
        std::size_t slash = candidate.rfind('/');
        // A slash at index 0 is kept, so "/dir" shortens to "/" and not to an empty string.
        candidate.resize(slash == 0 ? 1 : slash);
    }
}

template <typename Rules>
void eraseCovered(Rules& rules, const std::string& prefix) {
    for (auto it = rules.begin(); it != rules.end();) {
        if (covers(prefix, keyOf(*it))) {
            it = rules.erase(it);
        } else {
            ++it;
        }
    }
}

// The order must match the values of Operation: the index found here picks the entry of
// operationDelays_ that delayFor() reads by operation, and stats() prints the counters in this
// order.
constexpr std::string_view operationNames[] = {"lookup", "getattr", "opendir", "readdir"};

bool parseOperation(std::string_view text, int& operation) {
    for (int i = 0; i < static_cast<int>(std::size(operationNames)); ++i) {
        if (text == operationNames[i]) {
            operation = i;
            return true;
        }
    }
    return false;
}

// Takes the whole text or nothing: "5x", "-5", an empty word and a number too large for 64 bits
// are all refused.
bool parseCount(std::string_view text, std::int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

// Gives the one spelling under which rules are stored, or an empty string for a refusal. "//dir/"
// becomes "/dir" because empty components are dropped, and "/" stays "/".
std::string normalPrefix(std::string_view text) {
    if (text.empty() || text.front() != '/') return {};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t slash = text.find('/', i);
        if (slash == std::string_view::npos) slash = text.size();
        std::string_view component = text.substr(i, slash - i);
        // A rule on "." or ".." would never match what the kernel asks for.
        if (component == "." || component == "..") return {};
        if (!component.empty()) out.append("/").append(component);
        i = slash + 1;
    }
    return out.empty() ? "/" : out;
}

// The character after the prefix must be a slash, so "/dir" covers "/dir/f" but not "/dirx/f". The
// root goes first because it already ends in the slash that this test looks for.
bool covers(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return true;
    return path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// Returns -1 for a refusal, since 0 is a valid answer: a fail rule with 0 exempts its prefix from
// a shorter one. Names match in any case, so "eio" gives EIO.
int parseErrno(std::string_view text) {
    std::int64_t number = 0;
    if (parseCount(text, number)) return number < 4096 ? static_cast<int>(number) : -1;
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int e = 1; e < 4096; ++e) {
        const char* name = ::strerrorname_np(e);
        if (name != nullptr && upper == name) return e;
    }
    return -1;
}

std::string Gate::command(std::string_view line) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) return "error empty command";
    const std::string_view verb = w[0];
    auto usage = [](const char* text) { return std::string("error usage: ") + text; };
    std::string prefix;
    if (w.size() >= 2) {
        // The second word is checked as a prefix before the verb is known, so "stats extra" gets
        // the prefix error and not the usage text.
        prefix = normalPrefix(w[1]);
        if (prefix.empty()) return "error a prefix starts with / and has no . or .. components";
    }

    std::lock_guard lock(mutex_);
    if (verb == "ping") {
        if (w.size() != 1) return usage("ping");
    } else if (verb == "ready") {
        if (w.size() != 1) return usage("ready");
        if (!ready_) return "error the kernel has not set the mount up yet";
    } else if (verb == "delay") {
        std::int64_t microseconds = 0;
        int operation = -1;
        // The word count is tested first, as w[2] and w[3] may not exist. Without a fourth word
        // operation stays -1, which selects the delays for every operation.
        if (w.size() < 3 || w.size() > 4 || !parseCount(w[2], microseconds) ||
            (w.size() == 4 && !parseOperation(w[3], operation))) {
            return usage("delay <prefix> <microseconds> [lookup|getattr|opendir|readdir]");
        }
        (operation < 0 ? delays_ : operationDelays_[operation])[prefix] = microseconds;
    } else if (verb == "fail") {
        if (w.size() != 3) return usage("fail <prefix> <errno name or number>");
        const int error = parseErrno(w[2]);
        if (error < 0) return "error unknown errno '" + std::string(w[2]) + "'";
        failures_[prefix] = error;
    } else if (verb == "owner") {
        std::int64_t uid = 0;
        // The largest 32-bit value is refused because uid_t(-1) conventionally means "no user".
        if (w.size() != 3 || !parseCount(w[2], uid) || uid > 0xfffffffe)
            return usage("owner <prefix> <user ID>");
        owners_[prefix] = static_cast<uid_t>(uid);
    } else if (verb == "hold") {
        if (w.size() != 2) return usage("hold <prefix>");
        holds_.insert(prefix);
    } else if (verb == "release") {
        if (w.size() != 2) return usage("release <prefix>");
        // Drops holds at or below the prefix, not above it: "release /dir/sub" leaves "hold /dir"
        // in force. Woken requests look up their own path again and go back to sleep if another
        // hold still covers it.
        eraseCovered(holds_, prefix);
        released_.notify_all();
    } else if (verb == "clear") {
        if (w.size() > 2) return usage("clear [prefix]");
        if (w.size() == 1) prefix = "/";
        eraseCovered(delays_, prefix);
        for (auto& delays : operationDelays_) eraseCovered(delays, prefix);
        eraseCovered(failures_, prefix);
        eraseCovered(holds_, prefix);
        eraseCovered(owners_, prefix);
        // Only holds are let go early; a request already in its delay sleeps out the time it was
        // given.
        released_.notify_all();
    } else if (verb == "stats") {
        if (w.size() != 1) return usage("stats");
        return "ok " + stats();
    } else if (verb == "reset-stats") {
        if (w.size() != 1) return usage("reset-stats");
        resetStats();
    } else {
        return "error unknown command '" + std::string(verb) + "'";
    }
    return "ok";
}

// Returns 0 to let the request through, or the errno to answer with. The order is delay, hold,
// interruption, failure, so one request can be delayed, then held, and still fail.
int Gate::pass(Operation operation, const std::string& path, Interruption* interruption) {
    ++byOperation_[static_cast<int>(operation)];
    std::unique_lock lock(mutex_);
    if (!anyRules()) return 0;

    auto interrupted = [interruption] { return interruption && interruption->raised_; };
    const std::int64_t delay = delayFor(operation, path);
    if (delay > 0 && !shutdown_) {
        ++delayed_;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay);
        // The predicate is checked before sleeping too, so an interruption raised before this
        // point ends the wait at once.
        stopping_.wait_until(lock, until, [&] { return shutdown_ || interrupted(); });
    }
    // Looked up after the delay, so a hold set in the meantime still catches the request.
    if (!shutdown_ && !interrupted() && held(path)) {
        ++heldNow_;
        ++heldTotal_;
        released_.wait(lock, [&] { return shutdown_ || interrupted() || !held(path); });
        --heldNow_;
    }
    // Goes before the fail rules: an interrupted request gets EINTR even where a rule names
    // another error.
    if (interrupted()) {
        ++interrupted_;
        return EINTR;
    }
    auto failure = longest(failures_, path);
    if (failure == failures_.end() || failure->second == 0) return 0;
    ++failed_;
    return failure->second;
}

// The longest prefix decides; at one prefix, a rule for the operation goes
// before one for every operation.
std::int64_t Gate::delayFor(Operation operation, const std::string& path) const {
    // A rule of 0 also ends the search. With "delay /dir 1000" and "delay /dir 0 readdir", a
    // readdir of /dir finds 0 first, while a lookup of /dir/f climbs to /dir and gets 1000.
    const auto& forOperation = operationDelays_[static_cast<int>(operation)];
    if (delays_.empty() && forOperation.empty()) return 0;
    std::string candidate = path;
    while (true) {
        for (const auto* rules : {&forOperation, &delays_}) {
            auto found = rules->find(candidate);
            if (found != rules->end()) return found->second;
        }
        if (candidate == "/") return 0;
        std::size_t slash = candidate.rfind('/');
        candidate.resize(slash == 0 ? 1 : slash);
    }
}

// Owner rules are left out because pass() never consults them; only ownerOf() does.
bool Gate::anyRules() const {
    for (const auto& delays : operationDelays_)
        if (!delays.empty()) return true;
    return !delays_.empty() || !failures_.empty() || !holds_.empty();
}

uid_t Gate::ownerOf(const std::string& path, uid_t own) {
    std::lock_guard lock(mutex_);
    auto owner = longest(owners_, path);
    return owner == owners_.end() ? own : owner->second;
}

bool Gate::held(const std::string& path) const {
    return longest(holds_, path) != holds_.end();
}

// The flag is set under the mutex, so it cannot slip in between a waiter's check and its sleep and
// leave it asleep. Both conditions are notified because the request may be in either wait.
void Gate::interrupt(Interruption& interruption) {
    std::lock_guard lock(mutex_);
    interruption.raised_ = true;
    released_.notify_all();
    stopping_.notify_all();
}

void Gate::started() {
    ++requests_;
    const std::int64_t now = ++inFlight_;
    std::int64_t max = maxInFlight_.load();
    // A failed exchange reloads max, so the loop ends once another thread has recorded a peak at
    // least as high. With now 5 and max 3, a rival storing 6 makes this thread stop.
    while (now > max && !maxInFlight_.compare_exchange_weak(max, now)) {
    }
}

void Gate::finished() {
    --inFlight_;
}

// Requests that arrive later skip both waits too, but fail rules still apply to them.
void Gate::shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    released_.notify_all();
    stopping_.notify_all();
}

// Takes no lock itself: command() already holds mutex_ when it calls this.
std::string Gate::stats() const {
    auto field = [](const char* name, std::int64_t value) {
        return std::string(name) + "=" + std::to_string(value);
    };
    const auto& op = byOperation_;
    return field("requests", requests_) + " " + field("inflight", inFlight_) + " " +
           field("max_inflight", maxInFlight_) + " " + field("held", heldNow_) + " " +
           field("held_total", heldTotal_) + " " + field("delayed", delayed_) + " " +
           field("failed", failed_) + " " + field("interrupted", interrupted_) + " " +
           field("lookup", op[0]) + " " + field("getattr", op[1]) + " " + field("opendir", op[2]) +
           " " + field("readdir", op[3]);
}

// The in-flight and currently held counts stay, as those requests will still count themselves
// down. The peak restarts from the present load: with 3 requests waiting, max_inflight becomes 3,
// not 0.
void Gate::resetStats() {
    requests_ = 0;
    delayed_ = 0;
    heldTotal_ = 0;
    failed_ = 0;
    interrupted_ = 0;
    for (auto& count : byOperation_) count = 0;
    maxInFlight_ = inFlight_.load();
}

}  // namespace vestrel::slowfs
