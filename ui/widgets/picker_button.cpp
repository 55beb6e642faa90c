/*
 * Turns an unmodified Return or Enter into a click and leaves other keys to QToolButton.
 */
#include "ui/widgets/picker_button.h"

#include <QKeyEvent>

PickerButton::PickerButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void PickerButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that flag is masked out.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}
