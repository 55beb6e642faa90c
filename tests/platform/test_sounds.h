#pragma once

// Sound files for tests, written and read back with libsndfile.

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vestrel::testing {

// A file format as libsndfile names it, with a readable name for test names.
struct SoundFormat {
    const char* name;
    int format;  // major format | subtype, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_24
};

inline void PrintTo(const SoundFormat& format, std::ostream* out) {
    *out << format.name;
}

// Writes a sine tone; channel c sounds at (c + 1) * 440 Hz, so that swapped
// or mixed channels show. An amplitude above 1 is beyond full scale (only
// float files hold that). Answers whether the file could be written.
inline bool writeTone(const std::string& path, int format, int channels, int rate, double seconds,
                      double amplitude = 0.5) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<sf_count_t>(std::lround(seconds * rate));
    std::vector<double> samples(static_cast<std::size_t>(frames * channels));
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const double phase = 2 * std::numbers::pi * 440.0 * (channel + 1) * frame / rate;
            samples[frame * channels + channel] = amplitude * std::sin(phase);
        }
    }
    // Clipping off, so that a float file keeps samples beyond full scale.
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// A whole sound file: its format and its samples (interleaved, full scale 1).
struct Sound {
    SF_INFO info{};
    std::vector<double> samples;
};

inline std::optional<Sound> readSound(const std::string& path) {
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (file == nullptr) return std::nullopt;
    sound.samples.resize(static_cast<std::size_t>(sound.info.frames * sound.info.channels));
    const sf_count_t read = sf_readf_double(file, sound.samples.data(), sound.info.frames);
    sf_close(file);
    if (read != sound.info.frames) return std::nullopt;
    return sound;
}

}  // namespace vestrel::testing
