#include "ui/widgets/interval_field.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "engine/error.h"
#include "engine/interval_text.h"
#include "ui/widgets/accessible_factory.h"

namespace {
// Ten digit positions and a leading sign; anything else is refused as typed.
const QRegularExpression kTypable(QStringLiteral("-?[0-9]{0,10}"));

// The step a key makes, or 0 for a key that does not step.
int keyStep(const QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
    switch (event->key()) {
        case Qt::Key_Up:
            return 1;
        case Qt::Key_Down:
            return -1;
        case Qt::Key_PageUp:
            return 10;
        case Qt::Key_PageDown:
            return -10;
        default:
            return 0;
    }
}
}  // namespace

std::int32_t stepInterval(std::int32_t value, int delta) {
    const std::int64_t next = std::int64_t{value} + delta;
    if (next > vestrel::kIntervalHigh)
        return delta > 0 ? vestrel::kIntervalLow : vestrel::kIntervalHigh;
    if (next < vestrel::kIntervalLow)
        return delta < 0 ? vestrel::kIntervalHigh : vestrel::kIntervalLow;
    return static_cast<std::int32_t>(next);
}

IntervalField::IntervalField(QWidget* parent)
    : QLineEdit(parent), beep_([] { QApplication::beep(); }) {
    installAccessibleFactory();
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(kTypable, this));
    connect(this, &QLineEdit::inputRejected, this, [this] { beep_(); });
}

QString IntervalField::shownText() const {
    return text().rightJustified(10, u' ');
}

void IntervalField::setShownText(const QString& shown) {
    qsizetype start = 0;
    while (start < shown.size() && shown[start] == u' ') ++start;
    setText(shown.mid(start));
}

void IntervalField::setValue(std::int32_t seconds) {
    setText(QString::number(seconds));
}

std::optional<std::int32_t> IntervalField::number() const {
    try {
        return vestrel::intervalFromText(text().toStdString());
    } catch (const vestrel::Error&) {
        return std::nullopt;
    }
}

std::optional<QString> IntervalField::checkMessage() const {
    try {
        vestrel::checkIntervalRange(vestrel::intervalFromText(text().toStdString()));
        return std::nullopt;
    } catch (const vestrel::Error& error) {
        return QString::fromUtf8(error.what());
    }
}

void IntervalField::stepBy(int delta) {
    const auto value = number();
    if (!value) return;
    const std::int32_t next = stepInterval(*value, delta);
    setValue(next);
    QAccessibleValueChangeEvent changed(this, next);
    QAccessible::updateAccessibility(&changed);
}

void IntervalField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of this window is checked: focus that
    // leaves for a dialog or another program is not.
    const QWidget* next = QApplication::focusWidget();
    if (!next || next == this || next->window() != window()) return;
    if (const auto message = checkMessage()) {
        reportLater(*message);
    } else if (const auto value = number()) {
        setValue(*value);  // shown as the field writes it: "0060" becomes "60"
    }
}

void IntervalField::keyPressEvent(QKeyEvent* event) {
    if (const int step = keyStep(event)) {
        stepBy(step);
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwrite_);
        return;
    }
    // QLineEdit has no overwrite mode: a typed character replaces the one
    // after the caret by typing over a one-character selection.
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (overwrite_ && typing && !hasSelectedText() && cursorPosition() < text().size()) {
        const int at = cursorPosition();
        setSelection(at, 1);
        QLineEdit::keyPressEvent(event);
        if (hasSelectedText()) setCursorPosition(at);  // the key was refused
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void IntervalField::setOverwriteMode(bool on) {
    overwrite_ = on;
    update();
}

void IntervalField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!overwrite_ || !hasFocus()) return;
    // QLineEdit draws only a thin caret; overwriting shows a block over the
    // character that the next key replaces.
    // cursorRect() pads the caret on both sides; the caret is its middle.
    const QRect caret = cursorRect();
    const QRect block(caret.center().x(), caret.top(), fontMetrics().horizontalAdvance(u'0'),
                      caret.height());
    QPainter painter(this);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(block, Qt::white);
}

void IntervalField::reportLater(const QString& message) {
    if (reportPending_) return;
    reportPending_ = true;
    QTimer::singleShot(0, this, [this, message] {
        emit checkFailed(message);
        reportPending_ = false;
    });
}
