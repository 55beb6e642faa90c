#pragma once

#include <QObject>

// Makes Esc do nothing in a dialog that has no cancel button (About, Help),
// where QDialog would otherwise close it. Owned by the dialog it filters.
class EscapeFilter : public QObject {
  public:
    static void install(QObject* dialog);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};
