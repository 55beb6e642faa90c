#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vestrel {

// Any number of wildcard patterns, '*' for any run of characters and '?' for
// one, compiled into one machine that reads a text once from left to right.
// Its states are the characters of all the patterns, one after the other,
// every live one held as a bit and all moved on together at each character of
// the text. There is nothing to backtrack and nothing is done per pattern: a
// text of n characters costs at most n steps of one pass over
// ceil(states / 64) words, whatever the patterns (no blow-up on "*a*a*a*b"),
// and usually far less, as only the span of words holding live states is read
// and most patterns are ruled out before the first step by the characters they
// begin and end with.
class WildcardAutomaton {
  public:
    // A pattern's parts in order, as code points: wildcards ('*' or '?',
    // literal false) and runs of literal characters.
    struct Part {
        std::u32string text;
        bool literal = true;
    };

    void add(const std::vector<Part>& pattern);

    bool empty() const { return states_ == 0; }
    // Whether the whole text matches at least one of the patterns.
    bool matchesAny(std::u32string_view text) const;

  private:
    using Word = std::uint64_t;
    static constexpr std::size_t kBits = 64;
    // How many plain characters at either end of a pattern sort it before a
    // text is read.
    static constexpr std::size_t kEndKey = 4;

    // Some states within one word: the sets below are kept sparse, in the
    // order of their words, so that memory stays proportional to the patterns.
    struct Bits {
        std::size_t word;
        Word mask;
    };
    using SparseSet = std::vector<Bits>;

    // Looks keys up by view, with no string made for each end of a text.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::u32string_view key) const {
            return std::hash<std::u32string_view>{}(key);
        }
    };
    using ByKey = std::unordered_map<std::u32string, SparseSet, KeyHash, std::equal_to<>>;

    std::size_t addState();
    const SparseSet& lettersOf(char32_t character) const;
    static void insert(SparseSet& set, std::size_t state);
    static void setBit(std::vector<Word>& words, std::size_t state);
    // The start states of the patterns the text's ends leave possible.
    std::vector<Word> possibleStarts(std::u32string_view text) const;
    // One character of the text read: false once no state is live.
    bool step(std::vector<Word>& live, std::size_t& first, std::size_t& last,
              char32_t character) const;

    std::size_t states_ = 0;
    std::vector<Word> any_;     // states reached by '?' from the one before
    std::vector<Word> star_;    // states a '*' keeps alive on any character
    std::vector<Word> accept_;  // each pattern's last state
    // The states each literal character reaches from the one before.
    // The states each literal character reaches from the one before; ASCII,
    // the common case, by index.
    std::vector<SparseSet> asciiLetters_ = std::vector<SparseSet>(128);
    std::unordered_map<char32_t, SparseSet> otherLetters_;
    // Start states, by the first (last) kEndKey plain characters the pattern
    // begins (ends) with, or free where it begins (ends) with a wildcard.
    ByKey byHead_, byTail_;
    std::vector<Word> headFree_, tailFree_;
};

}  // namespace vestrel
