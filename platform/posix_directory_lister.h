#pragma once

#include "engine/directory_lister.h"

namespace vestrel {

// opendir/readdir, with fstatat on the directory's descriptor so that a
// symbolic link is reported by its own time. The file system's type (statfs)
// tells a network or FUSE mount.
class PosixDirectoryLister final : public DirectoryLister {
  public:
    std::unique_ptr<OpenDirectory> open(const std::string& directory, ListStatus& status) override;
};

// Whether a file system of this statfs type answers over a network or
// through a user-space daemon (NFS, SMB/CIFS, FUSE, ...).
bool isRemoteFileSystemType(long type);

}  // namespace vestrel
