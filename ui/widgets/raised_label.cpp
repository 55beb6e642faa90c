/*
 * Paints a caption as three offset copies of the same text, taking the colours from the palette at
 * each paint, so that no colour is stored here.
 */
#include "ui/widgets/raised_label.h"

#include <QPainter>

#include "ui/common/readable_colours.h"
#include "ui/widgets/accessible_factory.h"

RaisedLabel::RaisedLabel(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    installAccessibleFactory();
}

void RaisedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const struct {
        QPoint offset;
        QColor colour;
    } layers[] = {
        {{1, 1}, palette().color(QPalette::Dark)},
        {{-1, -1}, palette().color(QPalette::Light)},
        {{0, 0}, faceColour()},
    };
    // Later layers cover earlier ones, so the face at offset (0, 0) has to stay last in the array.
    for (const auto& layer : layers) {
        painter.setPen(layer.colour);
        painter.drawText(rect().translated(layer.offset), flags, caption_);
    }
}

QColor RaisedLabel::faceColour() const {
    return readableOnButtonFace(palette().color(QPalette::WindowText), palette());
}
