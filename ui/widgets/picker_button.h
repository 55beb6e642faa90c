#pragma once

#include <QToolButton>

// A small picture button that opens a picker for the field before it. Tab
// reaches it (a click does not take the focus from the field), and Space or
// Enter presses it, as for the window's other buttons.
class PickerButton : public QToolButton {
    Q_OBJECT
  public:
    explicit PickerButton(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
