/*
 * Folds a name to code points for comparison without regard to letter case. Plain ASCII takes a
 * direct path; other text goes from UTF-8 to UTF-16, through ICU's normalizer and on to code
 * points, each step handing on a buffer trimmed to its true length. A failed ICU conversion ends
 * in an Error.
 */
#include "engine/case_fold.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "engine/error.h"

namespace vestrel {

namespace {

bool isAscii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative, hence the cast.
    for (char byte : text)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

// The common case, names in plain ASCII, without a trip through ICU.
std::u32string foldAscii(std::string_view text) {
    std::u32string folded(text.size(), U'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        folded[i] = static_cast<char32_t>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
    return folded;
}

std::vector<UChar> toUtf16(std::string_view utf8) {
    // An "é" takes two bytes and one unit, a character beyond U+FFFF four bytes and two units.
    std::vector<UChar> text(utf8.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // One UTF-16 unit per byte is always enough.
    u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throw Error("Unable to read the name \"" + std::string(utf8) + "\"");
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<UChar> normalize(const std::vector<UChar>& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* casefold = unorm2_getNFKCCasefoldInstance(&status);
    std::vector<UChar> folded(text.size() * 3 + 16);
    int32_t length = 0;
    // On overflow ICU reports the length it needs, so the second try has a buffer that fits. The
    // status is reset each time because ICU calls do nothing when handed a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        length = unorm2_normalize(casefold, text.data(), static_cast<int32_t>(text.size()),
                                  folded.data(), static_cast<int32_t>(folded.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        folded.resize(static_cast<std::size_t>(length));
    }
    if (U_FAILURE(status)) throw Error("Unable to fold the letter case of a name");
    folded.resize(static_cast<std::size_t>(length));
    return folded;
}

std::u32string toCodePoints(const std::vector<UChar>& text) {
    std::u32string points;
    points.reserve(text.size());
    // U16_NEXT moves i on by one unit, or by two for a surrogate pair, so the loop has no
    // increment of its own.
    for (std::size_t i = 0; i < text.size();) {
        UChar32 point = 0;
        U16_NEXT(text.data(), i, text.size(), point);
        points.push_back(static_cast<char32_t>(point));
    }
    return points;
}

}  // namespace

std::u32string foldCase(std::string_view utf8) {
    if (isAscii(utf8)) return foldAscii(utf8);
    return toCodePoints(normalize(toUtf16(utf8)));
}

}  // namespace vestrel
