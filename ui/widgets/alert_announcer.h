#pragma once

#include <QWidget>

// Tells a screen reader that something needs attention: an object that a
// reader presents as an alert, named with the words, appears each time
// announce() is called (and the alert and, where Qt has one, announcement
// events go out). It draws nothing and takes neither focus nor clicks.
// A polite one is a status object instead: its new name is told once the
// reader has finished what it was saying, and no alert event goes out.
class AlertAnnouncer : public QWidget {
    Q_OBJECT
  public:
    enum class Politeness { assertive, polite };

    explicit AlertAnnouncer(QWidget* parent = nullptr,
                            Politeness politeness = Politeness::assertive);

    bool isPolite() const { return politeness_ == Politeness::polite; }
    // Shows the words to readers; its parent must be on the screen.
    void announce(const QString& words);
    // The alert is over: readers no longer find it.
    void withdraw();

  private:
    Politeness politeness_;
};
