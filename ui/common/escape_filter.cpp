/*
 * Swallows a plain Esc key press before the dialog sees it.
 */
#include "ui/common/escape_filter.h"

#include <QKeyEvent>

void EscapeFilter::install(QObject* dialog) {
    dialog->installEventFilter(new EscapeFilter(dialog));
}

bool EscapeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // True ends the event here; Esc with a modifier still goes on.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) return true;
    }
    return QObject::eventFilter(watched, event);
}
