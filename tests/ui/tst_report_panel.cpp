/*
 * Fixes the look of the report panel and how it takes in reports of different lengths. Lines go in
 * through appendLines(), which may return before the memo is full, so the tests wait on
 * isFilling() before reading the text. A report past the memo's limit moves to a ReportList in the
 * same place, and clearLines() brings the memo back. numberedLines() gives lines whose text
 * carries their position, so a lost, repeated or misplaced one shows.
 */
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <string>

#include "tests/support/change_records.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"

namespace {

// The numbering starts at first, so batches can follow on from one another: numberedLines(3, 2)
// holds /d/file3 and /d/file4.
std::shared_ptr<vestrel::ChangeRecords> numberedLines(std::size_t first, std::size_t count) {
    auto lines = std::make_shared<vestrel::ChangeRecords>();
    for (std::size_t i = first; i < first + count; ++i)
        lines->add(vestrel::testing::change(vestrel::ReportLineKind::added,
                                            "/d/file" + std::to_string(i)));
    return lines;
}

}  // namespace

class TestReportPanel : public QObject {
    Q_OBJECT
  private slots:
    void layoutAndLook();
    void shownLinesFollowTheMemosWrapping();
    void tabOrderIsMemoThenPrint();
    void aLongReportFillsTheMemoInSlicesAndInOrder();
    void aReportTooLongForTheMemoIsListedAndCopiedWhole();
    void raisedLabelDrawsShadowHighlightAndFace();
};

void TestReportPanel::layoutAndLook() {
    ReportPanel panel;
    QCOMPARE(panel.objectName(), QString("reportPanel"));
    QCOMPARE(panel.size(), QSize(377, 354));
    QCOMPARE(panel.frameShape(), QFrame::Panel);
    QCOMPARE(panel.frameShadow(), QFrame::Raised);
    QCOMPARE(panel.lineWidth(), 1);

    QCOMPARE(panel.headingTop()->geometry(), QRect(8, 4, 361, 30));
    QCOMPARE(panel.headingTop()->caption(), QString("The following files have been"));
    QCOMPARE(panel.headingBottom()->geometry(), QRect(8, 33, 361, 29));
    QCOMPARE(panel.headingBottom()->caption(), QString("changed, added or deleted."));

    QPlainTextEdit* memo = panel.memo();
    QCOMPARE(memo->geometry(), QRect(8, 64, 361, 255));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->font().family(), QString("Liberation Serif"));
    QVERIFY(memo->font().bold());
    // Navy is expected only because the starting palette has a light button face. Run under a dark
    // theme, the panel would choose a readable colour and this would fail.
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(0, 0, 128));
    QCOMPARE(memo->palette().color(QPalette::Base), panel.palette().color(QPalette::Button));

    QCOMPARE(panel.printButton()->text(), QString("&Print"));
    // The button is centred in the panel's width: (377 - 75) / 2 = 151.
    QCOMPARE(panel.printButton()->geometry(), QRect(151, 323, 75, 25));
}

void TestReportPanel::shownLinesFollowTheMemosWrapping() {
    ReportPanel panel;
    panel.show();
    // Where a line wraps depends on the laid-out width, so the panel has to be on screen before
    // its shown lines mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // An empty memo still holds one empty text block, but it must count as no lines rather than as
    // one blank line.
    QCOMPARE(panel.shownLines(), QStringList());

    const QString shortLine = "Added /tmp/watched/report.doc";
    const QString longLine =
        "Modified /home/someone/projects/quarterly-figures/archive/2024/"
        "spreadsheets/consolidated-balance-sheet-final.ods";
    panel.memo()->appendPlainText(shortLine);
    panel.memo()->appendPlainText(longLine);
    panel.memo()->appendPlainText("Deleted /tmp/x");

    const QStringList shown = panel.shownLines();
    // Two short lines take one row each, so four or more means that the long one was split at
    // least once. The exact number depends on the font.
    QVERIFY2(shown.size() >= 4, qPrintable(shown.join('|')));
    QCOMPARE(shown.first(), shortLine);
    QCOMPARE(shown.last(), QString("Deleted /tmp/x"));
    // The wrapped pieces put together give the report line back, in order.
    QCOMPARE(shown.mid(1, shown.size() - 2).join(QString()), longLine);
}

void TestReportPanel::tabOrderIsMemoThenPrint() {
    ReportPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.memo()->setFocus();
    QTest::keyClick(panel.memo(), Qt::Key_Tab);
    QTRY_VERIFY(panel.printButton()->hasFocus());
    QTest::keyClick(panel.printButton(), Qt::Key_Backtab);
    QTRY_VERIFY(panel.memo()->hasFocus());
}

void TestReportPanel::aLongReportFillsTheMemoInSlicesAndInOrder() {
    ReportPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The second batch is handed over without waiting for the first, so it must queue behind
    // whatever is still to be filled in. Together they make 30,005 lines, ending in file30004.
    panel.appendLines(numberedLines(0, 30'000));
    panel.appendLines(numberedLines(30'000, 5));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isFilling(), 60'000);
    QVERIFY(!panel.isListed());
    const QStringList lines = panel.memo()->toPlainText().split('\n');
    QCOMPARE(lines.size(), 30'005);
    QCOMPARE(lines.first(), QString("Added /d/file0"));
    QCOMPARE(lines[29'999], QString("Added /d/file29999"));
    QCOMPARE(lines.last(), QString("Added /d/file30004"));

    // Emptied while filling: nothing of the old report comes back.
    panel.appendLines(numberedLines(0, 30'000));
    panel.clearLines();
    panel.appendLines(numberedLines(7, 1));
    QTRY_VERIFY(!panel.isFilling());
    // The extra wait gives a slice still pending from the cleared report time to arrive, which
    // would add lines to the memo.
    QTest::qWait(50);
    QCOMPARE(panel.memo()->toPlainText(), QString("Added /d/file7"));
}

void TestReportPanel::aReportTooLongForTheMemoIsListedAndCopiedWhole() {
    ReportPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.appendLines(numberedLines(0, 3));
    // The two batches pass the limit only together, by three lines. The three already in the memo
    // have to move to the list ahead of the new ones, so index 3 is the first line of the second
    // batch.
    panel.appendLines(numberedLines(3, ReportPanel::kMemoLines));
    QVERIFY(panel.isListed());
    QVERIFY(panel.memo()->isHidden());
    ReportList* list = panel.list();
    QCOMPARE(list->geometry(), QRect(8, 64, 361, 255));
    QCOMPARE(list->model()->rowCount(), int(ReportPanel::kMemoLines + 3));
    QCOMPARE(list->lines()->lineAt(0), QString("Added /d/file0"));
    QCOMPARE(list->lines()->lineAt(3), QString("Added /d/file3"));

    list->setFocus();
    // Select all and copy must cover every line of the report, not just the rows in view. This
    // overwrites the clipboard of the session the test runs in.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.size(), int(ReportPanel::kMemoLines + 3));
    // Numbering starts at 0, so the last of kMemoLines + 3 lines is number kMemoLines + 2.
    QCOMPARE(copied.last(), QString("Added /d/file%1").arg(ReportPanel::kMemoLines + 2));
    QCOMPARE(panel.shownLines().size(), int(ReportPanel::kMemoLines + 3));

    panel.clearLines();
    QVERIFY(!panel.isListed());
    panel.appendLines(numberedLines(0, 1));
    QCOMPARE(panel.memo()->toPlainText(), QString("Added /d/file0"));
}

void TestReportPanel::raisedLabelDrawsShadowHighlightAndFace() {
    RaisedLabel label("I");
    QFont font("Liberation Sans");
    font.setPixelSize(24);
    font.setBold(true);
    label.setFont(font);
    label.resize(40, 30);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Button, QColor(192, 192, 192));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    label.setPalette(palette);
    const QImage image = label.grab().toImage();

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xffffff);
    // One pixel of each exact colour is enough: button face, shadow, highlight and letter. A
    // blended edge pixel doesn't count, so each layer must show somewhere unmixed.
    for (QRgb wanted : {0xc0c0c0u, 0x808080u, 0xffffffu, 0x000000u})
        QVERIFY2(colours.contains(wanted), qPrintable(QString::number(wanted, 16)));
}

QTEST_MAIN(TestReportPanel)
#include "tst_report_panel.moc"
