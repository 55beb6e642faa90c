/*
 * Runs a command line under /bin/sh with a pipe as its input and reports how it ended.
 * startShellCommand builds the argument and environment arrays, spawns the shell as SpawnSetup
 * describes and hands the process ID and the pipe's writing end to the caller. The caller writes
 * the input, closes that end and then calls waitForShellCommand, which also reaps the process.
 * Waiting before closing can hang for good when the command reads its input to the end.
 */
#include "platform/shell_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace vestrel {

namespace {

std::string nameOf(const std::string& entry) {
    // Only the first '=' counts: "A=b=c" gives "A". Without one, find returns npos and the whole
    // entry is the name.
    return entry.substr(0, entry.find('='));
}

// This process's environment with the entries given put in place of their names.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (char** item = environ; item && *item; ++item) {
        const std::string entry(*item);
        bool replaced = false;
        // Whole names are compared, so "PATH=/x" displaces PATH but leaves PATH_INFO alone.
        for (const std::string& own : entries) replaced = replaced || nameOf(own) == nameOf(entry);
        if (!replaced) result.push_back(entry);
    }
    result.insert(result.end(), entries.begin(), entries.end());
    return result;
}

// The result points into the strings of `texts`, which must outlive it and stay unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Owns the spawn's attributes and file actions for the length of the call.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    explicit SpawnSetup(int input) {
        posix_spawn_file_actions_init(&actions);
        // The duplicate does not inherit close-on-exec, so the command keeps its standard input
        // while the original pipe descriptors vanish at exec.
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        // What the command prints goes to standard error and so stays out of this process's own
        // standard output.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        posix_spawnattr_init(&attributes);
        // The thread that starts it may block SIGPIPE, and the program may
        // ignore it: the command gets the ordinary signal behaviour.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without these flags posix_spawn would ignore the mask and the default set prepared
        // above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same attributes and file actions a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::variant<ShellCommand, std::string> startShellCommand(
    const std::string& command, const std::vector<std::string>& environment) {
    int pipeEnds[2];
    // O_CLOEXEC keeps the writing end out of the command; holding it itself, the command would
    // never see its input end.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
    std::vector<std::string> arguments = {"/bin/sh", "-c", command};
    std::vector<std::string> variables = environmentWith(environment);
    const std::vector<char*> argv = pointers(arguments);
    const std::vector<char*> envp = pointers(variables);
    pid_t pid = 0;
    int status = 0;
    {
        SpawnSetup setup(pipeEnds[0]);
        status = posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv.data(),
                             envp.data());
    }
    // The command has its own duplicate. If this end stayed open here, writes after the command's
    // end would fill the pipe and block instead of failing with EPIPE.
    close(pipeEnds[0]);
    // posix_spawn returns the error number itself, so status is used here and not errno.
    if (status != 0) {
        close(pipeEnds[1]);
        return std::string(std::strerror(status));
    }
    return ShellCommand{pid, pipeEnds[1]};
}

std::string waitForShellCommand(pid_t pid) {
    int status = 0;
    // A signal handled during the wait interrupts waitpid with EINTR while the command still runs,
    // so the wait starts again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::string("cannot wait for it: ") + std::strerror(errno);
    }
    // A command the shell cannot find also arrives here, as "exit status 127", because the shell
    // itself did start.
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string()
                                        : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace vestrel
