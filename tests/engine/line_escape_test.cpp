/*
 * Checks that escaping turns a name into one line of valid UTF-8 without control bytes, from which
 * the exact original bytes can be recovered. Each result is compared with the expected text where
 * there is one, then decoded by the independent reader below, so a wrong escape cannot be hidden
 * by a matching mistake in the decoder.
 */
#include "engine/line_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

// Reads an escaped line back as a script would, by the documented rule alone.
std::string unescape(const std::string& line) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            bytes += line[i];
            continue;
        }
        // Uses at() so that a backslash with nothing after it throws instead of being read as an
        // escape.
        const char kind = line.at(++i);
        if (kind == 'x') {
            // For \x41 the index stands on the x, the two digits give 0x41, and adding 2 leaves it
            // on the last digit for the loop to step over.
            bytes += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : kind;
        }
    }
    return bytes;
}

bool hasControlByte(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, a byte such as 0xe9 is negative and would pass for a control
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

TEST(LineEscapeTest, ControlsAndDamagedBytesBecomeVisibleAndReversible) {
    struct Case {
        std::string name;
        std::string escaped;
    };
    // Valid UTF-8 is not enough to be left alone: U+0085, U+2028 and U+2029 are escaped too, while
    // U+00A0 is kept. The c1 literal is split because a hex escape would otherwise swallow the
    // digits 31.
    const Case cases[] = {
        {"/w/x\nDeleted /srv/payroll.db", "/w/x\\nDeleted /srv/payroll.db"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},  // OSC title, CSI clear
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b"
         "31m",
         "c1\\xc2\\x9b31m"},  // CSI as one UTF-8 character (U+009B)
        {"nel\xc2\x85", "nel\\xc2\\x85"},
        {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\xe2\\x80\\xa8ps\\xe2\\x80\\xa9"},
        {"latin1 caf\xe9", "latin1 caf\\xe9"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},            // a character cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},  // "/" in two bytes
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"back\\slash \\x41", "back\\\\slash \\\\x41"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa6 \xc2\xa0",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa6 \xc2\xa0"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string escaped = escapeLine(c.name);
        EXPECT_EQ(escaped, c.escaped) << c.escaped;
        EXPECT_FALSE(hasControlByte(escaped)) << c.escaped;
        EXPECT_TRUE(isValidUtf8(escaped)) << c.escaped;
        EXPECT_EQ(unescape(escaped), c.name) << c.escaped;
    }
}

TEST(LineEscapeTest, EveryByteValueReadsBack) {
    std::string all;
    // In rising order no lead byte is followed by a continuation byte, so the bytes from 0x80 up
    // are all malformed here. The pairs added below supply valid characters: U+0080, U+009F and
    // U+00A0.
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string escaped = escapeLine(all + "\xc2\x80\xc2\x9f\xc2\xa0");
    EXPECT_FALSE(hasControlByte(escaped));
    EXPECT_TRUE(isValidUtf8(escaped));
    EXPECT_EQ(unescape(escaped), all + "\xc2\x80\xc2\x9f\xc2\xa0");
}

}  // namespace
}  // namespace vestrel
