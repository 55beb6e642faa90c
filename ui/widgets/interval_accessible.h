#pragma once

#include <QAccessibleWidget>

class IntervalField;
class SpinButtons;

// What a screen reader meets in the interval field: a spin box with its
// value, its range 5..600, increase and decrease actions and its text.
class IntervalFieldAccessible : public QAccessibleWidget,
                                public QAccessibleValueInterface,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
  public:
    explicit IntervalFieldAccessible(IntervalField* field);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    // Value
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    // Actions
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Text
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Editable text
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

  private:
    IntervalField* field() const;
};

// The arrows beside the field: they take no focus, so a reader reaches
// them by their increase and decrease actions.
class SpinButtonsAccessible : public QAccessibleWidget {
  public:
    explicit SpinButtonsAccessible(SpinButtons* arrows);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
