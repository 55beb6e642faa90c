/*
 * Checks where settingsLocation puts the settings: beside the executable, or in a per-user folder
 * under XDG_CONFIG_HOME or HOME. The answer pairs a directory with a MissingFolder rule, and a
 * later test hands both to IniFile and ensureInternetShortcut to see that choosing makes no folder
 * and the first write does. The fixture's tests imitate permissions with the flags of a
 * FaultyFileSystem; the last test sets real modes and asks through PosixFileSystem as an
 * unprivileged user.
 */
#include "engine/settings_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/error.h"
#include "engine/ini_file.h"
#include "engine/internet_shortcut.h"
#include "engine/settings.h"
#include "platform/posix_file_system.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using ::testing::ElementsAre;
using testing::FaultyFileSystem;
using ::testing::IsEmpty;
using testing::readBytes;
using testing::runUnprivileged;
using testing::TemporaryDirectory;
using testing::writeBytes;

// A marker and not a path: the executable's folder lies in a temporary directory known only at run
// time, so the table cannot spell it out.
constexpr const char* kBesideTheExecutable = "<executable>";

struct LocationCase {
    const char* what;
    const char* settingsThere;  // "": none; "file" or "folder" named vestrel.INI
    // Both flags are copied to the FaultyFileSystem; the real modes on disk stay as they are.
    bool fileReadOnly;
    bool folderReadOnly;
    std::string xdgConfigHome;
    std::string home;
    std::string expected;  // a folder, or kBesideTheExecutable
};

// The mask drops the file type and keeps the permission bits: a folder's 040700 becomes 0700. A
// path that cannot be read gives 0, which fails a comparison with 0700.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SettingsLocationTest : public ::testing::Test {
  protected:
    // Must stay the first member: executable_ is built from it, and members are initialised in the
    // order they are declared.
    TemporaryDirectory dir_;
    std::string executable_ = dir_ / "bin/";
    FaultyFileSystem fs_;

    // Makes bin/ alone. A test that wants a home folder to be missing relies on nothing else being
    // made here.
    void SetUp() override { std::filesystem::create_directory(executable_); }
};

// A writable folder is enough, even with a read-only file in it, and so is a writable file in an
// unwritable folder. Otherwise an absolute XDG_CONFIG_HOME is taken, then an absolute HOME with
// .config. With neither, as for "cfg" and "home", the answer falls back to the executable's
// folder. A final slash is not doubled: "/cfg/" gives "/cfg/vestrel".
TEST_F(SettingsLocationTest, BesideTheExecutableWheneverTheyCanLiveThere) {
    const LocationCase cases[] = {
        {"a writable folder and no file yet", "", false, false, "/cfg", "/home/u",
         kBesideTheExecutable},
        {"a read-only file in a writable folder, so its save fails as before", "file", true, false,
         "/cfg", "/home/u", kBesideTheExecutable},
        {"a writable file in an unwritable folder", "file", false, true, "/cfg", "/home/u",
         kBesideTheExecutable},
        {"an unwritable folder and no file", "", false, true, "/cfg", "/home/u", "/cfg/vestrel"},
        {"an unwritable file in an unwritable folder", "file", true, true, "/cfg", "/home/u",
         "/cfg/vestrel"},
        {"a folder in the file's place, in an unwritable folder", "folder", false, true, "/cfg",
         "/home/u", "/cfg/vestrel"},
        {"XDG_CONFIG_HOME with a final slash", "", false, true, "/cfg/", "/home/u", "/cfg/vestrel"},
        {"XDG_CONFIG_HOME unset or empty", "", false, true, "", "/home/u",
         "/home/u/.config/vestrel"},
        {"XDG_CONFIG_HOME relative", "", false, true, "cfg", "/home/u/", "/home/u/.config/vestrel"},
        {"neither an absolute XDG_CONFIG_HOME nor HOME", "", false, true, "cfg", "home",
         kBesideTheExecutable},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string settings = settingsFilePath(executable_);
        // The row before may have left a file or a folder under this name, hence remove_all.
        std::filesystem::remove_all(settings);
        if (std::string(c.settingsThere) == "file") writeBytes(settings, "[Opts]\n");
        if (std::string(c.settingsThere) == "folder") std::filesystem::create_directory(settings);
        fs_.fileReadOnly = c.fileReadOnly;
        fs_.directoryReadOnly = c.folderReadOnly;

        const SettingsLocation location =
            settingsLocation(fs_, executable_, c.xdgConfigHome, c.home);

        if (c.expected == kBesideTheExecutable) {
            // The folder comes back as it was passed in, final slash included.
            EXPECT_EQ(location.directory, executable_);
            EXPECT_EQ(location.missingFolder, MissingFolder::fail);
        } else {
            EXPECT_EQ(location.directory, c.expected);
            EXPECT_EQ(location.missingFolder, MissingFolder::create);
        }
    }
    // Checked once after all the rows: choosing a per-user folder must not make it.
    EXPECT_THAT(fs_.foldersMade, IsEmpty());
}

// Root may write /usr/bin, and an installed program's settings must not land
// there: an installed copy ignores its folder whatever it may write.
TEST_F(SettingsLocationTest, AnInstalledCopyNeverKeepsThemBesideItself) {
    writeBytes(settingsFilePath(executable_), "[Opts]\n");  // a writable file, a writable folder
    const struct {
        const char* what;
        std::string xdgConfigHome, home, expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/cfg", "/home/u", "/cfg/vestrel"},
        {"HOME", "", "/root", "/root/.config/vestrel"},
        {"no home at all", "cfg", "", ""},
    };
    // In the last row "cfg" is relative and HOME is empty. Where a portable copy would fall back
    // to its own folder, an installed one gets an empty directory and the rule to fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsLocation location =
            settingsLocation(fs_, executable_, c.xdgConfigHome, c.home, Copy::installed);
        EXPECT_EQ(location.directory, c.expected);
        EXPECT_EQ(location.missingFolder,
                  c.expected.empty() ? MissingFolder::fail : MissingFolder::create);
    }
    // The same files and the same homes as in the first row: the kind of copy alone changes the
    // answer.
    EXPECT_EQ(settingsLocation(fs_, executable_, "/cfg", "/home/u", Copy::portable).directory,
              executable_);
}

// No read-only flag is set here, so it is the empty path itself that sends the settings to the
// per-user folder.
TEST_F(SettingsLocationTest, AnUnknownExecutableFolderHoldsNothing) {
    const SettingsLocation location = settingsLocation(fs_, "", "/cfg", "/home/u");
    EXPECT_EQ(location.directory, "/cfg/vestrel");
    EXPECT_EQ(location.missingFolder, MissingFolder::create);
}

TEST_F(SettingsLocationTest, ThePerUserFolderIsMadeByTheFirstWriteAndNoOtherIs) {
    fs_.directoryReadOnly = true;  // as an installed copy's folder
    const SettingsLocation location =
        settingsLocation(fs_, executable_, "", dir_ / "home/");  // home itself is missing
    // The location is already chosen; the flag is cleared so that it plays no part in the writes
    // below.
    fs_.directoryReadOnly = false;
    const std::string folder = dir_ / "home/.config/vestrel";
    ASSERT_EQ(location.directory, folder);

    // The rule travels with the directory: without location.missingFolder the write below would
    // not be allowed to make the folder.
    IniFile ini(settingsFilePath(location.directory), fs_, IniFile::kMaxSize,
                location.missingFolder);
    EXPECT_EQ(ini.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "home")) << "reading makes no folder";
    ini.writeString("Opts", "Nsecs", "7");
    EXPECT_EQ(readBytes(folder + "/vestrel.INI"), "[Opts]\nNsecs=7\n");
    // All three missing levels must be private to the user, not just the last. The file system is
    // asked once, for the deepest path, and makes the parents on the way.
    for (const std::string& made : {dir_ / "home", dir_ / "home/.config", folder})
        EXPECT_EQ(modeOf(made), 0700u) << made;
    EXPECT_THAT(fs_.foldersMade, ElementsAre(folder));

    // The shortcut is written beside it, and a fresh per-user folder is made
    // for it as well when the settings were never saved.
    std::filesystem::remove_all(dir_ / "home");
    EXPECT_EQ(ensureInternetShortcut(fs_, location.directory, "https://example.test/",
                                     location.missingFolder),
              folder + "/BRENLOW.URL");
    EXPECT_EQ(readBytes(folder + "/BRENLOW.URL"),
              "[InternetShortcut]\r\nURL=https://example.test/\r\n");

    // Beside the executable nothing is ever made: a folder that has gone
    // fails the save, as before.
    fs_.foldersMade.clear();
    std::filesystem::remove_all(executable_);
    // No MissingFolder is passed here or to the shortcut below, so this also pins the default of
    // both, which is to fail.
    IniFile portable(settingsFilePath(executable_), fs_);
    EXPECT_THROW(portable.writeString("Opts", "Nsecs", "7"), Error);
    EXPECT_THROW(ensureInternetShortcut(fs_, executable_, "https://example.test/"), Error);
    EXPECT_FALSE(std::filesystem::exists(executable_));
    EXPECT_THAT(fs_.foldersMade, IsEmpty());
}

// The same choice against the real permissions, as an unprivileged user.
TEST(SettingsLocationPermissions, AnInstalledCopyUsesThePerUserFolderAPortableOneItsOwn) {
    TemporaryDirectory dir;
    // Three situations: installed is an unwritable folder without a file, keeps is an unwritable
    // folder with a writable file, and portable is a writable folder.
    const std::string installed = dir / "installed", keeps = dir / "keeps",
                      portable = dir / "portable";
    for (const std::string& d : {installed, keeps, portable}) std::filesystem::create_directory(d);
    // Has to come before the chmod below, which takes away the right to create files in keeps.
    writeBytes(keeps + "/vestrel.INI", "[Opts]\n");
    for (const std::string& p : {dir.path(), portable, keeps + "/vestrel.INI"})
        testing::giveToNobody(p);
    ASSERT_EQ(::chmod(installed.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(keeps.c_str(), 0555), 0);

    // Root passes permission checks whatever the mode, so the question is asked as an ordinary
    // user. The three folders come back joined in one string, each ended by a semicolon.
    const std::string answer = runUnprivileged([&] {
        PosixFileSystem fs;
        std::string outcome;
        for (const std::string& executable : {installed, keeps, portable})
            outcome += settingsLocation(fs, executable, "/cfg", "/home/u").directory + ";";
        return outcome;
    });
    // An answer that starts with this mark means the body could not be run as another user, so
    // there is nothing to compare.
    if (answer.starts_with("<skip>")) GTEST_SKIP() << "cannot run as an ordinary user: " << answer;
    EXPECT_EQ(answer, "/cfg/vestrel;" + keeps + ";" + portable + ";");
    ::chmod(installed.c_str(), 0755);  // so that an ordinary user can remove them
    ::chmod(keeps.c_str(), 0755);
}

}  // namespace
}  // namespace vestrel
