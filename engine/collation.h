#pragma once

#include <string>
#include <string_view>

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

}  // namespace vestrel
