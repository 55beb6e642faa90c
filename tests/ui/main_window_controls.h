/*
 * Each accessor passes an object name and an expected type to control(), which searches the
 * window's children at every depth. Nothing is cached, so a call sees the object tree as it stands
 * then. A name or type that no longer matches ends the test program, so a rename in the window has
 * to be repeated here. The pointers belong to that tree and die with it.
 */
#pragma once

// The main window's controls, found by their object names; the window keeps
// them private.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "tests/ui/find_control.h"
#include "ui/desktop/tray_presence.h"
#include "ui/main_window.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

inline QLabel* foldersLabel(const MainWindow& w) {
    return control<QLabel>(w, "foldersLabel");
}
// The slot number becomes part of the object name: slot 2 looks for "folderField2". A number for
// which the window has no field ends the program instead of giving null.
inline QLineEdit* folderField(const MainWindow& w, int slot) {
    return control<QLineEdit>(w, QStringLiteral("folderField%1").arg(slot));
}
inline QToolButton* chooseFolderButton(const MainWindow& w, int slot) {
    return control<QToolButton>(w, QStringLiteral("chooseFolderButton%1").arg(slot));
}
inline QLabel* soundLabel(const MainWindow& w) {
    return control<QLabel>(w, "soundLabel");
}
inline QLineEdit* soundField(const MainWindow& w) {
    return control<QLineEdit>(w, "soundField");
}
inline QToolButton* chooseSoundButton(const MainWindow& w) {
    return control<QToolButton>(w, "chooseSoundButton");
}
inline QPushButton* testSoundButton(const MainWindow& w) {
    return control<QPushButton>(w, "testSoundButton");
}
inline QPushButton* historyButton(const MainWindow& w) {
    return control<QPushButton>(w, "historyButton");
}
inline QLabel* ignoreLabel(const MainWindow& w) {
    return control<QLabel>(w, "ignoreLabel");
}
inline QLineEdit* ignoreField(const MainWindow& w) {
    return control<QLineEdit>(w, "ignoreField");
}
inline QLabel* intervalLabel(const MainWindow& w) {
    return control<QLabel>(w, "intervalLabel");
}
inline IntervalField* intervalField(const MainWindow& w) {
    return control<IntervalField>(w, "intervalField");
}
inline SpinButtons* intervalSpinner(const MainWindow& w) {
    return control<SpinButtons>(w, "intervalSpinner");
}
inline QCheckBox* loginStartBox(const MainWindow& w) {
    return control<QCheckBox>(w, "loginStartBox");
}
inline QLabel* progressLabel(const MainWindow& w) {
    return control<QLabel>(w, "progressLabel");
}
inline QPushButton* helpButton(const MainWindow& w) {
    return control<QPushButton>(w, "helpButton");
}
inline QPushButton* aboutButton(const MainWindow& w) {
    return control<QPushButton>(w, "aboutButton");
}
inline QPushButton* activateButton(const MainWindow& w) {
    return control<QPushButton>(w, "activateButton");
}
inline QPushButton* exitButton(const MainWindow& w) {
    return control<QPushButton>(w, "exitButton");
}
inline ReportPanel* reportPanel(const MainWindow& w) {
    return control<ReportPanel>(w, "reportPanel");
}
inline AlertAnnouncer* alertAnnouncer(const MainWindow& w) {
    return control<AlertAnnouncer>(w, "alertAnnouncer");
}
// Has the same type as alertAnnouncer, so only the object name tells the two apart.
inline AlertAnnouncer* additionsAnnouncer(const MainWindow& w) {
    return control<AlertAnnouncer>(w, "additionsAnnouncer");
}
// findChild sees only QObject descendants, so this lookup works as long as the TrayPresence stays
// in the window's own object tree.
inline TrayPresence* tray(const MainWindow& w) {
    return control<TrayPresence>(w, "tray");
}
