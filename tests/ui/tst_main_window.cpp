// The main window: its controls, and its wiring to the engine over real
// directories and a real settings file.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/autostart_entry.h"
#include "engine/interval_text.h"
#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "tests/support/change_records.h"
#include "tests/support/fakes.h"
#include "tests/ui/fake_dialogs.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/desktop/tray_presence.h"
#include "ui/main_window.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

namespace {

// Gives the texts of the visible entries in menu order. Callers compare the whole list, so a wrong
// order or one entry too many fails as surely as a missing one.
QStringList shownItems(const TrayPresence& tray) {
    QStringList texts;
    for (const QAction* action : tray.menu()->actions())
        if (action->isVisible()) texts << action->text();
    return texts;
}

// XDG_CONFIG_HOME pointed at a folder of the test's for as long as it lives.
struct ConfigHome {
    QString path;
    // Read by its default initialiser, which runs before the constructor body changes the
    // variable; assigned in the body after qputenv, it would hold the test's own folder.
    QByteArray before = qgetenv("XDG_CONFIG_HOME");
    explicit ConfigHome(QString folder) : path(std::move(folder)) {
        // Makes the config folder but not autostart inside it, so the tests also cover the writer
        // creating that subfolder.
        QDir().mkpath(path);
        qputenv("XDG_CONFIG_HOME", path.toLocal8Bit());
    }
    ~ConfigHome() {
        // A null array means the variable was not set, an empty one that it was set to nothing.
        // The two are told apart so that the later tests find the environment exactly as it was.
        if (before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
    }
    QString autostartEntry() const { return path + "/autostart/example.brenlow.Vestrel.desktop"; }
};

// Counts the times a widget is shown.
struct ShowCounter : QObject {
    // Counts from construction on, so the counter has to be made before the first call that could
    // show the widget.
    int count = 0;
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Returning false passes the event on, so the widget behaves as it would without the counter.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++count;
        return false;
    }
};

// A click on the box itself, as the user clicks it.
void clickBox(QCheckBox* box) {
    // Without a point, mouseClick aims at the widget's centre, about x 128 in a box 257 wide,
    // which is away from the indicator. Six pixels from the left edge at half height lands on it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs before its namesake and
// fills a table, and the test then runs once per row, reading it with QFETCH. A test that needs
// the window makes its own Fixture, so settings, dialogs and recorded alerts do not carry over.
// The usual path is to fill the fields, click Activate, call settle(), change the watched folder,
// then call tick() and settle() again, which makes a scan happen by hand and not after a real
// interval.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsAreWhereAndAsDesigned() {
        Fixture f;
        MainWindow& w = f.open();
        QCOMPARE(w.windowTitle(), QString("Vestrel 97 - monitor Windows 95 directories"));
        // Equal minimum and maximum sizes are what make the window unresizable; the fixed
        // positions in the table below depend on that.
        QCOMPARE(w.minimumSize(), QSize(373, 458));
        QCOMPARE(w.maximumSize(), QSize(373, 458));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w.font().family(), QString("Liberation Sans"));
        // pixelSize() gives -1 for a font set in points, so this also checks that the size is set
        // in pixels and the layout does not vary with the screen's resolution.
        QCOMPARE(w.font().pixelSize(), 11);

        // One expected control, looked up by object name. The name is a plain char pointer because
        // it also serves as the failure message of QVERIFY2. The text is compared for labels,
        // buttons and line edits; other kinds of control have just their geometry and hint
        // checked.
        struct Row {
            const char* name;
            QRect geometry;
            QString text;
            QString hint;
        };
        const QString slotHint = "Click to select a directory";
        const QString ignoreHint =
            "Names to leave out, separated by \";\": * stands for any characters, ? for one, "
            "letter case does not count. For example: ~$*; *.tmp; *.part; .~lock.*#";
        const QString pushHint =
            "An http:// or https:// address each alert is also sent to, for example an ntfy "
            "topic: https://ntfy.sh/your-topic";
        // Of the five folder rows the first and the last are listed. The report panel starts at x
        // 402, beyond the window's width of 373, so it is out of sight until an alert moves it to
        // (2, 2).
        const Row rows[] = {
            {"foldersLabel", {16, 8, 102, 13}, "Directories to monitor:", ""},
            {"folderField1", {16, 32, 329, 21}, "", ""},
            {"folderField5", {16, 160, 329, 21}, "", ""},
            {"chooseFolderButton1", {346, 32, 22, 22}, "", slotHint},
            {"chooseFolderButton5", {346, 160, 22, 22}, "", slotHint},
            {"soundLabel", {16, 204, 45, 13}, "Wav File:", ""},
            {"soundField", {67, 200, 278, 21}, "", ""},
            {"chooseSoundButton", {345, 200, 23, 22}, "", "Click to select a WAV (sound) file"},
            {"testSoundButton",
             {72, 224, 78, 23},
             "Test WAV file",
             "Play the sound file as a test"},
            {"historyButton", {267, 224, 78, 23}, "History", "The alerts of the past"},
            // The row of names to ignore; everything below it moves down by one row.
            {"ignoreLabel", {16, 260, 72, 13}, "Ignore names:", ""},
            {"ignoreField", {96, 256, 272, 21}, "", ignoreHint},
            // The row of the address each alert is also sent to, one more row down.
            {"pushLabel", {16, 292, 72, 13}, "Also send to:", ""},
            {"pushUrlField", {96, 288, 196, 21}, "", pushHint},
            {"sendTestButton", {296, 287, 72, 23}, "Send test", "Send a sample alert there"},
            {"pushOutcomeLabel", {96, 312, 272, 15}, "", ""},
            {"intervalLabel", {96, 343, 160, 13}, "Scan directories every n seconds:", ""},
            {"intervalField",
             {267, 340, 78, 21},
             "60",
             "Number of seconds to wait in between scanning the directories (5 .. 600)"},
            {"intervalSpinner", {346, 340, 16, 21}, "", ""},
            {"loginStartBox",
             {16, 378, 257, 17},
             "Start watching when I log in",
             "Start Vestrel in the background at login, watching these directories"},
            {"helpButton", {20, 428, 75, 25}, "&Help", ""},
            {"aboutButton", {111, 428, 75, 25}, "A&bout", ""},
            {"activateButton",
             {202, 428, 75, 25},
             "Activate",
             "Take a snap-shot of directories and hide in the background"},
            {"exitButton", {293, 428, 75, 25}, "E&xit", "Exit, Vestrel will not scan directories"},
            {"reportPanel", {402, 2, 377, 354}, "", ""},
        };
        for (const Row& row : rows) {
            // Found by object name, so renaming a control in the window breaks this table even
            // when nothing visible has changed.
            auto* control = w.findChild<QWidget*>(row.name);
            QVERIFY2(control, row.name);
            const QRect at = control->geometry();
            // Labels grow to their caption, as they size themselves.
            const bool isLabel = qobject_cast<QLabel*>(control) != nullptr;
            // Position and height must match exactly. The width must match too, except for a
            // label, where the listed width is a lower bound: soundLabel may be wider than 45
            // pixels but not narrower.
            QVERIFY2(at.topLeft() == row.geometry.topLeft() &&
                         at.height() == row.geometry.height() &&
                         (isLabel ? at.width() >= row.geometry.width()
                                  : at.width() == row.geometry.width()),
                     row.name);
            QCOMPARE(control->toolTip(), row.hint);
            if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), row.text);
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                QCOMPARE(button->text(), row.text);
            if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), row.text);
        }
        // Being the default button is what lets Enter in a field activate, which the interval
        // field's Enter test relies on.
        QVERIFY(activateButton(w)->isDefault());
        QVERIFY(loginStartBox(w)->isVisible());
        QVERIFY(!reportPanel(w)->isVisible());
        QCOMPARE(QApplication::focusWidget(), folderField(w, 1));
    }

    void startsWithDefaultsWithoutASettingsFile() {
        Fixture f;
        MainWindow& w = f.open();
        for (QLineEdit* edit : {folderField(w, 1), folderField(w, 2), folderField(w, 3),
                                folderField(w, 4), folderField(w, 5), soundField(w)})
            QCOMPARE(edit->text(), QString());
        // The field shows "60", but the settings carry the value right-aligned in ten characters,
        // eight blanks and two digits. The file gets the same padded form.
        QCOMPARE(w.shownSettings().interval, std::string("        60"));
        QVERIFY(!loginStartBox(w)->isChecked());
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void theStoredIntervalReachesTheField_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");
        // The shown text is the parsed number, not the stored text: the blanks are dropped, and
        // $1E and 0x1e both become 1 * 16 + 14 = 30.
        QTest::newRow("blanks around") << QByteArray("  120  ") << "120"
                                       << "";
        QTest::newRow("hexadecimal $") << QByteArray("$1E") << "30"
                                       << "";
        QTest::newRow("hexadecimal 0x") << QByteArray("0x1e") << "30"
                                        << "";
        // Empty and unreadable values differ: an empty one counts as 0 without any message, while
        // "abc" leaves the default 60 in place and raises an error.
        QTest::newRow("empty") << QByteArray("") << "0"
                               << "";
        // Loading does not apply the 5 to 600 range. That check comes with activation or on
        // leaving the field, so 1000 appears unchanged and without a box.
        QTest::newRow("out of range, as it is") << QByteArray("1000") << "1000"
                                                << "";
        QTest::newRow("no number") << QByteArray("abc") << "60"
                                   << "Value is not valid for this field type.";
    }
    void theStoredIntervalReachesTheField() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        Fixture f;
        // Written before open(), because the settings are read while the window starts.
        writeFile(f.settingsPath, "[Start]\nDir1=/data/in\n[Opts]\nWav=/a.wav\nNsecs=" + stored +
                                      "\nAutoStart=1\n");
        MainWindow& w = f.open();
        // The folder and the sound file arrive in every row, also in the one whose interval cannot
        // be read.
        QCOMPARE(folderField(w, 1)->text(), QString("/data/in"));
        QCOMPARE(soundField(w)->text(), QString("/a.wav"));
        QCOMPARE(intervalField(w)->text(), shown);
        if (error.isEmpty()) {
            QVERIFY(f.dialogs.boxes.isEmpty());
            QVERIFY(loginStartBox(w)->isChecked());
        } else {
            QCOMPARE(f.dialogs.boxes.size(), 1);
            QCOMPARE(f.dialogs.boxes[0].kind, QString("error"));
            QCOMPARE(f.dialogs.boxes[0].text, error);
            QVERIFY(!f.dialogs.boxes[0].parentVisible);  // before the window appears
            // The error ends the loading: AutoStart=1 is in the file, yet the box stays unchecked
            // because it would have been set after the interval.
            QVERIFY(!loginStartBox(w)->isChecked());
        }
    }

    // Follows one full cycle: activate, a scan without changes, a scan that finds a new file, and
    // Reactivate. The later steps build on the state the earlier ones leave, so their order
    // matters.
    void activationWatchesAndAnAddedFileRaisesTheAlert() {
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        intervalField(w)->setText("5");
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();

        QVERIFY(!w.isVisible());
        QVERIFY(tray(w)->isActive());
        QVERIFY(w.scanTimer().isTicking());
        // The field holds seconds and the timer milliseconds: 5 becomes 5000.
        QCOMPARE(w.scanTimer().interval(), 5000);
        // Activation saves the settings. The newline in the searched text pins the end of the
        // path, so a path with something added, such as a closing slash, does not pass.
        QVERIFY(readFile(f.settingsPath).contains("Dir1=" + f.watched.toUtf8() + "\n"));
        QCOMPARE(f.notifier.watches.size(), 1u);
        QCOMPARE(f.notifier.watches[0].folderCount, 1);

        // The snapshot was taken at activation, so a first scan of an untouched folder must stay
        // silent and leave the window hidden.
        w.tick();  // nothing changed yet
        f.settle();
        QVERIFY(!w.isVisible());
        QCOMPARE(f.memo(), QString());

        // Created between two ticks, so that the next scan is the first to differ from the
        // snapshot.
        writeFile(f.watched + "/new.txt", "x");
        w.tick();
        f.settle();
        QVERIFY(w.isVisible());
        // Read from the native window handle, so it is the flag in force on the shown window that
        // counts.
        QVERIFY(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(activateButton(w)->text(), QString("Reactivate"));
        QVERIFY(reportPanel(w)->isVisible());
        // The panel has moved from its parking place at x 402 to the window's corner, where it
        // covers the controls.
        QCOMPARE(reportPanel(w)->pos(), QPoint(2, 2));
        QCOMPARE(f.memo(), "Added " + f.watched + "/new.txt");
        // An alert stops the scanning; it starts again with Reactivate, checked further down.
        QVERIFY(!w.scanTimer().isTicking());
        // The sound field is empty here, and the recorded sound is then "<warning>" in place of a
        // path. With a file set, its path is recorded, as the Test WAV test shows.
        QCOMPARE(f.sound->played, std::vector<std::string>{"<warning>"});
        QCOMPARE(f.notifier.alerts.size(), 1u);
        QCOMPARE(f.notifier.alerts[0].changeCount, 1u);
        QCOMPARE(f.notifier.alerts[0].firstLines,
                 std::vector<std::string>{"Added " + (f.watched + "/new.txt").toStdString()});

        QTest::mouseClick(activateButton(w), Qt::LeftButton);  // Reactivate
        f.settle();
        QVERIFY(!w.isVisible());
        QCOMPARE(f.memo(), QString());
        // The window itself is hidden now, so isVisible() would be false for every child.
        // isVisibleTo(&w) asks whether the child would show along with the window, which tells the
        // panel and the fields apart.
        QVERIFY(!reportPanel(w)->isVisibleTo(&w));
        QVERIFY(folderField(w, 1)->isVisibleTo(&w));
        // The caption stays "Reactivate" after the first alert; it does not go back to "Activate"
        // when a new watch begins.
        QCOMPARE(activateButton(w)->text(), QString("Reactivate"));
        QVERIFY(w.scanTimer().isTicking());
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void aboutHelpAndPrintAfterAnAlertEndStayOnTop_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Help") << "helpButton";
        QTest::newRow("About") << "aboutButton";
        QTest::newRow("Print") << "printButton";
    }
    // Raises an alert first, since that is what puts the window on top, then opens one dialog and
    // checks that the flag is gone afterwards.
    void aboutHelpAndPrintAfterAnAlertEndStayOnTop() {
        QFETCH(QString, button);
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        writeFile(f.watched + "/new.txt", "x");
        w.tick();
        f.settle();
        QVERIFY(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);

        bool opened = false;
        // Has to be queued before the click: a modal dialog runs its own event loop inside
        // mouseClick, which does not return until the dialog closes. The timer fires in that loop,
        // finds the dialog and closes it. If no dialog comes up, opened stays false and the test
        // fails.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
        QTest::mouseClick(w.findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(opened);
        // A window still kept on top could cover the dialog it has just opened, so the flag must
        // be dropped, and it stays dropped once the dialog is closed.
        QVERIFY(!(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void withoutATrayTheWindowIsMinimisedAndTheAlertRestoresIt() {
        Fixture f;
        // Set before open(), so that the window already starts without a tray.
        f.tray = false;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        // Qt counts a minimised window as visible, so this line alone does not show that it is out
        // of the way; the isMinimized() check is needed beside it.
        QVERIFY(w.isVisible());
        QVERIFY(w.isMinimized());
        QVERIFY(w.scanTimer().isTicking());

        writeFile(f.watched + "/new.txt", "x");
        w.tick();
        f.settle();
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        QCOMPARE(f.memo(), "Added " + f.watched + "/new.txt");
    }

    // "Show" on the alert's notification, while the window is minimised or
    // hidden: it comes back in front, and a watch goes on.
    void bringToFrontShowsTheWindowAsItWas_data() {
        // The column says whether a watch runs. The row without one just minimises the window; the
        // row with one activates, which hides it in the tray.
        QTest::addColumn<bool>("watching");
        QTest::newRow("minimised after an alert") << false;
        QTest::newRow("hidden while watching") << true;
    }
    void bringToFrontShowsTheWindowAsItWas() {
        QFETCH(bool, watching);
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        if (watching) {
            QTest::mouseClick(activateButton(w), Qt::LeftButton);
            f.settle();
            QVERIFY(!w.isVisible());
        } else {
            w.showMinimized();
            QVERIFY(w.isMinimized());
        }
        w.bringToFront();
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        // Coming to the front must neither stop a running watch nor start one, so the timer is
        // expected in the state it had before.
        QCOMPARE(w.scanTimer().isTicking(), watching);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void aLongBaselinesProgressShowsWhereItCanBeSeen() {
        Fixture f;
        MainWindow& w = f.open();
        const std::string text = "Taking the snapshot, entries read so far: 1: 12,345";
        // Called directly with a ready text, so no folder large enough to give real progress is
        // needed.
        w.showScanProgress(text);
        QVERIFY(progressLabel(w)->isVisible());
        QCOMPARE(progressLabel(w)->text(), QString::fromStdString(text));
        // The label's bottom edge lies above the top of the Activate button, so the two cannot
        // overlap.
        QVERIFY(progressLabel(w)->geometry().bottom() < activateButton(w)->geometry().top());

        // After an alert the panel covers that row: the empty report shows it.
        w.presentAlert(1);
        // The same call now goes to another place: with the panel in front the label stays hidden,
        // and the text becomes the report's placeholder, which Qt draws only while the report is
        // empty.
        w.showScanProgress(text);
        QVERIFY(!progressLabel(w)->isVisible());
        QCOMPARE(reportPanel(w)->memo()->placeholderText(), QString::fromStdString(text));

        // An empty text ends the progress and must clear the placeholder as well, or the empty
        // report would go on showing an old count.
        w.showScanProgress("");
        QVERIFY(!progressLabel(w)->isVisible());
        QCOMPARE(reportPanel(w)->memo()->placeholderText(), QString());
    }

    void blankSlotsGiveTheNoticeAndNothingElse() {
        Fixture f;
        MainWindow& w = f.open();
        // Neither slot is an empty string, yet both count as blank: one holds a space and a line
        // end, the other control character 8. A check for empty text alone would let them through
        // as folders.
        folderField(w, 1)->setText(" \r\n");
        folderField(w, 4)->setText(QString(QChar(8)));
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QString("notice"));
        QCOMPARE(f.dialogs.boxes[0].text,
                 QString("You didn't select any directories.  Vestrel will not be activated."));
        QVERIFY(w.isVisible());
        QVERIFY(!w.scanTimer().isEnabled());
        QVERIFY(!tray(w)->isActive());
        // The refusal comes before anything is saved, so no settings file appears.
        QVERIFY(!QFile::exists(f.settingsPath));
    }

    void enterInTheIntervalFieldActivatesWithoutTheFieldsCheck() {
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        intervalField(w)->setFocus();
        // Below the lower limit of 5, so activation must refuse it.
        intervalField(w)->setText("3");
        // Enter presses the default button without moving the focus, so the field's own check on
        // leaving does not run. Otherwise the same bad value would be reported twice.
        QTest::keyClick(intervalField(w), Qt::Key_Return);
        // Gives a check that was merely queued the chance to run, so that a second box would be
        // there to be counted.
        QCoreApplication::processEvents();
        // Only the activation's own refusal: the field was not left.
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QString("fieldError"));
        QCOMPARE(f.dialogs.boxes[0].text, QString("Value is not within required range"));
        // The focus remains in the field at fault, and the second half of the test goes on typing
        // there.
        QCOMPARE(QApplication::focusWidget(), intervalField(w));
        QVERIFY(!w.scanTimer().isEnabled());

        intervalField(w)->setText("30");
        QTest::keyClick(intervalField(w), Qt::Key_Return);
        f.settle();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.scanTimer().interval(), 30000);
    }

    void leavingTheIntervalFieldWithABadValueShowsOneErrorBox() {
        Fixture f;
        MainWindow& w = f.open();
        intervalField(w)->setFocus();
        // Above the upper limit of 600, while the test for Enter uses a value below the lower one.
        intervalField(w)->setText("700");
        QTest::keyClick(intervalField(w), Qt::Key_Tab);
        // At this point the Tab has taken effect and the next control has the focus. The field
        // takes it back while the pending events are handled, which is why the focus is checked on
        // both sides of processEvents().
        QCOMPARE(QApplication::focusWidget(), loginStartBox(w));
        QCoreApplication::processEvents();
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QString("fieldError"));
        QCOMPARE(f.dialogs.boxes[0].text, QString("Value is not within required range"));
        QCOMPARE(QApplication::focusWidget(), intervalField(w));
        // The bad value is left in place to be corrected; it is neither cleared nor forced into
        // the range.
        QCOMPARE(intervalField(w)->text(), QString("700"));
    }

    void theSpinnerStepsTheFieldAndTakesTheFocus() {
        Fixture f;
        MainWindow& w = f.open();
        // Starts at the upper limit, so one step up has to wrap round.
        intervalField(w)->setValue(600);
        folderField(w, 2)->setFocus();
        // The spinner is 21 pixels high: y 4 is in the upper button and y 17, used below, in the
        // lower one. Up from 600 gives 5, and down from 5 gives 600 again, so the second click
        // depends on the first.
        QTest::mouseClick(intervalSpinner(w), Qt::LeftButton, {}, QPoint(8, 4));
        QCOMPARE(intervalField(w)->text(), QString("5"));
        // The focus was put in a folder field beforehand, so this shows that the spinner moved it
        // and that it was not there all along.
        QCOMPARE(QApplication::focusWidget(), intervalField(w));
        QTest::mouseClick(intervalSpinner(w), Qt::LeftButton, {}, QPoint(8, 17));
        QCOMPARE(intervalField(w)->text(), QString("600"));
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    void theFolderPickerFillsItsOwnSlot_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("before");
        // An empty optional stands for a cancelled picker.
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QString>("opensAt");
        QTest::addColumn<QString>("after");
        // With an empty field the picker opens at "/", and the chosen folder is stored with a
        // closing slash added.
        QTest::newRow("chosen folder gets a slash")
            << 3 << "" << std::optional<QString>("/srv/Program Files") << "/"
            << "/srv/Program Files/";
        // The slash is added just where one is missing: "/" stays "/" and does not become "//".
        QTest::newRow("root stays one slash") << 4 << "" << std::optional<QString>("/") << "/"
                                              << "/";
        // Confirming the same folder still counts as a choice, so "/tmp" turns into "/tmp/".
        QTest::newRow("confirmed as typed")
            << 1 << "/tmp" << std::optional<QString>("/tmp") << "/tmp"
            << "/tmp/";
        QTest::newRow("cancelled, empty") << 2 << "" << std::optional<QString>() << "/"
                                          << "";
        // Cancelling leaves the text exactly as it was, whether empty or filled.
        QTest::newRow("cancelled, kept") << 5 << "/x/y/" << std::optional<QString>() << "/x/y/"
                                         << "/x/y/";
    }
    void theFolderPickerFillsItsOwnSlot() {
        QFETCH(int, slot);
        QFETCH(QString, before);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QString, opensAt);
        QFETCH(QString, after);
        Fixture f;
        MainWindow& w = f.open();
        const QList<QLineEdit*> edits = {folderField(w, 1), folderField(w, 2), folderField(w, 3),
                                         folderField(w, 4), folderField(w, 5)};
        const QList<QToolButton*> buttons = {chooseFolderButton(w, 1), chooseFolderButton(w, 2),
                                             chooseFolderButton(w, 3), chooseFolderButton(w, 4),
                                             chooseFolderButton(w, 5)};
        // The other four slots get a marker text, so that a picker writing into the wrong slot is
        // caught by the last loop.
        for (int i = 0; i < 5; ++i) edits[i]->setText(i + 1 == slot ? before : "other");
        f.dialogs.answer = chosen;
        // Slots count from 1 and the list from 0, so slot 3 is buttons[2].
        QTest::mouseClick(buttons[slot - 1], Qt::LeftButton);
        // Compares the whole list, so it also shows that one click opens exactly one picker.
        QCOMPARE(f.dialogs.pickerStarts, QStringList{opensAt});
        for (int i = 0; i < 5; ++i) QCOMPARE(edits[i]->text(), i + 1 == slot ? after : "other");
    }

    void theSoundPickerFillsTheWavField() {
        Fixture f;
        MainWindow& w = f.open();
        // Cancels twice, first with a path and then with an empty field. The order matters: the
        // field is left empty for the real choice after the loop, which is why the third picker
        // start is empty too.
        for (const QString& before : {QString("/snd/alarm.wav"), QString()}) {
            soundField(w)->setText(before);
            f.dialogs.answer.reset();
            QTest::mouseClick(chooseSoundButton(w), Qt::LeftButton);
            QCOMPARE(soundField(w)->text(), before);
        }
        f.dialogs.answer = "/snd/BELL.WAV";
        QTest::mouseClick(chooseSoundButton(w), Qt::LeftButton);
        QCOMPARE(soundField(w)->text(), QString("/snd/BELL.WAV"));
        // Given an empty field, this picker gets an empty start, unlike the folder picker, which
        // gets "/".
        QCOMPARE(f.dialogs.pickerStarts, (QStringList{"/snd/alarm.wav", "", ""}));
    }

    void testWavPlaysTheSoundFile() {
        Fixture f;
        MainWindow& w = f.open();
        const QString wav = f.dir.filePath("alarm.wav");
        // Four bytes make no playable sound. The test looks at which path is handed to the player,
        // not at what is heard.
        writeFile(wav, "RIFF");
        soundField(w)->setText(wav);
        QTest::mouseClick(testSoundButton(w), Qt::LeftButton);
        QCOMPARE(f.sound->played, std::vector<std::string>{wav.toStdString()});
    }

    void everyWayOfClosingSavesTheSettingsAndEnds_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Exit button") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }
    // Whichever way is taken, the closing is announced once and the text on screen is saved,
    // though no watch was ever started.
    void everyWayOfClosingSavesTheSettingsAndEnds() {
        QFETCH(QString, way);
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 2)->setText("/kept/");
        if (way == "button") QTest::mouseClick(exitButton(w), Qt::LeftButton);
        if (way == "esc") QTest::keyClick(folderField(w, 2), Qt::Key_Escape);
        if (way == "close") w.close();
        QCOMPARE(f.closed->count(), 1);
        QVERIFY(!w.isVisible());
        const QByteArray saved = readFile(f.settingsPath);
        QVERIFY(saved.contains("Dir2=/kept/\n"));
        // The untouched interval is written in its padded ten-character form, not as the field
        // shows it.
        QVERIFY(saved.contains("Nsecs=        60\n"));
        QVERIFY(saved.contains("AutoStart=0\n"));
    }

    void theIgnoreFieldShowsTheStoredListAndItsTextIsSaved() {
        Fixture f;
        // Holds no folders, sound or interval, so the save at the end has to add them.
        writeFile(f.settingsPath, "[Opts]\nIgnore=~$*; *.tmp\nAutoStart=1\n");
        MainWindow& w = f.open();
        QCOMPARE(ignoreField(w)->text(), QString("~$*; *.tmp"));
        ignoreField(w)->setFocus();
        // With the whole text selected, the first typed key replaces it, so the new list goes in
        // as a user's edit and not through setText().
        ignoreField(w)->selectAll();
        QTest::keyClicks(ignoreField(w), " *.part ;.~lock.*#");
        // The save keeps what the file already has in its place: Ignore and AutoStart stay first,
        // Wav and Nsecs are appended to the same section, and the new [Start] section follows at
        // the end.
        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        QCOMPARE(f.closed->count(), 1);
        // In quotes, so that it reads back with its leading blank.
        QCOMPARE(readFile(f.settingsPath),
                 QByteArray(
                     "[Opts]\nIgnore=\" *.part ;.~lock.*#\"\nAutoStart=1\nWav=\nNsecs=        60\n"
                     "[Start]\nDir1=\nDir2=\nDir3=\nDir4=\nDir5=\n"));
    }

    // Names that are not UTF-8 or hold control characters show as best they
    // can, one readable line each; unedited, they are watched and saved as the
    // very bytes the settings file holds.
    void namesKeepTheirBytesUntilEdited() {
        Fixture f;
        const QByteArray root = QFile::encodeName(f.dir.path());
        // The byte E9 is an accented e in Latin-1, but followed by a slash, a line end or a plain
        // letter it is not valid UTF-8.
        const QByteArray latin1 = root + "/caf\xe9";
        // Qt takes file names for UTF-8: the folder is made and removed by its bytes.
        const std::filesystem::path folder(latin1.toStdString());
        std::filesystem::create_directory(folder);
        // Declared after the fixture, so it runs before the fixture is destroyed and takes the
        // oddly named folder away, also when a check fails halfway.
        const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(folder); });
        // Has every key, in the order and form in which the program keeps them, so that a save
        // without edits can be compared byte for byte.
        const QByteArray settings =
            "[Start]\nDir1=" + latin1 +
            "\nDir2=/srv/a\tb\x1b[31m\x7f\xc2\x85\xe2\x80\xa8\nDir3=\nDir4=\nDir5=\n"
            "[Opts]\nWav=" +
            root +
            "/alarme \xe9t\xe9.wav\nNsecs=        60\n"
            "AutoStart=0\nIgnore=caf\xe9*; *.tmp\n";
        writeFile(f.settingsPath, settings);
        MainWindow& w = f.open();
        const QString replacement(QChar::ReplacementCharacter);
        const QString rootShown = QFile::decodeName(root);
        QCOMPARE(folderField(w, 1)->text(), rootShown + "/caf" + replacement);
        // The tab and the escape character each become one replacement character, and "[31m" stays
        // as plain text. The last three are byte 7F, C2 85 (U+0085, a control character) and E2 80
        // A8 (U+2028, a line separator).
        QCOMPARE(folderField(w, 2)->text(),
                 "/srv/a" + replacement + "b" + replacement + "[31m" + replacement.repeated(3));
        QCOMPARE(soundField(w)->text(),
                 rootShown + "/alarme " + replacement + "t" + replacement + ".wav");
        QCOMPARE(ignoreField(w)->text(), "caf" + replacement + "*; *.tmp");
        // The fields show replacement characters, yet the settings taken from them must still give
        // the stored bytes. Building a path from the shown text would name a folder that does not
        // exist.
        const vestrel::Settings shown = w.shownSettings();
        QCOMPARE(QByteArray::fromStdString(shown.folders[0]), latin1);
        QCOMPARE(QByteArray::fromStdString(shown.folders[1]),
                 QByteArray("/srv/a\tb\x1b[31m\x7f\xc2\x85\xe2\x80\xa8"));
        QCOMPARE(QByteArray::fromStdString(shown.soundFile), root + "/alarme \xe9t\xe9.wav");
        QCOMPARE(QByteArray::fromStdString(shown.ignore), QByteArray("caf\xe9*; *.tmp"));

        // Clearing counts as an edit, so this slot gives up its stored bytes while the other
        // fields keep theirs.
        folderField(w, 2)->clear();
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        QVERIFY(w.watcher().isWatching());
        // Activation has saved. The expected file is the original with just the text of Dir2 taken
        // out, so any other byte that changed on the way through the window would show here.
        QCOMPARE(readFile(f.settingsPath),
                 QByteArray(settings).replace("/srv/a\tb\x1b[31m\x7f\xc2\x85\xe2\x80\xa8", ""));
        // Goes through the std path, which passes the bytes on unchanged. The temporary stream
        // closes at the end of the statement, so the file is complete before the scan.
        std::ofstream(folder / "new.txt") << "x";
        w.tick();
        f.settle();
        QCOMPARE(f.memo(), "Added " + rootShown + "/caf" + replacement + "/new.txt");

        // Edited, a field gives its text.
        folderField(w, 1)->setFocus();
        // Moves the cursor to the end without selecting, so that the typing appends to the name.
        folderField(w, 1)->end(false);
        QTest::keyClicks(folderField(w, 1), "/sub");
        // The replacement character has become part of the text: once edited, the name no longer
        // stands for the original byte.
        const QString typed = rootShown + "/caf" + replacement + "/sub";
        QCOMPARE(w.shownSettings().folders[0], typed.toStdString());
        // Editing one field must not affect the bytes kept for another.
        QCOMPARE(w.shownSettings().soundFile, shown.soundFile);
        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        QVERIFY(readFile(f.settingsPath).contains("\nDir1=" + typed.toUtf8() + "\n"));
        QVERIFY(readFile(f.settingsPath).contains("\nWav=" + root + "/alarme \xe9t\xe9.wav\n"));
    }

    void aFailedSaveOnClosingIsShownAndTheProgramStillEnds() {
        Fixture f;
        // The folder "gone" is never made, so the save on closing has nowhere to write. The path
        // must be set before open().
        f.settingsPath = f.dir.filePath("gone/vestrel.INI");
        MainWindow& w = f.open();
        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QString("error"));
        QCOMPARE(f.dialogs.boxes[0].text, "Unable to write to " + f.settingsPath + ".");
        // The failed save is reported in one box, but it does not hold up the closing, which is
        // still announced once.
        QCOMPARE(f.closed->count(), 1);
    }

    void theTrayExitEndsWithoutSaving() {
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        const QByteArray atActivation = readFile(f.settingsPath);
        // Two empty reads would also compare equal, so this keeps the comparison further down
        // meaningful.
        QVERIFY(!atActivation.isEmpty());

        // Makes the window differ from the file; a save on the way out would then be seen as a
        // changed file.
        folderField(w, 3)->setText("/changed/");
        // The signal is sent by hand because the menu is never opened here; the entries are
        // brought up to date on it.
        tray(w)->menu()->aboutToShow();
        QCOMPARE(shownItems(*tray(w)), (QStringList{"Pause for 1 hour", "History", "Exit"}));
        QCOMPARE(tray(w)->trayIcon()->toolTip(), QString("Monitor Directories"));
        QVERIFY(!tray(w)->trayIcon()->icon().isNull());
        tray(w)->exitAction()->trigger();
        QVERIFY(!tray(w)->isActive());
        // The tray's Exit does not take the path of closing the window, which is also why nothing
        // is saved.
        QCOMPARE(f.closed->count(), 0);
        QCOMPARE(readFile(f.settingsPath), atActivation);
        // exit() with no main loop running leaves every later event loop
        // ending at once (the save on closing waits in one): the main loop,
        // run for a moment, takes that back for the tests that follow.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // The box is the AutoStart setting, and the autostart entry follows it at
    // once: written on checking, naming this program and --watch, and that
    // file alone removed on unchecking.
    void theLoginBoxWritesAndRemovesTheAutostartEntry() {
        Fixture f;
        // Made before open(), so the window already sees the test's folder. It is destroyed before
        // the fixture, so the environment is restored while the temporary folder still exists.
        const ConfigHome config(f.dir.filePath("config"));
        const QString entry = config.autostartEntry();
        MainWindow& w = f.open();
        // Opening the window must not write an entry by itself; that takes a click on the box.
        QVERIFY(!QFile::exists(entry));

        clickBox(loginStartBox(w));
        QVERIFY(loginStartBox(w)->isChecked());
        const QByteArray text = readFile(entry);
        // The program's path goes through the same function that quotes it for an Exec line, so
        // the check also holds where the path has characters that need escaping.
        const std::string exec =
            vestrel::execArgument(QCoreApplication::applicationFilePath().toStdString());
        QVERIFY2(text.contains(QByteArray("\nExec=") + exec.c_str() + " --watch\n"), text);
        QVERIFY2(text.startsWith("[Desktop Entry]\nType=Application\n"), text);

        // A neighbour that must survive the unchecking. The autostart folder exists by now,
        // because the first click wrote the entry into it.
        writeFile(config.path + "/autostart/other.desktop", "[Desktop Entry]\n");
        clickBox(loginStartBox(w));
        QVERIFY(!loginStartBox(w)->isChecked());
        QVERIFY(!QFile::exists(entry));
        QVERIFY(QFile::exists(config.path + "/autostart/other.desktop"));

        // Checked once more, so that closing has a set box to save as AutoStart=1.
        clickBox(loginStartBox(w));
        QVERIFY(QFile::exists(entry));
        QVERIFY(f.dialogs.boxes.isEmpty());
        w.close();
        QVERIFY(readFile(f.settingsPath).contains("\nAutoStart=1\n"));
    }

    // An entry that cannot follow the box is reported, and the box goes back.
    void anEntryThatCannotFollowIsReportedAndTheBoxGoesBack_data() {
        // True means that checking the box fails, false that unchecking it does.
        QTest::addColumn<bool>("checking");
        QTest::newRow("no autostart folder can be made") << true;
        QTest::newRow("the entry cannot be removed") << false;
    }
    void anEntryThatCannotFollowIsReportedAndTheBoxGoesBack() {
        QFETCH(bool, checking);
        Fixture f;
        const ConfigHome config(f.dir.filePath("config"));
        const QString entry = config.autostartEntry();
        if (checking) {
            // With a plain file named autostart in the way, neither the folder nor the entry
            // inside it can be made.
            writeFile(config.path + "/autostart", "a file in the folder's place");
        } else {
            // A folder in the entry's place, which no user may remove as a file.
            QVERIFY(QDir().mkpath(entry + "/inside"));
            // The box has to start out checked, so that the click is an attempt to remove the
            // entry.
            writeFile(f.settingsPath, "[Opts]\nAutoStart=1\n");
        }
        MainWindow& w = f.open();
        // Also shows that opening with a blocked entry leaves the box as the settings have it.
        QCOMPARE(loginStartBox(w)->isChecked(), !checking);
        clickBox(loginStartBox(w));
        // The failed click puts the box back to where it started. The single box counted next
        // shows that setting it back does not set off another attempt with a message of its own.
        QCOMPARE(loginStartBox(w)->isChecked(), !checking);
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, QString("error"));
        QCOMPARE(f.dialogs.boxes[0].text,
                 (checking ? "Unable to write to " : "Unable to remove ") + entry + ".");
    }

    // --watch: the settings read, the watch starts in the tray and the window
    // never appears.
    void startedToWatchItGoesStraightToTheTray() {
        Fixture f;
        writeFile(f.settingsPath, "[Start]\nDir1=" + f.watched.toUtf8() + "\n[Opts]\nNsecs=5\n");
        // make() and not open(), since the start is done here step by step: keep hidden, start,
        // then activate.
        MainWindow& w = f.make();
        const ShowCounter shows(&w);
        w.keepHiddenUntilNeeded();
        w.start();
        w.activateHidden();
        f.settle();
        QVERIFY(w.watcher().isWatching());
        QVERIFY(tray(w)->isActive());
        // Stronger than asking whether the window is visible at the end: a window that came up
        // briefly and went away again would have been counted.
        QCOMPARE(shows.count, 0);
        QCOMPARE(f.notifier.watches.size(), 1u);
        QVERIFY(f.dialogs.boxes.isEmpty());
    }

    // Settings that cannot be watched bring the window up, centred, before
    // the usual message, and nothing is watched.
    void startedToWatchWithUnusableSettingsItShowsTheWindow_data() {
        QTest::addColumn<QByteArray>("settings");  // %1: the watched folder
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The first two rows take their texts from the engine's own constants, so a rewording
        // there does not need a change here.
        QTest::newRow("no directory") << QByteArray("[Opts]\nNsecs=5\n") << "notice"
                                      << QString::fromUtf8(vestrel::kNoDirectoriesMessage.data(),
                                                           vestrel::kNoDirectoriesMessage.size());
        QTest::newRow("interval out of range")
            << QByteArray("[Start]\nDir1=%1\n[Opts]\nNsecs=1000\n") << "fieldError"
            << QString::fromUtf8(vestrel::kNotInRangeMessage.data(),
                                 vestrel::kNotInRangeMessage.size());
        // The value already fails while the settings are read. Just one box is expected, so the
        // activation that follows must not add a second message.
        QTest::newRow("interval no number")
            << QByteArray("[Start]\nDir1=%1\n[Opts]\nNsecs=abc\n") << "error"
            << "Value is not valid for this field type.";
    }
    void startedToWatchWithUnusableSettingsItShowsTheWindow() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Fixture f;
        // Puts the real folder in for %1; the row without a folder has no such mark and passes
        // through unchanged.
        writeFile(f.settingsPath, QString::fromUtf8(settings).replace("%1", f.watched).toUtf8());
        MainWindow& w = f.make();
        w.keepHiddenUntilNeeded();
        w.start();
        w.activateHidden();
        f.settle();
        QVERIFY(w.isVisible());
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].kind, kind);
        QCOMPARE(f.dialogs.boxes[0].text, text);
        // The opposite of an ordinary start, where this error comes before the window appears:
        // here the window must be up first, so that the message has a visible parent.
        QVERIFY(f.dialogs.boxes[0].parentVisible);
        const QRect screen = w.screen()->availableGeometry();
        // Centred, give or take the frame the platform puts around it.
        QVERIFY((w.geometry().center() - screen.center()).manhattanLength() <= 6);
        QVERIFY(!w.watcher().isWatching());
        QVERIFY(!tray(w)->isActive());
    }

    void historyIsOneClickAwayFromTheWindowAndTheTray() {
        Fixture f;
        MainWindow& w = f.open();
        // Installed before either request is made, so the count of 2 means one signal from the
        // button and one from the tray.
        QSignalSpy asked(&w, &MainWindow::historyRequested);
        QTest::mouseClick(historyButton(w), Qt::LeftButton);
        tray(w)->historyAction()->trigger();
        QCOMPARE(asked.count(), 2);
    }

    // A change made while paused is reported as soon as the watch resumes.
    void theTrayPausesAndResumesTheWatch() {
        Fixture f;
        MainWindow& w = f.open();
        folderField(w, 1)->setText(f.watched);
        QTest::mouseClick(activateButton(w), Qt::LeftButton);
        f.settle();
        // Taken just before the choice, so the end of the pause is an hour after this moment or
        // very slightly later.
        const QDateTime chosen = QDateTime::currentDateTime();
        tray(w)->menu()->aboutToShow();
        tray(w)->pauseAction()->trigger();
        QVERIFY(w.watcher().isPaused());
        QCOMPARE(shownItems(*tray(w)), (QStringList{"Resume now", "History", "Exit"}));
        // An hour from the choice, to the minute (which may have just turned;
        // late in the evening the day is named too).
        const QString tip = tray(w)->trayIcon()->toolTip();
        QStringList expected;
        // Chosen at 10:59:59, the pause ends at 11:59, but if the minute turns before the trigger
        // it ends at 12:00. Adding 3600 and 3660 seconds covers both, and each comes with and
        // without the day, which makes four accepted texts.
        for (const int seconds : {3600, 3660}) {
            const QDateTime until = chosen.addSecs(seconds);
            for (const QString& when : {QLocale().toString(until.time(), QLocale::ShortFormat),
                                        QLocale().toString(until, QLocale::ShortFormat)})
                expected << "Monitor Directories (paused until " + when + ")";
        }
        QVERIFY2(expected.contains(tip), qPrintable(tip));

        writeFile(f.watched + "/during the pause.txt", "new");
        // A scan asked for during the pause must report nothing, although the new file is already
        // there.
        w.tick();
        f.settle();
        QVERIFY(!reportPanel(w)->isVisible());

        tray(w)->resumeAction()->trigger();
        QVERIFY(!w.watcher().isPaused());
        // No tick() is called after resuming. The interval is the default 60 seconds and the wait
        // ends after 20, so the alert has to come from a scan started by resuming, not from the
        // next regular one.
        QTRY_VERIFY_WITH_TIMEOUT(reportPanel(w)->isVisible(), 20000);
        QVERIFY(f.memo().contains("Added " + f.watched + "/during the pause.txt"));
        QCOMPARE(tray(w)->trayIcon()->toolTip(), QString("Monitor Directories"));
        tray(w)->menu()->aboutToShow();  // alerted: nothing to pause
        QCOMPARE(shownItems(*tray(w)), (QStringList{"History", "Exit"}));
    }

    void theTrayOffersPauseAndSaysUntilWhen() {
        // The tray object on its own, without a window or an engine behind it, so the test itself
        // plays the part that offers and shows the pause.
        TrayPresence tray(QIcon(":/vestrel/folders.svg"));
        // Until offerPause(true) is called, neither pausing nor resuming is on the menu.
        QCOMPARE(shownItems(tray), (QStringList{"History", "Exit"}));
        tray.offerPause(true);
        QCOMPARE(shownItems(tray), (QStringList{"Pause for 1 hour", "History", "Exit"}));
        QSignalSpy pause(&tray, &TrayPresence::pauseChosen);
        QSignalSpy resume(&tray, &TrayPresence::resumeChosen);
        tray.pauseAction()->trigger();
        QCOMPARE(pause.count(), 1);

        // The last minute of today, so the tooltip needs just the time; an hour later is 00:59
        // tomorrow, which needs the date as well.
        const QDateTime until(QDate::currentDate(), QTime(23, 59));
        tray.showPaused(until);
        QCOMPARE(shownItems(tray), (QStringList{"Resume now", "History", "Exit"}));
        QCOMPARE(tray.trayIcon()->toolTip(),
                 "Monitor Directories (paused until " +
                     QLocale().toString(until.time(), QLocale::ShortFormat) + ")");
        // Past midnight the day is named too.
        tray.showPaused(until.addSecs(3600));
        QCOMPARE(tray.trayIcon()->toolTip(),
                 "Monitor Directories (paused until " +
                     QLocale().toString(until.addSecs(3600), QLocale::ShortFormat) + ")");
        tray.resumeAction()->trigger();
        QCOMPARE(resume.count(), 1);

        // An empty optional ends the pause: the entry to pause comes back and the tooltip loses
        // its addition.
        tray.showPaused(std::nullopt);
        QCOMPARE(shownItems(tray), (QStringList{"Pause for 1 hour", "History", "Exit"}));
        QCOMPARE(tray.trayIcon()->toolTip(), QString("Monitor Directories"));
    }

    void reportLinesShowDamagedNamesWithReplacementCharacters() {
        Fixture f;
        MainWindow& w = f.open();
        using vestrel::ReportLineKind;
        using vestrel::testing::change;
        // The line break in the first name must not split its report line, so it becomes one
        // replacement character. The bytes FF and FE are not valid UTF-8 and become one each.
        w.addReportLines(
            vestrel::testing::changes({change(ReportLineKind::added, "/d/two\nlines"),
                                       change(ReportLineKind::deleted, "/d/\xff\xfe.txt")}));
        // A second call adds to the report and does not replace it. C3 A9 is valid UTF-8 for an
        // accented e, so this name stays as it is.
        w.addReportLines(
            vestrel::testing::changes({change(ReportLineKind::modified, "/d/caf\xc3\xa9")}));
        QCOMPARE(f.memo(), QString::fromUtf8("Added /d/two\xef\xbf\xbdlines\n"
                                             "Deleted /d/\xef\xbf\xbd\xef\xbf\xbd.txt\n"
                                             "Modified /d/caf\xc3\xa9"));
        w.clearReport();
        QCOMPARE(f.memo(), QString());
    }
};

// Supplies main() with the application object the widgets need. The include below brings in the
// meta-object code for a Q_OBJECT class defined in a source file; without it the program does not
// link.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
