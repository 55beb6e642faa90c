#include "main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include "help.h"
#include "printing/report_printout.h"
#include "widgets/dialogs.h"
#include "widgets/display_text.h"
#include "widgets/interval_field.h"
#include "widgets/pickers.h"
#include "widgets/report_panel.h"
#include "widgets/spin_buttons.h"
#include "widgets/tray_presence.h"
#include "widgets/x11_window_state.h"

// Resources live in the static shell library, so they are registered by hand.
static void initResources() {
    Q_INIT_RESOURCE(vestrel);
}

namespace {

const QString kSlotHint = QStringLiteral("Click to select a directory");

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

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
    auto* result = place(new QToolButton(parent), name, geometry);
    result->setIcon(QIcon(picture));
    result->setIconSize(QSize(16, 16));
    result->setToolTip(hint);
    result->setFocusPolicy(Qt::NoFocus);
    return result;
}

}  // namespace

TfrmWatcher::TfrmWatcher(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Timer1([this] { Timer1Timer(); }),
      dialogs_(services.dialogs),
      trayAvailable_(services.trayAvailable ? services.trayAvailable : &TrayPresence::available) {
    initResources();
    setObjectName(QStringLiteral("frmWatcher"));
    setWindowTitle(QStringLiteral("Vestrel 97 - monitor Windows 95 directories"));
    setWindowIcon(QIcon(QStringLiteral(":/vestrel/eye.svg")));
    setFixedSize(373, 358);
    setFont(designFont());

    createDirectoryRows();
    createSoundRow();
    createIntervalRow();
    createButtons();
    createReportPanel();
    createTray();
    setKeyboardOrder();

    watcher_ = std::make_unique<vestrel::Watcher>(
        vestrel::Watcher::Ports{*this, Timer1, services.sound, services.lister,
                                services.fileSystem},
        std::move(services.settingsPath));
}

TfrmWatcher::~TfrmWatcher() = default;

QFont TfrmWatcher::designFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    return font;
}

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
}

void TfrmWatcher::createIntervalRow() {
    Label2 = label(this, "Label2", QStringLiteral("Scan directories every n seconds:"),
                   {96, 267, 160, 13});
    nSecs = place(new IntervalField(this), "nSecs", {267, 264, 78, 21});
    nSecs->setToolTip(
        QStringLiteral("Number of seconds to wait in between scanning the directories (5 .. 600)"));
    connect(nSecs, &IntervalField::checkFailed, this,
            [this](const QString& message) { showIntervalError(message.toStdString()); });
    OvcSpinner1 = place(new SpinButtons(this), "OvcSpinner1", {346, 264, 16, 21});
    connect(OvcSpinner1, &SpinButtons::stepped, this, [this](int delta) {
        nSecs->setFocus(Qt::MouseFocusReason);
        nSecs->stepBy(delta);
    });
    cbAutoStart =
        place(new QCheckBox(QStringLiteral("Automatically bypass this screen on start-up?"), this),
              "cbAutoStart", {16, 302, 257, 17});
    cbAutoStart->setVisible(false);
}

void TfrmWatcher::createButtons() {
    btHelp = button(this, "btHelp", QStringLiteral("&Help"), {20, 328, 75, 25});
    btAbout = button(this, "btAbout", QStringLiteral("A&bout"), {111, 328, 75, 25});
    btActivate =
        button(this, "btActivate", QStringLiteral("Activate"), {202, 328, 75, 25},
               QStringLiteral("Take a snap-shot of directories and hide in the background"));
    btActivate->setDefault(true);
    btClose = button(this, "btClose", QStringLiteral("E&xit"), {293, 328, 75, 25},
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
}

void TfrmWatcher::createTray() {
    TrayIcon1 = new TrayPresence(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    connect(TrayIcon1, &TrayPresence::exitChosen, this, &TfrmWatcher::Exit1Click);
}

void TfrmWatcher::setKeyboardOrder() {
    const QList<QWidget*> order = {Edit1,
                                   Edit2,
                                   Edit3,
                                   Edit4,
                                   Edit5,
                                   Edit6,
                                   nSecs,
                                   btHelp,
                                   btAbout,
                                   btActivate,
                                   btClose,
                                   Button2,
                                   Panel1->meSummary(),
                                   Panel1->btPrint()};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Edit1->setFocus();
}

void TfrmWatcher::FormCreate() {
    run([this] { watcher_->FormCreate(); });
}

void TfrmWatcher::showCentred() {
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void TfrmWatcher::run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs_.error(this, QString::fromUtf8(error.what()) + u'.');
    }
}

// Handlers

void TfrmWatcher::SpeedButton1Click() {
    const auto found = std::find(slotButtons_.begin(), slotButtons_.end(), sender());
    if (found == slotButtons_.end()) return;
    QLineEdit* slot = slots_[found - slotButtons_.begin()];
    if (const auto folder = dialogs_.chooseDirectory(this, folderPickerStart(slot->text())))
        slot->setText(slotTextForFolder(*folder));
}

void TfrmWatcher::SpeedButton6Click() {
    if (const auto file = dialogs_.chooseWavFile(this, Edit6->text())) Edit6->setText(*file);
}

void TfrmWatcher::Button2Click() {
    run([this] { watcher_->Button2Click(); });
}

void TfrmWatcher::btActivateClick() {
    run([this] { watcher_->btActivateClick(); });
}

void TfrmWatcher::Timer1Timer() {
    run([this] { watcher_->Timer1Timer(); });
}

void TfrmWatcher::btCloseClick() {
    close();
}

void TfrmWatcher::reject() {
    btCloseClick();
}

void TfrmWatcher::closeEvent(QCloseEvent* event) {
    // A settings file that cannot be written is reported, and the program
    // still ends: otherwise it could never be closed while the file stays so.
    run([this] { watcher_->FormClose(); });
    event->accept();
    emit formClosed();
}

void TfrmWatcher::Exit1Click() {
    TrayIcon1->setActive(false);
    // exit(), not quit(): quit() would close the window and so save the settings.
    QCoreApplication::exit(0);
}

void TfrmWatcher::btHelpClick() {
    setStayOnTop(false);  // so that the window does not cover it
    TfrmHelp frmHelp(this);
    frmHelp.exec();
}

void TfrmWatcher::btAboutClick() {
    setStayOnTop(false);
    // TODO: create TfrmAbout, show it modally, destroy it (once About.h lands).
}

void TfrmWatcher::btPrintClick() {
    setStayOnTop(false);
    run([this] { printReport(this, Panel1->shownLines()); });
}

// The engine's window port

std::string TfrmWatcher::slotText(int slot) const {
    return slots_.at(slot - 1)->text().toStdString();
}

void TfrmWatcher::setSlotText(int slot, const std::string& text) {
    slots_.at(slot - 1)->setText(fromUtf8(text));
}

std::string TfrmWatcher::wavText() const {
    return Edit6->text().toStdString();
}

void TfrmWatcher::setWavText(const std::string& text) {
    Edit6->setText(fromUtf8(text));
}

std::string TfrmWatcher::intervalText() const {
    return nSecs->shownText().toStdString();
}

void TfrmWatcher::setIntervalValue(std::int32_t seconds) {
    nSecs->setValue(seconds);
}

bool TfrmWatcher::autoStartChecked() const {
    return cbAutoStart->isChecked();
}

void TfrmWatcher::setAutoStartChecked(bool checked) {
    cbAutoStart->setChecked(checked);
}

void TfrmWatcher::add(const std::string& line) {
    Panel1->meSummary()->appendPlainText(displayLine(line));
}

void TfrmWatcher::clearReport() {
    Panel1->meSummary()->clear();
}

void TfrmWatcher::setTrayActive(bool active) {
    TrayIcon1->setActive(active);
}

void TfrmWatcher::hideWindow() {
    if (trayAvailable_()) {
        hide();
        return;
    }
    // No notification area: a hidden window could be neither reached nor
    // ended, so it is minimised with its taskbar entry instead.
    setSkipTaskbar(this, false);
    if (QWindow* handle = windowHandle()) handle->setFlag(Qt::WindowMinimizeButtonHint, true);
    showMinimized();
}

void TfrmWatcher::setStayOnTop(bool on) {
    if (!windowHandle()) create();
    windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
}

void TfrmWatcher::setNormalState() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TfrmWatcher::showInFront() {
    show();
    // Showing may have replaced the X window (after a stay-on-top change); the
    // new one is hinted before the window manager takes it on, where it can.
    TrayPresence::keepOffTaskbar(this);
    raise();
    activateWindow();
}

void TfrmWatcher::setActivateCaption(const std::string& caption) {
    btActivate->setText(fromUtf8(caption));
}

void TfrmWatcher::setPanelTop(int top) {
    Panel1->move(Panel1->x(), top);
}

void TfrmWatcher::setPanelLeft(int left) {
    Panel1->move(left, Panel1->y());
}

void TfrmWatcher::setPanelVisible(bool visible) {
    Panel1->setVisible(visible);
    if (visible) Panel1->raise();
}

void TfrmWatcher::showMessage(const std::string& text) {
    dialogs_.notice(this, fromUtf8(text));
}

void TfrmWatcher::showIntervalError(const std::string& text) {
    dialogs_.fieldError(this, fromUtf8(text));
    nSecs->setFocus(Qt::OtherFocusReason);
}
