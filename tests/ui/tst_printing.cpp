/*
 * Prints reports to PDF files, reads them back with pdftotext and checks the text, the page and
 * the position of each line. Tests of the whole report go through printReportOn or the print
 * dialog, while those of page and line breaking drive TextPrinter directly, in the order open,
 * setFont, writeLine, close. printedLines then turns the file into a list that the tests index by
 * position. Expected distances are computed from font metrics on a printer set up alike, so font
 * and resolution must agree with what was printed.
 */
#include <QLineEdit>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/error.h"
#include "ui/printing/report_printout.h"
#include "ui/printing/text_printer.h"
#include "ui/widgets/report_panel.h"

namespace {

// One printed line as pdftotext finds it: page (from 1), position in points.
struct PrintedLine {
    // x is the left edge of the first word and y the top of the line, so equal y on two pages
    // means equal height on the page.
    int page;
    double x;
    double y;
    QString text;
};

// Runs the tool with "-" as its output, so the result comes through standard output. A tool that
// is missing, fails or takes over 30 seconds gives a warning and an empty string, which then fails
// the caller's comparisons.
QString runPdftotext(const QStringList& arguments) {
    QProcess process;
    process.start("pdftotext", arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning() << "pdftotext failed:" << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<PrintedLine> printedLines(const QString& pdf) {
    const QString xml = runPdftotext({"-bbox-layout", pdf, "-"});
    // Matches come in document order, and the group that is filled tells which tag was found: none
    // for a page, 1 for a line, 2 and 3 for a word.
    static const QRegularExpression tokens(
        R"re(<page |<line [^>]*yMin="([-\d.]+)"|<word xMin="([-\d.]+)"[^>]*>([^<]*)</word>)re");
    QList<PrintedLine> lines;
    int page = 0;
    for (const QRegularExpressionMatch& m : tokens.globalMatch(xml)) {
        if (m.captured(0) == "<page ") {
            ++page;
        } else if (!m.captured(1).isEmpty()) {
            // x stays 0 until the first word of the line supplies it.
            lines.append({page, 0, m.captured(1).toDouble(), QString()});
        } else if (!lines.isEmpty()) {
            PrintedLine& line = lines.last();
            if (line.text.isEmpty()) line.x = m.captured(2).toDouble();
            // Words are joined with one blank whatever the gap between them on paper, so
            // indentation shows only in x.
            line.text += (line.text.isEmpty() ? "" : " ") + m.captured(3).replace("&amp;", "&");
        }
    }
    return lines;
}

QStringList texts(const QList<PrintedLine>& lines) {
    QStringList result;
    for (const PrintedLine& line : lines) result << line.text;
    return result;
}

// An afternoon time, so that the 12-hour and 24-hour forms differ: 2:30:46 PM against 14:30:46.
const QDateTime kNoon{QDate(1997, 6, 15), QTime(14, 30, 46)};

// The tests measure with this font at 12 points, not bold, so it has to match the one the report
// lines are printed in.
QFont serif(int points, bool bold) {
    QFont font("Liberation Serif");
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void oneLineReportPrintsSevenLinesInOrder();
    void wrappedLongPathPrintsAsTwoIndentedLines();
    void longReportGoesOnToASecondPageWithTheFooterAfterOneEmptyLine();
    void pageBreaksFollowTheLineHeights();
    void lineWiderThanThePageBreaksAfterTheLastFittingCharacter();
    void footerFollowsTheLocale_data();
    void footerFollowsTheLocale();
    void anUnwritableOutputIsAnError();
    void printDialogDecides_data();
    void printDialogDecides();

  private:
    QString pdfPath() const { return dir_->filePath("report.pdf"); }
    // The printer is local to this function, so the PDF is finished and closed before the caller
    // reads it. The fixed time makes the footer predictable.
    void printToPdf(const QStringList& lines, const QLocale& locale = QLocale("en_US")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath());
        printReportOn(printer, lines, locale, kNoon);
    }
    // Vertical distance of an n-point line of text (its height and 2 device
    // pixels) in points, for a 1200 dpi printer.
    static double advance(const QFont& font, QPrinter& printer) {
        // Pixels divided by the resolution are inches, and 72 points make an inch; at 1200 dpi the
        // 2 extra pixels come to 0.12 points.
        return (QFontMetrics(font, &printer).height() + 2) * 72.0 / printer.resolution();
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrinting::init() {
    // QtTest calls this before each test function and each data row. Replacing the old folder
    // deletes it with its PDF, so no test can pass on a file left by the one before.
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestPrinting::oneLineReportPrintsSevenLinesInOrder() {
    printToPdf({"Added /tmp/watched/report.doc"});

    // The -layout mode keeps empty lines, which printedLines does not report; simplified() takes
    // off the indentation, which is checked by position further down.
    QStringList layout = runPdftotext({"-layout", pdfPath(), "-"}).split('\n');
    for (QString& line : layout) line = line.simplified();
    QCOMPARE(layout.mid(0, 7), (QStringList{
                                   "Vestrel 97 - listing of added, changed and deleted files.",
                                   "",
                                   "Courtesy of Brenlow Corporation https://www.brenlow.example/",
                                   "",
                                   "Added /tmp/watched/report.doc",
                                   "",
                                   "Printed on 6/15/97 at 2:30:46 PM",
                               }));
    // Past the seventh line only white space may follow, such as the form feed that ends a page.
    QCOMPARE(layout.mid(7).join(QString()).trimmed(), QString());

    // The report line is indented by three blanks; the others start at the edge.
    const QList<PrintedLine> lines = printedLines(pdfPath());
    // Four and not seven, since the three empty lines contain no words.
    QCOMPARE(lines.size(), 4);
    QPrinter printer(QPrinter::HighResolution);
    const double blanks =
        QFontMetricsF(serif(12, false), &printer).horizontalAdvance("   ") * 72.0 / 1200;
    QCOMPARE(lines[1].x, lines[0].x);
    QVERIFY2(qAbs(lines[2].x - lines[0].x - blanks) < 1.5,
             qPrintable(QString::number(lines[2].x - lines[0].x)));
    QCOMPARE(lines[3].x, lines[0].x);

    const QString title = runPdftotext({"-f", "1", "-l", "1", "-htmlmeta", pdfPath(), "-"});
    QVERIFY(title.contains("<title></title>"));  // the job has no document name
}

void TestPrinting::wrappedLongPathPrintsAsTwoIndentedLines() {
    ReportPanel panel;
    panel.show();
    // The panel must be on screen first, as the wrapping depends on its laid-out width.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QString path =
        "/home/someone/projects/quarterly-figures/archive/2024/consolidated-balance.ods";
    panel.memo()->appendPlainText("Added " + path);
    const QStringList shown = panel.shownLines();
    // The path has to wrap exactly once at the panel's width, or the indexes below point at the
    // wrong lines.
    QCOMPARE(shown.size(), 2);

    printToPdf(shown);

    const QList<PrintedLine> lines = printedLines(pdfPath());
    QCOMPARE(lines.size(), 5);
    // Joined without a separator the two pieces give the whole line, so the break falls inside the
    // path and not at the blank after "Added".
    QCOMPARE(lines[2].text + lines[3].text, "Added " + path);
    QCOMPARE(lines[3].text, shown[1]);
    QVERIFY(qAbs(lines[3].x - lines[2].x) < 1);  // glyphs differ in side bearing
    QVERIFY(lines[2].x > lines[0].x + 5);
}

void TestPrinting::longReportGoesOnToASecondPageWithTheFooterAfterOneEmptyLine() {
    QStringList report;
    // Eighty lines are too many for one page and few enough for two.
    for (int i = 0; i < 80; ++i)
        report << QString("Modified /srv/share/incoming/file%1.txt").arg(i);
    printToPdf(report);

    const QList<PrintedLine> lines = printedLines(pdfPath());
    QCOMPARE(lines.last().page, 2);
    QStringList printed = texts(lines);
    QCOMPARE(printed.mid(2, report.size()), report);
    // The three others are the two header texts and the footer: 80 + 3 = 83.
    QCOMPARE(printed.size(), report.size() + 3);  // nothing else, nothing lost

    // Page 2 starts with a report line at the top, as page 1 did with the header.
    const auto second =
        std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.page == 2; });
    QVERIFY(second->text.startsWith("Modified"));
    QVERIFY(qAbs(second->y - lines.first().y) < 3);

    // Footer: one text line and one empty line below the last report line.
    QPrinter printer(QPrinter::HighResolution);
    const double textLine = advance(serif(12, false), printer);
    // An empty line moves by the bare font height, without the 2 pixels a text line adds.
    const double emptyLine = textLine - 2 * 72.0 / 1200;
    const PrintedLine& footer = lines.last();
    const PrintedLine& lastReportLine = lines[lines.size() - 2];
    QCOMPARE(footer.page, lastReportLine.page);
    QVERIFY2(qAbs(footer.y - lastReportLine.y - textLine - emptyLine) < 0.5,
             qPrintable(QString::number(footer.y - lastReportLine.y)));
}

void TestPrinting::pageBreaksFollowTheLineHeights() {
    // A short page, so the arithmetic stays visible: with the line height h, a
    // line moves the position by h + 2, and the next line goes to a new page
    // once the position passes the page height less 2h. An empty line moves by
    // h and keeps no reserve.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath());
    // Metrics depend on the resolution, so this has to come before h and the page height are
    // taken.
    printer.setResolution(72);  // one device pixel is one point: the 2 pixels show
    printer.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const QFont font = serif(12, false);
    const int h = QFontMetrics(font, &printer).height();
    const int pageHeight = printer.height();

    int perPage = 0;
    // y is the position before a line is written. If h were 15 and the page 141 high, the limit
    // would be 111 and the positions 0, 17, 34 up to 102 would fit, giving 7 lines; the next, 119,
    // is past it.
    for (int y = 0; y <= pageHeight - 2 * h; y += h + 2) ++perPage;
    int emptyLinesToFill = 0;  // empty lines after two text lines until the page is full
    // Starts at the position after two text lines and has no reserve. With the same numbers y runs
    // 34, 49 and so on to 139, which makes 8 empty lines, and 154 is past the page.
    for (int y = 2 * (h + 2); y <= pageHeight; y += h) ++emptyLinesToFill;

    TextPrinter device(printer);
    device.open();
    device.setFont(font);
    // The one line more than fits opens page 2, and "after" is the second line there; this is
    // where the count of empty lines begins.
    for (int i = 0; i < perPage + 1; ++i) device.writeLine(QString("line %1").arg(i));
    device.writeLine("after");
    for (int i = 0; i < emptyLinesToFill; ++i) device.writeLine();
    device.writeLine("next page");
    device.writeLine();
    device.writeLine("last");
    device.close();

    const QList<PrintedLine> lines = printedLines(pdfPath());
    // perPage + 1 numbered lines and the three named ones; empty lines are not found in the PDF.
    QCOMPARE(lines.size(), perPage + 4);
    QCOMPARE(lines[perPage - 1].page, 1);
    QCOMPARE(lines[perPage].page, 2);
    QCOMPARE(lines[perPage + 1].text, QString("after"));
    QCOMPARE(lines[perPage + 2].text, QString("next page"));
    QCOMPARE(lines[perPage + 2].page, 3);
    QVERIFY(qAbs(lines[perPage + 2].y - lines[0].y) < 0.5);
    QVERIFY(qAbs(lines[1].y - lines[0].y - (h + 2)) < 0.5);
    QVERIFY(qAbs(lines[perPage + 3].y - lines[perPage + 2].y - (h + 2) - h) < 0.5);
}

void TestPrinting::lineWiderThanThePageBreaksAfterTheLastFittingCharacter() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath());
    // With no blank in it the text cannot break between words, only between characters.
    const QString wide = "/" + QString(150, 'W') + "/end";
    TextPrinter device(printer);
    device.open();
    device.setFont(serif(12, false));
    device.writeLine(wide);
    device.close();

    const QList<PrintedLine> lines = printedLines(pdfPath());
    QVERIFY(lines.size() >= 2);
    QCOMPARE(texts(lines).join(QString()), wide);
    const QFontMetrics metrics(serif(12, false), &printer);
    // The last piece is left out because it may be short and has no next character to test with.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QCOMPARE(lines[i].x, lines[0].x);
        // Full: the next character would not have fitted.
        QVERIFY(metrics.horizontalAdvance(lines[i].text) <= printer.width());
        QVERIFY(metrics.horizontalAdvance(lines[i].text + lines[i + 1].text.left(1)) >
                printer.width());
    }
}

void TestPrinting::footerFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("footer");
    // Each row holds the locale's own short date and time: the US form has no leading zero in the
    // hour and turns 0:03:04 into 12:03:04 AM, the Finnish one puts dots in the time.
    QTest::newRow("US afternoon") << "en_US" << QTime(14, 30, 46)
                                  << "Printed on 6/15/97 at 2:30:46 PM";
    QTest::newRow("US after midnight")
        << "en_US" << QTime(0, 3, 4) << "Printed on 6/15/97 at 12:03:04 AM";
    QTest::newRow("German 24-hour")
        << "de_DE" << QTime(14, 30, 46) << "Printed on 15.06.97 at 14:30:46";
    QTest::newRow("German leading zero")
        << "de_DE" << QTime(9, 5, 7) << "Printed on 15.06.97 at 09:05:07";
    QTest::newRow("Finnish separator")
        << "fi_FI" << QTime(9, 5, 7) << "Printed on 15.6.1997 at 9.05.07";
}

void TestPrinting::footerFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, footer);
    // First the line alone with the row's time, then a real printout, which has the fixed time of
    // kNoon.
    QCOMPARE(printedOnLine(QLocale(locale), QDateTime(kNoon.date(), time)), footer);

    // This row would print the same US page as the afternoon row, so the printout is skipped.
    if (QString(QTest::currentDataTag()).startsWith("US") && time.hour() == 0) return;
    printToPdf({"Deleted /tmp/a"}, QLocale(locale));
    QCOMPARE(printedLines(pdfPath()).last().text, printedOnLine(QLocale(locale), kNoon));
}

void TestPrinting::anUnwritableOutputIsAnError() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder "missing" is not created, so the file cannot be opened for writing.
    const QString target = dir_->filePath("missing/report.pdf");
    printer.setOutputFileName(target);
    try {
        printReportOn(printer, {"Added /tmp/a"}, QLocale("en_US"), kNoon);
        QFAIL("no error");
    } catch (const vestrel::Error& e) {
        QCOMPARE(QString(e.what()), "Unable to write to " + target);
    }
}

void TestPrinting::printDialogDecides_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cancelled") << false;
    QTest::newRow("accepted") << true;
}

void TestPrinting::printDialogDecides() {
    // With no print server the dialog offers printing to a file; the "user"
    // names one in the dialog and then confirms or cancels.
    QFETCH(bool, accepted);
    // A null result means the variable was not set, an empty one that it was set to nothing; the
    // restore below needs the difference.
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", dir_->filePath("no-such-server").toLocal8Bit());
    const QString target = pdfPath();
    bool dialogSeen = false;
    // Must be queued before printReport: the timer fires once the dialog's event loop runs inside
    // that call, and nothing else would close the dialog.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintDialog*>(window)) {
                dialogSeen = true;
                if (auto* name = dialog->findChild<QLineEdit*>("filename")) name->setText(target);
                accepted ? dialog->accept() : dialog->reject();
            }
    });
    printReport(nullptr, {"Added /tmp/a"});
    // Restored before the checks, since a failing check leaves the function at once and the later
    // tests would keep the changed variable.
    qputenv("CUPS_SERVER", server);
    if (server.isNull()) qunsetenv("CUPS_SERVER");

    QVERIFY(dialogSeen);
    // Cancelling must leave no file behind, even though its name was already entered.
    QCOMPARE(QFile::exists(target), accepted);
    if (!accepted) return;
    const QStringList printed = texts(printedLines(target));
    QCOMPARE(printed.size(), 4);
    QCOMPARE(printed[2], QString("Added /tmp/a"));
    QVERIFY(printed[3].startsWith("Printed on "));
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
