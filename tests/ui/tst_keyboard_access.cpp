// The main window without a mouse and through a screen reader: what each
// control is called, where Tab goes, what the report panel takes out of
// reach, and how the alert is told.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "tests/ui/main_window_fixture.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

namespace {

struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
QList<Heard> heard;

void listen(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (iface) heard << Heard{event->type(), iface->role(), iface->text(QAccessible::Name)};
}

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// The names of the controls that Tab visits from the focused one, until it
// comes back to it.
QStringList tabRound(QWidget* window) {
    QStringList visited;
    QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != window) break;
        if (now == start) return visited;
        visited << now->objectName();
    }
    visited << "(no way back)";
    return visited;
}

// Keys that change a field's text, and Tab to walk on; never Enter or Space,
// which press buttons.
void typeEverywhere(QWidget* window, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at && at->window() == window);
        QTest::keyClicks(at, "x9");
        QTest::keyClick(at, Qt::Key_Home);
        QTest::keyClick(at, Qt::Key_Delete);
        QTest::keyClick(at, Qt::Key_End);
        QTest::keyClick(at, Qt::Key_Backspace);
        QTest::keyClick(at, Qt::Key_Tab, i % 3 ? Qt::NoModifier : Qt::ShiftModifier);
    }
}

}  // namespace

class KeyboardAccessTest : public QObject {
    Q_OBJECT

  private slots:
    void everyControlIsNamedForWhatItIs() {
        Fixture f;
        TfrmWatcher& w = f.open();
        const struct {
            QWidget* control;
            QAccessible::Role role;
            QString name;
        } table[] = {
            {&w, QAccessible::Dialog, "Vestrel 97 - monitor Windows 95 directories"},
            {w.Edit1, QAccessible::EditableText, "Directory 1"},
            {w.Edit5, QAccessible::EditableText, "Directory 5"},
            {w.SpeedButton1, QAccessible::Button, "Choose folder for directory 1"},
            {w.SpeedButton5, QAccessible::Button, "Choose folder for directory 5"},
            {w.Edit6, QAccessible::EditableText, "WAV file"},
            {w.SpeedButton6, QAccessible::Button, "Choose WAV file"},
            {w.nSecs, QAccessible::SpinBox, "Scan interval in seconds"},
            {w.OvcSpinner1, QAccessible::Grouping, "Scan interval arrows"},
            {w.Button2, QAccessible::Button, "Test WAV file"},
            {w.btHelp, QAccessible::Button, "Help"},
            {w.btAbout, QAccessible::Button, "About"},
            {w.btActivate, QAccessible::Button, "Activate"},
            {w.btClose, QAccessible::Button, "Exit"},
            {w.Panel1, QAccessible::Grouping, "Changes"},
            {w.Panel1->rzLabel1(), QAccessible::Heading,
             "The following files have been changed, added or deleted."},
            {w.Panel1->meSummary(), QAccessible::EditableText, "Change report"},
            {w.Panel1->listLines(), QAccessible::List, "Change report"},
            {w.Panel1->btPrint(), QAccessible::Button, "Print"},
        };
        for (const auto& row : table) {
            QAccessibleInterface* iface = accessible(row.control);
            QVERIFY2(iface, qPrintable(row.name));
            QCOMPARE(iface->role(), row.role);
            QCOMPARE(iface->text(QAccessible::Name), row.name);
        }
        // The second line of the heading is said with the first.
        QVERIFY(accessible(w.Panel1->rzLabel2())->state().invisible);
        // The labels lead readers to their fields.
        for (auto [label, field] : {std::pair<QLabel*, QWidget*>{w.Label3, w.Edit1},
                                    {w.Label1, w.Edit6},
                                    {w.Label2, w.nSecs}}) {
            const auto labels = accessible(field)->relations(QAccessible::Label);
            QVERIFY2(!labels.isEmpty(), qPrintable(label->text()));
            QCOMPARE(labels.first().first->object(), label);
        }
        // Hints stay the description.
        QCOMPARE(accessible(w.SpeedButton1)->text(QAccessible::Description),
                 QString("Click to select a directory"));
    }

    void theIntervalFieldIsASpinBoxWithItsRange() {
        Fixture f;
        TfrmWatcher& w = f.open();
        QAccessibleInterface* field = accessible(w.nSecs);
        QAccessibleValueInterface* value = field->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue(), QVariant(60));
        QCOMPARE(value->minimumValue(), QVariant(5));
        QCOMPARE(value->maximumValue(), QVariant(600));
        QCOMPARE(field->text(QAccessible::Value), QString("60"));
        QVERIFY(field->state().editable);

        value->setCurrentValue(900);  // a reader cannot set what the field refuses
        QCOMPARE(w.nSecs->text(), QString("600"));
        QAccessibleActionInterface* actions = field->actionInterface();
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(w.nSecs->text(), QString("5"));  // the spinner's wrap
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(w.nSecs->text(), QString("600"));

        // The arrows do the same, as a click on them would.
        QAccessibleActionInterface* arrows = accessible(w.OvcSpinner1)->actionInterface();
        arrows->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(w.nSecs->text(), QString("599"));
        QCOMPARE(QApplication::focusWidget(), w.nSecs);

        // Text that is no number has no value, and the field stays as typed.
        w.nSecs->setText("-");
        QVERIFY(!value->currentValue().isValid());
        QVERIFY(field->textInterface());
        QCOMPARE(field->textInterface()->text(0, 1), QString("-"));
        QAccessibleEditableTextInterface* editable = field->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(1, "7");
        QCOMPARE(w.nSecs->text(), QString("-7"));
    }

    void tabVisitsEachPickerAfterItsFieldThenThePanel() {
        Fixture f;
        TfrmWatcher& w = f.open();
        QCOMPARE(QApplication::focusWidget(), w.Edit1);
        QCOMPARE(tabRound(&w),
                 (QStringList{"SpeedButton1", "Edit2",       "SpeedButton2", "Edit3",
                              "SpeedButton3", "Edit4",       "SpeedButton4", "Edit5",
                              "SpeedButton5", "Edit6",       "SpeedButton6", "edIgnore",
                              "nSecs",        "cbAutoStart", "btHelp",       "btAbout",
                              "btActivate",   "btClose",     "Button2",      "btHistory"}));

        // While the panel shows, Tab goes only where something can be seen.
        w.presentAlert(1);
        QCOMPARE(QApplication::focusWidget(), w.Panel1->meSummary());
        QCOMPARE(tabRound(&w),
                 (QStringList{"btPrint", "btHelp", "btAbout", "btActivate", "btClose"}));
    }

    void thePickersWorkByKeyboard() {
        Fixture f;
        TfrmWatcher& w = f.open();
        f.dialogs.answer = f.watched;
        w.SpeedButton3->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.SpeedButton3, Qt::Key_Space);
        QCOMPARE(w.Edit3->text(), f.watched + "/");

        // Enter on a picker presses it, not the window's Activate.
        f.dialogs.answer = f.dir.filePath("alarm.wav");
        w.SpeedButton6->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.SpeedButton6, Qt::Key_Return);
        QCOMPARE(w.Edit6->text(), f.dir.filePath("alarm.wav"));
        QVERIFY(w.isVisible());
        QCOMPARE(w.btActivate->text(), QString("Activate"));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // Typing after an alert once emptied slot 1 under the panel, unseen, and
    // Exit then saved the empty slot.
    void typingAfterAnAlertNeverReachesACoveredControl() {
        Fixture f;
        TfrmWatcher& w = f.open();
        w.Edit1->setText(f.watched);
        w.Edit6->setText(f.dir.filePath("alarm.wav"));
        w.nSecs->setText("30");
        QTest::mouseClick(w.btActivate, Qt::LeftButton);
        f.settle();
        writeFile(f.watched + "/new.txt", "x");
        w.Timer1Timer();
        f.settle();
        QVERIFY(w.Panel1->isVisible());
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        typeEverywhere(&w, 24);
        QCOMPARE(w.Edit1->text(), f.watched);
        QCOMPARE(w.Edit6->text(), f.dir.filePath("alarm.wav"));
        QCOMPARE(w.nSecs->text(), QString("30"));
        QVERIFY(f.dialogs.boxes.isEmpty());

        QTest::mouseClick(w.btClose, Qt::LeftButton);
        QVERIFY(readFile(f.settingsPath).contains("Dir1=" + f.watched.toUtf8() + "\n"));
    }

    void coveredControlsComeBackAsTheyWereWhenThePanelGoes() {
        Fixture f;
        TfrmWatcher& w = f.open();
        const QList<QWidget*> under = {w.Edit1,      w.SpeedButton1, w.Edit5,  w.SpeedButton5,
                                       w.Edit6,      w.SpeedButton6, w.nSecs,  w.OvcSpinner1,
                                       w.Button2,    w.Label3,       w.Label1, w.Label2,
                                       w.cbAutoStart};
        w.presentAlert(2);
        for (QWidget* control : under) {
            control->setFocus(Qt::OtherFocusReason);
            QVERIFY2(QApplication::focusWidget() != control, qPrintable(control->objectName()));
            QVERIFY2(accessible(control)->state().invisible, qPrintable(control->objectName()));
        }
        for (QPushButton* control : {w.btHelp, w.btAbout, w.btActivate, w.btClose})
            QVERIFY(control->isVisible());

        // Reactivate with nothing to watch: the notice, and the slots in sight.
        QTest::mouseClick(w.btActivate, Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QVERIFY(!w.Panel1->isVisible());
        for (QWidget* control : under) {
            QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::OtherFocusReason);
                QCOMPARE(QApplication::focusWidget(), control);
            }
        }
        QVERIFY(!w.lbProgress->isVisible());  // hidden before, hidden after

        // A second alert covers them again.
        w.presentAlert(1);
        QVERIFY(!w.Edit1->isVisible());
    }

    // What a reader presents: the alert object as it comes into sight.
    void theAlertIsToldWithTheNotificationsWordsAndTheReportTakesTheFocus() {
        Fixture f;
        TfrmWatcher& w = f.open();
        QAccessibleInterface* alert = accessible(w.alertAnnouncer);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QVERIFY(alert->state().invisible);

        w.presentAlert(3);
        QVERIFY(!alert->state().invisible);
        QCOMPARE(alert->text(QAccessible::Name), QString("Vestrel: 3 changes"));
        QCOMPARE(QApplication::focusWidget(), w.Panel1->meSummary());

        QTest::mouseClick(w.btActivate, Qt::LeftButton);  // nothing to watch: a notice
        QVERIFY(alert->state().invisible);
        w.presentAlert(1);
        QCOMPARE(alert->text(QAccessible::Name), QString("Vestrel: 1 change"));
        QVERIFY(!alert->state().invisible);
    }

    // Qt raises accessibility events only while a reader listens, which the
    // offscreen platform never has: the end-to-end test runs this one on X
    // with an accessibility bus.
    void theAlertEventReachesAnUpdateHandler() {
        if (QGuiApplication::platformName() == "offscreen")
            QSKIP("runs in e2e.accessibility, on X with an accessibility bus");
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        QAccessible::installUpdateHandler(&listen);
        Fixture f;
        TfrmWatcher& w = f.open();
        heard.clear();
        w.presentAlert(3);
        QAccessible::installUpdateHandler(nullptr);
        const auto told = [](QAccessible::Event type) {
            return std::any_of(heard.begin(), heard.end(), [type](const Heard& h) {
                return h.type == type && h.role == QAccessible::AlertMessage &&
                       h.name == "Vestrel: 3 changes";
            });
        };
        QVERIFY(told(QAccessible::Alert));
        QVERIFY(told(QAccessible::ObjectShow));
    }
};

QTEST_MAIN(KeyboardAccessTest)
#include "tst_keyboard_access.moc"
