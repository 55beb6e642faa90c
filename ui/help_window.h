#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Help for Vestrel 97": a fixed help text that seems printed on the window,
// and OK. Created for one modal showing.
class HelpWindow : public QDialog {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The help text, one entry per line.
    static QStringList helpLines();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPlainTextEdit* helpText_;
    QPushButton* okButton_;
};
