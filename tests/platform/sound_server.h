#pragma once

// A private sound server for tests: a user-level PulseAudio with a null sink
// in its own directory, and what is needed to record and measure what plays
// on it. Every process started here is stopped by its pid, also when a test
// fails; the children also die with the test process.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vestrel::testing {

// The full path of a program found in PATH, or empty.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A child process, killed by its pid when it goes out of scope.
class ChildProcess {
  public:
    // Starts the program with its output in the given file (or /dev/null).
    ChildProcess(const std::vector<std::string>& argv, const std::string& output = "/dev/null",
                 int* pipeOut = nullptr) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int channel[2] = {-1, -1};
        if (pipeOut != nullptr && ::pipe2(channel, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int out = pipeOut != nullptr
                                ? channel[1]
                                : ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (pipeOut != nullptr) {
            ::close(channel[1]);
            *pipeOut = channel[0];
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !exited_; }
    // Sends the signal and waits for the end; answers the wait status.
    int stop(int signal) {
        if (running()) ::kill(pid_, signal);
        return wait();
    }
    int wait() {
        if (running()) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            exited_ = true;
        }
        return status_;
    }
    // Whether it has ended by itself, without waiting.
    bool hasEnded() {
        if (running() && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        return !running();
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// Runs a program to its end; answers its output, or nothing when it failed.
inline std::optional<std::string> runProgram(const std::vector<std::string>& argv) {
    int out = -1;
    ChildProcess child(argv, "", &out);
    if (!child.started()) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(out);
    const int status = child.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Asks the condition again and again until it holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ::poll(nullptr, 0, 20);  // a short pause between two questions
    }
    return true;
}

// What sox tells of a recording.
struct Measure {
    double maxAmplitude = 0;    // 0..1
    double audibleSeconds = 0;  // from the first to the last sample above 1 %
};

class SoundServer {
  public:
    static constexpr const char* kSink = "vestrel_null";

    // Starts the server in the directory; answers why it could not.
    std::string start(const std::string& directory) {
        directory_ = directory;
        for (const char* tool : {"pulseaudio", "pactl", "parec", "parecord", "sox"}) {
            programs_[tool] = findProgram(tool);
            if (programs_[tool].empty()) return std::string(tool) + " is not installed";
        }
        std::filesystem::create_directories(directory + "/run");
        std::filesystem::create_directories(directory + "/home");
        ::chmod((directory + "/run").c_str(), 0700);
        socket_ = directory + "/native";
        setEnvironment("PULSE_SERVER", "unix:" + socket_);
        setEnvironment("PULSE_COOKIE", directory + "/cookie");
        setEnvironment("XDG_RUNTIME_DIR", directory + "/run");
        setEnvironment("HOME", directory + "/home");
        unsetEnvironment("DISPLAY");
        unsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        server_.emplace(
            std::vector<std::string>{
                programs_["pulseaudio"], "-n", "--daemonize=no", "--exit-idle-time=-1",
                "--use-pid-file=no", "--disable-shm=yes", "--realtime=no", "--high-priority=no",
                "--no-cpu-limit", "--log-target=stderr", "-L",
                std::string("module-null-sink sink_name=") + kSink, "-L",
                "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
            directory + "/server.log");
        const bool up = waitUntil(
            [&] {
                return server_->hasEnded() || runProgram({programs_["pactl"], "info"});
            },
            std::chrono::seconds(30));
        if (!up || server_->hasEnded()) return "the sound server did not start (" + log() + ")";
        // An idle null sink renders ahead; a steady low-latency reader keeps
        // short recordings from coming out empty.
        keeper_.emplace(std::vector<std::string>{programs_["parec"], "--latency-msec=20", "-d",
                                                 std::string(kSink) + ".monitor", "--raw"});
        if (!waitUntil([&] { return streams("source-outputs") >= 1; }, std::chrono::seconds(30))) {
            return "the monitor of the null sink cannot be read";
        }
        return {};
    }

    ~SoundServer() {
        recorder_.reset();
        keeper_.reset();
        if (server_) server_->stop(SIGTERM);
        for (const auto& [name, value] : savedEnvironment_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Makes a tone of the given length as a WAV file.
    std::string makeTone(const std::string& name, double seconds) {
        const std::string path = directory_ + "/" + name;
        runProgram({programs_["sox"], "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth",
                    std::to_string(seconds), "sine", "440", "vol", "0.5"});
        return path;
    }

    // Starts recording what the sink plays.
    bool startRecording() {
        recording_ = directory_ + "/recording.wav";
        std::filesystem::remove(recording_);
        const int before = streams("source-outputs");
        recorder_.emplace(std::vector<std::string>{
            programs_["parecord"], "-d", std::string(kSink) + ".monitor", "--rate=44100",
            "--channels=1", "--format=s16le", "--file-format=wav", recording_});
        return waitUntil([&] { return streams("source-outputs") > before; },
                         std::chrono::seconds(30));
    }

    // Waits until nothing plays any more, records a little silence after it,
    // and measures the recording. Empty when that fails.
    std::optional<Measure> finishRecording() {
        if (!recorder_) return std::nullopt;
        if (!waitUntil([&] { return streams("sink-inputs") == 0; }, std::chrono::seconds(60))) {
            return std::nullopt;
        }
        // Half a second more (mono, 16 bit, 44100 Hz) so that the end is in the file.
        const auto size = [&] {
            std::error_code ignored;
            return std::filesystem::file_size(recording_, ignored);
        };
        const std::uintmax_t target = size() + 44100;
        waitUntil([&] { return size() >= target; }, std::chrono::seconds(30));
        recorder_->stop(SIGINT);
        recorder_.reset();
        return measure(recording_);
    }

    std::string log() const {
        std::ifstream in(directory_ + "/server.log");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
    }

  private:
    // How many streams of the kind ("sink-inputs", "source-outputs") exist.
    int streams(const std::string& kind) {
        const auto listing = runProgram({programs_["pactl"], "list", "short", kind});
        if (!listing) return -1;
        int lines = 0;
        for (char c : *listing) lines += c == '\n';
        return lines;
    }

    std::optional<Measure> measure(const std::string& wav) {
        const auto stat = runProgram({programs_["sox"], wav, "-n", "stat"});
        const std::string trimmed = directory_ + "/trimmed.wav";
        // Cut the silence at both ends: what is left is the audible part.
        const auto cut = runProgram({programs_["sox"], wav, trimmed, "silence", "1", "0.01", "1%",
                                     "reverse", "silence", "1", "0.01", "1%", "reverse"});
        const auto length = runProgram({programs_["sox"], "--info", "-D", trimmed});
        if (!stat || !cut || !length) return std::nullopt;
        Measure result;
        const auto at = stat->find("Maximum amplitude:");
        if (at != std::string::npos) result.maxAmplitude = std::atof(stat->c_str() + at + 18);
        result.audibleSeconds = std::atof(length->c_str());
        return result;
    }

    void setEnvironment(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unsetEnvironment(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }
    void remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::string directory_;
    std::string socket_;
    std::string recording_;
    std::map<std::string, std::string> programs_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::optional<ChildProcess> server_;
    std::optional<ChildProcess> keeper_;
    std::optional<ChildProcess> recorder_;
};

}  // namespace vestrel::testing
