/*
 * Converts small generated files with transcodeTo16BitWav and compares each result with its source
 * as libsndfile reads both back. One table crosses sample formats, channel counts and rates,
 * another lists sources and targets that must be refused; single tests cover clipping and the time
 * limit. All go through the transcode helper, which opens the target descriptor and turns an Error
 * into its text, so an empty string means success.
 */
#include "platform/wav_transcoder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "engine/error.h"
#include "tests/platform/test_sounds.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using ::testing::HasSubstr;
using testing::SoundFormat;
using ::testing::StartsWith;

// One 16-bit step; a 24-bit or float sample may be cut by nearly one, and
// reading the copy back rounds once more.
constexpr double kQuantisation = 2.0 / 32768;

// Converts into a new file at `target`; answers the error text, empty when it
// succeeded.
std::string transcode(const std::string& source, const std::string& target, int maxSeconds = 600) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Matches none of the reasons the tests expect, so a target that cannot be opened does not
    // pass for a refusal by the converter.
    if (fd < 0) return "the test cannot open " + target;
    std::string error;
    try {
        // The descriptor stays the helper's own: it is closed below whether this returns or throws
        // an Error.
        transcodeTo16BitWav(source, fd, maxSeconds);
    } catch (const Error& e) {
        error = e.what();
    }
    ::close(fd);
    return error;
}

class TranscodeEveryFormat
    : public ::testing::TestWithParam<std::tuple<SoundFormat, int /*channels*/, int /*rate*/>> {};

TEST_P(TranscodeEveryFormat, GivesA16BitCopyWithTheSameFramesAndSamples) {
    const auto& [format, channels, rate] = GetParam();
    testing::TemporaryDirectory dir;
    const std::string source = dir / "source.wav";
    const std::string copy = dir / "copy.wav";
    // At 22050 Hz a quarter second is 5512.5 frames, which writeTone rounds to 5513; in mono u8
    // that makes an odd number of data bytes.
    ASSERT_TRUE(testing::writeTone(source, format.format, channels, rate, 0.25));

    ASSERT_EQ(transcode(source, copy), "");

    const auto original = testing::readSound(source);
    const auto converted = testing::readSound(copy);
    ASSERT_TRUE(original && converted);
    EXPECT_EQ(converted->info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(converted->info.frames, original->info.frames);
    EXPECT_EQ(converted->info.samplerate, rate);
    EXPECT_EQ(converted->info.channels, channels);
    // Must hold before the loop, which reads both vectors with the same index.
    ASSERT_EQ(converted->samples.size(), original->samples.size());
    double worst = 0;
    for (std::size_t i = 0; i < original->samples.size(); ++i) {
        worst = std::max(worst, std::abs(converted->samples[i] - original->samples[i]));
    }
    EXPECT_LE(worst, kQuantisation);
    // The tone peaks near 0.5, so this fails if both files are silent, which the comparison above
    // would let through.
    EXPECT_GT(*std::max_element(converted->samples.begin(), converted->samples.end()), 0.45);
}

// Gives names such as int24_stereo_44100, since GoogleTest accepts only letters, digits and
// underscores. Any channel count but 1 is called stereo, which fits the table's 1 and 2.
std::string layoutName(const ::testing::TestParamInfo<std::tuple<SoundFormat, int, int>>& info) {
    const auto& [format, channels, rate] = info.param;
    return std::string(format.name) + (channels == 1 ? "_mono_" : "_stereo_") +
           std::to_string(rate);
}

// Combine runs every combination: 7 formats, 2 channel counts and 4 rates make 56 tests.
INSTANTIATE_TEST_SUITE_P(
    Table, TranscodeEveryFormat,
    ::testing::Combine(::testing::Values(SoundFormat{"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                                         SoundFormat{"int16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         SoundFormat{"int24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                         SoundFormat{"int32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                                         SoundFormat{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                         SoundFormat{"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                                         SoundFormat{"int24_extensible",
                                                     SF_FORMAT_WAVEX | SF_FORMAT_PCM_24}),
                       ::testing::Values(1, 2), ::testing::Values(8000, 22050, 44100, 96000)),
    layoutName);

TEST(WavTranscoder, FloatSamplesBeyondFullScaleClipInsteadOfWrappingRound) {
    testing::TemporaryDirectory dir;
    ASSERT_TRUE(
        testing::writeTone(dir / "loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 0.1, 1.5));
    ASSERT_EQ(transcode(dir / "loud.wav", dir / "copy.wav"), "");

    const auto original = testing::readSound(dir / "loud.wav");
    const auto converted = testing::readSound(dir / "copy.wav");
    ASSERT_TRUE(original && converted);
    ASSERT_EQ(converted->samples.size(), original->samples.size());
    for (std::size_t i = 0; i < original->samples.size(); ++i) {
        // The largest 16-bit sample is 32767 / 32768, one step below 1 and so within the
        // tolerance. A wrapped sample would be far off: 1.2 is about 39322 steps, which wraps to
        // -26214, or -0.8.
        const double expected = std::clamp(original->samples[i], -1.0, 1.0);
        ASSERT_NEAR(converted->samples[i], expected, kQuantisation) << "sample " << i;
    }
}

TEST(WavTranscoder, ALongSoundIsCutAfterTheGivenSeconds) {
    testing::TemporaryDirectory dir;
    ASSERT_TRUE(testing::writeTone(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 8000, 3));
    ASSERT_EQ(transcode(dir / "long.wav", dir / "copy.wav", 1), "");
    const auto converted = testing::readSound(dir / "copy.wav");
    ASSERT_TRUE(converted);
    // One second of the three, counted in frames: a limit counted in single samples would stop
    // this stereo sound at 4000.
    EXPECT_EQ(converted->info.frames, 8000);
}

// What cannot be converted, and the reason given.
struct Refused {
    const char* name;
    const char* source;  // in the test's folder
    const char* target;  // in the test's folder, or an absolute path
    const char* reason;  // how the error text starts
};

void PrintTo(const Refused& refused, std::ostream* out) {
    *out << refused.name;
}

class WavTranscoderRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(WavTranscoderRefuses, SayingWhy) {
    testing::TemporaryDirectory dir;
    testing::writeBytes(dir / "notes.txt", "this is no sound file\n");
    // The length is given because the text holds zero bytes and would otherwise end after five
    // characters. The 16 bytes stop right after the "fmt " tag, before any format data.
    testing::writeBytes(dir / "header.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    // Named like a sound file, so only its file type gives it away.
    std::filesystem::create_directory(dir / "folder.wav");
    ASSERT_TRUE(testing::writeTone(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 8000, 1));
    // An absolute target is used as it stands; any other becomes copy.wav in the temporary folder.
    const std::string target = GetParam().target[0] == '/' ? GetParam().target : dir / "copy.wav";

    EXPECT_THAT(transcode(dir / GetParam().source, target), StartsWith(GetParam().reason));
}

// No case creates missing.wav. /dev/full can be opened but fails writes as a full disk does, so
// FullDisk pairs it with a proper tone to get as far as writing.
INSTANTIATE_TEST_SUITE_P(
    Table, WavTranscoderRefuses,
    ::testing::Values(
        Refused{"TextFile", "notes.txt", "copy.wav", "cannot decode: "},
        Refused{"CutHeader", "header.wav", "copy.wav", "cannot decode: "},
        Refused{"MissingFile", "missing.wav", "copy.wav", "cannot read: No such file or directory"},
        Refused{"Folder", "folder.wav", "copy.wav", "cannot read: not a regular file"},
        Refused{"FullDisk", "tone.wav", "/dev/full", "cannot write the converted copy: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vestrel
