/*
 * Checks which folder PrivateRuntimeFolder chooses: "vestrel" in XDG_RUNTIME_DIR if that directory
 * passes, otherwise a fresh one under TMPDIR, with mode 0700 either way. The cases arrange a
 * runtime directory inside a temporary folder, point both variables there with ScopedEnvironment
 * and then construct the folder. Two further tests cover a folder that vanishes during use and one
 * that belongs to another user.
 */
#include "platform/private_runtime_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/file_test_support.h"
#include "tests/support/user_namespace.h"

namespace vestrel {
namespace {

using ::testing::StartsWith;

// Sets an environment variable (or unsets it, for nullopt) until the end of
// the scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied, because the text getenv points to may change with the next
        // setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // A variable that did not exist before is removed again, not left behind with an empty
        // value.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Just the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// lstat does not follow a link, so a link shows its own type and fails a comparison with S_IFDIR.
// A path that cannot be read gives 0.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A runtime directory as the test finds it, and where the folder must be.
struct Place {
    const char* name;
    // Prepares the test's folder "run" (and more); answers XDG_RUNTIME_DIR.
    std::function<std::optional<std::string>(const testing::TemporaryDirectory&)> arrange;
    bool inRuntimeDirectory;  // else a fresh mkdtemp folder in TMPDIR
};

// GoogleTest finds this function by the type of its argument and prints the case's name with it.
void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

class PrivateRuntimeFolderPlace : public ::testing::TestWithParam<Place> {};

TEST_P(PrivateRuntimeFolderPlace, IsOnlyThisUsersAndNeverAFixedSharedName) {
    testing::TemporaryDirectory dir;
    std::filesystem::create_directory(dir / "run");
    std::filesystem::create_directory(dir / "tmp");
    ::chmod((dir / "run").c_str(), 0700);
    // Runs after "run" has been made with mode 0700, because some cases loosen that mode or put
    // something inside.
    const std::optional<std::string> runtime = GetParam().arrange(dir);
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime);
    ScopedEnvironment tmp("TMPDIR", dir / "tmp");

    // Lives outside the block, since the path is looked at again after the folder object has
    // ended.
    std::string path;
    {
        PrivateRuntimeFolder folder;
        path = folder.path();
        EXPECT_EQ(folder.path(), path);
        // Compares the file type and the permission bits together, so neither a link nor a single
        // extra permission gets through.
        EXPECT_EQ(modeOf(path), S_IFDIR | 0700);
        EXPECT_EQ(::access(path.c_str(), W_OK), 0);
        if (GetParam().inRuntimeDirectory) {
            EXPECT_EQ(path, dir / "run/vestrel");
        } else {
            EXPECT_THAT(path, StartsWith(dir / "tmp/vestrel-"));
            // The placeholder must have been replaced, or the name would be the same on every run.
            EXPECT_NE(path, dir / "tmp/vestrel-XXXXXX");
        }
    }
    // A folder of its own making in the shared temporary directory goes with it.
    EXPECT_EQ(std::filesystem::exists(path), GetParam().inRuntimeDirectory);
    // Only the case with the link makes this folder. Its mode must still be 0755: setting 0700
    // through the link would have changed a folder that is not ours.
    if (std::filesystem::exists(dir / "elsewhere")) {
        EXPECT_EQ(modeOf(dir / "elsewhere"), S_IFDIR | 0755) << "a linked folder was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrivateRuntimeFolderPlace,
    ::testing::Values(
        Place{"InTheRuntimeDirectory", [](const auto& dir) { return dir / "run"; }, true},
        Place{"ALooseFolderOfOursIsClosed",
              [](const auto& dir) {
                  // Already there with mode 0755 and expected at the same path with 0700, so it
                  // has to be tightened and not passed over.
                  std::filesystem::create_directory(dir / "run/vestrel");
                  ::chmod((dir / "run/vestrel").c_str(), 0755);
                  return dir / "run";
              },
              true},
        Place{"NoRuntimeDirectory", [](const auto&) { return std::nullopt; }, false},
        Place{"RelativeRuntimeDirectory", [](const auto&) { return std::string("run"); }, false},
        Place{"RuntimeDirectoryOpenToOthers",
              [](const auto& dir) {
                  ::chmod((dir / "run").c_str(), 0777);
                  return dir / "run";
              },
              false},
        // Someone could have pointed the name at a folder we must not fill.
        Place{"ALinkInItsPlace",
              [](const auto& dir) {
                  std::filesystem::create_directory(dir / "elsewhere");
                  ::chmod((dir / "elsewhere").c_str(), 0755);
                  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "run/vestrel");
                  return dir / "run";
              },
              false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateRuntimeFolder, AFolderTakenAwayByATemporaryFilesCleanerIsMadeAgain) {
    testing::TemporaryDirectory dir;
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment tmp("TMPDIR", dir.path());
    PrivateRuntimeFolder folder;
    std::filesystem::remove_all(folder.path());

    // The removal went unannounced, so this second call of path() has to notice it and make the
    // folder again, with the same mode.
    EXPECT_EQ(modeOf(folder.path()), S_IFDIR | 0700);
}

// Root gives the folder away; an ordinary user finds one of another user's
// in its place in a user namespace, where every other user is 65534.
TEST(PrivateRuntimeFolder, AFolderOfAnotherUserInItsPlaceIsNotUsed) {
    testing::TemporaryDirectory dir;
    // Answers the chosen path, or a text beginning with "<skip>". A string can be handed back from
    // the user namespace as well, and the skip itself has to happen in the test's own body.
    const auto chosen = [&dir](const std::function<std::string(const std::string&)>& giveAway) {
        std::filesystem::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::filesystem::create_directory(dir / "run/vestrel");
        ::chmod((dir / "run/vestrel").c_str(), 0700);
        if (std::string failed = giveAway(dir / "run/vestrel"); !failed.empty())
            return "<skip> needs root: " + failed;
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", dir / "run");
        ScopedEnvironment tmp("TMPDIR", dir.path());
        // The folder object ends with this statement; its path as text is enough for the check.
        return PrivateRuntimeFolder().path();
    };
    const std::string path =
        ::geteuid() == 0 ? chosen([](const std::string& folder) {
            return ::chown(folder.c_str(), 65534, 65534) == 0 ? "" : "chown failed";
        })
                         : testing::runInUserNamespace(
                               [&] { return chosen(testing::coverWithAnotherUsersFolder); });
    // "<skip> " is seven characters long, so "<skip> needs root: chown failed" is shown as "needs
    // root: chown failed".
    if (path.starts_with("<skip>")) GTEST_SKIP() << path.substr(7);
    // The runtime directory itself is in order here, so just the owner of "vestrel" inside it can
    // have led to the temporary directory.
    EXPECT_THAT(path, StartsWith(dir / "vestrel-"));
}

}  // namespace
}  // namespace vestrel
