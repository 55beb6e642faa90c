/*
 * Paints a vertical blue-to-black gradient over the whole widget.
 */
#include "ui/widgets/gradient_back.h"

#include <QPainter>

GradientBack::GradientBack(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientBack::paintEvent(QPaintEvent*) {
    constexpr int kBands = 256;
    QPainter painter(this);
    for (int band = 0; band < kBands; ++band) {
        // Neighbouring bands share an edge, so rounding leaves no gap; at height 100, bands 0 and
        // 1 are empty and band 2 fills row 0.
        const int top = band * height() / kBands;
        const int bottom = (band + 1) * height() / kBands;
        painter.fillRect(0, top, width(), bottom - top, QColor(0, 0, 255 - band));
    }
}
