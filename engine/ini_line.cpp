/*
 * Sorts a line into kind, name and value with a small state machine. The first non-blank character
 * picks the state, ']' or '=' completes a name, and finish trims the value and resets the scanner,
 * so that one scanner can serve a whole file line by line.
 */
#include "engine/ini_line.h"

#include <algorithm>
#include <cctype>

namespace vestrel {

namespace {

// Blanks around INI names and values: space, TAB and CR.
bool isIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // The cast matters: tolower is undefined for the negative values a plain char may hold for
        // bytes above 127.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

void trimEnd(std::string& text) {
    while (!text.empty() && isIniBlank(text.back())) text.pop_back();
}

}  // namespace

bool IniLine::names(Kind wanted, std::string_view wantedName) const {
    return kind == wanted && !nameTooLong && sameIgnoringCase(name, wantedName);
}

void IniLineScanner::feed(char c) {
    switch (state_) {
        case State::start:
            if (isIniBlank(c)) return;
            // Provisional: a section or key gets its kind only once its ']' or '=' arrives.
            line_.kind = IniLine::Kind::other;
            if (c == '[') {
                state_ = State::section;
            } else if (c == ';') {
                line_.kind = IniLine::Kind::comment;
                state_ = State::rest;
            } else if (c == '=') {
                line_.kind = IniLine::Kind::key;
                state_ = State::valueStart;
            } else {
                state_ = State::key;
                appendName(c);
            }
            return;
        case State::section:
            if (c != ']') return appendName(c);
            line_.kind = IniLine::Kind::section;
            state_ = State::rest;
            return;
        case State::key:
            if (c != '=') return appendName(c);
            line_.kind = IniLine::Kind::key;
            state_ = State::valueStart;
            return;
        case State::valueStart:
            if (isIniBlank(c)) return;
            state_ = State::value;
            return appendValue(c);
        case State::value:
            return appendValue(c);
        case State::rest:
            return;
    }
}

void IniLineScanner::appendName(char c) {
    if (line_.nameTooLong) return;
    if (isIniBlank(c)) {
        if (line_.name.empty()) return;  // leading blanks inside "[ name ]"
        // Capped, so a long run of blanks takes bounded memory; a full buffer makes the next
        // non-blank mark the name too long.
        if (pendingBlanks_.size() < kMaxNameBytes) pendingBlanks_ += c;
        return;
    }
    if (line_.name.size() + pendingBlanks_.size() + 1 > kMaxNameBytes ||
        pendingBlanks_.size() >= kMaxNameBytes) {
        line_.nameTooLong = true;
        line_.name.clear();
        return;
    }
    // Blanks join the name only now that a non-blank follows: "[ my name ]" gives "my name", its
    // last blank staying in pendingBlanks_.
    line_.name += pendingBlanks_;
    line_.name += c;
    pendingBlanks_.clear();
}

void IniLineScanner::appendValue(char c) {
    line_.value += c;
}

IniLine IniLineScanner::finish() {
    // A '[' without ']' or a name without '=' stays an "other" line.
    if (line_.kind != IniLine::Kind::key) line_.value.clear();
    trimEnd(line_.value);
    // Taken out before the reset below, which puts back the start state and empties
    // pendingBlanks_.
    IniLine done = std::move(line_);
    *this = IniLineScanner();
    return done;
}

IniLine IniLineScanner::scan(std::string_view line) {
    IniLineScanner scanner;
    for (char c : line) scanner.feed(c);
    return scanner.finish();
}

}  // namespace vestrel
