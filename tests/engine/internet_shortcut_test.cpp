/*
 * Runs the shortcut functions against real files in a temporary directory that each test gets
 * afresh from the fixture. The path is built from the directory, the file is created through it,
 * and the address is read back from text the tests write themselves. Creation reports failure by
 * throwing, while reading answers with an empty optional when no address can be had.
 */
#include "engine/internet_shortcut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/error.h"
#include "tests/support/file_test_support.h"

namespace fs = std::filesystem;
using vestrel::ensureInternetShortcut;
using vestrel::readInternetShortcutAddress;
using vestrel::testing::readBytes;
using vestrel::testing::writeBytes;

namespace {

class InternetShortcutTest : public ::testing::Test {
  protected:
    vestrel::testing::TemporaryDirectory temporary_;
    // Built from temporary_, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    fs::path dir_{temporary_.path()};
    vestrel::PosixFileSystem files_;
};

TEST_F(InternetShortcutTest, WritesTheTwoLinesOnceAndNeverRewritesThem) {
    const std::string path =
        ensureInternetShortcut(files_, dir_.string() + "/", "https://www.brenlow.example/");
    EXPECT_EQ(path, (dir_ / "BRENLOW.URL").string());
    EXPECT_EQ(readBytes(path), "[InternetShortcut]\r\nURL=https://www.brenlow.example/\r\n");

    // A different address is put in place by hand. The second call asks for the first address
    // again and must return the same path while leaving these bytes alone, so an existing file
    // wins over the argument.
    writeBytes(path, "[InternetShortcut]\r\nURL=https://other.example/\r\n");
    EXPECT_EQ(ensureInternetShortcut(files_, dir_.string(), "https://www.brenlow.example/"), path);
    EXPECT_EQ(readBytes(path), "[InternetShortcut]\r\nURL=https://other.example/\r\n");
}

TEST_F(InternetShortcutTest, JoinsTheDirectoryWithExactlyOneSlash) {
    EXPECT_EQ(vestrel::internetShortcutPath("/opt/vestrel/"), "/opt/vestrel/BRENLOW.URL");
    EXPECT_EQ(vestrel::internetShortcutPath("/opt/vestrel"), "/opt/vestrel/BRENLOW.URL");
    EXPECT_EQ(vestrel::internetShortcutPath("/"), "/BRENLOW.URL");
}

TEST_F(InternetShortcutTest, AShortcutThatCannotBeCreatedIsAnErrorNamingItsPath) {
    // This directory is not created, so the write has to fail. The last check makes sure the
    // failed call did not create the directory on the way.
    const fs::path missing = dir_ / "gone";
    try {
        ensureInternetShortcut(files_, missing.string(), "https://www.brenlow.example/");
        FAIL() << "no error";
    } catch (const vestrel::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + (missing / "BRENLOW.URL").string());
    }
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(InternetShortcutTest, ReadsTheAddressItHolds) {
    // Section and key match without regard to case, blanks around the key and value are dropped,
    // and a bare line feed ends a line too. A URL key counts only under the right section, and an
    // empty value is the same as no address.
    const struct {
        const char* text;
        std::optional<std::string> address;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=https://www.brenlow.example/\r\n",
         "https://www.brenlow.example/"},
        {"[internetshortcut]\nurl = https://other.example/page \n", "https://other.example/page"},
        {"[Other]\r\nURL=https://wrong.example/\r\n[InternetShortcut]\r\nIconIndex=0\r\n"
         "URL=https://right.example/\r\n",
         "https://right.example/"},
        {"[InternetShortcut]\r\nURL=\r\n", std::nullopt},
        {"URL=https://no-section.example/\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / "BRENLOW.URL";
        writeBytes(path.string(), c.text);
        EXPECT_EQ(readInternetShortcutAddress(files_, path.string()), c.address) << c.text;
    }
    EXPECT_EQ(readInternetShortcutAddress(files_, (dir_ / "missing.URL").string()), std::nullopt);
}

TEST_F(InternetShortcutTest, ReadsOnlyTheFirst64KibOfARegularFile) {
    const fs::path late = dir_ / "late.URL";
    // The section line takes 19 bytes and the filler 71680, so the URL key starts at offset 71700,
    // past the 65536 bytes that are read.
    writeBytes(late.string(), "[InternetShortcut]\n" + std::string(70 * 1024, ';') +
                                  "\nURL=https://too-late.example/\n");
    EXPECT_EQ(readInternetShortcutAddress(files_, late.string()), std::nullopt);

    // A FIFO would block the reader and /dev/zero never ends: neither is read.
    const fs::path fifo = dir_ / "fifo.URL";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(readInternetShortcutAddress(files_, fifo.string()), std::nullopt);
    fs::create_symlink("/dev/zero", dir_ / "zero.URL");
    EXPECT_EQ(readInternetShortcutAddress(files_, (dir_ / "zero.URL").string()), std::nullopt);
}

}  // namespace
