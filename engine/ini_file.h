#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_system.h"

namespace vestrel {

// One key of a section and the value to store in it.
struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

// A settings file of sections and key=value lines, each operation opening and
// closing the file on its own.
//
// Reading: section and key names match without regard to case; blanks around
// names and values are ignored; a line beginning with ';' is a comment; CR LF
// line ends are accepted. The first section of a name and its first key of a
// name count. A value arrives whole. Only the whole lines within the first
// maxSize bytes of a file are looked at (kMaxSize unless given), and reading
// stops as soon as the value is found.
//
// Writing replaces a key's line where it stands, adds a new key after the last
// one of its section and a new section at the end; every other byte is kept.
// Written lines are "key=value" with an LF. A file larger than maxSize, or one
// that cannot be read in full, is not rewritten, so that nothing in it is lost.
class IniFile {
  public:
    static constexpr std::size_t kMaxSize = 16 * 1024 * 1024;

    // Only remembers the name. A write into a folder that does not exist
    // fails unless missingFolder says to create it, with its parents.
    IniFile(std::string path, FileSystem& fs, std::size_t maxSize = kMaxSize,
            MissingFolder missingFolder = MissingFolder::fail);

    const std::string& path() const { return path_; }

    // The stored value, or the default when the file, section or key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Stores the values together, one after the other in memory, then gives
    // the file its new content in one atomic replacement (see writeWholeFile):
    // killed at any point, the file holds either all of them or none.
    // Every value reads back by readString exactly as given, but for blanks
    // at its ends (space, TAB, CR), which only a value made by iniText keeps
    // (read by readText). When that cannot be, nothing is
    // written and Error says why: "Unable to write to <path>", followed, for
    // a value with a line break (LF) or one that would make the file larger
    // than maxSize, by ": the value of <key> in [<section>] ...".
    void writeValues(const std::vector<IniValue>& values);
    // writeValues with one value.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // A text kept whole, blanks at its ends and quotes around it included: such
    // a value is written in double quotes, and one pair of matching quotes (" or
    // ') around a stored value is dropped on reading, as the Windows profile
    // functions do. Any other value is written and read as by write/readString.
    std::string readText(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
    void writeText(std::string_view section, std::string_view key, std::string_view value);

    // A whole number (see parseInt32) other than 0 is true; 0 is false; a
    // missing, empty or non-numeric value gives the default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // Stores "1" or "0".
    void writeBool(std::string_view section, std::string_view key, bool value);

    // When the file is larger than maxSize: the message that says so, with its
    // path, its size and the limit. Such a file is read up to the limit and
    // never written.
    std::optional<std::string> tooLargeMessage() const;
    // Removes the temporary files that writes of this file left behind when
    // their process was killed (see FileSystem::removeLeftovers).
    void removeLeftovers();

  private:
    std::string path_;
    FileSystem& fs_;
    std::size_t maxSize_;
    MissingFolder missingFolder_;
};

// The value of the key in the given text of a whole settings file, read by
// the rules of IniFile::readString (the same limit included); nothing when
// the section or key is missing. For a file read once from a descriptor.
std::optional<std::string> findIniValue(std::string_view text, std::string_view section,
                                        std::string_view key,
                                        std::size_t maxSize = IniFile::kMaxSize);

// How a text is stored so that readText gives it back: in double quotes when
// blanks at its ends or quotes around it would otherwise be lost.
std::string iniText(std::string_view text);

// How a flag is stored: "1" or "0".
inline std::string iniBoolText(bool value) {
    return value ? "1" : "0";
}

}  // namespace vestrel
