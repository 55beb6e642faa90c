/*
 * Draws a pair of arrow buttons and turns a mouse hold into a run of stepped signals. A press
 * records the arrow in heldDelta_, emits the first step and starts a single-shot timer; each
 * timeout runs repeatStep(), which starts the next wait itself. Pointer moves change only
 * overHeld_, so the timer runs on while the pointer is away. Release clears heldDelta_ and stops
 * the timer.
 */
#include "ui/widgets/spin_buttons.h"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "ui/widgets/accessible_factory.h"

namespace {
constexpr int kFirstDelayMs = 500;
constexpr int kDelayStepMs = 50;
}  // namespace

SpinButtons::SpinButtons(QWidget* parent) : QWidget(parent) {
    installAccessibleFactory();
    setFocusPolicy(Qt::NoFocus);
    repeatTimer_.setSingleShot(true);
    connect(&repeatTimer_, &QTimer::timeout, this, &SpinButtons::repeatStep);
}

int SpinButtons::repeatDelay(int repeatsDone) {
    // With 0 repeats done the wait is 500 ms, with 3 it is 350, and from 10 on it stays at 0.
    return std::max(0, kFirstDelayMs - kDelayStepMs * repeatsDone);
}

QRect SpinButtons::arrowRect(int delta) const {
    const int half = height() / 2;
    // The lower arrow takes the spare pixel of an odd height: 25 splits into 12 and 13.
    return delta > 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
}

int SpinButtons::arrowAt(QPoint position) const {
    if (arrowRect(+1).contains(position)) return +1;
    if (arrowRect(-1).contains(position)) return -1;
    return 0;
}

void SpinButtons::repeatStep() {
    if (heldDelta_ == 0) return;
    // Off the held arrow the repeat pauses; it goes on when the pointer is back.
    if (overHeld_) emit stepped(heldDelta_);
    // Paused repeats are counted as well, so the pace keeps quickening while the pointer is off
    // the arrow.
    repeatTimer_.start(repeatDelay(++repeatsDone_));
}

void SpinButtons::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    heldDelta_ = arrowAt(event->position().toPoint());
    if (heldDelta_ == 0) return;
    overHeld_ = true;
    repeatsDone_ = 0;
    update();
    emit stepped(heldDelta_);
    repeatTimer_.start(repeatDelay(repeatsDone_));
}

void SpinButtons::mouseMoveEvent(QMouseEvent* event) {
    if (heldDelta_ == 0) return;
    // Sliding onto the opposite arrow pauses the repeat; it does not reverse the direction.
    const bool over = arrowAt(event->position().toPoint()) == heldDelta_;
    if (over != overHeld_) {
        overHeld_ = over;
        update();
    }
}

void SpinButtons::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    heldDelta_ = 0;
    repeatTimer_.stop();
    update();
}

void SpinButtons::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (const int delta : {+1, -1}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = arrowRect(delta);
        const bool sunken = heldDelta_ == delta && overHeld_;
        button.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonBevel, button);

        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = button.rect.adjusted(3, 2, -3, -2).translated(sunken ? 1 : 0, sunken ? 1 : 0);
        painter.drawPrimitive(
            delta > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, arrow);
    }
}
