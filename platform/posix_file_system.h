/*
 * Reads, replaces, creates and inspects files by path; the class has no fields, so calls share
 * nothing but the disk.
 */
#pragma once

#include "engine/file_system.h"

namespace vestrel {

// The file system of the running system, through POSIX calls.
class PosixFileSystem final : public FileSystem {
  public:
    ReadStatus readFile(const std::string& path,
                        const std::function<bool(std::string_view)>& consume) override;
    std::string resolveLinks(const std::string& path) override;
    FileKind kind(const std::string& path) override;
    bool canWrite(const std::string& path) override;
    std::uint64_t fileSize(const std::string& path) override;
    // The final rename would replace a symbolic link itself, not its target; resolveLinks gives
    // the target's path.
    bool replaceAtomically(const std::string& path, std::string_view content) override;
    void removeLeftovers(const std::string& path) override;
    // Keeps the same inode, but a failure midway can leave old and new content mixed.
    bool rewriteInPlace(const std::string& path, std::string_view content) override;
    CreateStatus createNew(const std::string& path, std::string_view content) override;
    bool makeDirectories(const std::string& path) override;
};

}  // namespace vestrel
