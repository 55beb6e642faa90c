#pragma once

#include <QFont>

// The design's typefaces through their metric twins, so that texts keep the
// sizes they were laid out for: Liberation Sans for MS Sans Serif, Liberation
// Serif for Times New Roman and for Garamond (no Garamond-like face is packaged).

// MS Sans Serif: at 11 px it is the 8-point font of every window and box.
QFont designFont(int pixelSize = 11, bool bold = false);
QFont serifFont(int pixelSize, bool bold = false);
// The serif in points, for the printer.
QFont serifPointFont(int points, bool bold = false);
