/*
 * Prints the change report as plain lines of text and words its footer. printReport takes the
 * printer from the dialog, adds the system locale and the current time, and hands them to
 * printReportOn, which drives one TextPrinter from open to close. printedOnLine has Qt write the
 * date but puts the time together by hand: hourStyle reads the locale's long time format and
 * timeText applies what it found.
 */
#include "ui/printing/report_printout.h"

#include <QPrintDialog>
#include <QPrinter>

#include "engine/maker.h"
#include "ui/common/fonts.h"
#include "ui/printing/text_printer.h"

namespace {

// What the locale's long time format says about the hour.
struct HourStyle {
    bool leadingZero = false;
    bool twelveHour = false;
    QString separator = ":";
};

// The format is scanned once, skipping quoted text, whose letters are literal. For example,
// "h:mm:ss AP" gives no leading zero, the 12-hour clock and ":", while "HH.mm.ss" gives a leading
// zero, the 24-hour clock and ".".
HourStyle hourStyle(const QString& format) {
    HourStyle style;
    int hourEnd = -1;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == 'a' || c == 'A') style.twelveHour = true;
        if ((c == 'h' || c == 'H') && hourEnd < 0) {
            int count = 1;
            while (i + count < format.size() && format[i + count] == c) ++count;
            style.leadingZero = count >= 2;
            hourEnd = i + count;
            // Without an 'm' after the hour this is -1, which cannot equal hourEnd + 1, so
            // format[hourEnd] is not read past the end and ":" stays.
            const int minute = format.indexOf('m', hourEnd);
            // Locales that spell the units out (2시 30분) still get a plain separator.
            if (minute == hourEnd + 1 && !format[hourEnd].isLetter() && format[hourEnd] != '\'')
                style.separator = format[hourEnd];
            i += count - 1;
        }
    }
    return style;
}

QString timeText(const QLocale& locale, const QTime& time) {
    const HourStyle style = hourStyle(locale.timeFormat(QLocale::LongFormat));
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (style.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
    QString text = QString::number(hour).rightJustified(style.leadingZero ? 2 : 1, '0') +
                   style.separator + QString::number(time.minute()).rightJustified(2, '0') +
                   style.separator + QString::number(time.second()).rightJustified(2, '0');
    // The marker comes from the unconverted hour, as the converted one no longer tells morning
    // from afternoon.
    if (style.twelveHour) text += ' ' + (time.hour() < 12 ? locale.amText() : locale.pmText());
    return text;
}

}  // namespace

QString printedOnLine(const QLocale& locale, const QDateTime& now) {
    return "Printed on " + locale.toString(now.date(), QLocale::ShortFormat) + " at " +
           timeText(locale, now.time());
}

void printReportOn(QPrinter& printer, const QStringList& shownLines, const QLocale& locale,
                   const QDateTime& now) {
    TextPrinter device(printer);
    device.open();
    device.setFont(serifPointFont(16, true));
    device.writeLine("Vestrel 97 - listing of added, changed and deleted files.");
    device.writeLine();
    device.setFont(serifPointFont(12, true));
    device.writeLine(QString("Courtesy of ") + vestrel::kMakerName + "  " +
                     vestrel::kMakerHomePage);
    device.writeLine();
    device.setFont(serifPointFont(12, false));
    for (const QString& line : shownLines) device.writeLine("   " + line);
    device.writeLine();
    device.writeLine(printedOnLine(locale, now));
    device.close();
}

void printReport(QWidget* parent, const QStringList& shownLines) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    printReportOn(printer, shownLines, QLocale::system(), QDateTime::currentDateTime());
}
