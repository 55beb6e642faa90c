/*
 * Scrolls a caption across a strip as coloured dot-matrix characters. setCaption() parses the text
 * once into cells for painting and into plain words for readers; the timer then calls step(),
 * which shifts offset_ and asks for a repaint. Showing, focus and Space all go through
 * updateMotion(), which alone starts the timer.
 */
#include "ui/widgets/dig_marquee.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/widgets/accessible_factory.h"
#include "ui/widgets/dig_marquee_font.h"

namespace {

const QColor kColours[] = {
    QColor(0, 255, 0),      // ~1 green
    QColor(255, 0, 0),      // ~2 red
    QColor(255, 255, 0),    // ~3 yellow
    QColor(0, 255, 255),    // ~4 cyan
    QColor(255, 255, 255),  // ~5 white
};

// A dot is 2 x 2 pixels on a 2-pixel pitch: 5 columns and a blank one make the
// 11-pixel cell, 7 rows sit in the middle of its 19 pixels.
constexpr int kDot = 2;
// (19 - 14) / 2 = 2: two blank pixels above the glyph, three below.
constexpr int kGlyphTop = (DigMarquee::kCellHeight - dig_marquee_font::kRows * kDot) / 2;

QList<DigMarquee::Cell> parseCaption(const QString& caption) {
    QList<DigMarquee::Cell> cells;
    QColor colour = kColours[0];
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] != '~') {
            cells.append({caption[i].toUpper(), colour});
            continue;
        }
        // A "~" at the end or before a non-digit gives -1; such a code, like 0 or 6 to 9, keeps
        // the colour but is still left out.
        const int code = i + 1 < caption.size() ? caption[i + 1].digitValue() : -1;
        if (code >= 1 && code <= 5) colour = kColours[code - 1];
        // The code runs up to and including the first blank after it.
        const int blank = caption.indexOf(' ', i + 1);
        // The loop's ++i then steps past the blank. Without a blank, the rest of the caption
        // belongs to the code and is dropped.
        i = blank < 0 ? caption.size() : blank;
    }
    return cells;
}

// The caption as a reader says it: the codes and their blanks left out.
QString spokenCaption(const QString& caption) {
    QString text;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] != '~') {
            text += caption[i];
            continue;
        }
        const int blank = caption.indexOf(' ', i + 1);
        i = blank < 0 ? caption.size() : blank;
    }
    // Runs of blanks become one here, while the strip keeps a cell for each.
    return text.simplified();
}

}  // namespace

DigMarquee::DigMarquee(QWidget* parent) : QWidget(parent) {
    installAccessibleFactory();
    // Qt does not clear the background first, so paintEvent() must fill the whole strip.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription("Scrolling text; Space stops and starts it");
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, &DigMarquee::step);
}

void DigMarquee::setCaption(const QString& caption) {
    caption_ = caption;
    cells_ = parseCaption(caption);
    setAccessibleName(spokenCaption(caption));
    update();
}

void DigMarquee::step() {
    offset_ -= speed_;
    // Three cells are 33 pixels wide: at offset -30 the last 3 pixels still show, at -36 none do
    // and the text starts again at the right.
    if (offset_ + cells_.size() * kCellWidth <= 0) offset_ = width();
    update();
}

QSize DigMarquee::sizeHint() const {
    return QSize(kCellWidth * 20, kCellHeight + 2);
}

void DigMarquee::resizeEvent(QResizeEvent*) {
    // The text first enters at the right edge.
    if (!placed_) offset_ = width();
    // Later resizes leave the text where it is.
    placed_ = true;
}

void DigMarquee::showEvent(QShowEvent*) {
    updateMotion();
}

void DigMarquee::hideEvent(QHideEvent*) {
    // A minimised window still counts as visible to isVisible(), so updateMotion() would not stop
    // the timer here.
    timer_.stop();
}

void DigMarquee::focusInEvent(QFocusEvent*) {
    updateMotion();
    update();
}

void DigMarquee::focusOutEvent(QFocusEvent*) {
    updateMotion();
    update();
}

void DigMarquee::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    // Keys arrive with the focus, when the text stands still anyway; the change shows once the
    // focus leaves.
    stopped_ = !stopped_;
    updateMotion();
}

void DigMarquee::updateMotion() {
    const bool moving = isVisible() && !stopped_ && !hasFocus();
    // Starting an active timer would restart its interval and delay the next step.
    if (moving && !timer_.isActive()) timer_.start();
    if (!moving) timer_.stop();
}

void DigMarquee::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int top = (height() - kCellHeight) / 2;
    for (int i = 0; i < cells_.size(); ++i) {
        const int left = offset_ + i * kCellWidth;
        if (left + kCellWidth <= 0 || left >= width()) continue;
        drawCell(painter, left, top, cells_[i]);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel beyond the rectangle's size, hence the -1.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void DigMarquee::drawCell(QPainter& painter, int left, int top, const Cell& cell) const {
    const unsigned char* rows = dig_marquee_font::glyph(cell.character);
    if (!rows) return;
    // Column 0 tests bit 4 and column 4 bit 0: a row of 0x11 lights the two outer dots, 0 and 8
    // pixels from the cell's left.
    for (int row = 0; row < dig_marquee_font::kRows; ++row)
        for (int column = 0; column < dig_marquee_font::kColumns; ++column)
            if (rows[row] & (0x10 >> column))
                painter.fillRect(left + column * kDot, top + kGlyphTop + row * kDot, kDot, kDot,
                                 cell.colour);
}
