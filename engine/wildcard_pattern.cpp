/*
 * Matches a text against a single wildcard pattern by following all its possible positions at once
 * as bits. The constructor turns the parts into states and into tables of what leads to or holds
 * each state. matches() first turns down texts by length and by their plain ends, then runs the
 * rest through those tables, which it only reads.
 */
#include "engine/wildcard_pattern.h"

#include <algorithm>

namespace vestrel {

WildcardPattern::WildcardPattern(const std::vector<Part>& parts) {
    any_.push_back(0);
    star_.push_back(0);
    letters_.emplace_back();
    for (const Part& part : parts) {
        if (!part.literal && part.text == U"*") {
            addStar();
            continue;
        }
        for (char32_t character : part.text) {
            if (part.literal)
                addCharacter(character);
            else
                addAny();
        }
    }
    // lettersIn() searches by halves and needs this order; it comes last because addCharacter()
    // appends in pattern order.
    for (auto& word : letters_) std::sort(word.begin(), word.end());
    if (!parts.empty() && parts.front().literal) head_ = parts.front().text;
    // With a single part, head_ already holds the whole run, so tail_ is left empty and rules
    // nothing out.
    if (parts.size() > 1 && parts.back().literal) tail_ = parts.back().text;
}

// Appends state characters_ + 1, reached from the state before as the caller says.
void WildcardPattern::addState() {
    ++characters_;
    // State 64 is the first to need a second word; the three tables grow together so that one word
    // index fits them all.
    if (characters_ / kBits == any_.size()) {
        any_.push_back(0);
        star_.push_back(0);
        letters_.emplace_back();
    }
}

void WildcardPattern::addCharacter(char32_t character) {
    addState();
    const Word bit = Word{1} << (characters_ % kBits);
    auto& word = letters_[characters_ / kBits];
    auto found = std::find_if(word.begin(), word.end(),
                              [&](const auto& letter) { return letter.first == character; });
    if (found == word.end())
        word.emplace_back(character, bit);
    else
        found->second |= bit;
}

void WildcardPattern::addAny() {
    addState();
    any_[characters_ / kBits] |= Word{1} << (characters_ % kBits);
}

void WildcardPattern::addStar() {
    star_[characters_ / kBits] |= Word{1} << (characters_ % kBits);
}

WildcardPattern::Word WildcardPattern::lettersIn(std::size_t word, char32_t character) const {
    const auto& letters = letters_[word];
    auto found = std::lower_bound(letters.begin(), letters.end(), character,
                                  [](const auto& letter, char32_t c) { return letter.first < c; });
    return found != letters.end() && found->first == character ? found->second : 0;
}

bool WildcardPattern::matches(std::u32string_view text) const {
    // Every character of the pattern but a '*' takes one of the text's.
    if (characters_ > text.size()) return false;
    if (!text.starts_with(head_) || !text.ends_with(tail_)) return false;
    std::vector<Word> live(any_.size(), 0);
    live[0] = 1;
    for (char32_t character : text) {
        Word carry = 0;
        Word anyLive = 0;
        for (std::size_t word = 0; word < live.size(); ++word) {
            const Word before = live[word];
            const Word advanced = (before << 1) | carry;
            // Bit 63 moves on into bit 0 of the next word, so a pattern can cross from state 63 to
            // 64.
            carry = before >> (kBits - 1);
            // For "a*b" and "axb" the live bits go 001, 010 after 'a', 010 after 'x' (held by the
            // star) and 110 after 'b'; bit 2 is the last state, so it matches.
            live[word] =
                (advanced & (lettersIn(word, character) | any_[word])) | (before & star_[word]);
            anyLive |= live[word];
        }
        if (anyLive == 0) return false;
    }
    return (live[characters_ / kBits] >> (characters_ % kBits)) & 1;
}

}  // namespace vestrel
