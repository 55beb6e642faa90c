#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vestrel::testing {

// A directory mirrored through vestrel_slowfs at a mount point, for as long as
// this object lives: slow, failing or hanging on command, like a network share.
//
//   SlowMount mount(backing, mountPoint, {"delay / 1000"});
//   if (!mount.ok()) GTEST_SKIP() << mount.skipReason();
//   mount.command("hold /held");
//
// Commands are those of vestrel_slowfs (delay, fail, hold, release, owner,
// clear, stats, reset-stats, ping, ready).  The destructor lets every held request go,
// unmounts (lazily if something is still inside), and ends the daemon, also
// when the daemon no longer answers; no mount outlives the object.
//
// The daemon gets SIGTERM should the thread that made this object end, and
// cleans up by itself then.  A held or delayed request whose caller gets a
// signal (is killed, say) is answered at once with EINTR, as on a share
// mounted so that its callers can be killed: a caller cannot die while its
// request waits unanswered.
class SlowMount {
  public:
    // Mounts (creating mountPoint if needed) and waits until the mount is
    // live and the daemon answers; see ok().
    SlowMount(const std::string& backingDir, const std::string& mountPoint,
              const std::vector<std::string>& rules = {},
              const std::string& daemonPath = defaultDaemonPath());
    ~SlowMount();
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;

    // Where the build put vestrel_slowfs, unless $VESTREL_SLOWFS says otherwise.
    static std::string defaultDaemonPath();

    bool ok() const { return skipReason_.empty(); }
    // Why there is no mount (no /dev/fuse, fusermount3 missing, the daemon's
    // own words...), or "" when ok().
    const std::string& skipReason() const { return skipReason_; }
    const std::string& mountPoint() const { return mountPoint_; }
    pid_t daemonPid() const { return pid_; }
    // What the daemon wrote to stderr so far.
    std::string daemonLog() const;

    // Sends one control line; true when the daemon answers "ok".  The answer
    // (or why none came) goes to *answer.
    bool command(const std::string& line, std::string* answer = nullptr);
    // The counters of "stats" by name (requests, inflight, max_inflight,
    // held, delayed, failed, interrupted, lookup, getattr...); empty without
    // an answer.
    std::map<std::string, long long> stats();

    // What the destructor does, now; later calls do nothing.
    void unmount();

  private:
    std::string exchange(const std::string& line, std::chrono::milliseconds timeout);
    bool mounted() const;
    bool waitExit(std::chrono::milliseconds timeout);
    void detach(std::chrono::milliseconds patience);
    void stopDaemon(bool answering);
    void abortConnection();

    std::string mountPoint_;
    std::string workDir_;  // the control socket and the daemon's log
    std::string socket_;
    std::string device_;  // "major:minor" of the mount, names its FUSE connection
    std::string skipReason_;
    pid_t pid_ = -1;
};

}  // namespace vestrel::testing
