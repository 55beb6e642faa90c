#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace vestrel {

// A file of this user's alone (mode 0600, made new in a private folder) that
// holds a text for another program to read, and is removed when this ends.
class RecordsFile {
  public:
    // Writes the text to a new file in the folder; the reason when it cannot.
    static std::variant<RecordsFile, std::string> write(const std::string& folder,
                                                        std::string_view text);
    RecordsFile(RecordsFile&& other) noexcept;
    RecordsFile& operator=(RecordsFile&&) = delete;
    RecordsFile(const RecordsFile&) = delete;
    RecordsFile& operator=(const RecordsFile&) = delete;
    ~RecordsFile();

    const std::string& path() const { return path_; }

  private:
    explicit RecordsFile(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

}  // namespace vestrel
