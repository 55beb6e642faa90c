#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vestrel {

enum class ReadStatus { ok, missing, failed };
enum class FileKind { missing, regular, directory, other };
enum class CreateStatus { created, exists, failed };
// What a write does when the folder it writes into does not exist.
enum class MissingFolder { fail, create };

// The file operations the engine needs: the settings file, the alarm sound's
// check, the internet shortcut. PosixFileSystem (platform/) is the real one;
// tests wrap it to make single operations fail.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Hands the bytes of the regular file, in order and in chunks, to consume
    // until it returns false or the file ends. missing: there is no such file;
    // failed: it is no regular file or cannot be read (consume may have seen part).
    virtual ReadStatus readFile(const std::string& path,
                                const std::function<bool(std::string_view)>& consume) = 0;
    // The path after following symbolic links to the file they finally name,
    // which need not exist yet; the path itself when it is no link.
    virtual std::string resolveLinks(const std::string& path) = 0;
    // What the path names, following symbolic links. A path holding a NUL names
    // nothing (missing); one that cannot be examined (no permission) is other.
    virtual FileKind kind(const std::string& path) = 0;
    // Whether this process may write the existing file, or create files in the
    // existing directory, that the path names.
    virtual bool canWrite(const std::string& path) = 0;
    // The size in bytes of the regular file the path names, following
    // symbolic links; 0 when there is none.
    virtual std::uint64_t fileSize(const std::string& path) = 0;
    // Writes the content to a new file beside the path, flushes it to disk,
    // gives it the old file's permissions, renames it over the path and
    // flushes the directory. On failure the path is unchanged and no new file
    // is left behind; a process killed meanwhile leaves either the old or the
    // new file, and perhaps the new file under its temporary name.
    virtual bool replaceAtomically(const std::string& path, std::string_view content) = 0;
    // Removes the temporary files that replaceAtomically of this path left
    // beside it when its process was killed: only regular files of this
    // user, named exactly as it names them, made by a process that is gone.
    virtual void removeLeftovers(const std::string& path) = 0;
    // Overwrites the existing regular file in place; space is reserved first so
    // that a full disk fails before anything is changed.
    virtual bool rewriteInPlace(const std::string& path, std::string_view content) = 0;
    // Creates the file with the content only when no file of that name exists,
    // in one step. failed: it could not be created, written or closed, and no
    // partial file is left behind.
    virtual CreateStatus createNew(const std::string& path, std::string_view content) = 0;
    // Creates the directory and every missing directory above it, each new
    // one open to its owner only (mode 0700). True when the path names a
    // directory afterwards, made now or already there.
    virtual bool makeDirectories(const std::string& path) = 0;
};

// The directory part of a path, for its parent: "." when it has no '/'.
std::string parentDirectory(const std::string& path);

// Gives the file at path (or the file its symbolic link names) exactly the
// content, or leaves it as it was and answers false: a file that may not be
// written, or no regular file, is refused; a directory that takes no new file
// gets the writable file rewritten in place.
bool writeWholeFile(FileSystem& fs, const std::string& path, std::string_view content);

// Before a write into the folder: makes it, with its parents, when it is
// missing and the write may create it; does nothing otherwise. A folder that
// cannot be made shows as the failure of the write that follows.
void prepareFolder(FileSystem& fs, const std::string& folder, MissingFolder missingFolder);

}  // namespace vestrel
