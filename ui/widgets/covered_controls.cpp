/*
 * Hides the siblings under a covering widget and remembers just those, so that uncover() can show
 * them again.
 */
#include "ui/widgets/covered_controls.h"

void CoveredControls::cover(QWidget* cover, const QRect& extra) {
    uncover();
    // Both rectangles are in the parent's coordinates; a null extra adds nothing.
    const QRect area = cover->geometry().united(extra);
    for (QObject* child : cover->parentWidget()->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Controls already hidden are not recorded, or uncover() would show them.
        if (!control || control == cover || control->isWindow() || control->isHidden()) continue;
        if (!control->geometry().intersects(area)) continue;
        covered_ << control;
        // Hidden, the control leaves the keyboard order and cannot take a
        // key; it already cannot be seen.
        control->setVisible(false);
    }
}

void CoveredControls::uncover() {
    for (const QPointer<QWidget>& control : covered_)
        if (control) control->setVisible(true);
    covered_.clear();
}

QList<QWidget*> CoveredControls::controls() const {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& control : covered_)
        if (control) result << control;
    return result;
}
