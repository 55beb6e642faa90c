/*
 * Builds the Liberation fonts, bold or regular, through one shared helper; each public function
 * then sets the size in its own unit.
 */
#include "ui/common/fonts.h"

namespace {

QFont font(const char* family, bool bold) {
    QFont result(QString::fromLatin1(family));
    result.setBold(bold);
    return result;
}

}  // namespace

QFont designFont(int pixelSize, bool bold) {
    QFont result = font("Liberation Sans", bold);
    result.setPixelSize(pixelSize);
    return result;
}

QFont serifFont(int pixelSize, bool bold) {
    QFont result = font("Liberation Serif", bold);
    result.setPixelSize(pixelSize);
    return result;
}

QFont serifPointFont(int points, bool bold) {
    QFont result = font("Liberation Serif", bold);
    // Points follow the device's resolution, where a pixel size would shrink on a fine printer.
    result.setPointSize(points);
    return result;
}
