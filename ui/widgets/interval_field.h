#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>

// The scan interval field (nSecs): a whole number typed in ten digit
// positions, shown right-aligned, and checked when the focus moves on to
// another control of the same window.
class IntervalField : public QLineEdit {
    Q_OBJECT
  public:
    explicit IntervalField(QWidget* parent = nullptr);

    // The text as the field shows it: right-aligned in ten characters.
    QString shownText() const;
    // Shows such a text again, valid or not; the blanks that align it go.
    void setShownText(const QString& shown);
    // Shows the value, whether or not it lies within 5..600.
    void setValue(std::int32_t seconds);
    // The field's whole number (an empty field is 0), or nothing when the text
    // is not one.
    std::optional<std::int32_t> number() const;
    // Why the text fails the field's check, or nothing when it passes.
    std::optional<QString> checkMessage() const;
    // One spinner step: the value moves by delta and wraps within 5..600; a
    // text that is not a whole number stays as it is. Up and Down step by
    // one, Page Up and Page Down by ten.
    void stepBy(int delta);
    // The sound of a refused key; tests count it instead.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    // Insert toggles between inserting typed digits and overwriting them.
    bool overwriteMode() const { return overwrite_; }

  signals:
    // The text failed its check as the focus left for another control of the
    // window. Delivered once the current event is handled, and never again
    // while one is still pending.
    void checkFailed(const QString& message);

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void reportLater(const QString& message);
    void setOverwriteMode(bool on);

    std::function<void()> beep_;
    bool reportPending_ = false;
    bool overwrite_ = false;
};

// The value one spinner step of delta leads to: past 600 it wraps to 5 and
// below 5 to 600; a value outside the range steps onto its nearer end when it
// moves towards the range, so that a step never leaves 5..600.
std::int32_t stepInterval(std::int32_t value, int delta);
