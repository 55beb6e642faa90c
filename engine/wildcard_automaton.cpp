/*
 * Tells whether a text matches at least one of a set of wildcard patterns, by moving a bit set of
 * live states along one character at a time. add() lays a pattern's states behind those already
 * there and files its start state by the characters at its two ends. matchesAny() takes the starts
 * those ends leave open, advances them with step() and then looks for a live accepting state.
 * Matching changes no member; its working state is a local vector.
 */
#include "engine/wildcard_automaton.h"

#include <algorithm>

namespace vestrel {

namespace {

// The pattern's first (or last) part when it is a run of plain characters.
const std::u32string* literalAt(const std::vector<WildcardAutomaton::Part>& pattern, bool front) {
    if (pattern.empty()) return nullptr;
    const auto& part = front ? pattern.front() : pattern.back();
    // An empty run counts as none: possibleStarts() looks up keys of one character or more, so a
    // start filed under an empty key would not be found.
    return part.literal && !part.text.empty() ? &part.text : nullptr;
}

}  // namespace

void WildcardAutomaton::add(const std::vector<Part>& pattern) {
    // No character leads into a start state, so a bit shifted out of the previous pattern's last
    // state dies here instead of running on into this pattern.
    const std::size_t start = addState();
    for (const Part& part : pattern) {
        if (!part.literal && part.text == U"*") {
            // A '*' adds no state but marks the newest one: "a*b" has a start, a and b, with the
            // star on a.
            setBit(star_, states_ - 1);
            continue;
        }
        for (char32_t character : part.text) {
            const std::size_t state = addState();
            if (!part.literal)
                setBit(any_, state);
            else if (character < asciiLetters_.size())
                insert(asciiLetters_[character], state);
            else
                insert(otherLetters_[character], state);
        }
    }
    setBit(accept_, states_ - 1);
    if (const auto* head = literalAt(pattern, true))
        insert(byHead_[head->substr(0, kEndKey)], start);
    else
        setBit(headFree_, start);
    // A pattern that is one plain run is filed at both ends: "readme" under "read" and "adme".
    if (const auto* tail = literalAt(pattern, false))
        insert(byTail_[tail->substr(tail->size() - std::min(kEndKey, tail->size()))], start);
    else
        setBit(tailFree_, start);
}

std::size_t WildcardAutomaton::addState() {
    if (states_ % kBits == 0)
        for (auto* words : {&any_, &star_, &accept_, &headFree_, &tailFree_}) words->push_back(0);
    return states_++;
}

// States are added in order, so each set stays in the order of its words.
void WildcardAutomaton::insert(SparseSet& set, std::size_t state) {
    // States 3 and 5 share the entry for word 0, mask 0x28; state 70 opens one for word 1, bit 6.
    const std::size_t word = state / kBits;
    if (set.empty() || set.back().word != word) set.push_back({word, 0});
    set.back().mask |= Word{1} << (state % kBits);
}

void WildcardAutomaton::setBit(std::vector<Word>& words, std::size_t state) {
    words[state / kBits] |= Word{1} << (state % kBits);
}

const WildcardAutomaton::SparseSet& WildcardAutomaton::lettersOf(char32_t character) const {
    static const SparseSet none;
    if (character < asciiLetters_.size()) return asciiLetters_[character];
    const auto found = otherLetters_.find(character);
    return found == otherLetters_.end() ? none : found->second;
}

std::vector<WildcardAutomaton::Word> WildcardAutomaton::possibleStarts(
    std::u32string_view text) const {
    std::vector<Word> heads = headFree_;
    std::vector<Word> tails = tailFree_;
    // A run shorter than kEndKey is its own key, so every length has to be tried: "ab*" is found
    // at length 2.
    for (std::size_t length = 1; length <= std::min(kEndKey, text.size()); ++length) {
        if (const auto found = byHead_.find(text.substr(0, length)); found != byHead_.end())
            for (const Bits& bits : found->second) heads[bits.word] |= bits.mask;
        if (const auto found = byTail_.find(text.substr(text.size() - length));
            found != byTail_.end())
            for (const Bits& bits : found->second) tails[bits.word] |= bits.mask;
    }
    // Passing both ends is no match yet: "aba" gets past "ab*ba", where the ends overlap, and the
    // steps turn it down.
    for (std::size_t word = 0; word < heads.size(); ++word) heads[word] &= tails[word];
    return heads;
}

// Only the words from first to last hold live states; a step can carry one
// state into the word after last, never before first.
bool WildcardAutomaton::step(std::vector<Word>& live, std::size_t& first, std::size_t& last,
                             char32_t character) const {
    const SparseSet& letters = lettersOf(character);
    auto letter =
        std::lower_bound(letters.begin(), letters.end(), first,
                         [](const Bits& bits, std::size_t word) { return bits.word < word; });
    const std::size_t end = std::min(last + 2, live.size());
    std::size_t newFirst = end;
    std::size_t newLast = 0;
    Word carry = 0;
    for (std::size_t word = first; word < end; ++word) {
        const Word before = live[word];
        const Word advanced = (before << 1) | carry;
        carry = before >> (kBits - 1);
        Word reached = any_[word];
        // Entries and words both ascend, so moving the iterator past each used entry is enough.
        if (letter != letters.end() && letter->word == word) reached |= (letter++)->mask;
        const Word now = (advanced & reached) | (before & star_[word]);
        live[word] = now;
        if (now == 0) continue;
        newFirst = std::min(newFirst, word);
        newLast = word;
    }
    if (newFirst == end) return false;
    first = newFirst;
    last = newLast;
    return true;
}

bool WildcardAutomaton::matchesAny(std::u32string_view text) const {
    if (empty()) return false;
    std::vector<Word> live = possibleStarts(text);
    const auto isLive = [](Word word) { return word != 0; };
    const auto firstLive = std::find_if(live.begin(), live.end(), isLive);
    if (firstLive == live.end()) return false;
    std::size_t first = static_cast<std::size_t>(firstLive - live.begin());
    std::size_t last =
        live.size() - 1 -
        static_cast<std::size_t>(std::find_if(live.rbegin(), live.rend(), isLive) - live.rbegin());
    for (char32_t character : text)
        if (!step(live, first, last, character)) return false;
    // A pattern matches only if its last state is live once the text is used up.
    for (std::size_t word = first; word <= last; ++word)
        if (live[word] & accept_[word]) return true;
    return false;
}

}  // namespace vestrel
