#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

// The modal dialogs and message boxes of the main window, behind one
// interface so that tests can answer them without opening anything.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The folder picker titled "Directories to monitor", opened at start;
    // the chosen folder's full path, or nothing when cancelled.
    virtual std::optional<QString> chooseDirectory(QWidget* parent, const QString& start) = 0;
    // The open-file dialog for "Wav files (*.wav)" (any letter case) starting at
    // name; the file need not exist. The chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseWavFile(QWidget* parent, const QString& name) = 0;
    // A plain notice: no icon, one OK button, the application's title as caption.
    virtual void notice(QWidget* parent, const QString& text) = 0;
    // The program-wide error report: stop icon, one OK button, the
    // application's title as caption. The text is shown as given.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // The interval field's error box: caption "Error", error icon, one OK button.
    virtual void fieldError(QWidget* parent, const QString& text) = 0;
};

// The real dialogs.
class QtDialogs : public Dialogs {
  public:
    std::optional<QString> chooseDirectory(QWidget* parent, const QString& start) override;
    std::optional<QString> chooseWavFile(QWidget* parent, const QString& name) override;
    void notice(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void fieldError(QWidget* parent, const QString& text) override;
};

class QFileDialog;

// The sound-file dialog as chooseWavFile runs it.
std::unique_ptr<QFileDialog> makeWavFileDialog(QWidget* parent, const QString& name);

// The caption of message boxes: the executable's file name without its
// extension, its first letter as stored and the rest in lower case.
QString applicationTitle();
// What a screen reader calls a message box with this caption: after the
// program, whatever the caption.
QString messageBoxName(const QString& caption);
// The same rule for a given file name.
QString applicationTitleFor(const QString& executableFileName);
