// The main window's controls as designed: places, texts, hints.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/desktop/tray_presence.h"
#include "ui/main_window.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/name_field.h"
#include "ui/widgets/picker_button.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

namespace {

const QString kSlotHint = QStringLiteral("Click to select a directory");

// Names and positions a new widget and returns it with its own type, so that a control can be
// made, placed and stored in one expression. The geometry is in the parent's pixels and no layout
// manager adjusts it later, so rows must be kept apart by hand.
template <typename W>
W* place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Labels size themselves to their caption, never smaller than designed.
QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* result = place(new QLabel(caption, parent), name, geometry);
    // Measured in the font inherited from the parent, so the window's font must be set before its
    // labels are made. With 102 pixels designed, a caption 110 wide gets 111, while one 90 wide
    // keeps 102. The label grows to the right; its left edge and height stay.
    const int width = result->fontMetrics().horizontalAdvance(caption) + 1;
    if (width > geometry.width()) result->resize(width, geometry.height());
    return result;
}

// An ampersand in the caption marks the Alt key, as in "E&xit" for Alt+X. Without a hint the tool
// tip is empty and none is shown.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                    const QString& hint = {}) {
    auto* result = place(new QPushButton(caption, parent), name, geometry);
    result->setToolTip(hint);
    return result;
}

// The button carries a picture and no text, so nameControls() has to give it a name for screen
// readers.
QToolButton* browseButton(QWidget* parent, const char* name, const QString& picture, QRect geometry,
                          const QString& hint) {
    auto* result = place(new PickerButton(parent), name, geometry);
    result->setIcon(QIcon(picture));
    result->setIconSize(QSize(16, 16));
    result->setToolTip(hint);
    return result;
}

}  // namespace

void MainWindow::createDirectoryRows() {
    foldersLabel_ =
        label(this, "foldersLabel", QStringLiteral("Directories to monitor:"), {16, 8, 102, 13});
    for (int slot = 1; slot <= 5; ++slot) {
        // Rows are 32 pixels apart: slot 1 starts at 32 and slot 5 at 160, ending at 181, above
        // the sound row at 200.
        const int top = 32 * slot;
        const QByteArray field = "folderField" + QByteArray::number(slot);
        // Inside this loop the name hides the button() helper. Both byte arrays are named
        // variables so that constData() stays valid while place() copies the text.
        const QByteArray button = "chooseFolderButton" + QByteArray::number(slot);
        folderFields_[slot - 1] = place(new NameField(this), field.constData(), {16, top, 329, 21});
        chooseFolderButtons_[slot - 1] =
            browseButton(this, button.constData(), QStringLiteral(":/vestrel/folders.svg"),
                         {346, top, 22, 22}, kSlotHint);
        // The slot is captured by value, since the loop variable is gone by the time of a click.
        // It stays counted from 1, as chooseFolder() expects.
        connect(chooseFolderButtons_[slot - 1], &QToolButton::clicked, this,
                [this, slot] { chooseFolder(slot); });
    }
}

void MainWindow::createSoundRow() {
    // Four pixels below the field's top, which centres a 13 pixel label on a 21 pixel field: (21 -
    // 13) / 2 = 4.
    soundLabel_ = label(this, "soundLabel", QStringLiteral("Wav File:"), {16, 204, 45, 13});
    soundField_ = place(new NameField(this), "soundField", {67, 200, 278, 21});
    chooseSoundButton_ =
        browseButton(this, "chooseSoundButton", QStringLiteral(":/vestrel/page_rays.svg"),
                     {345, 200, 23, 22}, QStringLiteral("Click to select a WAV (sound) file"));
    connect(chooseSoundButton_, &QToolButton::clicked, this, &MainWindow::chooseSound);
    testSoundButton_ = button(this, "testSoundButton", QStringLiteral("Test WAV file"),
                              {72, 224, 78, 23}, QStringLiteral("Play the sound file as a test"));
    connect(testSoundButton_, &QPushButton::clicked, this, &MainWindow::testSound);
    historyButton_ = button(this, "historyButton", QStringLiteral("History"), {267, 224, 78, 23},
                            QStringLiteral("The alerts of the past"));
    // Signal to signal: a click is passed on as historyRequested, just as the tray menu's choice
    // is, so whoever listens need not know which was used.
    connect(historyButton_, &QPushButton::clicked, this, &MainWindow::historyRequested);
}

void MainWindow::createIgnoreRow() {
    ignoreLabel_ = label(this, "ignoreLabel", QStringLiteral("Ignore names:"), {16, 260, 72, 13});
    ignoreField_ = place(new NameField(this), "ignoreField", {96, 256, 272, 21});
    ignoreField_->setToolTip(
        QStringLiteral("Names to leave out, separated by \";\": * stands for any characters, "
                       "? for one, letter case does not count. For example: "
                       "~$*; *.tmp; *.part; .~lock.*#"));
    ignoreLabel_->setBuddy(ignoreField_);
}

void MainWindow::createPushRow() {
    // 256 + 32 = 288. The button starts one pixel higher because it is two taller than the field,
    // and the outcome line runs from 312 to 327, inside the row's 44 pixels.
    constexpr int top = 256 + kIgnoreRowHeight;
    pushLabel_ = label(this, "pushLabel", QStringLiteral("Also send to:"), {16, top + 4, 72, 13});
    pushUrlField_ = place(new NameField(this), "pushUrlField", {96, top, 196, 21});
    pushUrlField_->setToolTip(
        QStringLiteral("An http:// or https:// address each alert is also sent to, for example "
                       "an ntfy topic: https://ntfy.sh/your-topic"));
    pushLabel_->setBuddy(pushUrlField_);
    sendTestButton_ = button(this, "sendTestButton", QStringLiteral("Send test"),
                             {296, top - 1, 72, 23}, QStringLiteral("Send a sample alert there"));
    connect(sendTestButton_, &QPushButton::clicked, this, &MainWindow::sendPushTest);
    // Starts empty; sendPushTest() writes the refusal, the progress and the outcome here.
    pushOutcomeLabel_ = place(new QLabel(this), "pushOutcomeLabel", {96, top + 24, 272, 15});
}

void MainWindow::createIntervalRow() {
    // 32 + 44 = 76 pixels for the two rows above, which puts the interval field at 340.
    constexpr int down = kIgnoreRowHeight + kPushRowHeight;
    intervalLabel_ =
        label(this, "intervalLabel", QStringLiteral("Scan directories every n seconds:"),
              {96, 267 + down, 160, 13});
    intervalField_ = place(new IntervalField(this), "intervalField", {267, 264 + down, 78, 21});
    intervalField_->setToolTip(
        QStringLiteral("Number of seconds to wait in between scanning the directories (5 .. 600)"));
    // The field reports a bad number by signal, and it is shown through the same method that the
    // engine uses for interval errors.
    connect(intervalField_, &IntervalField::checkFailed, this,
            [this](const QString& message) { showIntervalError(message.toStdString()); });
    intervalSpinner_ = place(new SpinButtons(this), "intervalSpinner", {346, 264 + down, 16, 21});
    // The field takes the focus before it is stepped, so that keys typed after a click on the
    // arrows go to the number just changed.
    connect(intervalSpinner_, &SpinButtons::stepped, this, [this](int delta) {
        intervalField_->setFocus(Qt::MouseFocusReason);
        intervalField_->stepBy(delta);
    });
}

// The AutoStart setting's row, and below it a long baseline's progress.
void MainWindow::createLoginRow() {
    constexpr int down = kIgnoreRowHeight + kPushRowHeight;
    loginStartBox_ = place(new QCheckBox(QStringLiteral("Start watching when I log in"), this),
                           "loginStartBox", {16, 302 + down, 257, 17});
    loginStartBox_->setToolTip(
        QStringLiteral("Start Vestrel in the background at login, watching these directories"));
    // clicked comes from the user alone, whereas toggled would also fire when code sets the box,
    // and would then write or remove the login entry.
    connect(loginStartBox_, &QCheckBox::clicked, this, &MainWindow::setStartAtLogin);
    progressLabel_ =
        place(new QLabel(this), "progressLabel", {16, 302 + down + kLoginRowHeight, 352, 17});
    progressLabel_->setVisible(false);
}

void MainWindow::createButtons() {
    // 328 + 32 + 44 + 24 = 428; the buttons end at 453, which leaves 5 pixels of the window's 458.
    // The same constants go into the window's height, so the two move together.
    constexpr int top = 328 + kIgnoreRowHeight + kPushRowHeight + kLoginRowHeight;
    helpButton_ = button(this, "helpButton", QStringLiteral("&Help"), {20, top, 75, 25});
    aboutButton_ = button(this, "aboutButton", QStringLiteral("A&bout"), {111, top, 75, 25});
    activateButton_ =
        button(this, "activateButton", QStringLiteral("Activate"), {202, top, 75, 25},
               QStringLiteral("Take a snap-shot of directories and hide in the background"));
    // Enter in a field presses Activate; a push button that has the focus takes Enter for itself.
    activateButton_->setDefault(true);
    exitButton_ = button(this, "exitButton", QStringLiteral("E&xit"), {293, top, 75, 25},
                         QStringLiteral("Exit, Vestrel will not scan directories"));
    connect(helpButton_, &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(aboutButton_, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(activateButton_, &QPushButton::clicked, this, &MainWindow::activate);
    connect(exitButton_, &QPushButton::clicked, this, &MainWindow::exit);
}

// Has to run before setKeyboardOrder(), which asks the panel for its memo, list and print button.
void MainWindow::createReportPanel() {
    reportPanel_ = new ReportPanel(this);
    // The window is 373 wide and cannot be resized, so 402 lies outside it. dismissReport() puts
    // the panel back at this same place.
    reportPanel_->move(402, 2);
    reportPanel_->setVisible(false);
    connect(reportPanel_->printButton(), &QPushButton::clicked, this, &MainWindow::printReport);
    // Both announcers are children of the panel and are destroyed with it. They are separate so
    // that lines added later can be read out politely while the alert itself uses the default
    // manner.
    alertAnnouncer_ = new AlertAnnouncer(reportPanel_);
    additionsAnnouncer_ = new AlertAnnouncer(reportPanel_, AlertAnnouncer::Politeness::polite);
}

// Takes the window's icon, so that must be set first. The lambdas below use watcher_, which is
// made after the tray; they run on the user's choices, once the constructor is done.
void MainWindow::createTray() {
    tray_ = new TrayPresence(windowIcon(), this);
    tray_->setObjectName(QStringLiteral("tray"));
    connect(tray_, &TrayPresence::exitChosen, this, &MainWindow::exitFromTray);
    connect(tray_, &TrayPresence::historyChosen, this, &MainWindow::historyRequested);
    // Only a watch can pause: after an alert the icon stays, but not the offer.
    connect(tray_->menu(), &QMenu::aboutToShow, this,
            [this] { tray_->offerPause(watcher_->isWatching()); });
    // Pauses for 60 * 60 * 1000 = 3,600,000 milliseconds, one hour. Both pause and resume go
    // through run(), so a failure is reported in the error box.
    connect(tray_, &TrayPresence::pauseChosen, this,
            [this] { run([this] { watcher_->pause(kPauseMilliseconds); }); });
    connect(tray_, &TrayPresence::resumeChosen, this,
            [this] { run([this] { watcher_->resume(); }); });
}
