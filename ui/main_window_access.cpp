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
#include "ui/widgets/name_field.h"
#include "ui/widgets/report_list.h"
#include "ui/widgets/report_panel.h"
#include "ui/widgets/spin_buttons.h"

void MainWindow::setKeyboardOrder() {
    // Each picker button comes right after the field it fills. Controls that
    // cannot be seen (hidden, or under the report panel) are passed over.
    QList<QWidget*> order;
    for (std::size_t i = 0; i < folderFields_.size(); ++i)
        order << folderFields_[i] << chooseFolderButtons_[i];
    order << soundField_ << chooseSoundButton_ << ignoreField_ << pushUrlField_ << sendTestButton_
          << intervalField_ << loginStartBox_ << helpButton_ << aboutButton_ << activateButton_
          << exitButton_ << testSoundButton_ << historyButton_ << reportPanel_->memo()
          << reportPanel_->list() << reportPanel_->printButton();
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    folderFields_[0]->setFocus();
}

void MainWindow::nameControls() {
    for (int slot = 1; slot <= 5; ++slot) {
        folderFields_[slot - 1]->setAccessibleName(QStringLiteral("Directory %1").arg(slot));
        chooseFolderButtons_[slot - 1]->setAccessibleName(
            QStringLiteral("Choose folder for directory %1").arg(slot));
    }
    const struct {
        QWidget* control;
        const char* name;
    } names[] = {
        {soundField_, "WAV file"},
        {chooseSoundButton_, "Choose WAV file"},
        {ignoreField_, "Ignore names"},
        {pushUrlField_, "Also send to"},
        {intervalField_, "Scan interval in seconds"},
        {intervalSpinner_, "Scan interval arrows"},
    };
    for (const auto& [control, name] : names) control->setAccessibleName(QString::fromUtf8(name));
    // The labels point readers at the fields they stand before.
    foldersLabel_->setBuddy(folderFields_[0]);
    soundLabel_->setBuddy(soundField_);
    ignoreLabel_->setBuddy(ignoreField_);
    pushLabel_->setBuddy(pushUrlField_);
    intervalLabel_->setBuddy(intervalField_);
}

// The panel waits off to the right of the window and comes over the
// controls at the alert.
void MainWindow::coverWithReport() {
    reportPanel_->move(2, 2);
    reportPanel_->setVisible(true);
    reportPanel_->raise();
    // The row of the push address made the window taller than the panel:
    // what lies between the panel and the buttons goes out of reach too.
    covered_.cover(reportPanel_, QRect(0, 0, width(), helpButton_->y()));
    QWidget* report = reportPanel_->isListed() ? static_cast<QWidget*>(reportPanel_->list())
                                               : reportPanel_->memo();
    report->setFocus(Qt::OtherFocusReason);
}

void MainWindow::dismissReport() {
    if (reportPanel_->isHidden()) return;
    alertAnnouncer_->withdraw();
    additionsAnnouncer_->withdraw();
    reportPanel_->setVisible(false);
    reportPanel_->move(402, 2);
    covered_.uncover();
}
