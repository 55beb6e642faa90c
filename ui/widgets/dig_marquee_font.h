#pragma once

#include <QChar>

// The marquee's 5 x 7 dot-matrix glyphs. Row r of a glyph is a bit mask whose
// bit 4 is the leftmost dot. Letters exist as capitals only.
namespace dig_marquee_font {

constexpr int kColumns = 5;
constexpr int kRows = 7;

// The glyph's rows, or nullptr for a character shown as an empty cell.
const unsigned char* glyph(QChar c);

}  // namespace dig_marquee_font
