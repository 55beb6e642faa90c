#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/entry_identity.h"

namespace vestrel {

// What came of one operation on a watched directory or one of its entries.
struct ListStatus {
    enum class Kind { ok, missing, failed };
    Kind kind = Kind::ok;
    // For failed and missing: the system's own words ("Input/output error"),
    // shown to the user.
    std::string reason;

    static ListStatus missing(std::string reason = {}) {
        return {Kind::missing, std::move(reason)};
    }
    static ListStatus failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    bool ok() const { return kind == Kind::ok; }
};

// An entry's own status, exact to the nanosecond.
struct EntryStatus {
    std::int64_t modifiedSeconds = 0;
    std::uint32_t modifiedNanoseconds = 0;
    std::uint64_t size = 0;
    EntryIdentity identity;
};

// Which mounted file system a directory lies on. A directory found on
// another one than at activation had its share unmounted (or something else
// mounted) under it.
struct FileSystemIdentity {
    std::uint64_t device = 0;
    std::uint64_t mountId = 0;  // 0 where the system gives none
    bool operator==(const FileSystemIdentity&) const = default;
};

// One directory opened for listing. readNames runs on one thread; stat may be
// called from many threads at once, also while readNames is still running.
// Any call may block for as long as the file system does not answer.
class OpenDirectory {
  public:
    virtual ~OpenDirectory() = default;
    // Whether the directory lies on a network or FUSE file system, where every
    // stat is a round trip and many should be in flight at once.
    virtual bool remote() const = 0;
    // The file system the open directory lies on.
    virtual FileSystemIdentity fileSystem() const { return {}; }
    // Hands every name in listing order, "." and ".." left out, to sink; ok at
    // the end of the listing, failed when reading it fails midway. Called once.
    virtual ListStatus readNames(const std::function<void(std::string_view name)>& sink) = 0;
    // The named entry's own status (a link is not followed). missing: the
    // entry has gone since it was listed.
    virtual ListStatus stat(const char* name, EntryStatus& status) = 0;
};

// Opens watched directories. The default implementation is
// PosixDirectoryLister (platform/).
class DirectoryLister {
  public:
    virtual ~DirectoryLister() = default;
    // The directory as a watched slot names it (relative to the working
    // directory, or absolute). missing: there is no such directory (or the
    // text names a file, or holds a NUL); failed: it exists but cannot be read.
    // Null unless the status is ok.
    virtual std::unique_ptr<OpenDirectory> open(const std::string& directory,
                                                ListStatus& status) = 0;
};

}  // namespace vestrel
