/*
 * Plays sounds through CanberraSoundPlayer and judges them by what a sound server gave out while
 * they played. The fixture starts a server for each of its tests, and a test is skipped when none
 * comes up. recordWhile puts a recording around an action and returns its loudness and audible
 * length, which the tests hold against bounds. Two tests record nothing: one reads the message on
 * standard error, the other points PULSE_SERVER at a socket that is not there.
 */
#include "platform/canberra_sound_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/platform/sound_server.h"
#include "tests/platform/test_sounds.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

// The real player against a real sound server that the test starts itself.
// Timing on a loaded machine varies, so only generous bounds are checked.
class CanberraSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty string means the server is up; otherwise it holds the reason, and skipping here
        // keeps the test body from running.
        const std::string why = server_.start(dir_.path());
        if (!why.empty()) GTEST_SKIP() << "no sound server could be started: " << why;
    }

    // Records while the action plays, until everything has played.
    testing::Measure recordWhile(const std::function<void(CanberraSoundPlayer&)>& action) {
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a Measure does not allow.
        EXPECT_TRUE(server_.startRecording()) << server_.log();
        CanberraSoundPlayer player;  // stays until the sound has ended
        action(player);
        const std::optional<testing::Measure> measure = server_.finishRecording();
        EXPECT_TRUE(measure) << "the recording could not be finished or measured";
        if (measure) {
            std::cout << "heard: maximum amplitude " << measure->maxAmplitude << ", audible for "
                      << measure->audibleSeconds << " s\n";
        }
        // After a failed recording the caller still gets a Measure, so its own checks run on
        // default values.
        return measure.value_or(testing::Measure{});
    }

    // Declared before the server that is started in it, so the server is destroyed first, while
    // its directory still exists.
    testing::TemporaryDirectory dir_;
    testing::SoundServer server_;
};

TEST_F(CanberraSoundTest, AWavFilePlaysForAboutItsLength) {
    const std::string tone = server_.makeTone("tone.wav", 2.0);
    const testing::Measure heard = recordWhile([&](auto& player) { player.playFile(tone); });
    EXPECT_GT(heard.maxAmplitude, 0.2);
    EXPECT_GT(heard.audibleSeconds, 1.5);
    EXPECT_LT(heard.audibleSeconds, 6.0);
}

// A tone file as the user might pick it.
struct ToneFile {
    const char* name;
    int format;  // libsndfile's major format | subtype
    int channels;
    int rate;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in messages instead of the
// struct's raw bytes.
void PrintTo(const ToneFile& file, std::ostream* out) {
    *out << file.name;
}

class CanberraSoundFormats : public CanberraSoundTest,
                             public ::testing::WithParamInterface<ToneFile> {};

// libcanberra itself plays only 8- and 16-bit PCM; the rest plays from a copy.
TEST_P(CanberraSoundFormats, EveryWavFormatPlaysForItsLength) {
    constexpr double kSeconds = 1.5;
    const ToneFile& file = GetParam();
    const std::string tone = dir_ / "tone.wav";
    ASSERT_TRUE(testing::writeTone(tone, file.format, file.channels, file.rate, kSeconds));

    const testing::Measure heard = recordWhile([&](auto& player) { player.playFile(tone); });

    EXPECT_GT(heard.maxAmplitude, 0.2);
    // Within 5 percent: for 1.5 s that is 0.075 s either way, so 1.425 to 1.575 s pass.
    EXPECT_NEAR(heard.audibleSeconds, kSeconds, 0.05 * kSeconds);
}

// The last argument turns each name into the end of a test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CanberraSoundFormats,
    ::testing::Values(ToneFile{"U8Mono8000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
                      ToneFile{"Int16Stereo96000", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 96000},
                      ToneFile{"Int24Mono44100", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100},
                      ToneFile{"Int32Stereo22050", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 22050},
                      ToneFile{"FloatMono96000", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 96000},
                      ToneFile{"FloatStereo48000", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000}),
    [](const auto& info) { return std::string(info.param.name); });

// The alarm sound is played from a worker thread, one call at a time.
TEST_F(CanberraSoundTest, AConvertedFilePlaysWhenCalledFromAnotherThread) {
    const std::string tone = dir_ / "tone.wav";
    ASSERT_TRUE(testing::writeTone(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 1.5));
    // The thread is joined before the recording is finished, so the sound has to go on after the
    // thread that asked for it has ended.
    const testing::Measure heard =
        recordWhile([&](auto& player) { std::thread([&] { player.playFile(tone); }).join(); });
    EXPECT_GT(heard.maxAmplitude, 0.2);
    EXPECT_NEAR(heard.audibleSeconds, 1.5, 0.075);
}

TEST_F(CanberraSoundTest, AFileThatCannotBePlayedSaysWhyOnOneLine) {
    // A name that would start a line of its own if it were written as it is.
    const std::string text = dir_ / "notes\n.wav";
    testing::writeBytes(text, "this is no sound file\n");

    ::testing::internal::CaptureStderr();
    {
        // Destroyed before the captured text is fetched, so what its destructor might write is
        // checked too.
        CanberraSoundPlayer player;
        player.playFile(text);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(said, ::testing::StartsWith("vestrel: cannot play " + dir_.path() +
                                            "/notes\\n.wav: cannot decode: "));
    EXPECT_THAT(said, ::testing::EndsWith("; playing the bell instead\n"));
    // The one line break is the message's own; an unescaped one from the name would make two.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(CanberraSoundTest, ANewSoundCutsOffTheOneStillPlaying) {
    const std::string longTone = server_.makeTone("long.wav", 8.0);
    const std::string shortTone = server_.makeTone("short.wav", 0.3);
    const testing::Measure heard = recordWhile([&](auto& player) {
        player.playFile(longTone);
        player.playFile(shortTone);
    });
    // Shows that something was heard at all; silence would also meet the upper bound below.
    EXPECT_GT(heard.maxAmplitude, 0.2);
    EXPECT_LT(heard.audibleSeconds, 5.0);  // the long tone alone would last 8 s
}

TEST_F(CanberraSoundTest, TheWarningAndTheFallbackForAnUnplayableFileSound) {
    const testing::Measure warning = recordWhile([](auto& player) { player.playWarning(); });
    EXPECT_GT(warning.maxAmplitude, 0.02);
    EXPECT_GT(warning.audibleSeconds, 0.05);

    const std::string text = dir_ / "notes.txt";
    testing::writeBytes(text, "this is no sound file\n");
    // A recording of its own, so the warning above cannot pass for the bell.
    const testing::Measure bell = recordWhile([&](auto& player) { player.playFile(text); });
    EXPECT_GT(bell.maxAmplitude, 0.02);
    EXPECT_GT(bell.audibleSeconds, 0.03);
}

TEST(CanberraSoundPlayer, WithoutASoundServerEveryCallReturnsSilently) {
    testing::TemporaryDirectory dir;
    const char* old = std::getenv("PULSE_SERVER");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards old only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("PULSE_SERVER", ("unix:" + dir / "no-such-socket").c_str(), 1);
    {
        CanberraSoundPlayer player;
        player.playWarning();
        player.playFile(dir / "missing.wav");
        player.playWarning();
    }
    // A variable that was not set is removed again, since an empty one is not the same to later
    // tests.
    if (old) {
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace vestrel
