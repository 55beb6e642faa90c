#include "tests/support/slow_mount.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// CI is a loaded two-core machine: waits are generous, and nothing is timed.
constexpr auto patience = 60s;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int statErrno(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

int opendirErrno(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    ::closedir(dir);
    return 0;
}

std::set<std::string> names(const std::string& dirPath) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dirPath)) {
        out.insert(entry.path().filename().string());
    }
    return out;
}

// Read straight from the kernel's table: a stat could hang on the mount.
bool mountedAt(const std::string& mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == mountPoint && line.find(" - fuse.vestrel_slowfs ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Every thread of pid has stopped: kill(SIGSTOP) returns before they have.
bool stopped(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks)) {
        const std::string stat = readFile((task.path() / "stat").string());
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos || stat.compare(end, 3, ") T") != 0) return false;
    }
    return true;
}

template <typename Probe>
bool eventually(Probe probe) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!probe()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A stat in a thread of its own, free to block inside the mount.  Should the
// test end while it is still blocked, release() must let it go.
class BackgroundStat {
  public:
    BackgroundStat(const std::string& path, std::function<void()> release)
        : release_(std::move(release)), thread_([this, path] {
              const int error = statErrno(path);
              std::lock_guard lock(mutex_);
              result_ = error;
              done_.notify_all();
          }) {}
    ~BackgroundStat() {
        if (!finished()) release_();
        thread_.join();
    }
    bool finished() {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }
    // The stat's errno (0: it worked) once it has come back, or nothing.
    std::optional<int> result() {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, patience, [this] { return result_.has_value(); });
        return result_;
    }

  private:
    std::function<void()> release_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<int> result_;
    std::thread thread_;
};

class SlowMountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vestrel-slowmount-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = fs::canonical(pattern).string();
        backing_ = root_ + "/backing";
        mountPoint_ = root_ + "/mnt";
        fs::create_directories(backing_ + "/dir/sub");
        fs::create_directories(backing_ + "/dirx");
        writeFile(backing_ + "/a.txt", "alpha");
        writeFile(backing_ + "/dir/f", "f");
        writeFile(backing_ + "/dir/sub/g", "g");
        writeFile(backing_ + "/dirx/f", "x");
    }
    void TearDown() override {
        mount_.reset();
        const bool left = mountedAt(mountPoint_);
        EXPECT_FALSE(left) << "a mount was left behind at " << mountPoint_;
        if (!left) fs::remove_all(root_);
    }

    SlowMount& mount(const std::vector<std::string>& rules = {}) {
        // The last one goes first: its unmount would take the new one on top.
        mount_.reset();
        mount_ = std::make_unique<SlowMount>(backing_, mountPoint_, rules);
        return *mount_;
    }
    std::string at(const std::string& name) const { return mountPoint_ + "/" + name; }
    std::string backing(const std::string& name) const { return backing_ + "/" + name; }
    std::function<void()> cleanup() {
        return [this] { mount_.reset(); };
    }
    long long stat(const std::string& counter) { return mount_->stats()[counter]; }

    std::string root_, backing_, mountPoint_;
    std::unique_ptr<SlowMount> mount_;
};

TEST_F(SlowMountTest, MirrorsTheBackingDirectoryBothWays) {
    SlowMount& m = mount();
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    EXPECT_EQ(readFile(at("a.txt")), "alpha");
    EXPECT_EQ(names(at("dir")), (std::set<std::string>{"f", "sub"}));

    writeFile(at("new.txt"), "new");
    EXPECT_EQ(readFile(backing("new.txt")), "new");
    ASSERT_EQ(::mkdir(at("made").c_str(), 0755), 0);
    ASSERT_EQ(::rename(at("new.txt").c_str(), at("made/moved.txt").c_str()), 0);
    EXPECT_EQ(readFile(backing("made/moved.txt")), "new");
    ASSERT_EQ(::symlink("a.txt", at("link").c_str()), 0);
    EXPECT_EQ(fs::read_symlink(at("link")), "a.txt");
    EXPECT_EQ(fs::read_symlink(backing("link")), "a.txt");
    ASSERT_EQ(::truncate(at("a.txt").c_str(), 2), 0);
    EXPECT_EQ(readFile(backing("a.txt")), "al");
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("a.txt").c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(backing("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
    ASSERT_EQ(::unlink(at("made/moved.txt").c_str()), 0);
    ASSERT_EQ(::rmdir(at("made").c_str()), 0);
    EXPECT_FALSE(fs::exists(backing("made")));

    // Changes behind the mount's back show at once: the kernel caches nothing.
    writeFile(backing("a.txt"), "changed!");
    ASSERT_EQ(::stat(at("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8);
    EXPECT_EQ(readFile(at("a.txt")), "changed!");
    fs::remove(backing("dir/f"));
    EXPECT_EQ(statErrno(at("dir/f")), ENOENT);
    writeFile(backing("dir/late"), "");
    EXPECT_EQ(statErrno(at("dir/late")), 0);
    // A name that changes from file to directory is a new node, not a broken one.
    fs::remove(backing("a.txt"));
    fs::create_directory(backing("a.txt"));
    ASSERT_EQ(::stat(at("a.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SlowMountTest, DelayedRequestsStillSucceed) {
    SlowMount& m = mount({"delay / 2000"});
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    EXPECT_EQ(statErrno(at("dir/sub/g")), 0);
    EXPECT_EQ(readFile(at("dir/sub/g")), "g");
    EXPECT_EQ(names(at("dir")), (std::set<std::string>{"f", "sub"}));
    const auto counters = m.stats();
    EXPECT_GT(counters.at("delayed"), 0);
    EXPECT_GT(counters.at("lookup"), 0);
    EXPECT_GT(counters.at("readdir"), 0);
    EXPECT_EQ(counters.at("failed"), 0);
}

TEST_F(SlowMountTest, ControlLinesAreCheckedBeforeTheyApply) {
    SlowMount& m = mount();
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    const struct {
        const char* line;
        bool accepted;
    } cases[] = {
        {"delay / 1000", true},
        {"delay /x -5", false},
        {"delay relative 5", false},
        {"delay /x", false},
        {"delay /x 5 readdir", true},
        {"delay /x 5 write", false},
        {"delay /x 5 readdir lookup", false},
        {"fail /x eio", true},
        {"fail /x 110", true},
        {"fail /x EWHATEVER", false},
        {"fail /../x EIO", false},
        {"hold", false},
        {"release /nothing", true},
        {"owner /x 65534", true},
        {"owner /x nobody", false},
        {"owner /x", false},
        {"clear /x", true},
        {"clear", true},
        {"ping", true},
        {"stats extra", false},
        {"frobnicate /x", false},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(m.command(c.line, &answer), c.accepted) << c.line << " -> " << answer;
        EXPECT_EQ(answer.rfind(c.accepted ? "ok" : "error ", 0), 0u) << c.line << " -> " << answer;
    }
    // Nothing refused took effect.
    EXPECT_EQ(statErrno(at("dir/f")), 0);
}

TEST_F(SlowMountTest, FailRuleAnswersWithItsErrno) {
    SlowMount& m = mount();
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    const struct {
        const char* name;
        int error;
    } cases[] = {{"EIO", EIO},           {"EACCES", EACCES},       {"ESTALE", ESTALE},
                 {"ENOTCONN", ENOTCONN}, {"ETIMEDOUT", ETIMEDOUT}, {"113", EHOSTUNREACH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the failure: its getattr and readdir fail without a lookup.
        DIR* opened = ::opendir(at("dir").c_str());
        ASSERT_NE(opened, nullptr);
        ASSERT_TRUE(m.command(std::string("fail /dir ") + c.name));

        EXPECT_EQ(statErrno(at("dir")), c.error);
        EXPECT_EQ(opendirErrno(at("dir")), c.error);
        EXPECT_EQ(statErrno(at("dir/sub/g")), c.error);
        struct stat st {};
        EXPECT_NE(::fstat(::dirfd(opened), &st), 0);
        EXPECT_EQ(errno, c.error);
        errno = 0;
        EXPECT_EQ(::readdir(opened), nullptr);
        EXPECT_EQ(errno, c.error);
        ::closedir(opened);
        // A sibling that merely starts with the same letters is not covered.
        EXPECT_EQ(statErrno(at("dirx/f")), 0);
        EXPECT_EQ(statErrno(at("a.txt")), 0);

        ASSERT_TRUE(m.command("clear"));
        EXPECT_EQ(statErrno(at("dir/sub/g")), 0);
    }
    EXPECT_GT(m.stats().at("failed"), 0);
}

TEST_F(SlowMountTest, LongestMatchingPrefixDecides) {
    SlowMount& m = mount();
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    const struct {
        std::vector<std::string> rules;
        const char* path;
        int error;
    } cases[] = {
        {{"fail / EIO", "fail /dir 0"}, "dir/sub/g", 0},
        {{"fail / EIO", "fail /dir 0"}, "dirx/f", EIO},
        {{"fail /dir/sub ENOENT"}, "dir/f", 0},
        {{"fail /dir/sub ENOENT"}, "dir/sub", ENOENT},
        {{"fail /dir/sub ENOENT"}, "dir/sub/g", ENOENT},
        {{"fail //dir/ ESTALE"}, "dir/f", ESTALE},
        {{"fail /dir EACCES", "clear /dir/sub"}, "dir/f", EACCES},
        {{"fail /dir/sub EACCES", "clear /dir"}, "dir/sub/g", 0},
        {{"hold /dir", "release /"}, "dir/f", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const std::string& rule : c.rules) ASSERT_TRUE(m.command(rule)) << rule;
        EXPECT_EQ(statErrno(at(c.path)), c.error);
        ASSERT_TRUE(m.command("clear"));
    }
}

TEST_F(SlowMountTest, ADelayMayBeForOneKindOfRequest) {
    SlowMount& m = mount();
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    const struct {
        std::vector<std::string> rules;
        bool readdirDelayed;
        bool statDelayed;
    } cases[] = {
        {{"delay /dir 1000 readdir"}, true, false},
        {{"delay /dir 1000 lookup"}, false, true},
        // At one prefix the rule for the kind goes first; a longer prefix
        // still goes before a shorter one.
        {{"delay /dir 1000", "delay /dir 0 readdir"}, false, true},
        {{"delay / 0 readdir", "delay /dir 1000"}, true, true},
    };
    // Opened beforehand, the directory is read with readdir requests only.
    DIR* dir = ::opendir(at("dir").c_str());
    ASSERT_NE(dir, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules.front());
        for (const std::string& rule : c.rules) ASSERT_TRUE(m.command(rule)) << rule;
        ASSERT_TRUE(m.command("reset-stats"));
        ::rewinddir(dir);
        int read = 0;
        while (::readdir(dir) != nullptr) ++read;
        EXPECT_EQ(read, 4);  // ., .., f, sub
        EXPECT_EQ(stat("delayed") > 0, c.readdirDelayed);
        ASSERT_TRUE(m.command("reset-stats"));
        EXPECT_EQ(statErrno(at("dir/f")), 0);
        EXPECT_EQ(stat("delayed") > 0, c.statDelayed);
        ASSERT_TRUE(m.command("clear"));
    }
    ::closedir(dir);
}

// Another user's files, as a share shows them, for a user who cannot make any.
TEST_F(SlowMountTest, AnOwnerRuleShowsAnotherOwnerAtAndBelowItsPrefix) {
    SlowMount& m = mount({"owner /dir 65534"});
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    const auto owner = [this](const std::string& name) {
        struct stat st {};
        return ::lstat(at(name).c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
    };
    EXPECT_EQ(owner("dir"), 65534u);
    EXPECT_EQ(owner("dir/f"), 65534u);
    EXPECT_EQ(owner("dir/sub/g"), 65534u);
    EXPECT_EQ(owner("dirx/f"), ::geteuid());
    EXPECT_EQ(owner("a.txt"), ::geteuid());
    EXPECT_EQ(readFile(at("dir/f")), "f");  // only the owner shown changes

    ASSERT_TRUE(m.command("clear /dir"));
    EXPECT_EQ(owner("dir/f"), ::geteuid());
}

TEST_F(SlowMountTest, HoldBlocksUntilReleased) {
    SlowMount& m = mount({"hold /dir"});
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    BackgroundStat held(at("dir/f"), cleanup());
    ASSERT_TRUE(eventually([&] { return stat("held") == 1; }));
    // Paths outside the hold still answer, even in the same directory, and
    // the held one still waits.
    BackgroundStat free(at("dirx/f"), cleanup());
    EXPECT_EQ(free.result(), std::optional<int>(0));
    EXPECT_FALSE(held.finished());

    ASSERT_TRUE(m.command("release /dir"));
    EXPECT_EQ(held.result(), std::optional<int>(0));
    EXPECT_EQ(stat("held"), 0);
}

TEST_F(SlowMountTest, CleanupEndsHeldRequests) {
    // Cooperative: the daemon releases and unmounts.  Stopped: it answers
    // nothing, so the mount is detached and the daemon killed.
    for (const bool stopDaemon : {false, true}) {
        SCOPED_TRACE(stopDaemon ? "stopped daemon" : "answering daemon");
        SlowMount& m = mount({"hold /dir"});
        if (!m.ok()) GTEST_SKIP() << m.skipReason();

        BackgroundStat held(at("dir/sub/g"), cleanup());
        ASSERT_TRUE(eventually([&] { return stat("held") == 1; }));
        if (stopDaemon) {
            ASSERT_EQ(::kill(m.daemonPid(), SIGSTOP), 0);
            ASSERT_TRUE(eventually([&] { return stopped(m.daemonPid()); }));
        }
        mount_.reset();

        EXPECT_TRUE(held.result().has_value()) << "the stat is still blocked";
        EXPECT_FALSE(mountedAt(mountPoint_));
    }
}

// A process blocked in a FUSE request that the daemon has read cannot die,
// not even from SIGKILL, until the request is answered: were the daemon deaf
// to the kernel's interrupt, a killed caller would never be reaped.
TEST_F(SlowMountTest, AKilledCallerIsLetGoWhileTheRuleStays) {
    const struct {
        const char* rule;
        const char* counter;  // counts the request while it waits
    } cases[] = {{"hold /dir", "held"}, {"delay /dir 600000000", "inflight"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        SlowMount& m = mount({c.rule});
        if (!m.ok()) GTEST_SKIP() << m.skipReason();
        const std::string path = at("dir/f");

        // The second caller waits too: the rule is still in place.
        for (int caller = 1; caller <= 2; ++caller) {
            SCOPED_TRACE(caller);
            const pid_t child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                struct stat st {};
                ::stat(path.c_str(), &st);
                ::_exit(0);
            }
            int status = 0;
            bool reaped = false;
            auto reap = [&] {
                if (!reaped) reaped = ::waitpid(child, &status, WNOHANG) == child;
                return reaped;
            };
            // Reaped whatever happens, once the mount is gone.
            struct Reaper {
                std::function<void()> last;
                ~Reaper() { last(); }
            } reaper{[&] {
                if (reaped) return;
                ::kill(child, SIGKILL);
                mount_.reset();
                ::waitpid(child, &status, 0);
            }};

            ASSERT_TRUE(eventually([&] { return stat(c.counter) == 1; }));
            ASSERT_EQ(::kill(child, SIGKILL), 0);
            ASSERT_TRUE(eventually(reap)) << "the killed caller still waits for its answer";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_TRUE(eventually([&] { return stat(c.counter) == 0; }));
            EXPECT_EQ(m.stats().at("interrupted"), caller);
        }
    }
}

TEST_F(SlowMountTest, SixtyFourRequestsAreInFlightAtOnce) {
    constexpr int count = 64;
    for (int i = 0; i < count; ++i) writeFile(backing("f" + std::to_string(i)), "");
    // Each stat then waits in the daemon; all at once only if nothing in the
    // kernel or the daemon serialises lookups in one directory.
    SlowMount& m = mount({"hold /"});
    if (!m.ok()) GTEST_SKIP() << m.skipReason();

    std::vector<std::unique_ptr<BackgroundStat>> stats;
    for (int i = 0; i < count; ++i) {
        stats.push_back(std::make_unique<BackgroundStat>(at("f" + std::to_string(i)), cleanup()));
    }
    EXPECT_TRUE(eventually([&] { return stat("held") == count; })) << "held: " << stat("held");
    ASSERT_TRUE(m.command("clear"));
    for (auto& s : stats) EXPECT_EQ(s->result(), std::optional<int>(0));
    EXPECT_GE(stat("max_inflight"), count);
}

}  // namespace
}  // namespace vestrel::testing
