/*
 * Measures peak memory, either of this process from the kernel's status file or of a fresh copy of
 * this executable that prints its own figure. A separate process keeps the caller's earlier
 * allocations out of the child's peak. Failures surface as exceptions.
 */
#include "bench/peak_memory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace vestrel::bench {

double ownPeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        // A line "VmHWM: 20480 kB" gives 20480 / 1024 = 20.0.
        if (field == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

double childPeakMiB(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached only if the exec failed; _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    // While this end stayed open the read loop would never reach the end of the stream.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    // Drained before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty())
        throw std::runtime_error("the memory probe failed: " + output);
    return std::stod(output);
}

}  // namespace vestrel::bench
