/*
 * Each accessor pairs an object name with the widget type expected there and hands both to
 * control(), so a child renamed or retyped in either window ends the test program at the lookup.
 */
#pragma once

// The About and Help windows' controls, found by their object names.
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/ui/find_control.h"
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/widgets/dig_marquee.h"
#include "ui/widgets/gradient_back.h"

inline GradientBack* background(const AboutWindow& about) {
    return control<GradientBack>(about, "background");
}
inline DigMarquee* marquee(const AboutWindow& about) {
    return control<DigMarquee>(about, "marquee");
}
inline QPushButton* okButton(const AboutWindow& about) {
    return control<QPushButton>(about, "okButton");
}
inline QPushButton* homePageButton(const AboutWindow& about) {
    return control<QPushButton>(about, "homePageButton");
}

inline QPlainTextEdit* helpText(const HelpWindow& help) {
    return control<QPlainTextEdit>(help, "helpText");
}
// Both windows give this button the same name; the argument's type picks the overload.
inline QPushButton* okButton(const HelpWindow& help) {
    return control<QPushButton>(help, "okButton");
}
