// The interval field and its spinner as the user meets them.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <limits>

#include "ui/widgets/interval_field.h"
#include "ui/widgets/spin_buttons.h"

// Drives IntervalField and SpinButtons with real key, mouse and focus events and compares the
// text, the beeps and the signals that come out. Tests of pure arithmetic and drawing use a bare
// field; those that depend on focus build a Form, whose window must be active before focus changes
// mean anything. Valid values run from 5 to 600, and a step past either end lands on the other
// end. A text is checked when the focus leaves for another control of the same window, and the
// report follows through the event loop.
class IntervalFieldTest : public QObject {
    Q_OBJECT

    // A window with the field and one other control, shown and active.
    struct Form {
        // Declared first because the two controls are created as its children. It also deletes
        // them, so the raw pointers below need no cleanup.
        QWidget window;
        IntervalField* field = new IntervalField(&window);
        QLineEdit* other = new QLineEdit(&window);
        // Counts refused keys over the whole life of the form. Nothing resets it, so tests that
        // type several times compare running totals.
        int beeps = 0;
        Form() {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(field);
            layout->addWidget(other);
            field->setBeep([this] { ++beeps; });
            window.show();
            // A widget gets the keyboard focus only in the active window. Without the wait,
            // setFocus could come too early and the tests of leaving the field would see no exit.
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
            field->setFocus();
        }
    };

  private slots:
    void stepsWrapWithinTheRange_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 60 << 1 << 61;
        QTest::newRow("down") << 60 << -1 << 59;
        QTest::newRow("600 up wraps") << 600 << 1 << 5;
        QTest::newRow("5 down wraps") << 5 << -1 << 600;
        // A value outside the range steps to an end of it, not by one: 1000 down gives 600, and
        // 1000 up gives 5 as if it had stood at 600.
        QTest::newRow("above, down") << 1000 << -1 << 600;
        QTest::newRow("above, up") << 1000 << 1 << 5;
        QTest::newRow("below, up") << 0 << 1 << 5;
        QTest::newRow("below, down") << 0 << -1 << 600;
        // Adding 1 to the largest int, or taking 1 from the smallest, would overflow, so the step
        // has to settle these cases without doing the plain sum first.
        QTest::newRow("largest, up") << std::numeric_limits<int>::max() << 1 << 5;
        QTest::newRow("smallest, down") << std::numeric_limits<int>::min() << -1 << 600;
    }
    void stepsWrapWithinTheRange() {
        QFETCH(int, value);
        QFETCH(int, delta);
        QFETCH(int, expected);
        IntervalField field;
        // setValue keeps a value outside the range as it is. Were 1000 cut to 600 here, a step
        // down would give 599 and not the 600 expected.
        field.setValue(value);
        field.stepBy(delta);
        QCOMPARE(field.text(), QString::number(expected));
    }

    void stepsLeaveATextThatIsNoNumberAlone() {
        IntervalField field;
        // The second text has eleven digits, too many for an int. It also shows that setText is
        // not held to the ten characters that limit typing.
        for (const QString text : {"-", "99999999999"}) {
            field.setText(text);
            field.stepBy(1);
            QCOMPARE(field.text(), text);
        }
    }

    void upDownAndPageKeysStepWithTheSpinnersWrap_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Up") << 60 << int(Qt::Key_Up) << "61";
        QTest::newRow("Down") << 60 << int(Qt::Key_Down) << "59";
        QTest::newRow("Page Up") << 60 << int(Qt::Key_PageUp) << "70";
        QTest::newRow("Page Down") << 60 << int(Qt::Key_PageDown) << "50";
        QTest::newRow("Up at 600") << 600 << int(Qt::Key_Up) << "5";
        QTest::newRow("Down at 5") << 5 << int(Qt::Key_Down) << "600";
        // The page keys step by 10, and what overshoots is not carried over: 595 + 10 = 605 gives
        // 5, and 12 - 10 = 2 gives 600. Landing exactly on the end is no overshoot, so 590 + 10
        // stays 600.
        QTest::newRow("Page Up past 600") << 595 << int(Qt::Key_PageUp) << "5";
        QTest::newRow("Page Down past 5") << 12 << int(Qt::Key_PageDown) << "600";
        QTest::newRow("Page Up onto 600") << 590 << int(Qt::Key_PageUp) << "600";
    }
    void upDownAndPageKeysStepWithTheSpinnersWrap() {
        QFETCH(int, value);
        QFETCH(int, key);
        QFETCH(QString, expected);
        Form form;
        form.field->setValue(value);
        QTest::keyClick(form.field, Qt::Key(key));
        QCOMPARE(form.field->text(), expected);
        // The arrow keys must not move the focus on to the next control, and a step key, though it
        // types nothing, is not a refused key and makes no beep.
        QCOMPARE(QApplication::focusWidget(), form.field);
        QCOMPARE(form.beeps, 0);
    }

    void stepKeysLeaveATextThatIsNoNumberAlone() {
        Form form;
        form.field->setText("-");
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_PageDown}) {
            QTest::keyClick(form.field, key);
            QCOMPARE(form.field->text(), QString("-"));
        }
    }

    void showsItsTextRightAlignedInTenCharacters() {
        IntervalField field;
        field.setValue(60);
        // Eight spaces and two characters make ten. The sign counts as a character, so -5 gets
        // eight spaces too.
        QCOMPARE(field.shownText(), QString("        60"));
        field.setValue(-5);
        QCOMPARE(field.shownText(), QString("        -5"));
        field.setValue(std::numeric_limits<int>::min());  // from a settings file: shown as is
        // Eleven characters with the sign: the width of ten is a minimum for padding, and a longer
        // text is not cut.
        QCOMPARE(field.shownText(), QString("-2147483648"));
    }

    void typingKeepsToTenDigitsAndBeepsAtRefusedKeys() {
        Form form;
        form.field->clear();
        // The letter and the space are refused with a beep each, while the digits around them go
        // in.
        QTest::keyClicks(form.field, "1a2 3");
        QCOMPARE(form.field->text(), QString("123"));
        QCOMPARE(form.beeps, 2);

        form.field->setText("1234567890");
        form.field->end(false);
        // An eleventh digit is refused although it is a digit, which brings the total to 3 beeps.
        QTest::keyClicks(form.field, "1");
        QCOMPARE(form.field->text(), QString("1234567890"));
        QCOMPARE(form.beeps, 3);

        form.field->clear();
        // A minus is taken at the start but not after the 4, so only the last key beeps.
        QTest::keyClicks(form.field, "-4-");
        QCOMPARE(form.field->text(), QString("-4"));
        QCOMPARE(form.beeps, 4);
    }

    void insertTogglesOverwritingWithABlockCaret() {
        Form form;
        form.field->setText("60");
        form.field->home(false);
        QTest::keyClick(form.field, Qt::Key_Insert);
        QVERIFY(form.field->overwriteMode());
        // The 9 replaces the 6 and moves the caret to 1. The refused x beeps and must neither
        // replace the 0 nor move the caret.
        QTest::keyClicks(form.field, "9x");
        QCOMPARE(form.field->text(), QString("90"));
        QCOMPARE(form.field->cursorPosition(), 1);
        QCOMPARE(form.beeps, 1);
        // The first 5 replaces the 0 and gives "95" with the caret at the end; the second has
        // nothing to replace and makes it "955".
        QTest::keyClicks(form.field, "55");  // past the end it appends
        QCOMPARE(form.field->text(), QString("955"));

        QTest::keyClick(form.field, Qt::Key_Insert);
        QVERIFY(!form.field->overwriteMode());
        form.field->home(false);
        QTest::keyClicks(form.field, "1");
        QCOMPARE(form.field->text(), QString("1955"));
    }

    void leavingForAnotherControlReportsABadTextOnceAndKeepsIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("below") << "3"
                               << "Value is not within required range";
        QTest::newRow("above") << "700"
                               << "Value is not within required range";
        // An empty text is read as 0, which is a number below 5, so it gets the range message and
        // not the one for a wrong type.
        QTest::newRow("empty is 0") << ""
                                    << "Value is not within required range";
        QTest::newRow("sign only") << "-"
                                   << "Value is not valid for this field type";
        // Ten digits can be typed, but this number does not fit an int, so it fails as a number
        // before any range is looked at.
        QTest::newRow("too large") << "9999999999"
                                   << "Value is not valid for this field type";
    }
    void leavingForAnotherControlReportsABadTextOnceAndKeepsIt() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Form form;
        QSignalSpy reports(form.field, &IntervalField::checkFailed);
        form.field->setText(text);
        form.other->setFocus();
        // The report is queued, not sent from inside the focus change. That leaves room for the
        // second exit below, which must not queue another one.
        QCOMPARE(reports.count(), 0);  // shown once the current event is handled
        form.field->setFocus();
        form.other->setFocus();  // a second exit while the first report is pending
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).toString(), message);
        QCOMPARE(form.field->text(), text);
    }

    void aGoodTextPassesAndIsShownAsTheFieldWritesIt() {
        Form form;
        QSignalSpy reports(form.field, &IntervalField::checkFailed);
        form.field->setText("0060");
        form.other->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);
        // Leaving the field rewrites a text that passes, so the leading zeros go; a text that
        // fails is kept as typed.
        QCOMPARE(form.field->text(), QString("60"));
    }

    void focusLeavingTheWindowIsNotChecked() {
        Form form;
        QSignalSpy reports(form.field, &IntervalField::checkFailed);
        form.field->setText("3");
        // A window of its own, not a child of the form. The text "3" would be reported if the
        // focus went to the other control of the form instead.
        QLineEdit elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);
    }

    void holdingAnArrowRepeatsFasterAndFaster() {
        SpinButtons spinner;
        spinner.resize(16, 21);
        QSignalSpy steps(&spinner, &SpinButtons::stepped);

        // The spinner is 21 high, so y = 4 lies in the upper half, which steps up, and y = 17
        // further down lies in the lower half. The press itself makes the first step at once.
        QTest::mousePress(&spinner, Qt::LeftButton, {}, QPoint(8, 4));
        QCOMPARE(steps.count(), 1);
        QCOMPARE(steps.at(0).at(0).toInt(), 1);
        QList<int> delays = {spinner.repeatTimer().interval()};
        for (int i = 0; i < 11; ++i) {
            // Called directly in place of waiting for the timer, so the test takes no real time
            // and sees the delay that follows each repeat.
            spinner.repeatStep();
            delays << spinner.repeatTimer().interval();
        }
        // Each repeat takes 50 off the delay: ten repeats bring 500 to 0, and the eleventh finds
        // it at 0 and leaves it there. The press and the 11 repeats make 12 steps. The outer
        // parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(delays, (QList<int>{500, 450, 400, 350, 300, 250, 200, 150, 100, 50, 0, 0}));
        QCOMPARE(steps.count(), 12);

        QTest::mouseRelease(&spinner, Qt::LeftButton, {}, QPoint(8, 4));
        QVERIFY(!spinner.repeatTimer().isActive());
        // A repeat that comes after the release must not step, so the count stays at 12.
        spinner.repeatStep();
        QCOMPARE(steps.count(), 12);

        QTest::mousePress(&spinner, Qt::LeftButton, {}, QPoint(8, 17));
        QCOMPARE(steps.last().at(0).toInt(), -1);
        QCOMPARE(spinner.repeatTimer().interval(), 500);  // a new press starts slow again
    }
};

QTEST_MAIN(IntervalFieldTest)
#include "tst_interval_field.moc"
