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
#include "ui/widgets/picker_button.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

namespace {

const QString kSlotHint = QStringLiteral("Click to select a directory");

template <typename W>
W* place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Labels size themselves to their caption, never smaller than designed.
QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* result = place(new QLabel(caption, parent), name, geometry);
    const int width = result->fontMetrics().horizontalAdvance(caption) + 1;
    if (width > geometry.width()) result->resize(width, geometry.height());
    return result;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                    const QString& hint = {}) {
    auto* result = place(new QPushButton(caption, parent), name, geometry);
    result->setToolTip(hint);
    return result;
}

QToolButton* browseButton(QWidget* parent, const char* name, const QString& picture, QRect geometry,
                          const QString& hint) {
    auto* result = place(new PickerButton(parent), name, geometry);
    result->setIcon(QIcon(picture));
    result->setIconSize(QSize(16, 16));
    result->setToolTip(hint);
    return result;
}

}  // namespace

void TfrmWatcher::createDirectoryRows() {
    Label3 = label(this, "Label3", QStringLiteral("Directories to monitor:"), {16, 8, 102, 13});
    const char* const editNames[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"};
    const char* const buttonNames[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3",
                                       "SpeedButton4", "SpeedButton5"};
    for (int i = 0; i < 5; ++i) {
        const int top = 32 + 32 * i;
        slots_[i] = place(new QLineEdit(this), editNames[i], {16, top, 329, 21});
        slotButtons_[i] =
            browseButton(this, buttonNames[i], QStringLiteral(":/vestrel/folders.svg"),
                         {346, top, 22, 22}, kSlotHint);
        connect(slotButtons_[i], &QToolButton::clicked, this, &TfrmWatcher::SpeedButton1Click);
    }
    std::tie(Edit1, Edit2, Edit3, Edit4, Edit5) =
        std::tuple(slots_[0], slots_[1], slots_[2], slots_[3], slots_[4]);
    std::tie(SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5) = std::tuple(
        slotButtons_[0], slotButtons_[1], slotButtons_[2], slotButtons_[3], slotButtons_[4]);
}

void TfrmWatcher::createSoundRow() {
    Label1 = label(this, "Label1", QStringLiteral("Wav File:"), {16, 204, 45, 13});
    Edit6 = place(new QLineEdit(QStringLiteral("Edit6"), this), "Edit6", {67, 200, 278, 21});
    SpeedButton6 =
        browseButton(this, "SpeedButton6", QStringLiteral(":/vestrel/page_rays.svg"),
                     {345, 200, 23, 22}, QStringLiteral("Click to select a WAV (sound) file"));
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmWatcher::SpeedButton6Click);
    Button2 = button(this, "Button2", QStringLiteral("Test WAV file"), {72, 224, 78, 23},
                     QStringLiteral("Play the sound file as a test"));
    connect(Button2, &QPushButton::clicked, this, &TfrmWatcher::Button2Click);
    btHistory = button(this, "btHistory", QStringLiteral("History"), {267, 224, 78, 23},
                       QStringLiteral("The alerts of the past"));
    connect(btHistory, &QPushButton::clicked, this, &TfrmWatcher::historyRequested);
}

void TfrmWatcher::createIgnoreRow() {
    lbIgnore = label(this, "lbIgnore", QStringLiteral("Ignore names:"), {16, 260, 72, 13});
    edIgnore = place(new QLineEdit(this), "edIgnore", {96, 256, 272, 21});
    edIgnore->setToolTip(
        QStringLiteral("Names to leave out, separated by \";\": * stands for any characters, "
                       "? for one, letter case does not count. For example: "
                       "~$*; *.tmp; *.part; .~lock.*#"));
    lbIgnore->setBuddy(edIgnore);
}

void TfrmWatcher::createIntervalRow() {
    constexpr int down = kIgnoreRowHeight;
    Label2 = label(this, "Label2", QStringLiteral("Scan directories every n seconds:"),
                   {96, 267 + down, 160, 13});
    nSecs = place(new IntervalField(this), "nSecs", {267, 264 + down, 78, 21});
    nSecs->setToolTip(
        QStringLiteral("Number of seconds to wait in between scanning the directories (5 .. 600)"));
    connect(nSecs, &IntervalField::checkFailed, this,
            [this](const QString& message) { showIntervalError(message.toStdString()); });
    OvcSpinner1 = place(new SpinButtons(this), "OvcSpinner1", {346, 264 + down, 16, 21});
    connect(OvcSpinner1, &SpinButtons::stepped, this, [this](int delta) {
        nSecs->setFocus(Qt::MouseFocusReason);
        nSecs->stepBy(delta);
    });
}

// The AutoStart setting's row, and below it a long baseline's progress.
void TfrmWatcher::createLoginRow() {
    constexpr int down = kIgnoreRowHeight;
    cbAutoStart = place(new QCheckBox(QStringLiteral("Start watching when I log in"), this),
                        "cbAutoStart", {16, 302 + down, 257, 17});
    cbAutoStart->setToolTip(
        QStringLiteral("Start Vestrel in the background at login, watching these directories"));
    connect(cbAutoStart, &QCheckBox::clicked, this, &TfrmWatcher::cbAutoStartClick);
    lbProgress = place(new QLabel(this), "lbProgress", {16, 302 + down + kLoginRowHeight, 352, 17});
    lbProgress->setVisible(false);
}

void TfrmWatcher::createButtons() {
    constexpr int top = 328 + kIgnoreRowHeight + kLoginRowHeight;
    btHelp = button(this, "btHelp", QStringLiteral("&Help"), {20, top, 75, 25});
    btAbout = button(this, "btAbout", QStringLiteral("A&bout"), {111, top, 75, 25});
    btActivate =
        button(this, "btActivate", QStringLiteral("Activate"), {202, top, 75, 25},
               QStringLiteral("Take a snap-shot of directories and hide in the background"));
    btActivate->setDefault(true);
    btClose = button(this, "btClose", QStringLiteral("E&xit"), {293, top, 75, 25},
                     QStringLiteral("Exit, Vestrel will not scan directories"));
    connect(btHelp, &QPushButton::clicked, this, &TfrmWatcher::btHelpClick);
    connect(btAbout, &QPushButton::clicked, this, &TfrmWatcher::btAboutClick);
    connect(btActivate, &QPushButton::clicked, this, &TfrmWatcher::btActivateClick);
    connect(btClose, &QPushButton::clicked, this, &TfrmWatcher::btCloseClick);
}

void TfrmWatcher::createReportPanel() {
    Panel1 = new ReportPanel(this);
    Panel1->move(402, 2);
    Panel1->setVisible(false);
    connect(Panel1->btPrint(), &QPushButton::clicked, this, &TfrmWatcher::btPrintClick);
    alertAnnouncer = new AlertAnnouncer(Panel1);
}

void TfrmWatcher::createTray() {
    TrayIcon1 = new TrayPresence(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    connect(TrayIcon1, &TrayPresence::exitChosen, this, &TfrmWatcher::Exit1Click);
    connect(TrayIcon1, &TrayPresence::historyChosen, this, &TfrmWatcher::historyRequested);
    // Only a watch can pause: after an alert the icon stays, but not the offer.
    connect(TrayIcon1->menu(), &QMenu::aboutToShow, this,
            [this] { TrayIcon1->offerPause(watcher_->isWatching()); });
    connect(TrayIcon1, &TrayPresence::pauseChosen, this, [this] {
        pausedUntil_ = QDateTime::currentDateTime().addMSecs(kPauseMilliseconds);
        run([this] { watcher_->pause(kPauseMilliseconds); });
    });
    connect(TrayIcon1, &TrayPresence::resumeChosen, this,
            [this] { run([this] { watcher_->resume(); }); });
}
