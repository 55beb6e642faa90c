#include "engine/ini_file.h"

#include <optional>
#include <utility>

#include "engine/error.h"
#include "engine/ini_line.h"
#include "engine/integer_text.h"

namespace vestrel {

namespace {

using Kind = IniLine::Kind;

// Follows the lines of a file fed in order to the value of one key: the first
// key of that name in the first section of that name.
class ValueFinder {
  public:
    ValueFinder(std::string_view section, std::string_view key) : section_(section), key_(key) {}

    // Feeds bytes; false once the answer is known and nothing more is needed.
    bool feed(std::string_view bytes) {
        for (char c : bytes) {
            if (c != '\n') {
                scanner_.feed(c);
            } else if (!takeLine(scanner_.finish())) {
                return false;
            }
        }
        return true;
    }

    // The end of the file: its last line may lack an LF.
    void finish() {
        if (!done_) takeLine(scanner_.finish());
    }

    std::optional<std::string>& value() { return value_; }

  private:
    bool takeLine(IniLine line) {
        if (line.kind == Kind::section) {
            // Only the first section of the name counts.
            done_ = inSection_;
            inSection_ = line.names(Kind::section, section_);
        } else if (inSection_ && line.names(Kind::key, key_)) {
            value_ = std::move(line.value);
            done_ = true;
        }
        return !done_;
    }

    std::string_view section_;
    std::string_view key_;
    IniLineScanner scanner_;
    bool inSection_ = false;
    bool done_ = false;
    std::optional<std::string> value_;
};

// The content with the key set: its line replaced where it stands, or a new
// line after the last key of the section, or a new section at the end.
std::string withValue(std::string content, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    std::optional<std::size_t> insertAt;
    bool inSection = false;
    for (std::size_t pos = 0; pos < content.size();) {
        const std::size_t lf = content.find('\n', pos);
        const std::size_t end = lf == std::string::npos ? content.size() : lf;
        const std::size_t next = lf == std::string::npos ? content.size() : lf + 1;
        const IniLine line = IniLineScanner::scan(std::string_view(content).substr(pos, end - pos));
        if (line.kind == Kind::section) {
            if (inSection) break;
            inSection = line.names(Kind::section, section);
            if (inSection) insertAt = next;
        } else if (inSection) {
            if (line.names(Kind::key, key)) return content.replace(pos, end - pos, keyLine);
            if (line.kind == Kind::key || line.kind == Kind::other) insertAt = next;
        }
        pos = next;
    }
    const bool endsLine = content.empty() || content.back() == '\n';
    if (!insertAt) {
        if (!endsLine) content += '\n';
        return content + "[" + std::string(section) + "]\n" + keyLine + "\n";
    }
    if (*insertAt == content.size() && !endsLine) {
        content += '\n';
        insertAt = content.size();
    }
    return content.insert(*insertAt, keyLine + "\n");
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string valueName(const IniValue& value) {
    return "the value of " + value.key + " in [" + value.section + "]";
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool quoted(std::string_view value) {
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// Blanks at a value's ends are lost on reading unless quotes hold them, and
// quotes around it would be taken for such quotes.
bool needsQuotes(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !value.empty() && (blank(value.front()) || blank(value.back()) || quoted(value));
}

}  // namespace

IniFile::IniFile(std::string path, FileSystem& fs, std::size_t maxSize, MissingFolder missingFolder)
    : path_(std::move(path)), fs_(fs), maxSize_(maxSize), missingFolder_(missingFolder) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    ValueFinder finder(section, key);
    std::size_t seen = 0;
    bool overLimit = false;
    const ReadStatus status = fs_.readFile(path_, [&](std::string_view chunk) {
        overLimit = chunk.size() > maxSize_ - seen;
        chunk = chunk.substr(0, maxSize_ - seen);
        seen += chunk.size();
        return finder.feed(chunk) && !overLimit;
    });
    // A line the limit cuts is not taken: its value would arrive cut.
    if (status == ReadStatus::ok && !overLimit) finder.finish();
    if (!finder.value()) return std::string(defaultValue);
    return std::move(*finder.value());
}

void IniFile::writeValues(const std::vector<IniValue>& values) {
    const std::string unableToWrite = "Unable to write to " + path_;
    for (const IniValue& value : values) {
        // A line break would end the value early and start a line of its own.
        // (A CR is a blank, like space and TAB: kept within, dropped at the ends.)
        if (value.value.find('\n') != std::string::npos)
            throw Error(unableToWrite + ": " + valueName(value) + " holds a line break");
    }
    std::string content;
    bool tooLarge = false;
    const ReadStatus status = fs_.readFile(path_, [&](std::string_view chunk) {
        tooLarge = content.size() + chunk.size() > maxSize_;
        if (!tooLarge) content.append(chunk);
        return !tooLarge;
    });
    if (status == ReadStatus::failed || tooLarge) throw Error(unableToWrite);
    for (const IniValue& value : values) {
        content = withValue(std::move(content), value.section, value.key, value.value);
        if (content.size() > maxSize_) {
            throw Error(unableToWrite + ": " + valueName(value) +
                        " would make the file larger than " + sizeText(maxSize_));
        }
    }
    prepareFolder(fs_, parentDirectory(path_), missingFolder_);
    if (!writeWholeFile(fs_, path_, content)) throw Error(unableToWrite);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    writeValues({{std::string(section), std::string(key), std::string(value)}});
}

std::string IniFile::readText(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    std::string value = readString(section, key, defaultValue);
    if (quoted(value)) return value.substr(1, value.size() - 2);
    return value;
}

void IniFile::writeText(std::string_view section, std::string_view key, std::string_view value) {
    writeString(section, key, iniText(value));
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const std::optional<std::int32_t> number = parseInt32(readString(section, key, ""));
    return number ? *number != 0 : defaultValue;
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, iniBoolText(value));
}

std::optional<std::string> IniFile::tooLargeMessage() const {
    const std::uint64_t size = fs_.fileSize(path_);
    if (size <= maxSize_) return std::nullopt;
    return "The settings file " + path_ + " is too large: " + std::to_string(size) +
           " bytes, more than its limit of " + sizeText(maxSize_) + ". Only its first " +
           sizeText(maxSize_) + " are read, and no setting can be saved in it";
}

void IniFile::removeLeftovers() {
    fs_.removeLeftovers(fs_.resolveLinks(path_));
}

std::optional<std::string> findIniValue(std::string_view text, std::string_view section,
                                        std::string_view key, std::size_t maxSize) {
    ValueFinder finder(section, key);
    // As readString: a line the limit cuts is not taken.
    const bool overLimit = text.size() > maxSize;
    if (finder.feed(text.substr(0, maxSize)) && !overLimit) finder.finish();
    return std::move(finder.value());
}

std::string iniText(std::string_view text) {
    if (!needsQuotes(text)) return std::string(text);
    return "\"" + std::string(text) + "\"";
}

}  // namespace vestrel
