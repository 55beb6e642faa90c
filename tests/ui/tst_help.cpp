/*
 * Tests the help dialog: its fixed size and text, that no line of the text wraps, how keys and
 * clicks close it, and where the text stands when shown. Every test builds its own HelpWindow and
 * reaches the memo and the button through helpText and okButton, so nothing carries over between
 * tests. Those on layout, focus and scrolling wait for the shown window first.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "tests/ui/about_help_controls.h"
#include "ui/help_window.h"

class TestHelp : public QObject {
    Q_OBJECT
  private slots:
    void windowAndText();
    void everyHelpLineFitsOnOneShownLine();
    void firstFocusOnOkAndKeys();
    void textStartsAtItsTopAtEveryShowing();
};

void TestHelp::windowAndText() {
    HelpWindow help;
    QCOMPARE(help.windowTitle(), QString("Help for Vestrel 97"));
    QCOMPARE(help.size(), QSize(534, 380));
    QCOMPARE(helpText(help)->geometry(), QRect(8, 8, 521, 320));
    QCOMPARE(helpText(help)->frameShape(), QFrame::NoFrame);
    QVERIFY(helpText(help)->isReadOnly());
    QCOMPARE(helpText(help)->palette().color(QPalette::Base),
             help.palette().color(QPalette::Button));
    QCOMPARE(okButton(help)->geometry(), QRect(215, 344, 97, 25));
    QVERIFY(okButton(help)->isDefault());

    const QStringList lines = helpText(help)->toPlainText().split('\n');
    QCOMPARE(lines.size(), 23);
    // A null QString equals an empty one, so this counts the blank lines: 23 less 5 leaves 18
    // lines of text.
    QCOMPARE(lines.count(QString()), 5);  // six paragraphs
    const QString text = lines.join(' ');
    QVERIFY(text.contains("To deactivate Vestrel, simply right click"));
    QVERIFY(text.contains("Who can use VESTREL?"));
    QVERIFY(text.contains("vestrel.INI"));
}

void TestHelp::everyHelpLineFitsOnOneShownLine() {
    HelpWindow help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTextDocument* document = helpText(help)->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A plain text edit lays its blocks out on demand. Without this call a block not yet laid
        // out would report 0 lines and pass unchecked.
        document->documentLayout()->blockBoundingRect(block);
        QVERIFY2(block.layout()->lineCount() <= 1, qPrintable(block.text()));
    }
}

void TestHelp::firstFocusOnOkAndKeys() {
    HelpWindow help;
    help.show();
    QVERIFY(QTest::qWaitForWindowActive(&help));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(okButton(help)));

    // Escape would close a plain QDialog; this window has to stay.
    QTest::keyClick(&help, Qt::Key_Escape);
    QVERIFY(help.isVisible());
    helpText(help)->setFocus();
    QTest::keyClick(helpText(help), Qt::Key_Return);  // Enter presses OK, even from the memo
    QVERIFY(!help.isVisible());
    QCOMPARE(help.result(), int(QDialog::Accepted));

    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(okButton(help), Qt::LeftButton);
    QVERIFY(!help.isVisible());
}

void TestHelp::textStartsAtItsTopAtEveryShowing() {
    HelpWindow help;
    // The second round matters most: the first leaves cursor and scroll bar at the end, and
    // showing the same window again must bring both back.
    for (int showing = 0; showing < 2; ++showing) {
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QScrollBar* bar = helpText(help)->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);  // the text is longer than the memo
        QCOMPARE(bar->value(), 0);
        QCOMPARE(helpText(help)->textCursor().position(), 0);
        helpText(help)->moveCursor(QTextCursor::End);
        bar->setValue(bar->maximum());
        help.close();
    }
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
