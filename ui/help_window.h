#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Help for Vestrel 97": a fixed help text that seems printed on the window,
// and OK. Created for one modal showing.
class TfrmHelp : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    QPlainTextEdit* memo1() const { return memo1_; }
    QPushButton* btOK() const { return btOK_; }

    // The help text, one entry per line.
    static QStringList helpLines();

  public slots:
    void btOKClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPlainTextEdit* memo1_;
    QPushButton* btOK_;
};
