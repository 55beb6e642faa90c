/*
 * Keeps a folder of generated files on disk for the benchmarks and lets them alter part of it and
 * put it back. The constructor counts what is there and rebuilds the folder only when the number
 * is off; fixed seeds give each rebuild of one size the same names and times. change() keeps paths
 * and old times in lists that restore() replays, so a restore() belongs between two calls of
 * change(). listingFloor() uses none of that state.
 */
#include "bench/bench_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace vestrel::bench {

namespace {

namespace fs = std::filesystem;

bool isDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A folder that cannot be opened counts as 0 entries, so one that does not exist yet differs from
// a wanted count such as 1000 and gets built.
std::size_t countEntries(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir))
        if (!isDot(entry->d_name)) ++count;
    closedir(dir);
    return count;
}

class NameMaker {
  public:
    explicit NameMaker(unsigned seed) : random_(seed) {}
    std::string next() {
        static constexpr char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
        std::string name(20 + random_() % 21, ' ');
        // sizeof counts the closing null byte too; taking 1 off leaves the 64 letters.
        for (char& c : name) c = kLetters[random_() % (sizeof kLetters - 1)];
        return name;
    }

  private:
    std::mt19937 random_;
};

// O_EXCL makes an existing path an error, so a call that returns has added exactly one entry.
void createFile(const std::string& path, std::time_t when) {
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    close(fd);
    timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::time_t modificationTime(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot examine " + path);
    return status.st_mtime;
}

// Times spread over a few years, as in a directory that grew slowly.
constexpr std::time_t kOldest = 1500000000;

}  // namespace

BenchTree::BenchTree(const std::string& root, std::size_t count)
    : path_(root + "/d" + std::to_string(count)), count_(count) {
    if (countEntries(path_) != count_) rebuild();
}

void BenchTree::rebuild() {
    fs::remove_all(path_);
    fs::create_directories(path_);
    NameMaker names(static_cast<unsigned>(count_));
    std::mt19937 times(7);
    std::unordered_set<std::string> taken;
    // Counting accepted names, not attempts, ends the loop at exactly count_ files. Names are
    // compared in lower case, so no two differ by case alone.
    while (taken.size() < count_) {
        std::string name = names.next();
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!taken.insert(folded).second) continue;
        createFile(path_ + "/" + name, kOldest + static_cast<std::time_t>(times() % 100000000));
    }
}

// With 100000 entries, changes is 1000, third 333 and step 100: every hundredth entry is picked.
// The first 333 picks stay as they are and a new file is made for each, the next 333 are deleted
// and the last 334 get a new time.
std::size_t BenchTree::change() {
    const std::size_t changes = count_ / 100;
    const std::size_t third = changes / 3;
    const std::size_t step = count_ / changes;
    std::vector<std::string> chosen;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) throw std::runtime_error("cannot list " + path_);
    for (std::size_t k = 0; const dirent* entry = readdir(dir);) {
        if (isDot(entry->d_name)) continue;
        if (k++ % step == 0 && chosen.size() < changes)
            chosen.push_back(path_ + "/" + entry->d_name);
    }
    // The listing ends before the first change, since readdir may or may not show entries added or
    // removed while it runs.
    closedir(dir);
    NameMaker fresh(12345);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::string& path = chosen[i];
        if (i < third) {
            std::string added = path_ + "/" + fresh.next();
            createFile(added, kOldest);
            added_.push_back(added);
        } else if (i < 2 * third) {
            // The time has to be read before the unlink, or restore() would have nothing to give
            // back.
            deletedTimes_.push_back(modificationTime(path));
            unlink(path.c_str());
            deleted_.push_back(path);
        } else {
            modifiedTimes_.push_back(modificationTime(path));
            timespec times[2] = {{0, UTIME_OMIT}, {modifiedTimes_.back() + 3600, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
            modified_.push_back(path);
        }
    }
    return chosen.size();
}

void BenchTree::restore() {
    for (const std::string& path : added_) unlink(path.c_str());
    // Paths and times were pushed in pairs, so one index serves both lists.
    for (std::size_t i = 0; i < deleted_.size(); ++i) createFile(deleted_[i], deletedTimes_[i]);
    for (std::size_t i = 0; i < modified_.size(); ++i) {
        timespec times[2] = {{0, UTIME_OMIT}, {modifiedTimes_[i], 0}};
        utimensat(AT_FDCWD, modified_[i].c_str(), times, 0);
    }
    added_.clear();
    deleted_.clear();
    deletedTimes_.clear();
    modified_.clear();
    modifiedTimes_.clear();
}

long listingFloor(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    const int fd = dirfd(dir);
    long sum = 0;
    while (const dirent* entry = readdir(dir)) {
        if (isDot(entry->d_name)) continue;
        struct stat status;
        // The name is resolved against the open folder, so no path is built per entry. An entry
        // whose status cannot be read adds nothing.
        if (fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) sum += status.st_mtime;
    }
    closedir(dir);
    return sum;
}

}  // namespace vestrel::bench
