#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace vestrel {

// A file of this user's alone (mode 0600, made new in a private folder) that
// holds a text for another program to read, and is removed when this ends.
class RecordsFile {
  public:
    // A new, empty file in the folder; the reason when it cannot be made.
    static std::variant<RecordsFile, std::string> create(const std::string& folder);
    RecordsFile(RecordsFile&& other) noexcept;
    RecordsFile& operator=(RecordsFile&&) = delete;
    RecordsFile(const RecordsFile&) = delete;
    RecordsFile& operator=(const RecordsFile&) = delete;
    ~RecordsFile();

    // Adds the text at the end; the reason when it cannot.
    std::string append(std::string_view text);
    // Closes the file for writing; the reason when the data may not all be there.
    std::string finish();

    const std::string& path() const { return path_; }

  private:
    RecordsFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    int fd_ = -1;
};

}  // namespace vestrel
