/*
 * Checks which folder rendezvousFolder() settles on, and how it words a refusal, against real
 * folders with real owners and modes. The fixture makes a fresh folder for each of its tests and
 * passes it as the second argument, in place of the system's temporary folder; ours() names the
 * folder expected in it. The first argument is the runtime folder, which wins when it is private
 * and is passed over otherwise. A refusal comes back as an empty path and a text that starts with
 * the refused path.
 */
#include "platform/rendezvous_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/user_namespace.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class RendezvousFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vestrel-rendezvous-XXXXXX").string();
        // mkdtemp() writes the final name over the X's in place, so the string must be writable
        // and is stored only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        temporary_ = pattern;
        ::chmod(temporary_.c_str(), 01777);  // like /tmp
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(temporary_, ignored);
    }
    // The effective user ID is asked at each call, so the name follows the calling process; for
    // user 1000 it ends in /vestrel-1000.
    std::string ours() const { return temporary_ + "/vestrel-" + std::to_string(::geteuid()); }

    std::string temporary_;
};

TEST_F(RendezvousFolderTest, WithoutARuntimeFolderItIsTheUsersOwnInTheTemporaryFolder) {
    const RendezvousFolder made = rendezvousFolder(nullptr, temporary_);
    EXPECT_EQ(made.path, ours());
    EXPECT_EQ(made.refusal, "");
    struct stat info {};
    // lstat() looks at the name itself, so a link to a private folder would not pass for one.
    ASSERT_EQ(::lstat(ours().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The next copy finds the same folder.
    EXPECT_EQ(rendezvousFolder("", temporary_ + "/").path, ours());
}

// Whatever stands at the name, only a folder of the user's own that no one
// else may enter is taken.
TEST_F(RendezvousFolderTest, AnythingButAPrivateFolderOfTheUsersOwnIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path, const std::string& temporary);
        std::string refusal;
    };
    const Case cases[] = {
        {"open to others",
         [](const std::string& path, const std::string&) {
             fs::create_directory(path);
             ::chmod(path.c_str(), 0755);
         },
         " is open to other users (mode 0755)"},
        {"a link to a private folder",
         [](const std::string& path, const std::string& temporary) {
             // The target would pass by itself, so the refusal can only come from the link.
             fs::create_directory(temporary + "/elsewhere");
             ::chmod((temporary + "/elsewhere").c_str(), 0700);
             fs::create_directory_symlink(temporary + "/elsewhere", path);
         },
         " is a symbolic link"},
        {"a file", [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; },
         " is not a folder"},
    };
    for (const Case& test : cases) {
        test.make(ours(), temporary_);
        const RendezvousFolder refused = rendezvousFolder(nullptr, temporary_);
        EXPECT_EQ(refused.path, "") << test.what;
        EXPECT_EQ(refused.refusal, ours() + test.refusal) << test.what;
        // For a link this removes the link and not its target, which therefore needs a removal of
        // its own. The name must be free before the next case is made.
        fs::remove_all(ours());
        fs::remove_all(temporary_ + "/elsewhere");
    }
}

// Root gives the folder away; an ordinary user finds one of another user's
// at the name in a user namespace, where every other user is 65534.
TEST_F(RendezvousFolderTest, AnotherUsersFolderIsRefused) {
    // Shared by both ways of changing the owner: giveAway answers an empty string on success and
    // otherwise the reason to skip. The path is cut off, so both ways are held to the same text.
    const auto refusal = [this](const std::function<std::string()>& giveAway) {
        fs::create_directory(ours());
        ::chmod(ours().c_str(), 0700);
        if (std::string failed = giveAway(); !failed.empty()) return "<skip> needs root: " + failed;
        const RendezvousFolder refused = rendezvousFolder(nullptr, temporary_);
        return refused.path.empty() ? refused.refusal.substr(ours().size()) : "took it";
    };
    const std::string answer =
        ::geteuid() == 0
            ? refusal([this] {
                  return ::chown(ours().c_str(), kNobody, kNobody) == 0 ? "" : "chown failed";
              })
            : testing::runInUserNamespace([&] {
                  return refusal([this] { return testing::coverWithAnotherUsersFolder(ours()); });
              });
    if (answer.starts_with("<skip>")) GTEST_SKIP() << answer.substr(7);
    EXPECT_EQ(answer, " belongs to another user (user ID 65534)");
}

TEST_F(RendezvousFolderTest, APrivateRuntimeFolderIsUsedAndAnyOtherPassedOver) {
    const std::string runtime = temporary_ + "/runtime";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(rendezvousFolder(runtime.c_str(), temporary_).path, runtime);
    // Must come before the calls below, which make this folder when they pass over the runtime
    // folder.
    EXPECT_FALSE(fs::exists(ours()));

    ::chmod(runtime.c_str(), 0777);
    EXPECT_EQ(rendezvousFolder(runtime.c_str(), temporary_).path, ours());
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(rendezvousFolder("relative/runtime", temporary_).path, ours());
    EXPECT_EQ(rendezvousFolder((temporary_ + "/missing").c_str(), temporary_).path, ours());
}

TEST(PrivateFolderProblem, NamesAMissingFolderWithTheSystemsWords) {
    EXPECT_EQ(privateFolderProblem("/nonexistent/vestrel"),
              "/nonexistent/vestrel: No such file or directory");
}

}  // namespace
}  // namespace vestrel
