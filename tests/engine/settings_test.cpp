#include "engine/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/error.h"
#include "engine/ini_file.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using testing::readBytes;
using testing::writeBytes;

constexpr const char* kFromScratch =
    "[Start]\nDir1=\nDir2=\nDir3=\nDir4=\nDir5=\n"
    "[Opts]\nWav=\nNsecs=        60\nAutoStart=0\nIgnore=\n";

class SettingsTest : public ::testing::Test {
  protected:
    testing::TemporaryDirectory dir_;
    std::string path_ = dir_ / "vestrel.INI";
    testing::FaultyFileSystem fs_;
    IniFile ini_{path_, fs_};
    Settings settings_;

    // The settings read from a file of the given content.
    Settings readFrom(const std::string& content) {
        writeBytes(path_, content);
        const StoredSettings stored = ReadSettings(ini_);
        EXPECT_EQ(stored.error, "") << content;
        return stored.settings;
    }
};

TEST_F(SettingsTest, WrittenFromScratchHoldsAllKeysInOrder) {
    WriteSettings(ini_, Settings{});
    EXPECT_EQ(readBytes(path_), kFromScratch);
}

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
    const StoredSettings stored = ReadSettings(ini_);
    EXPECT_THAT(stored.settings.folders, ElementsAre("", "", "", "", ""));
    EXPECT_EQ(stored.settings.soundFile, "");
    EXPECT_EQ(stored.settings.ignore, "");
    EXPECT_EQ(stored.settings.interval, "        60");
    EXPECT_FALSE(stored.settings.startAtLogin);
    EXPECT_EQ(stored.settings.alertCommand, "");
    EXPECT_EQ(stored.settings, Settings{});
    EXPECT_EQ(stored.error, "");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SettingsTest, WhatIsWrittenReadsBack) {
    settings_.folders = {"/watched/one/", "", "/two dirs/x", "", "/five"};
    settings_.soundFile = "/sounds/alarm.wav";
    settings_.interval = intervalToText(120);
    settings_.startAtLogin = true;
    settings_.ignore = "~$*; *.tmp;*.part; .~lock.*#";
    WriteSettings(ini_, settings_);
    EXPECT_EQ(readBytes(path_),
              "[Start]\nDir1=/watched/one/\nDir2=\nDir3=/two dirs/x\nDir4=\nDir5=/five\n"
              "[Opts]\nWav=/sounds/alarm.wav\nNsecs=       120\nAutoStart=1\n"
              "Ignore=~$*; *.tmp;*.part; .~lock.*#\n");
    EXPECT_EQ(readFrom(readBytes(path_)), settings_);
}

// Names are bytes: whatever a folder, the sound file or the list holds comes
// back from the file exactly, blanks at the ends, quotes and bytes that are
// not UTF-8 included.
TEST_F(SettingsTest, EveryTextReadsBackByteForByte) {
    const std::string texts[] = {
        "/srv/caf\xe9",
        "/srv/\xff\xfe/x\x01y",
        "  /srv/lead",
        "/srv/trail ",
        "\t/srv/tabs\t",
        "\"/srv/quoted\"",
        "'/srv/single'",
        " ",
        "*.tmp; ~$*;;*.part ;",
        "\xe9*;caf\xe9\xe9?;  ",
        "\"",
        "/srv/\"a\" 'b'",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::filesystem::remove(path_);
        settings_.folders = {text, "", text, "", text};
        settings_.soundFile = text;
        settings_.ignore = text;
        WriteSettings(ini_, settings_);
        EXPECT_EQ(readFrom(readBytes(path_)), settings_);
    }
}

// The program owns every key but AlertCommand, which the user writes by hand.
TEST_F(SettingsTest, TheAlertCommandIsReadAndNeverWritten) {
    const std::string file = "[Opts]\nAlertCommand= notify-send 'Vestrel' \"$(cat)\" \nNsecs=5\n";
    const Settings read = readFrom(file);
    EXPECT_EQ(read.alertCommand, "notify-send 'Vestrel' \"$(cat)\"");
    EXPECT_EQ(readAlertCommand(ini_), read.alertCommand);
    Settings changed = read;
    changed.alertCommand = "rm -rf ~";
    WriteSettings(ini_, changed);
    EXPECT_EQ(readAlertCommand(ini_), read.alertCommand);
    EXPECT_THAT(readBytes(path_),
                ::testing::HasSubstr("AlertCommand= notify-send 'Vestrel' \"$(cat)\" \n"));
}

// The push keys come after every other key, only once there is an address:
// a file that never had one stays as it was, and clearing the address is saved.
TEST_F(SettingsTest, ThePushKeysAreWrittenAfterTheOthersOnceThereIsAnAddress) {
    WriteSettings(ini_, settings_);
    EXPECT_EQ(readBytes(path_), kFromScratch);
    settings_.pushUrl = "https://ntfy.sh/my-topic?auth=tok";
    WriteSettings(ini_, settings_);
    EXPECT_EQ(readBytes(path_), std::string(kFromScratch) +
                                    "PushUrl=https://ntfy.sh/my-topic?auth=tok\nPushFormat=ntfy\n");
    settings_.pushFormat = "json";
    WriteSettings(ini_, settings_);
    EXPECT_EQ(readFrom(readBytes(path_)), settings_);
    settings_.pushUrl.clear();
    WriteSettings(ini_, settings_);
    const Settings cleared = readFrom(readBytes(path_));
    EXPECT_EQ(cleared.pushUrl, "");
    EXPECT_EQ(cleared.pushFormat, "json");
}

TEST_F(SettingsTest, TheIntervalIsReadAsTheFieldTakesText) {
    const std::pair<std::string, std::string> cases[] = {
        {"Nsecs=        60", "        60"}, {"Nsecs= 60 ", "        60"},
        {"Nsecs=1000", "      1000"},       {"Nsecs=-5", "        -5"},
        {"Nsecs=0x10", "        16"},       {"Nsecs=", "         0"},
    };
    for (const auto& [line, shown] : cases) {
        EXPECT_EQ(readFrom("[Opts]\n" + line + "\n").interval, shown) << line;
    }
    const Settings onlyOpts = readFrom("[Opts]\nNsecs=120\n");
    EXPECT_THAT(onlyOpts.folders, ElementsAre("", "", "", "", ""));
    EXPECT_EQ(onlyOpts.interval, "       120");
    EXPECT_FALSE(onlyOpts.startAtLogin);
}

TEST_F(SettingsTest, AnIntervalThatIsNoNumberStopsReadingAfterTheTexts) {
    writeBytes(path_, "[Start]\nDir1=/a\nDir5=/e\n[Opts]\nWav=/s.wav\nNsecs=abc\nAutoStart=1\n");
    const StoredSettings stored = ReadSettings(ini_);
    EXPECT_EQ(stored.error, "Value is not valid for this field type");
    EXPECT_THAT(stored.settings.folders, ElementsAre("/a", "", "", "", "/e"));
    EXPECT_EQ(stored.settings.soundFile, "/s.wav");
    EXPECT_EQ(stored.settings.interval, "        60");
    EXPECT_FALSE(stored.settings.startAtLogin);
    // The next write puts the field's own text in place of the bad value.
    WriteSettings(ini_, stored.settings);
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", ""), "60");
}

// A bad interval must not cost the user the list: the next save writes the
// field back.
TEST_F(SettingsTest, TheIgnoreListIsReadEvenWhenTheIntervalIsNoNumber) {
    writeBytes(path_, "[Opts]\nNsecs=abc\nAutoStart=1\nIgnore=*.tmp\n");
    const StoredSettings stored = ReadSettings(ini_);
    EXPECT_NE(stored.error, "");
    EXPECT_EQ(stored.settings.ignore, "*.tmp");
}

// Read, then written back where it stands, every other line of the file kept:
// unknown keys, comments, other sections, and a file of an older version
// without the key gets it after AutoStart.
TEST_F(SettingsTest, TheIgnoreListIsWrittenBackInPlaceKeepingTheRestOfTheFile) {
    const std::pair<std::string, std::string> cases[] = {
        {"; mine\n[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\nColour=red\n"
         "[Opts]\nWav=\nIgnore = *.TMP ; ~$*\nNsecs=        "
         "60\nAutoStart=0\nFuture=yes\n[Other]\nx=1\n",
         "; mine\n[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\nColour=red\n"
         "[Opts]\nWav=\nIgnore=*.part\nNsecs=        60\nAutoStart=0\nFuture=yes\n[Other]\nx=1\n"},
        {"[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=        "
         "60\nAutoStart=0\n",
         "[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=        "
         "60\nAutoStart=0\n"
         "Ignore=*.part\n"},
    };
    for (const auto& [before, after] : cases) {
        Settings settings = readFrom(before);
        EXPECT_EQ(settings.ignore, before.find("TMP") != std::string::npos ? "*.TMP ; ~$*" : "");
        settings.ignore = "*.part";
        WriteSettings(ini_, settings);
        EXPECT_EQ(readBytes(path_), after);
    }
}

TEST_F(SettingsTest, AutoStartIsAnyNonZeroNumberAndIsNormalisedByTheNextWrite) {
    const std::pair<std::string, bool> cases[] = {
        {"2", true}, {"0x1", true}, {"1", true}, {"0", false}, {"", false}, {"abc", false},
    };
    for (const auto& [value, checked] : cases) {
        const Settings settings = readFrom("[Opts]\nAutoStart=" + value + "\n");
        EXPECT_EQ(settings.startAtLogin, checked) << value;
        WriteSettings(ini_, settings);
        EXPECT_EQ(ini_.readString("Opts", "AutoStart", ""), checked ? "1" : "0") << value;
    }
}

TEST_F(SettingsTest, AnUnwritableFileStopsTheSaveAndStaysAsItWas) {
    writeBytes(path_, "[Opts]\nNsecs=30\n");
    fs_.fileReadOnly = true;
    settings_.folders[0] = "/new";
    try {
        WriteSettings(ini_, settings_);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + path_);
    }
    EXPECT_EQ(readBytes(path_), "[Opts]\nNsecs=30\n");
}

// One replacement of the file: a save that fails writes no key at all, and
// one killed midway leaves the old file or the new one.
TEST_F(SettingsTest, ASaveIsOneReplacementThatWritesAllKeysOrNone) {
    WriteSettings(ini_, settings_);
    EXPECT_EQ(fs_.replaces, 1);
    fs_.replacesBeforeFailure = 1;  // then the disk is full
    settings_.folders = {"/1", "/2", "/3", "/4", "/5"};
    EXPECT_THROW(WriteSettings(ini_, settings_), Error);
    EXPECT_EQ(readBytes(path_), kFromScratch);
}

TEST_F(SettingsTest, LongTextsReadBackWholeAndALineBreakIsRefusedByItsKey) {
    std::string ignore;
    while (ignore.size() < 1021) ignore += "*.x" + std::to_string(ignore.size()) + ";";
    ignore = ignore.substr(0, 1021) + ";*.bak";  // ";*" where the old reading cut it
    settings_.ignore = ignore;
    settings_.folders[0] = "/srv/" + std::string(4000, 'd') + " ";
    WriteSettings(ini_, settings_);
    EXPECT_EQ(readFrom(readBytes(path_)), settings_);

    const std::string before = readBytes(path_);
    settings_.folders[1] = "/a\nb";
    try {
        WriteSettings(ini_, settings_);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + path_ +
                                ": the value of Dir2 in [Start] holds a line break");
    }
    EXPECT_EQ(readBytes(path_), before);
}

TEST(SettingsFile, IsNamedInItsDirectoryWithOneSlash) {
    EXPECT_EQ(settingsFilePath("/opt/vestrel/"), "/opt/vestrel/vestrel.INI");
    EXPECT_EQ(settingsFilePath("/opt/vestrel"), "/opt/vestrel/vestrel.INI");
}

}  // namespace
}  // namespace vestrel
