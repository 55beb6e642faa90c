/*
 * Presents the interval field and its arrows to screen readers. Qt finds the value and text
 * interfaces through interface_cast(), and their calls are passed on to the field, which holds all
 * the state: nothing is cached here. Edits by a reader end in replaceText(), value changes in
 * setValue() or stepBy(), and the arrows' actions in SpinButtons::step().
 */
#include "ui/widgets/interval_accessible.h"

#include "engine/interval_text.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/spin_buttons.h"

IntervalFieldAccessible::IntervalFieldAccessible(IntervalField* field)
    : QAccessibleWidget(field, QAccessible::SpinBox) {}

IntervalField* IntervalFieldAccessible::field() const {
    // The constructor takes nothing but an IntervalField, so the cast holds.
    return static_cast<IntervalField*>(widget());
}

void* IntervalFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
        case QAccessible::ValueInterface:
            // The result travels as void*, so each cast must pick the exact base the caller will
            // cast back to; returning plain this would give a wrong address.
            return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
    }
}

QString IntervalFieldAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return field()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State IntervalFieldAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    return state;
}

QVariant IntervalFieldAccessible::currentValue() const {
    if (const auto value = field()->number()) return *value;
    // With no number in the field the value is an invalid QVariant, not 0.
    return {};
}

void IntervalFieldAccessible::setCurrentValue(const QVariant& value) {
    // A reader may ask for anything: values beyond the range go to the nearer limit, and one that
    // is no number reads as 0 and so becomes the low limit.
    field()->setValue(std::clamp(value.toInt(), vestrel::kIntervalLow, vestrel::kIntervalHigh));
}

QVariant IntervalFieldAccessible::maximumValue() const {
    return vestrel::kIntervalHigh;
}

QVariant IntervalFieldAccessible::minimumValue() const {
    return vestrel::kIntervalLow;
}

QVariant IntervalFieldAccessible::minimumStepSize() const {
    return 1;
}

QStringList IntervalFieldAccessible::actionNames() const {
    // The base class's actions stay on offer; doAction() passes them back to it.
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
}

void IntervalFieldAccessible::doAction(const QString& actionName) {
    if (actionName == increaseAction())
        field()->stepBy(1);
    else if (actionName == decreaseAction())
        field()->stepBy(-1);
    else
        QAccessibleWidget::doAction(actionName);
}

void IntervalFieldAccessible::selection(int selectionIndex, int* startOffset,
                                        int* endOffset) const {
    *startOffset = *endOffset = 0;
    // There is at most one selection, with index 0; otherwise both offsets stay 0.
    if (selectionIndex != 0 || !field()->hasSelectedText()) return;
    *startOffset = field()->selectionStart();
    *endOffset = field()->selectionEnd();
}

int IntervalFieldAccessible::selectionCount() const {
    return field()->hasSelectedText() ? 1 : 0;
}

void IntervalFieldAccessible::addSelection(int startOffset, int endOffset) {
    // A second selection cannot be held, so adding one replaces the first.
    setSelection(0, startOffset, endOffset);
}

void IntervalFieldAccessible::removeSelection(int) {
    field()->deselect();
}

void IntervalFieldAccessible::setSelection(int, int startOffset, int endOffset) {
    // Readers give an end offset, the field takes a length: 1 to 3 becomes start 1, length 2.
    field()->setSelection(startOffset, endOffset - startOffset);
}

int IntervalFieldAccessible::cursorPosition() const {
    return field()->cursorPosition();
}

void IntervalFieldAccessible::setCursorPosition(int position) {
    field()->setCursorPosition(position);
}

QString IntervalFieldAccessible::text(int startOffset, int endOffset) const {
    // The end is exclusive: 1 to 3 of "120" is "20".
    return field()->text().mid(startOffset, endOffset - startOffset);
}

int IntervalFieldAccessible::characterCount() const {
    return static_cast<int>(field()->text().size());
}

// The field does not publish where its characters are drawn.
QRect IntervalFieldAccessible::characterRect(int) const {
    // An empty rectangle stands for an unknown place.
    return {};
}

int IntervalFieldAccessible::offsetAtPoint(const QPoint& point) const {
    // Readers give screen coordinates, the field expects its own.
    return field()->cursorPositionAt(field()->mapFromGlobal(point));
}

// Ten digits always fit: there is nothing to scroll.
void IntervalFieldAccessible::scrollToSubstring(int, int) {}

QString IntervalFieldAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    // The whole text is one run without attributes, whichever offset is asked about.
    return {};
}

void IntervalFieldAccessible::deleteText(int startOffset, int endOffset) {
    // Deleting is replacing with nothing, and inserting is replacing an empty range.
    replaceText(startOffset, endOffset, {});
}

void IntervalFieldAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void IntervalFieldAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // The new text is built whole and then set: replacing 1 to 2 of "120" with "5" sets "150".
    field()->setText(field()->text().replace(startOffset, endOffset - startOffset, text));
}

SpinButtonsAccessible::SpinButtonsAccessible(SpinButtons* arrows)
    : QAccessibleWidget(arrows, QAccessible::Grouping) {}

QStringList SpinButtonsAccessible::actionNames() const {
    // Unlike the field's, this list leaves out the base class's actions.
    return {increaseAction(), decreaseAction()};
}

void SpinButtonsAccessible::doAction(const QString& actionName) {
    auto* arrows = static_cast<SpinButtons*>(widget());
    // Other action names do nothing.
    if (actionName == increaseAction()) arrows->step(+1);
    if (actionName == decreaseAction()) arrows->step(-1);
}
