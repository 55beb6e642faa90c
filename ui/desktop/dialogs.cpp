/*
 * Runs the modal dialogs and message boxes with Qt widgets; each call blocks in a nested event
 * loop until the user answers. The three message calls share messageBox() and pass it their own
 * icon and caption. Both choosers turn a cancelled dialog into nullopt, so a caller that gets a
 * string has a path. The default caption and the screen-reader name both derive from the
 * executable's file name.
 */
#include "ui/desktop/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// A box over a window that is not on the screen (before the first showing,
// while watching) is centred on the screen instead.
QWidget* visibleOrNone(QWidget* parent) {
    return parent && parent->isVisible() ? parent : nullptr;
}

void messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, visibleOrNone(parent));
    box.setAccessibleName(messageBoxName(caption));
    box.exec();
}

}  // namespace

QString applicationTitle() {
    return applicationTitleFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString messageBoxName(const QString& caption) {
    const QString program = applicationTitle();
    // With a program titled "Vestrel", the caption "Error" gives "Vestrel: Error", while "Vestrel"
    // stays as it is rather than being read out twice.
    return caption == program ? caption : program + QStringLiteral(": ") + caption;
}

QString applicationTitleFor(const QString& name) {
    // Only the last dot counts, and a dot at position 0 or none at all (-1) leaves the name whole:
    // "VESTREL.bin" gives "Vestrel", "a.B.c" gives "a.b" and ".Tool" gives ".tool".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem.left(1) + stem.mid(1).toLower();
}

std::optional<QString> QtDialogs::chooseDirectory(QWidget* parent, const QString& start) {
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("Directories to monitor"), start, QFileDialog::ShowDirsOnly);
    // Qt reports a cancelled picker as an empty string.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::unique_ptr<QFileDialog> makeWavFileDialog(QWidget* parent, const QString& name) {
    auto dialog = std::make_unique<QFileDialog>(parent, QFileDialog::tr("Open"), name);
    // Qt's own dialog: its name filter ignores letter case on every desktop,
    // so "ALARM.WAV" is listed too.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets the user accept a name that does not exist; ExistingFile would refuse it.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Wav files (*.wav)"));
    return dialog;
}

std::optional<QString> QtDialogs::chooseWavFile(QWidget* parent, const QString& name) {
    const auto dialog = makeWavFileDialog(parent, name);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

void QtDialogs::notice(QWidget* parent, const QString& text) {
    messageBox(parent, QMessageBox::NoIcon, applicationTitle(), text);
}

void QtDialogs::error(QWidget* parent, const QString& text) {
    messageBox(parent, QMessageBox::Critical, applicationTitle(), text);
}

void QtDialogs::fieldError(QWidget* parent, const QString& text) {
    messageBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}
