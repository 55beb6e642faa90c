#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

// A black strip on which the caption scrolls from right to left as a line of
// dot-matrix characters, 11 x 19 pixels each, centred in the strip's height.
// Every interval the text moves `speed` pixels left; once its last character
// has left at the left edge it enters again at the right.
// In the caption "~1" to "~5" select the colour of the characters that follow
// (green, red, yellow, cyan, white); a code and the first blank after it are
// not shown. Characters are green until a code says otherwise.
// Tab reaches it; it stands still while it has the focus, and Space stops or
// starts it. Screen readers read its text, without the codes.
class DigMarquee : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCellWidth = 11;
    static constexpr int kCellHeight = 19;

    struct Cell {
        QChar character;  // as shown: letters in capitals
        QColor colour;
    };

    explicit DigMarquee(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setSpeed(int pixels) { speed_ = pixels; }
    int speed() const { return speed_; }
    void setInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    int interval() const { return timer_.interval(); }

    // The characters on the strip, in order, with their colours.
    const QList<Cell>& cells() const { return cells_; }
    // Left edge of the first character, relative to the strip's left edge.
    int offset() const { return offset_; }
    // One movement of the text; the timer calls it every interval.
    void step();
    // Whether the text is moving.
    bool isMoving() const { return timer_.isActive(); }
    // Space stops the text until Space starts it again.
    bool isStopped() const { return stopped_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void drawCell(QPainter& painter, int left, int top, const Cell& cell) const;
    // Moves while on the screen, unless stopped or focused.
    void updateMotion();

    QString caption_;
    QList<Cell> cells_;
    int speed_ = 6;
    int offset_ = 0;
    bool placed_ = false;
    bool stopped_ = false;
    QTimer timer_;
};
