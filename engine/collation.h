#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace vestrel {

// The snapshot comparison: ICU collation at secondary strength, so letter case
// is ignored and accents are not. Sort keys make every comparison a memcmp.
// Ill-formed UTF-8 reads as U+FFFD here; callers that must keep such names
// apart break ties by the raw bytes.
class Collation {
  public:
    // ICU locale name ("de_DE"), or "" for the root collation.
    explicit Collation(const std::string& locale);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // The collation of the user's locale (LC_ALL, LC_COLLATE, LANG), opened once.
    static const Collation& forUser();
    // The ICU name of the user's collation locale; "" for C, POSIX or none.
    static std::string userLocale();

    // Replaces `key` with the sort key of a UTF-8 text.
    void sortKey(std::string_view utf8, std::string& key) const;
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;

  private:
    UCollator* collator_;
};

// The sort keys of many texts, compared by index. Texts from one directory
// share a long beginning, so each key is kept without the part it shares with
// the first key: half the memory, and shorter comparisons.
class SortKeyTable {
  public:
    SortKeyTable(const Collation& collation, std::size_t expectedTextBytes);
    // Key number j is that of the j-th text added.
    void add(std::string_view utf8);
    int compare(std::size_t a, std::size_t b) const;

  private:
    std::string_view rest(std::size_t j) const {
        return std::string_view(rests_).substr(restStart_[j], restStart_[j + 1] - restStart_[j]);
    }

    const Collation& collation_;
    std::string first_;
    std::string rests_;
    std::vector<std::size_t> restStart_{0};
    std::vector<std::uint32_t> shared_;
    std::string key_;
};

}  // namespace vestrel
