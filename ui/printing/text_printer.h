#pragma once

#include <QFont>
#include <QPainter>
#include <QString>

class QPrinter;

// A line printer over QPainter: lines of text, one after another, in the font
// set last, in the page flow of a classic text printing device.
// - Lines start at the left edge of the printable area, the first at its top.
// - After a line of text the position moves down by the text's height plus 2
//   device pixels; after an empty line, by the height of the current font.
// - When the new position lies below the printable height less twice the
//   height of the line just written (less nothing after an empty line), the
//   next line starts on a new page.
// - A line wider than the printable width is broken after the last character
//   that fits and goes on at the left edge of the next line.
// Failures throw vestrel::Error with the text the user sees.
class TextPrinter {
  public:
    explicit TextPrinter(QPrinter& printer);
    ~TextPrinter();  // ends a job that was not closed
    TextPrinter(const TextPrinter&) = delete;
    TextPrinter& operator=(const TextPrinter&) = delete;

    // Starts the print job, with an empty document name.
    void open();
    void setFont(const QFont& font);
    // Writes one line; an empty text is an empty line.
    void writeLine(const QString& text = QString());
    // Ends the job and hands it to the printer.
    void close();

  private:
    void startPendingPage();
    void advance(int distance, int reserve);
    int fittingLength(const QString& text) const;
    QString failure() const;

    QPrinter& printer_;
    QPainter painter_;
    QFont font_;
    int y_ = 0;
    bool pageBreakPending_ = false;
};
