#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// UTF-8 text as code points that are equal where the snapshot order (ICU
// collation at secondary strength) holds two names equal letter for letter:
// NFKC case folding, so letter case, canonically equivalent spellings
// ("é" as one code point or as "e" and an accent) and compatibility forms
// (full-width letters, ligatures) all fold alike, and characters the order
// ignores (soft hyphen, zero-width joiner) drop out. A few characters fold to
// more than one ("ß" to "ss"). Ill-formed UTF-8 reads as U+FFFD, as in the
// sort, one per maximal ill-formed run.
std::u32string foldCase(std::string_view utf8);

}  // namespace vestrel
