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

using ::testing::ElementsAre;
using testing::FakeWindow;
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
    FakeWindow window_;

    // What the window shows after reading a file of the given content.
    FakeWindow readFrom(const std::string& content) {
        writeBytes(path_, content);
        FakeWindow window;
        ReadSettings(ini_, window);
        return window;
    }
};

TEST_F(SettingsTest, WrittenFromScratchHoldsAllKeysInOrder) {
    WriteSettings(ini_, window_);
    EXPECT_EQ(readBytes(path_), kFromScratch);
}

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
    window_.slotTexts = {"a", "b", "c", "d", "e"};
    window_.wav = "w";
    window_.interval = "         7";
    window_.autoStart = true;
    window_.ignore = "*.tmp";
    ReadSettings(ini_, window_);
    EXPECT_THAT(window_.slotTexts, ElementsAre("", "", "", "", ""));
    EXPECT_EQ(window_.wav, "");
    EXPECT_EQ(window_.ignore, "");
    EXPECT_EQ(window_.interval, "        60");
    EXPECT_FALSE(window_.autoStart);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SettingsTest, WhatIsWrittenReadsBack) {
    window_.slotTexts = {"/watched/one/", "", "/two dirs/x", "", "/five"};
    window_.wav = "/sounds/alarm.wav";
    window_.setIntervalValue(120);
    window_.autoStart = true;
    window_.ignore = "~$*; *.tmp;*.part; .~lock.*#";
    WriteSettings(ini_, window_);
    EXPECT_EQ(readBytes(path_),
              "[Start]\nDir1=/watched/one/\nDir2=\nDir3=/two dirs/x\nDir4=\nDir5=/five\n"
              "[Opts]\nWav=/sounds/alarm.wav\nNsecs=       120\nAutoStart=1\n"
              "Ignore=~$*; *.tmp;*.part; .~lock.*#\n");
    FakeWindow back;
    ReadSettings(ini_, back);
    EXPECT_EQ(back.slotTexts, window_.slotTexts);
    EXPECT_EQ(back.wav, window_.wav);
    EXPECT_EQ(back.ignore, window_.ignore);
    EXPECT_EQ(back.interval, "       120");
    EXPECT_TRUE(back.autoStart);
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
    const FakeWindow onlyOpts = readFrom("[Opts]\nNsecs=120\n");
    EXPECT_THAT(onlyOpts.slotTexts, ElementsAre("", "", "", "", ""));
    EXPECT_EQ(onlyOpts.interval, "       120");
    EXPECT_FALSE(onlyOpts.autoStart);
}

TEST_F(SettingsTest, AnIntervalThatIsNoNumberStopsReadingAfterTheTexts) {
    writeBytes(path_, "[Start]\nDir1=/a\nDir5=/e\n[Opts]\nWav=/s.wav\nNsecs=abc\nAutoStart=1\n");
    window_.interval = "        60";
    try {
        ReadSettings(ini_, window_);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Value is not valid for this field type");
    }
    EXPECT_THAT(window_.slotTexts, ElementsAre("/a", "", "", "", "/e"));
    EXPECT_EQ(window_.wav, "/s.wav");
    EXPECT_EQ(window_.interval, "        60");
    EXPECT_FALSE(window_.autoStart);
    // The next write puts the field's own text in place of the bad value.
    WriteSettings(ini_, window_);
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", ""), "60");
}

// A bad interval must not cost the user the list: the next save writes the
// field back.
TEST_F(SettingsTest, TheIgnoreListIsReadEvenWhenTheIntervalIsNoNumber) {
    writeBytes(path_, "[Opts]\nNsecs=abc\nAutoStart=1\nIgnore=*.tmp\n");
    EXPECT_THROW(ReadSettings(ini_, window_), Error);
    EXPECT_EQ(window_.ignore, "*.tmp");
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
        FakeWindow window = readFrom(before);
        EXPECT_EQ(window.ignore, before.find("TMP") != std::string::npos ? "*.TMP ; ~$*" : "");
        window.ignore = "*.part";
        WriteSettings(ini_, window);
        EXPECT_EQ(readBytes(path_), after);
    }
}

TEST_F(SettingsTest, AutoStartIsAnyNonZeroNumberAndIsNormalisedByTheNextWrite) {
    const std::pair<std::string, bool> cases[] = {
        {"2", true}, {"0x1", true}, {"1", true}, {"0", false}, {"", false}, {"abc", false},
    };
    for (const auto& [value, checked] : cases) {
        FakeWindow window = readFrom("[Opts]\nAutoStart=" + value + "\n");
        EXPECT_EQ(window.autoStart, checked) << value;
        WriteSettings(ini_, window);
        EXPECT_EQ(ini_.readString("Opts", "AutoStart", ""), checked ? "1" : "0") << value;
    }
}

TEST_F(SettingsTest, AnUnwritableFileStopsTheSaveAndStaysAsItWas) {
    writeBytes(path_, "[Opts]\nNsecs=30\n");
    fs_.fileReadOnly = true;
    window_.slotTexts[0] = "/new";
    try {
        WriteSettings(ini_, window_);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + path_);
    }
    EXPECT_EQ(readBytes(path_), "[Opts]\nNsecs=30\n");
}

// One replacement of the file: a save that fails writes no key at all, and
// one killed midway leaves the old file or the new one.
TEST_F(SettingsTest, ASaveIsOneReplacementThatWritesAllKeysOrNone) {
    WriteSettings(ini_, window_);
    EXPECT_EQ(fs_.replaces, 1);
    fs_.replacesBeforeFailure = 1;  // then the disk is full
    window_.slotTexts = {"/1", "/2", "/3", "/4", "/5"};
    EXPECT_THROW(WriteSettings(ini_, window_), Error);
    EXPECT_EQ(readBytes(path_), kFromScratch);
}

TEST_F(SettingsTest, LongFieldsReadBackWholeAndALineBreakIsRefusedByItsKey) {
    std::string ignore;
    while (ignore.size() < 1021) ignore += "*.x" + std::to_string(ignore.size()) + ";";
    ignore = ignore.substr(0, 1021) + ";*.bak";  // ";*" where the old reading cut it
    window_.ignore = ignore;
    window_.slotTexts[0] = "/srv/" + std::string(4000, 'd');
    WriteSettings(ini_, window_);
    FakeWindow back;
    ReadSettings(ini_, back);
    EXPECT_EQ(back.ignore, ignore);
    EXPECT_EQ(back.slotTexts[0], window_.slotTexts[0]);

    const std::string before = readBytes(path_);
    window_.slotTexts[1] = "/a\nb";
    try {
        WriteSettings(ini_, window_);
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
