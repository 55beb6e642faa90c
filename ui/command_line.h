#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the program answers by itself on its command line, before it takes the
// single-instance lock or opens a window: text for standard output or
// standard error, and the exit status.
struct CommandLineAnswer {
    int exitStatus = 0;
    QString standardOutput;
    QString standardError;
};

// How `--history` is answered; json: `--history --json`.
using HistoryAnswer = std::function<CommandLineAnswer(bool json)>;

// Answers --help (-h), --version (-v) and a double-dash option that neither
// the program nor Qt knows (status 2); the first of them on the line decides.
// Otherwise --history (with --json or not) is answered by `history`.
// The help names the settings file and says whether this copy is installed.
// No answer means the program runs: every other argument, Qt's own options
// such as -platform or --style among them, is left for QApplication.
// The arguments come without the program's name.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments,
                                                   const QString& settingsPath,
                                                   const HistoryAnswer& history = {},
                                                   bool installedCopy = false);

// Whether the program is to start watching at once, without its window
// (--watch, as the login's autostart entry runs it).
bool watchRequested(const QStringList& arguments);
