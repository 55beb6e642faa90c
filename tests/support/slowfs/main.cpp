// vestrel_slowfs: mirrors a directory through FUSE, with lookups, stats and
// directory reads that can be slowed down, failed or held on command, like a
// network share whose server is slow or stops answering.
#define FUSE_USE_VERSION 312

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/slowfs/control_server.h"
#include "tests/support/slowfs/gate.h"
#include "tests/support/slowfs/kernel_channel.h"
#include "tests/support/slowfs/slow_fs.h"

namespace {

constexpr const char* usage =
    "usage: vestrel_slowfs --backing DIR --mount DIR --control SOCKET\n"
    "                      [--rule \"COMMAND\"]... [--threads N] [--debug]\n"
    "Runs in the foreground until SIGTERM, SIGINT or unmount.\n"
    "Commands (on the command line or one a line on the socket; answer \"ok\" or\n"
    "\"error <why>\"):\n"
    "  delay PREFIX MICROSECONDS [OPERATION]\n"
    "                              slow lookup/getattr/opendir/readdir at and below PREFIX,\n"
    "                              or only the OPERATION named (first at the same PREFIX)\n"
    "  fail PREFIX ERRNO           fail them with ERRNO (EIO, ESTALE, 5...; 0 exempts)\n"
    "  hold PREFIX                 block them until released\n"
    "  release PREFIX              remove holds at and below PREFIX\n"
    "  owner PREFIX UID            show UID as the owner at and below PREFIX\n"
    "  clear [PREFIX]              remove every rule (at and below PREFIX)\n"
    "  stats                       ok requests=N inflight=N max_inflight=N held=N ...\n"
    "  reset-stats                 zero the counters; max_inflight starts afresh\n"
    "  ping                        ok\n"
    "  ready                       ok once the kernel has set the mount up, else error\n"
    "For each kind the rule with the longest matching prefix decides.  A held or\n"
    "delayed request whose caller gets a signal (is killed, say) is answered EINTR.\n";

struct Options {
    std::string backing;
    std::string mount;
    std::string control;
    std::vector<std::string> rules;
    unsigned threads = 256;
    bool debug = false;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--debug") {
            options.debug = true;
        } else if (arg == "--backing" && hasValue) {
            options.backing = argv[++i];
        } else if (arg == "--mount" && hasValue) {
            options.mount = argv[++i];
        } else if (arg == "--control" && hasValue) {
            options.control = argv[++i];
        } else if (arg == "--rule" && hasValue) {
            options.rules.push_back(argv[++i]);
        } else if (arg == "--threads" && hasValue) {
            options.threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            return false;
        }
    }
    return !options.backing.empty() && !options.mount.empty() && !options.control.empty() &&
           options.threads > 0;
}

void interrupted(int) {}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    using vestrel::slowfs::Gate;

    // A parent that ignores these must not make us deaf to them; they are
    // taken by one thread below, so every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ::signal(sig, SIG_DFL);
        sigaddset(&stopSignals, sig);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // The loop's main thread sleeps on a semaphore: this signal wakes it.
    struct sigaction wake {};
    wake.sa_handler = interrupted;
    sigaction(SIGUSR1, &wake, nullptr);
    // Modes arrive with the caller's umask already applied.
    ::umask(0);
    // Each node the kernel remembers pins its backing file with a descriptor:
    // a big directory takes as many as we may have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    Gate gate;
    for (const std::string& rule : options.rules) {
        const std::string answer = gate.command(rule);
        if (answer.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "vestrel_slowfs: --rule \"%s\": %s\n", rule.c_str(),
                         answer.c_str());
            return 2;
        }
    }
    const int rootFd = ::open(options.backing.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::fprintf(stderr, "vestrel_slowfs: %s: %s\n", options.backing.c_str(),
                     std::strerror(errno));
        return 1;
    }
    vestrel::slowfs::SlowFs fs(rootFd, gate);

    // Listening before mounting: once the mount shows, commands are taken.
    vestrel::slowfs::ControlServer control(
        [&gate](std::string_view line) { return gate.command(line); });
    if (std::string error = control.listen(options.control); !error.empty()) {
        std::fprintf(stderr, "vestrel_slowfs: %s\n", error.c_str());
        return 1;
    }
    control.start();

    // auto_unmount: fusermount3 unmounts should we die without doing it.
    // allow_other only as root, who may give it: a mount serves its own user
    // alone otherwise, which is all an ordinary user's test run needs, while
    // root's may run the program as another user on it.
    std::string mountOptions = "fsname=vestrel_slowfs,subtype=vestrel_slowfs,auto_unmount";
    if (::geteuid() == 0) mountOptions += ",allow_other";
    std::vector<char*> fuseArgv{argv[0], const_cast<char*>("-o"), mountOptions.data()};
    if (options.debug) fuseArgv.push_back(const_cast<char*>("-d"));
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgv.size()), fuseArgv.data());
    fuse_session* session = fuse_session_new(&args, &vestrel::slowfs::SlowFs::operations(),
                                             sizeof(fuse_lowlevel_ops), fs.userData());
    fuse_opt_free_args(&args);
    if (session == nullptr) return 1;
    if (fuse_session_mount(session, options.mount.c_str()) != 0) {
        fuse_session_destroy(session);
        return 1;
    }
    if (!vestrel::slowfs::hookKernelChannel(session, gate)) {
        std::fprintf(stderr, "vestrel_slowfs: cannot hook the FUSE channel\n");
        fuse_session_unmount(session);
        fuse_session_destroy(session);
        return 1;
    }

    // Held and delayed requests are let go first: the loop joins its workers
    // before it returns, and a held worker would keep it waiting forever.
    std::atomic<bool> loopDone{false};
    const pthread_t loopThread = ::pthread_self();
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (loopDone) return;
        gate.shutdown();
        fuse_session_exit(session);
        // Repeated: the first may come just before the loop starts waiting.
        while (!loopDone) {
            ::pthread_kill(loopThread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, options.threads);
    // Idle workers stay: a burst of parallel stats needs them all again soon.
    fuse_loop_cfg_set_idle_threads(loop, options.threads);
    const int result = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);

    loopDone = true;
    ::pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    gate.shutdown();
    fuse_session_unmount(session);
    fuse_session_destroy(session);
    control.stop();
    return result < 0 ? 1 : 0;
}
