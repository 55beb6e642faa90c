#include "platform/wav_transcoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/error.h"

namespace vestrel {

namespace {

// A copy at 96 kHz stereo stays under this for about three minutes.
constexpr std::int64_t kMaxCopyBytes = std::int64_t{64} << 20;
constexpr sf_count_t kSamplesPerBlock = sf_count_t{1} << 16;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile's sentences end in a full stop; the reason goes mid-line.
std::string reason(const char* text) {
    std::string result(text != nullptr ? text : "unknown error");
    while (!result.empty() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
    return result;
}

[[noreturn]] void cannotWrite(const std::string& why) {
    throw Error("cannot write the converted copy: " + why);
}

// Opens without blocking, so that a FIFO in the file's place cannot hang the
// caller.
Sndfile openSource(const std::string& path, SF_INFO& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw Error("cannot read: " + std::system_category().message(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw Error("cannot read: not a regular file");
    }
    Sndfile file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));  // closes fd when it fails
    if (!file) throw Error("cannot decode: " + reason(sf_strerror(nullptr)));
    return file;
}

sf_count_t maxFrames(const SF_INFO& info, int maxSeconds) {
    const sf_count_t bySize = kMaxCopyBytes / (2 * sf_count_t{info.channels});
    return std::min(sf_count_t{info.samplerate} * maxSeconds, bySize);
}

}  // namespace

void transcodeTo16BitWav(const std::string& source, int target, int maxSeconds) {
    SF_INFO sourceInfo{};
    const Sndfile in = openSource(source, sourceInfo);

    SF_INFO copyInfo{};
    copyInfo.samplerate = sourceInfo.samplerate;
    copyInfo.channels = sourceInfo.channels;
    copyInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    Sndfile out(sf_open_fd(target, SFM_WRITE, &copyInfo, SF_FALSE));
    if (!out) cannotWrite(reason(sf_strerror(nullptr)));
    // Samples pass as floats at full scale 1, which libsndfile gives for every
    // format (as shorts, float files would come out unscaled, nearly silent);
    // writing them clipped keeps loud float samples from wrapping round.
    sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const sf_count_t framesPerBlock = std::max<sf_count_t>(1, kSamplesPerBlock / copyInfo.channels);
    std::vector<float> block(static_cast<std::size_t>(framesPerBlock * copyInfo.channels));
    for (sf_count_t left = maxFrames(sourceInfo, maxSeconds); left > 0;) {
        const sf_count_t read =
            sf_readf_float(in.get(), block.data(), std::min(left, framesPerBlock));
        if (read <= 0) break;
        if (sf_writef_float(out.get(), block.data(), read) != read) {
            cannotWrite(reason(sf_strerror(out.get())));
        }
        left -= read;
    }
    if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
        throw Error("cannot decode: " + reason(sf_strerror(in.get())));
    }
    // Closing writes the final header; a full disk may only show here.
    if (const int closed = sf_close(out.release()); closed != SF_ERR_NO_ERROR) {
        cannotWrite(reason(sf_error_number(closed)));
    }
}

}  // namespace vestrel
