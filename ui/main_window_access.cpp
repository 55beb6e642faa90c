// The main window without a mouse: its keyboard order, what screen readers
// call each control, and what the report panel takes out of reach.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/main_window.h"
#include "ui/widgets/alert_announcer.h"
#include "ui/widgets/interval_field.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

void TfrmWatcher::setKeyboardOrder() {
    // Each picker button comes right after the field it fills. Controls that
    // cannot be seen (hidden, or under the report panel) are passed over.
    const QList<QWidget*> order = {Edit1,
                                   SpeedButton1,
                                   Edit2,
                                   SpeedButton2,
                                   Edit3,
                                   SpeedButton3,
                                   Edit4,
                                   SpeedButton4,
                                   Edit5,
                                   SpeedButton5,
                                   Edit6,
                                   SpeedButton6,
                                   edIgnore,
                                   nSecs,
                                   cbAutoStart,
                                   btHelp,
                                   btAbout,
                                   btActivate,
                                   btClose,
                                   Button2,
                                   btHistory,
                                   Panel1->meSummary(),
                                   Panel1->listLines(),
                                   Panel1->btPrint()};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Edit1->setFocus();
}

void TfrmWatcher::nameControls() {
    const struct {
        QWidget* control;
        const char* name;
    } names[] = {
        {Edit1, "Directory 1"},
        {Edit2, "Directory 2"},
        {Edit3, "Directory 3"},
        {Edit4, "Directory 4"},
        {Edit5, "Directory 5"},
        {SpeedButton1, "Choose folder for directory 1"},
        {SpeedButton2, "Choose folder for directory 2"},
        {SpeedButton3, "Choose folder for directory 3"},
        {SpeedButton4, "Choose folder for directory 4"},
        {SpeedButton5, "Choose folder for directory 5"},
        {Edit6, "WAV file"},
        {SpeedButton6, "Choose WAV file"},
        {edIgnore, "Ignore names"},
        {nSecs, "Scan interval in seconds"},
        {OvcSpinner1, "Scan interval arrows"},
    };
    for (const auto& [control, name] : names) control->setAccessibleName(QString::fromUtf8(name));
    // The labels point readers at the fields they stand before.
    Label3->setBuddy(Edit1);
    Label1->setBuddy(Edit6);
    lbIgnore->setBuddy(edIgnore);
    Label2->setBuddy(nSecs);
}

// The panel waits off to the right of the window and comes over the
// controls at the alert.
void TfrmWatcher::coverWithReport() {
    Panel1->move(2, 2);
    Panel1->setVisible(true);
    Panel1->raise();
    covered_.cover(Panel1);
    QWidget* report =
        Panel1->isListed() ? static_cast<QWidget*>(Panel1->listLines()) : Panel1->meSummary();
    report->setFocus(Qt::OtherFocusReason);
}

void TfrmWatcher::dismissReport() {
    if (Panel1->isHidden()) return;
    alertAnnouncer->withdraw();
    Panel1->setVisible(false);
    Panel1->move(402, 2);
    covered_.uncover();
}
