#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrel {

// One wildcard pattern, '*' for any run of characters and '?' for one,
// compiled into a machine that reads a text once from left to right: its
// states are the pattern's characters, all live ones held as bits and moved
// on together at every character of the text. There is nothing to backtrack,
// so a text of n characters costs n steps of ceil(characters / 64) words,
// whatever the pattern (no blow-up on "*a*a*a*a*b").
class WildcardPattern {
  public:
    // The pattern's parts in order, as code points: wildcards ('*' or '?',
    // literal false) and runs of literal characters.
    struct Part {
        std::u32string text;
        bool literal = true;
    };
    explicit WildcardPattern(const std::vector<Part>& parts);

    bool matches(std::u32string_view text) const;

  private:
    using Word = std::uint64_t;
    static constexpr std::size_t kBits = 64;

    void addState();
    void addCharacter(char32_t character);
    void addAny();
    void addStar();
    // The states that the character lets through, among those of one word.
    Word lettersIn(std::size_t word, char32_t character) const;

    // The plain characters the pattern begins and ends with, which a text
    // must begin and end with: most texts fail there at once.
    std::u32string head_, tail_;
    // State i: the first i characters of the pattern matched (state 0: none).
    std::size_t characters_ = 0;
    std::vector<Word> any_;   // state i is reached by '?'
    std::vector<Word> star_;  // a '*' keeps state i alive on any character
    // Per word of states: which states each literal character reaches, sorted
    // by character. Memory stays proportional to the pattern.
    std::vector<std::vector<std::pair<char32_t, Word>>> letters_;
};

}  // namespace vestrel
