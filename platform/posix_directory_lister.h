#pragma once

#include "engine/directory_lister.h"

namespace vestrel {

// opendir/readdir, with fstatat on the directory's descriptor so that a
// symbolic link is reported by its own time. An entry that vanishes or cannot
// be examined between readdir and fstatat is left out.
class PosixDirectoryLister final : public DirectoryLister {
  public:
    void list(const std::string& directory, const EntrySink& sink) override;
};

}  // namespace vestrel
