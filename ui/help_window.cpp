/*
 * Builds a fixed-size modal-style dialog around a read-only text field and an OK button. The
 * constructor joins the entries of helpLines() into the field's text and connects the button to
 * accept(), which closes the dialog. Whenever the dialog is shown, showEvent then puts the text
 * back at its beginning.
 */
#include "ui/help_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "ui/common/escape_filter.h"
#include "ui/common/fonts.h"
#include "ui/widgets/read_only_memo.h"

// Each entry becomes one line of the field, because the constructor joins them with a line end; an
// empty entry gives the blank line between paragraphs.
QStringList HelpWindow::helpLines() {
    return {
        "Vestrel watches the files in up to 5 different directories on your hard disk.",
        "When you first activate it, it takes a snapshot of each directory. Then,",
        "every minute or so, depending on the delay you select, it checks whether any",
        "files were added, deleted or modified, and sounds an alarm if there were changes.",
        "",
        "After activation the main screen disappears and a new icon appears in the",
        "system tray. To deactivate Vestrel, simply right click on the tray icon and",
        "click on Exit.",
        "",
        "Setting the timer too low slows your whole system down. With large directories",
        "and all 5 entries in use, don't check the directories more than once per",
        "minute (60 seconds).",
        "",
        "You can delete the file vestrel.INI to start from scratch with empty search",
        "directories.",
        "",
        "Who can use VESTREL? For example, someone on a network with an incoming",
        "directory where other people deposit files: as soon as someone transfers a",
        "file into that directory, you are notified.",
        "",
        "Vestrel is not guaranteed to work on all systems.",
        "It is free and comes without support,",
        "courtesy of Brenlow Corporation.",
    };
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("helpWindow");
    setWindowTitle("Help for Vestrel 97");
    setFixedSize(534, 380);
    // setWindowFlags replaces the whole set, so Qt::Dialog has to be named again.
    // CustomizeWindowHint drops the default title bar hints, and the ones listed bring back the
    // title, the system menu and the close button, but no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(designFont());
    EscapeFilter::install(this);

    helpText_ = createReadOnlyMemo(this, "helpText", {8, 8, 521, 320}, serifFont(15), Qt::black);
    helpText_->setFrameShape(QFrame::NoFrame);
    helpText_->setPlainText(helpLines().join('\n'));
    helpText_->setAccessibleName("Help");

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("okButton");
    okButton_->setGeometry(215, 344, 97, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(helpText_, okButton_);
    // The field comes first in the tab order, so without this it could take the focus; on the
    // button, Space presses OK at once.
    okButton_->setFocus();
}

// Resets the text cursor as well as the scroll bar, so that keyboard movement starts from the
// first line too.
void HelpWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    helpText_->moveCursor(QTextCursor::Start);
    helpText_->verticalScrollBar()->setValue(0);
}
