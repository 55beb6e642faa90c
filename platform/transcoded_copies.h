#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vestrel {

// How many converted copies stay in the folder; older ones are removed.
inline constexpr std::size_t kKeptCopies = 3;

// 16-bit PCM WAV copies of sound files in a private folder, reused while the
// file keeps its path, size and modification time. A copy is named by a hash
// of those three and written under a fresh temporary name (O_EXCL), then
// renamed into place: it is never half-written, and no name we write to can
// be someone else's file. Only the kKeptCopies most recently used copies stay,
// and partial copies left by a run that ended mid-way are removed.
class TranscodedCopies {
  public:
    // `folder` answers the folder for the copies, made when first needed; it
    // may throw Error.
    explicit TranscodedCopies(std::function<std::string()> folder);

    // The path of the file's copy, made now or reused. Throws Error with the
    // reason (see transcodeTo16BitWav) when the file cannot be converted.
    std::string copyOf(const std::string& path);

  private:
    std::function<std::string()> folder_;
};

}  // namespace vestrel
