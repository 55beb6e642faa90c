#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/file_system.h"

namespace vestrel {

// A settings file of sections and key=value lines, read and written one value
// at a time, each operation opening and closing the file on its own.
//
// Reading: section and key names match without regard to case; blanks around
// names and values are ignored; a line beginning with ';' is a comment; CR LF
// line ends are accepted. The first section of a name and its first key of a
// name count. A value arrives cut to its first 1023 characters. Only the first
// maxSize bytes of a file are looked at (kMaxSize unless given), and reading
// stops as soon as the value is found.
//
// Writing replaces a key's line where it stands, adds a new key after the last
// one of its section and a new section at the end; every other byte is kept.
// Written lines are "key=value" with an LF. A file larger than maxSize, or one
// that cannot be read in full, is not rewritten, so that nothing in it is lost.
class IniFile {
  public:
    static constexpr std::size_t kMaxSize = 1024 * 1024;

    // Only remembers the name. A write into a folder that does not exist
    // fails unless missingFolder says to create it, with its parents.
    IniFile(std::string path, FileSystem& fs, std::size_t maxSize = kMaxSize,
            MissingFolder missingFolder = MissingFolder::fail);

    const std::string& path() const { return path_; }

    // The stored value, or the default when the file, section or key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Stores the value at once; throws Error("Unable to write to <path>") and
    // leaves the file as it was when it cannot. Line breaks in the value become
    // blanks, since a value is one line.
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

  private:
    std::string path_;
    FileSystem& fs_;
    std::size_t maxSize_;
    MissingFolder missingFolder_;
};

}  // namespace vestrel
