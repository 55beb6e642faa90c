#pragma once

#include <functional>

class QWidget;

// Calls recolour(widget) now and again whenever the widget's palette changes
// (a theme switch reaches it as one), so that colours worked out from the
// palette follow it. recolour may set the widget's palette.
void recolourOnPaletteChange(QWidget* widget, std::function<void(QWidget*)> recolour);
