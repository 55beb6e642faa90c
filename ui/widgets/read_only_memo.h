#pragma once

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QRect>

// A read-only, word-wrapped memo with a vertical scroll bar on the
// button-face background, so that its text seems printed on the window. The
// text keeps textColour where that reads on the button face of the palette
// in force, and takes a readable colour from the palette where it does not.
QPlainTextEdit* createReadOnlyMemo(QWidget* parent, const char* name, const QRect& geometry,
                                   const QFont& font, const QColor& textColour);
