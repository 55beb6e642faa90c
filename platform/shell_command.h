#pragma once

#include <sys/types.h>

#include <string>
#include <variant>
#include <vector>

namespace vestrel {

// A command line running under /bin/sh, its standard input a pipe this
// process writes, its standard output and error this process's standard error.
struct ShellCommand {
    pid_t pid;
    int input;  // the pipe's writing end; close it to end the command's input
};

// Starts `/bin/sh -c command` with this process's environment plus the
// "NAME=value" entries given (which replace those of the same name). The
// command starts with no signal blocked or ignored. The reason when it cannot.
std::variant<ShellCommand, std::string> startShellCommand(
    const std::string& command, const std::vector<std::string>& environment);

// Waits for the command to end; nothing when it ended with status 0, else
// how it ended ("exit status 3", "killed by signal 9").
std::string waitForShellCommand(pid_t pid);

}  // namespace vestrel
