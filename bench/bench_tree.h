#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace vestrel::bench {

// A real directory of `count` empty files with names of 20-40 characters in
// mixed case, kept between runs (it is rebuilt when its count is wrong). It
// holds no list of names, so that it adds little to the measured memory.
class BenchTree {
  public:
    BenchTree(const std::string& root, std::size_t count);

    const std::string& path() const { return path_; }
    std::size_t count() const { return count_; }

    // Changes 1% of the entries: a third added, a third deleted, the rest given
    // a new time. restore() undoes it. Answers the number of changes.
    std::size_t change();
    void restore();

  private:
    void rebuild();

    std::string path_;
    std::size_t count_;
    std::vector<std::string> added_;
    std::vector<std::string> deleted_;
    std::vector<std::time_t> deletedTimes_;
    std::vector<std::string> modified_;
    std::vector<std::time_t> modifiedTimes_;
};

// The bare listing that every scan pays: readdir and fstatat, nothing else.
long listingFloor(const std::string& directory);

}  // namespace vestrel::bench
