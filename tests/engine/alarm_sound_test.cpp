#include "engine/alarm_sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

class AlarmSoundTest : public ::testing::Test {
  protected:
    testing::TemporaryDirectory dir_;
    testing::RecordingSound sound_;
    PosixFileSystem files_;

    // A file whose full path is exactly the given number of characters long,
    // some of them "é" (two bytes each), within the 255 bytes a name may have.
    std::string fileWithPathOf(std::size_t characters, const char* filler = "x") {
        std::string name;
        for (std::size_t i = dir_.path().size() + 1; i < characters; ++i) {
            name += i % 3 == 0 ? "\xc3\xa9" : filler;
        }
        testing::writeBytes(dir_ / name, "RIFF");
        EXPECT_TRUE(std::filesystem::exists(dir_ / name));
        return dir_ / name;
    }
};

TEST_F(AlarmSoundTest, ARegularFileIsPlayedAnythingElseGivesTheWarning) {
    const std::string wav = dir_ / "alarm.wav";
    testing::writeBytes(wav, "RIFF....WAVE");
    const std::string text = dir_ / "notes.txt";  // the player finds it unplayable
    testing::writeBytes(text, "not a sound");
    std::filesystem::create_symlink(wav, dir_ / "link.wav");
    std::filesystem::create_symlink(dir_ / "gone.wav", dir_ / "dangling.wav");
    ASSERT_EQ(0, ::mkfifo((dir_ / "fifo.wav").c_str(), 0600));  // opening it would block

    const std::pair<std::string, std::string> cases[] = {
        {wav, wav},
        {text, text},
        {dir_ / "link.wav", dir_ / "link.wav"},
        {"", "<warning>"},
        {dir_ / "missing.wav", "<warning>"},
        {dir_.path(), "<warning>"},
        {dir_.path() + "/", "<warning>"},
        {dir_ / "dangling.wav", "<warning>"},
        {dir_ / "fifo.wav", "<warning>"},
        {"/dev/zero", "<warning>"},
        {wav + "\0junk"s, "<warning>"},
    };
    for (const auto& [field, outcome] : cases) {
        sound_.played.clear();
        playAlarmSound(field, sound_, files_);
        EXPECT_THAT(sound_.played, ElementsAre(outcome)) << field;
    }
}

TEST_F(AlarmSoundTest, OnlyTheFirst201CharactersCount) {
    const std::string exact = fileWithPathOf(201);
    ASSERT_GT(exact.size(), 201u);  // bytes: the "é"s count once each

    playAlarmSound(exact, sound_, files_);
    playAlarmSound(exact + "x", sound_, files_);               // the cut names the existing file
    playAlarmSound(fileWithPathOf(202, "y"), sound_, files_);  // the cut names no file
    EXPECT_THAT(sound_.played, ElementsAre(exact, exact, "<warning>"));
}

}  // namespace
}  // namespace vestrel
