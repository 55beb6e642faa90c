/*
 * Lays lines of text down a page, keeping the top of the next line in y_, in device pixels.
 * writeLine cuts a text into pieces with fittingLength, draws each and calls advance, which only
 * marks the page as full; startPendingPage turns the page before the next piece. open must come
 * before the first writeLine and close after the last, since close reports a job that failed to
 * end.
 */
#include "ui/printing/text_printer.h"

#include <QFontMetrics>
#include <QPrinter>
#include <QTextBoundaryFinder>

#include "engine/error.h"

TextPrinter::TextPrinter(QPrinter& printer) : printer_(printer) {}

TextPrinter::~TextPrinter() {
    if (painter_.isActive()) painter_.end();
}

QString TextPrinter::failure() const {
    if (printer_.outputFormat() == QPrinter::PdfFormat)
        return "Unable to write to " + printer_.outputFileName();
    return "Unable to print on " + printer_.printerName();
}

void TextPrinter::open() {
    printer_.setDocName(QString());
    if (!painter_.begin(&printer_)) throw vestrel::Error(failure().toStdString());
    // begin() resets the painter's font, so one set before open() is applied here.
    painter_.setFont(font_);
    y_ = 0;
    pageBreakPending_ = false;
}

void TextPrinter::setFont(const QFont& font) {
    font_ = font;
    if (painter_.isActive()) painter_.setFont(font_);
}

void TextPrinter::writeLine(const QString& text) {
    const QFontMetrics metrics = painter_.fontMetrics();
    startPendingPage();
    if (text.isEmpty()) {
        advance(metrics.height(), 0);
        return;
    }
    QString rest = text;
    while (!rest.isEmpty()) {
        startPendingPage();
        const int length = fittingLength(rest);
        painter_.drawText(QPoint(0, y_ + metrics.ascent()), rest.left(length));
        // With a font 50 pixels high, each piece moves y_ by 52 and reserves 100, so on a page
        // 1000 high the next piece goes to a new page once y_ passes 900.
        advance(metrics.height() + 2, 2 * metrics.height());
        rest = rest.mid(length);
    }
}

void TextPrinter::close() {
    if (!painter_.end()) throw vestrel::Error(failure().toStdString());
}

void TextPrinter::startPendingPage() {
    if (!pageBreakPending_) return;
    // Breaking only when another line comes leaves no blank page at the end.
    if (!printer_.newPage()) throw vestrel::Error(failure().toStdString());
    pageBreakPending_ = false;
    y_ = 0;
}

void TextPrinter::advance(int distance, int reserve) {
    y_ += distance;
    if (y_ > painter_.device()->height() - reserve) pageBreakPending_ = true;
}

int TextPrinter::fittingLength(const QString& text) const {
    const QFontMetrics metrics = painter_.fontMetrics();
    const int width = painter_.device()->width();
    if (metrics.horizontalAdvance(text) <= width) return text.size();
    // Break between whole characters (grapheme clusters), at least one a line.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The first cluster is taken even when it is too wide; a length of 0 would keep writeLine's
    // loop from ending.
    int fitting = finder.toNextBoundary();
    for (int next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (metrics.horizontalAdvance(text.left(next)) > width) break;
        fitting = next;
    }
    return fitting;
}
