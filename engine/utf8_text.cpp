/*
 * Cuts UTF-8 text between characters, feeding its bytes in order to a Utf8Counter.
 */
#include "engine/utf8_text.h"

namespace vestrel {

std::string_view utf8Prefix(std::string_view text, std::size_t maxCharacters) {
    Utf8Counter counter;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!counter.startsCharacter(static_cast<unsigned char>(text[i]))) continue;
        // Checked where the next character starts, so the last one kept is whole.
        if (characters == maxCharacters) return text.substr(0, i);
        ++characters;
    }
    return text;
}

}  // namespace vestrel
