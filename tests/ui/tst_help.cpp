#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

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
    TfrmHelp help;
    QCOMPARE(help.windowTitle(), QString("Help for Vestrel 97"));
    QCOMPARE(help.size(), QSize(534, 380));
    QCOMPARE(help.memo1()->geometry(), QRect(8, 8, 521, 320));
    QCOMPARE(help.memo1()->frameShape(), QFrame::NoFrame);
    QVERIFY(help.memo1()->isReadOnly());
    QCOMPARE(help.memo1()->palette().color(QPalette::Base), help.palette().color(QPalette::Button));
    QCOMPARE(help.btOK()->geometry(), QRect(215, 344, 97, 25));
    QVERIFY(help.btOK()->isDefault());

    const QStringList lines = help.memo1()->toPlainText().split('\n');
    QCOMPARE(lines.size(), 23);
    QCOMPARE(lines.count(QString()), 5);  // six paragraphs
    const QString text = lines.join(' ');
    QVERIFY(text.contains("To deactivate Vestrel, simply right click"));
    QVERIFY(text.contains("Who can use VESTREL?"));
    QVERIFY(text.contains("vestrel.INI"));
}

void TestHelp::everyHelpLineFitsOnOneShownLine() {
    TfrmHelp help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTextDocument* document = help.memo1()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block);
        QVERIFY2(block.layout()->lineCount() <= 1, qPrintable(block.text()));
    }
}

void TestHelp::firstFocusOnOkAndKeys() {
    TfrmHelp help;
    help.show();
    QVERIFY(QTest::qWaitForWindowActive(&help));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(help.btOK()));

    QTest::keyClick(&help, Qt::Key_Escape);
    QVERIFY(help.isVisible());
    help.memo1()->setFocus();
    QTest::keyClick(help.memo1(), Qt::Key_Return);  // Enter presses OK, even from the memo
    QVERIFY(!help.isVisible());
    QCOMPARE(help.result(), int(QDialog::Accepted));

    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(help.btOK(), Qt::LeftButton);
    QVERIFY(!help.isVisible());
}

void TestHelp::textStartsAtItsTopAtEveryShowing() {
    TfrmHelp help;
    for (int showing = 0; showing < 2; ++showing) {
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QScrollBar* bar = help.memo1()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);  // the text is longer than the memo
        QCOMPARE(bar->value(), 0);
        QCOMPARE(help.memo1()->textCursor().position(), 0);
        help.memo1()->moveCursor(QTextCursor::End);
        bar->setValue(bar->maximum());
        help.close();
    }
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
