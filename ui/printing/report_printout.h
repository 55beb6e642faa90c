#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The printed change report: header, courtesy line with the maker's home
// page, each shown report line indented by three blanks, an empty line and
// the "Printed on ... at ..." footer.

// Runs the print dialog over `parent` and prints `shownLines` (the memo's lines
// as it shows them) on the chosen printer; a cancelled dialog prints nothing.
// The caller switches stay-on-top off first. The locale and the clock are read
// at every call. Throws vestrel::Error when printing fails.
void printReport(QWidget* parent, const QStringList& shownLines);

// Prints the report on `printer` with the footer dated `now` in `locale`.
// Throws vestrel::Error when printing fails.
void printReportOn(QPrinter& printer, const QStringList& shownLines, const QLocale& locale,
                   const QDateTime& now);

// "Printed on " + the locale's short date + " at " + the time: the hour (with
// a leading zero where the locale's time format has one), the minutes and
// seconds behind the locale's time separator, and, unless the locale uses the
// 24-hour clock, a blank and its AM or PM marker.
QString printedOnLine(const QLocale& locale, const QDateTime& now);
