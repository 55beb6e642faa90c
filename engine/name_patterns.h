#pragma once

#include <string_view>

#include "engine/wildcard_automaton.h"

namespace vestrel {

// The names a watch leaves out (the Ignore setting): patterns separated by
// ';', blanks around each ignored and empty ones skipped, '*' for any run of
// characters and '?' for one, matched against an entry's whole name without
// regard to case, with the folding of foldCase (so '?' stands for one
// character of the folded name: "ß" folds to "ss" and takes "??"). Any text
// is accepted; a name that is not valid UTF-8 has each ill-formed run read as
// one U+FFFD, which '?' and '*' match. The whole list is one machine, so a
// name costs about the same against thousands of patterns as against one
// (see WildcardAutomaton).
class NamePatterns {
  public:
    NamePatterns() = default;  // leaves nothing out
    explicit NamePatterns(std::string_view setting);

    bool empty() const { return automaton_.empty(); }
    bool matches(std::string_view name) const;

  private:
    WildcardAutomaton automaton_;
};

}  // namespace vestrel
