#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrel {

// One line of a settings file, as far as a look-up needs it.
struct IniLine {
    enum class Kind { blank, comment, section, key, other };

    Kind kind = Kind::blank;
    std::string name;          // section or key name, blanks around it removed
    bool nameTooLong = false;  // such a name matches nothing
    std::string value;         // key lines: blanks around removed, whole

    // Whether this is a section or key of the given name, regardless of case.
    bool names(Kind wanted, std::string_view wantedName) const;
};

// Reads one line (without its LF) a character at a time. A name is kept only
// up to kMaxNameBytes, since no longer name is ever looked up; a key's value
// is kept whole, its length bounded only by the file's.
// "[name]" is a section, ";..." a comment, "key=value" a key; anything else
// (a line without '=', a '[' without ']') is kept by writers and ignored by
// readers. Blanks are space, TAB and CR.
class IniLineScanner {
  public:
    static constexpr std::size_t kMaxNameBytes = 1024;

    void feed(char c);
    // The line fed so far; the scanner is then ready for the next line.
    IniLine finish();

    static IniLine scan(std::string_view line);

  private:
    enum class State { start, section, key, valueStart, value, rest };

    void appendName(char c);
    void appendValue(char c);

    State state_ = State::start;
    IniLine line_;
    std::string pendingBlanks_;  // blanks inside or after a name, kept until a non-blank follows
};

}  // namespace vestrel
