#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace vestrel {

// Lists one directory level. The default implementation is PosixDirectoryLister.
class DirectoryLister {
  public:
    using EntrySink = std::function<void(std::string_view name, std::time_t lastWrite)>;
    virtual ~DirectoryLister() = default;
    // Calls sink once per entry of `directory` except "." and "..", in listing
    // order, with the entry's own last-write time (links are not followed).
    // A directory that cannot be opened yields nothing; a read that fails ends
    // the listing quietly. Exceptions thrown by the sink pass through.
    virtual void list(const std::string& directory, const EntrySink& sink) = 0;
};

}  // namespace vestrel
