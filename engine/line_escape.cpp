/*
 * Decodes text one UTF-8 character at a time and builds both the escaping and the validity check
 * on that one decoder. A malformed start comes back as length 0: escapeLine then escapes that
 * single byte and tries again at the next one, while isValidUtf8 stops there.
 */
#include "engine/line_escape.h"

#include <cstddef>
#include <cstdint>

namespace vestrel {

namespace {

struct Character {
    std::size_t length;  // 0: the byte at the start is not valid UTF-8
    std::uint32_t codePoint;
};

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

struct LeadByte {
    unsigned char mask;
    unsigned char value;
    std::size_t length;
    std::uint32_t smallest;  // below it, the form is overlong
};

// A lead byte fits a form when its bits under mask equal value; the remaining bits are the top of
// the code point. 0xC3 & 0xE0 is 0xC0, so 0xC3 starts two bytes.
constexpr LeadByte kLeadBytes[] = {
    {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// The valid UTF-8 character that starts at `at`, or a length of 0.
Character characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, lead};
    for (const LeadByte& form : kLeadBytes) {
        if ((lead & form.mask) != form.value) continue;
        if (text.size() - at < form.length) return {0, 0};
        std::uint32_t codePoint = lead & static_cast<unsigned char>(~form.mask);
        for (std::size_t i = 1; i < form.length; ++i) {
            const auto byte = static_cast<unsigned char>(text[at + i]);
            if (!isContinuation(byte)) return {0, 0};
            // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
            // 0xE9.
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        // C0 80 decodes to 0, below the 0x80 its two-byte form needs, and is refused.
        if (codePoint < form.smallest || surrogate || codePoint > 0x10FFFF) return {0, 0};
        return {form.length, codePoint};
    }
    // Reached by a stray continuation byte or a lead of 0xF8 and above, which fit no form.
    return {0, 0};
}

// Characters that end or break a line, or that a terminal takes as commands.
bool mustEscape(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

void appendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
    }
}

}  // namespace

std::string escapeLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const Character character = characterAt(text, at);
        if (character.length == 0) {
            appendByteEscape(out, static_cast<unsigned char>(text[at++]));
            continue;
        }
        const std::string_view bytes = text.substr(at, character.length);
        at += character.length;
        // Doubling the backslash keeps a name's own backslash and "n" apart from an escaped LF.
        if (character.codePoint == '\\') {
            out += "\\\\";
        } else if (mustEscape(character.codePoint)) {
            // The bytes are escaped, not the code point, so they can be read back: U+0085 becomes
            // \xc2\x85.
            for (const char byte : bytes) appendByteEscape(out, static_cast<unsigned char>(byte));
        } else {
            out += bytes;
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = characterAt(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace vestrel
