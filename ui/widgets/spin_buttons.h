#pragma once

#include <QTimer>
#include <QWidget>

// The up and down arrows beside the interval field. A press
// steps once; holding repeats, the wait before each repeat starting at
// 500 ms and shrinking by 50 ms a step until the steps follow without a
// wait. It takes no focus of its own.
class SpinButtons : public QWidget {
    Q_OBJECT
  public:
    explicit SpinButtons(QWidget* parent = nullptr);

    // The wait before the next repeat once `repeatsDone` repeats have run.
    static int repeatDelay(int repeatsDone);
    // The timer that paces the repeats; tests read its interval and call
    // repeatStep() instead of waiting for it.
    const QTimer& repeatTimer() const { return repeatTimer_; }

  signals:
    // +1 for the up arrow, -1 for the down arrow.
    void stepped(int delta);

  public slots:
    // One step by delta, as a click on an arrow makes it (for screen readers).
    void step(int delta) { emit stepped(delta); }
    // One repeat while an arrow is held down.
    void repeatStep();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRect arrowRect(int delta) const;
    int arrowAt(QPoint position) const;

    QTimer repeatTimer_;
    int heldDelta_ = 0;      // the arrow held down, 0 when none
    bool overHeld_ = false;  // the pointer is still over the held arrow
    int repeatsDone_ = 0;
};
