/*
 * Decodes the bytes first, then replaces line breaks in place; CR LF gives two marks.
 */
#include "ui/common/display_text.h"

QString displayLine(std::string_view line) {
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r') c = QChar::ReplacementCharacter;
    return text;
}
