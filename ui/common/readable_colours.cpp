/*
 * Picks a text colour by trying candidates in order against a contrast threshold, with contrast
 * worked out from the luminance of both colours.
 */
#include "ui/common/readable_colours.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(double encoded) {
    // Undoes the sRGB encoding, as luminance adds up only in linear light: 0.5 becomes about
    // 0.214.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

bool reads(const QColor& text, const QColor& background) {
    return contrastRatio(text, background) >= kReadableContrast;
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a), second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableColour(const QColor& design, const QColor& paletteText, const QColor& background) {
    if (reads(design, background)) return design;
    if (reads(paletteText, background)) return paletteText;
    const QColor black(Qt::black), white(Qt::white);
    // One of the two always reads: their contrasts with any background multiply to 21, so the
    // larger is at least about 4.58, above 4.5.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableOnButtonFace(const QColor& design, const QPalette& palette) {
    return readableColour(design, palette.color(QPalette::ButtonText),
                          palette.color(QPalette::Button));
}
