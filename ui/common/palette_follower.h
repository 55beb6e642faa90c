#pragma once

#include <functional>

class QWidget;

// Calls recolour(widget) now and again whenever the widget's palette changes
// (a theme switch reaches it as one), so that colours worked out from the
// palette follow it. recolour may set the widget's palette.
void recolourOnPaletteChange(QWidget* widget, std::function<void(QWidget*)> recolour);

class QColor;

// A text area that seems printed on the window (the report, the help text):
// its base is the palette's button face, its text the design's colour where
// that reads there, and both follow the palette.
void followButtonFace(QWidget* textArea, const QColor& designText);
