#pragma once

#include <QColor>
#include <QPalette>

// Text colours that stay readable whatever the desktop's palette, measured
// the way WCAG 2 measures them.

// The contrast that normal-size text needs to read well (WCAG AA).
inline constexpr double kReadableContrast = 4.5;

// 0 for black up to 1 for white: the relative luminance of an sRGB colour.
double relativeLuminance(const QColor& colour);

// 1 (no difference) up to 21 (black on white), in either order.
double contrastRatio(const QColor& a, const QColor& b);

// The design's colour where it reads on the background; else the palette's
// own text colour for that background where that reads; else black or white,
// whichever reads better.
QColor readableColour(const QColor& design, const QColor& paletteText, const QColor& background);

// readableColour for text on the palette's button face, where the windows
// that seem printed on paper draw their text.
QColor readableOnButtonFace(const QColor& design, const QPalette& palette);
