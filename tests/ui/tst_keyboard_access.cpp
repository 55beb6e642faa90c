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

#include "tests/support/change_records.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

namespace {

// What one accessibility event said, copied while the event is handled. The name is the one the
// object had at that moment, so a test also sees whether the name was set before the event was
// raised.
struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
// Global because Qt takes the update handler as a plain function pointer, which cannot carry a
// list along. It is cleared before each part of a test that reads it.
QList<Heard> heard;

void listen(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    // An event may have no interface behind it; such events are left out.
    if (iface) heard << Heard{event->type(), iface->role(), iface->text(QAccessible::Name)};
}

QAccessibleInterface* accessible(QWidget* widget) {
    // Qt keeps the interface in its own cache and owns it, so callers must not delete it.
    return QAccessible::queryAccessibleInterface(widget);
}

// The names of the controls that Tab visits from the focused one, until it
// comes back to it.
QStringList tabRound(QWidget* window) {
    QStringList visited;
    // Some control must have the focus before the call. It is the end of the round and is not
    // itself in the list returned.
    QWidget* start = QApplication::focusWidget();
    // The limit of 40 ends a walk that circles without meeting the start again. Such a walk, like
    // one that loses the focus or leaves the window, gets the extra last entry, so a comparison
    // with the expected names fails and shows how far it went.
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
        // Checked in each round, since keys sent after the focus has left the window would test
        // nothing.
        QVERIFY(at && at->window() == window);
        // A letter and a digit, because the interval field refuses the letter but would take the
        // 9.
        QTest::keyClicks(at, "x9");
        // Deletes at both ends of the text, so that a field holding even one character would show
        // a change wherever its caret stood.
        QTest::keyClick(at, Qt::Key_Home);
        QTest::keyClick(at, Qt::Key_Delete);
        QTest::keyClick(at, Qt::Key_End);
        QTest::keyClick(at, Qt::Key_Backspace);
        // Rounds 0, 3, 6 and so on go back with Shift, the two between go forward. The walk thus
        // moves on by one control in three rounds and tries both directions on the way.
        QTest::keyClick(at, Qt::Key_Tab, i % 3 ? Qt::NoModifier : Qt::ShiftModifier);
    }
}

}  // namespace

// Opens the main window through Fixture and looks at it as a keyboard user or a screen reader
// would, through key events, the focus widget and the QAccessible interfaces. Alerts are mostly
// raised by calling presentAlert directly; one test goes the whole way from Activate through a new
// file and a tick. The report panel then covers the controls beneath it, which must be out of
// reach for Tab, focus and readers until the panel goes. Focus checks need the window active, and
// the test of real accessibility events needs a platform where a reader can listen.
class KeyboardAccessTest : public QObject {
    Q_OBJECT

  private slots:
    void everyControlIsNamedForWhatItIs() {
        Fixture f;
        MainWindow& w = f.open();
        const struct {
            QWidget* control;
            QAccessible::Role role;
            QString name;
        } table[] = {
            {&w, QAccessible::Dialog, "Vestrel 97 - monitor Windows 95 directories"},
            {folderField(w, 1), QAccessible::EditableText, "Directory 1"},
            {folderField(w, 5), QAccessible::EditableText, "Directory 5"},
            {chooseFolderButton(w, 1), QAccessible::Button, "Choose folder for directory 1"},
            {chooseFolderButton(w, 5), QAccessible::Button, "Choose folder for directory 5"},
            {soundField(w), QAccessible::EditableText, "WAV file"},
            {chooseSoundButton(w), QAccessible::Button, "Choose WAV file"},
            {intervalField(w), QAccessible::SpinBox, "Scan interval in seconds"},
            {intervalSpinner(w), QAccessible::Grouping, "Scan interval arrows"},
            {testSoundButton(w), QAccessible::Button, "Test WAV file"},
            {helpButton(w), QAccessible::Button, "Help"},
            {aboutButton(w), QAccessible::Button, "About"},
            {activateButton(w), QAccessible::Button, "Activate"},
            {exitButton(w), QAccessible::Button, "Exit"},
            {reportPanel(w), QAccessible::Grouping, "Changes"},
            {reportPanel(w)->headingTop(), QAccessible::Heading,
             "The following files have been changed, added or deleted."},
            {reportPanel(w)->memo(), QAccessible::EditableText, "Change report"},
            {reportPanel(w)->list(), QAccessible::List, "Change report"},
            {reportPanel(w)->printButton(), QAccessible::Button, "Print"},
        };
        // The role is compared before the name, and the expected name is printed if a control has
        // no interface at all.
        for (const auto& row : table) {
            QAccessibleInterface* iface = accessible(row.control);
            QVERIFY2(iface, qPrintable(row.name));
            QCOMPARE(iface->role(), row.role);
            QCOMPARE(iface->text(QAccessible::Name), row.name);
        }
        // The second line of the heading is said with the first.
        QVERIFY(accessible(reportPanel(w)->headingBottom())->state().invisible);
        // The labels lead readers to their fields.
        for (auto [label, field] :
             {std::pair<QLabel*, QWidget*>{foldersLabel(w), folderField(w, 1)},
              {soundLabel(w), soundField(w)},
              {intervalLabel(w), intervalField(w)}}) {
            // The relation is asked of the field, and the object at its other end must be the very
            // label, not just one with the same text.
            const auto labels = accessible(field)->relations(QAccessible::Label);
            QVERIFY2(!labels.isEmpty(), qPrintable(label->text()));
            QCOMPARE(labels.first().first->object(), label);
        }
        // Hints stay the description.
        QCOMPARE(accessible(chooseFolderButton(w, 1))->text(QAccessible::Description),
                 QString("Click to select a directory"));
    }

    void theIntervalFieldIsASpinBoxWithItsRange() {
        Fixture f;
        MainWindow& w = f.open();
        QAccessibleInterface* field = accessible(intervalField(w));
        // This pointer is kept for the whole test: it reads the field's text afresh on each call,
        // as the check for "-" further down relies on.
        QAccessibleValueInterface* value = field->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue(), QVariant(60));
        QCOMPARE(value->minimumValue(), QVariant(5));
        QCOMPARE(value->maximumValue(), QVariant(600));
        QCOMPARE(field->text(QAccessible::Value), QString("60"));
        QVERIFY(field->state().editable);

        // Unlike the field's own setValue, which keeps what it is given, this way in cuts the
        // value to the range, so 900 becomes 600.
        value->setCurrentValue(900);  // a reader cannot set what the field refuses
        QCOMPARE(intervalField(w)->text(), QString("600"));
        QAccessibleActionInterface* actions = field->actionInterface();
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(intervalField(w)->text(), QString("5"));  // the spinner's wrap
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(intervalField(w)->text(), QString("600"));

        // The arrows do the same, as a click on them would.
        QAccessibleActionInterface* arrows = accessible(intervalSpinner(w))->actionInterface();
        // The field stands at 600 after the wraps above, so one step down gives 599. The focus is
        // in the interval field afterwards, not on the arrows.
        arrows->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(intervalField(w)->text(), QString("599"));
        QCOMPARE(QApplication::focusWidget(), intervalField(w));

        // Text that is no number has no value, and the field stays as typed.
        intervalField(w)->setText("-");
        QVERIFY(!value->currentValue().isValid());
        // The field offers its text beside its value, so a reader can still read and edit it when
        // there is no number in it.
        QVERIFY(field->textInterface());
        QCOMPARE(field->textInterface()->text(0, 1), QString("-"));
        QAccessibleEditableTextInterface* editable = field->editableTextInterface();
        QVERIFY(editable);
        // Position 1 is behind the minus. The result -7 is out of range, but editing alone does
        // not check or correct it.
        editable->insertText(1, "7");
        QCOMPARE(intervalField(w)->text(), QString("-7"));
    }

    void tabVisitsEachPickerAfterItsFieldThenThePanel() {
        Fixture f;
        MainWindow& w = f.open();
        // The round starts here, so folderField1 is missing from the list below. The arrows of the
        // interval field are missing too, as Tab does not stop on them.
        QCOMPARE(QApplication::focusWidget(), folderField(w, 1));
        QCOMPARE(
            tabRound(&w),
            (QStringList{
                "chooseFolderButton1", "folderField2",   "chooseFolderButton2", "folderField3",
                "chooseFolderButton3", "folderField4",   "chooseFolderButton4", "folderField5",
                "chooseFolderButton5", "soundField",     "chooseSoundButton",   "ignoreField",
                "pushUrlField",        "sendTestButton", "intervalField",       "loginStartBox",
                "helpButton",          "aboutButton",    "activateButton",      "exitButton",
                "testSoundButton",     "historyButton"}));

        // While the panel shows, Tab goes only where something can be seen.
        w.presentAlert(1);
        // The memo has the focus and is the start of the second round. Of the stops below the
        // panel none is left, and testSoundButton and historyButton are gone from the end as well.
        QCOMPARE(QApplication::focusWidget(), reportPanel(w)->memo());
        QCOMPARE(tabRound(&w), (QStringList{"printButton", "helpButton", "aboutButton",
                                            "activateButton", "exitButton"}));
    }

    void thePickersWorkByKeyboard() {
        Fixture f;
        MainWindow& w = f.open();
        // The path the picker gets back in place of a user's choice in a dialog.
        f.dialogs.answer = f.watched;
        chooseFolderButton(w, 3)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chooseFolderButton(w, 3), Qt::Key_Space);
        // The picker writes a folder with a slash at its end; the sound file below is written as
        // chosen.
        QCOMPARE(folderField(w, 3)->text(), f.watched + "/");

        // Enter on a picker presses it, not the window's Activate.
        f.dialogs.answer = f.dir.filePath("alarm.wav");
        chooseSoundButton(w)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chooseSoundButton(w), Qt::Key_Return);
        QCOMPARE(soundField(w)->text(), f.dir.filePath("alarm.wav"));
        // Had Enter reached Activate, the window, the button's text or the list of message boxes
        // would show it; all three must be as before.
        QVERIFY(w.isVisible());
        QCOMPARE(activateButton(w)->text(), QString("Activate"));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // Typing after an alert once emptied slot 1 under the panel, unseen, and
    // Exit then saved the empty slot.
    void typingAfterAnAlertNeverReachesACoveredControl() {
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        soundField(w)->setText(f.dir.filePath("alarm.wav"));
        intervalField(w)->setText("30");
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        // Written after Activate, so that the tick finds a file which was not there when watching
        // began.
        writeFile(f.watched + "/new.txt", "x");
        w.tick();
        f.settle();
        QVERIFY(reportPanel(w)->isVisible());
        // The window must be active again before keys are typed, or there would be no focus widget
        // to send them to.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // By the count in typeEverywhere, 24 rounds make 16 steps forward and 8 back. That is more
        // than the six stops left, so the walk goes round past its start.
        typeEverywhere(&w, 24);
        QCOMPARE(folderField(w, 1)->text(), f.watched);
        QCOMPARE(soundField(w)->text(), f.dir.filePath("alarm.wav"));
        QCOMPARE(intervalField(w)->text(), QString("30"));
        QVERIFY(f.dialogs.boxes.isEmpty());

        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        // Exit saves the settings, so the file shows whether slot 1 really survived, and not only
        // what the field displays.
        QVERIFY(readFile(f.settingsPath).contains("Dir1=" + f.watched.toUtf8() + "\n"));
    }

    void coveredControlsComeBackAsTheyWereWhenThePanelGoes() {
        Fixture f;
        MainWindow& w = f.open();
        // Labels and the arrows are in the list although they take no Tab focus: a reader could
        // still find them if they were merely painted over.
        const QList<QWidget*> under = {folderField(w, 1),
                                       chooseFolderButton(w, 1),
                                       folderField(w, 5),
                                       chooseFolderButton(w, 5),
                                       soundField(w),
                                       chooseSoundButton(w),
                                       intervalField(w),
                                       intervalSpinner(w),
                                       testSoundButton(w),
                                       foldersLabel(w),
                                       soundLabel(w),
                                       intervalLabel(w),
                                       loginStartBox(w),
                                       w.findChild<QWidget*>("pushUrlField"),
                                       w.findChild<QWidget*>("sendTestButton")};
        w.presentAlert(2);
        for (QWidget* control : under) {
            // Asking a covered control for the focus directly must fail too; leaving it out of the
            // Tab order would not be enough.
            control->setFocus(Qt::OtherFocusReason);
            QVERIFY2(QApplication::focusWidget() != control, qPrintable(control->objectName()));
            QVERIFY2(accessible(control)->state().invisible, qPrintable(control->objectName()));
        }
        for (QPushButton* control :
             {helpButton(w), aboutButton(w), activateButton(w), exitButton(w)})
            QVERIFY(control->isVisible());

        // Reactivate with nothing to watch: the notice, and the slots in sight.
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QVERIFY(!reportPanel(w)->isVisible());
        for (QWidget* control : under) {
            QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
            // Only controls that Tab can reach are asked to take the focus; labels and the arrows
            // need only be visible.
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::OtherFocusReason);
                QCOMPARE(QApplication::focusWidget(), control);
            }
        }
        // Bringing the covered controls back must not show one that was already hidden when the
        // panel came.
        QVERIFY(!progressLabel(w)->isVisible());  // hidden before, hidden after

        // A second alert covers them again.
        w.presentAlert(1);
        QVERIFY(!folderField(w, 1)->isVisible());
    }

    // What a reader presents: the alert object as it comes into sight.
    void theAlertIsToldWithTheNotificationsWordsAndTheReportTakesTheFocus() {
        Fixture f;
        MainWindow& w = f.open();
        QAccessibleInterface* alert = accessible(alertAnnouncer(w));
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QVERIFY(alert->state().invisible);

        // The count goes into the name, and the object comes into sight with it. The focus goes to
        // the report, not to the alert.
        w.presentAlert(3);
        QVERIFY(!alert->state().invisible);
        QCOMPARE(alert->text(QAccessible::Name), QString("Vestrel: 3 changes"));
        QCOMPARE(QApplication::focusWidget(), reportPanel(w)->memo());

        // Hides the alert object again, so that the next alert is once more something coming into
        // sight. That one has a count of 1 and takes the singular.
        QTest::mouseClick(activateButton(w), Qt::LeftButton);  // nothing to watch: a notice
        QVERIFY(alert->state().invisible);
        w.presentAlert(1);
        QCOMPARE(alert->text(QAccessible::Name), QString("Vestrel: 1 change"));
        QVERIFY(!alert->state().invisible);
    }

    // Lines found while the alert settles join the report; a reader hears of
    // them from a status object, the alert object and the focus left as they were.
    void linesAddedToTheAlertAreShownAndToldPolitely() {
        using vestrel::testing::changesOfLines;
        Fixture f;
        MainWindow& w = f.open();
        // The first line goes in before the alert is raised, so the alert's count of 1 matches the
        // report at that time.
        w.addReportLines(changesOfLines({"Added /in/page1.txt"}));
        w.presentAlert(1);
        // Remembered after the alert has moved the focus, to compare once the lines are added.
        QWidget* focused = QApplication::focusWidget();
        QAccessibleInterface* additions = accessible(additionsAnnouncer(w));
        QCOMPARE(additions->role(), QAccessible::StatusBar);

        w.addReportLines(changesOfLines({"Added /in/page2.txt", "Added /in/page3.txt"}));
        w.tellAddedLines(2);
        // The report takes its lines in over time, so the text is compared only when filling is
        // over.
        QTRY_VERIFY(!reportPanel(w)->isFilling());
        QCOMPARE(reportPanel(w)->memo()->toPlainText(),
                 QString("Added /in/page1.txt\nAdded /in/page2.txt\nAdded /in/page3.txt"));
        // Counts the added lines alone: the report now holds three, of which two are new. The
        // alert's name keeps its count of 1.
        QCOMPARE(additions->text(QAccessible::Name), QString("2 more changes"));
        QVERIFY(!additions->state().invisible);
        QCOMPARE(additionsAnnouncer(w)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(accessible(alertAnnouncer(w))->text(QAccessible::Name),
                 QString("Vestrel: 1 change"));
        // The new count replaces the old one and is not added to it: 1 more change, not 3.
        w.tellAddedLines(1);
        QCOMPARE(additions->text(QAccessible::Name), QString("1 more change"));
    }

    // Qt raises accessibility events only while a reader listens, which the
    // offscreen platform never has: the end-to-end test runs this one on X
    // with an accessibility bus.
    void theAlertEventReachesAnUpdateHandler() {
        if (QGuiApplication::platformName() == "offscreen")
            QSKIP("runs in e2e.accessibility, on X with an accessibility bus");
        // A reader's connection may take a while to be noticed, so this waits up to ten seconds,
        // longer than QTRY_VERIFY would.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        QAccessible::installUpdateHandler(&listen);
        Fixture f;
        MainWindow& w = f.open();
        // Drops what was heard while the window opened; only events raised by the alert are to be
        // judged.
        heard.clear();
        w.presentAlert(3);
        // Taken out before the checks, so the list stands still while it is searched.
        QAccessible::installUpdateHandler(nullptr);
        // True if one event of the given type came from an alert object that already had its full
        // name. Type, role and name must match in the same event, not spread over several.
        const auto told = [](QAccessible::Event type) {
            return std::any_of(heard.begin(), heard.end(), [type](const Heard& h) {
                return h.type == type && h.role == QAccessible::AlertMessage &&
                       h.name == "Vestrel: 3 changes";
            });
        };
        QVERIFY(told(QAccessible::Alert));
        QVERIFY(told(QAccessible::ObjectShow));

        // Lines added later: a status object's new name, never a second alert.
        heard.clear();
        QAccessible::installUpdateHandler(&listen);
        w.tellAddedLines(2);
        QAccessible::installUpdateHandler(nullptr);
        QVERIFY(std::any_of(heard.begin(), heard.end(), [](const Heard& h) {
            return h.type == QAccessible::NameChanged && h.role == QAccessible::StatusBar &&
                   h.name == "2 more changes";
        }));
        // Looks for an alert of any name or role, so one raised by another object would fail the
        // test too.
        QVERIFY(std::none_of(heard.begin(), heard.end(),
                             [](const Heard& h) { return h.type == QAccessible::Alert; }));
    }
};

QTEST_MAIN(KeyboardAccessTest)
#include "tst_keyboard_access.moc"
