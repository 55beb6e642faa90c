#pragma once

#include <cstddef>
#include <string_view>

namespace vestrel {

// Counts the characters of UTF-8 text one at a time, so that a text can be cut
// after a number of characters without splitting one. A byte that cannot
// continue the character before it starts a new one, so damaged text still
// counts at most four bytes per character.
class Utf8Counter {
  public:
    // Whether the byte starts a new character; call for every byte in order.
    bool startsCharacter(unsigned char byte) {
        const bool continuation = (byte & 0xC0) == 0x80 && bytesInCharacter_ > 0 &&
                                  bytesInCharacter_ < kMaxBytesPerCharacter;
        bytesInCharacter_ = continuation ? bytesInCharacter_ + 1 : 1;
        return !continuation;
    }

  private:
    static constexpr int kMaxBytesPerCharacter = 4;
    int bytesInCharacter_ = 0;
};

// The first maxCharacters characters of the text (all of it when shorter).
std::string_view utf8Prefix(std::string_view text, std::size_t maxCharacters);

}  // namespace vestrel
