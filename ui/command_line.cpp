/*
 * Decides what the program answers by itself on its command line and whether it starts watching at
 * once. Both public functions first pass the arguments through ownArguments, which asks qtOption
 * about the dashed ones and drops Qt's options with their values, so both see the same list.
 * answerCommandLine then walks that list: help, version and an unknown double-dash option answer
 * on the spot, while --history and --json are only noted and settled after the loop. Nothing is
 * printed here; the texts and the exit status go back to the caller, and nullopt lets the program
 * run.
 */
#include "ui/command_line.h"

#include <QHash>

namespace {

// Unknown stays with the program, Flag is dropped alone, and WithValue is dropped together with
// the argument after it.
enum class QtOption { Unknown, Flag, WithValue };

// The options that Qt 6 takes from the command line, with one dash or two, so
// that a typing error can be told from an option meant for Qt, and the value
// of an option such as -title is never read as an option of the program's.
QtOption qtOption(const QString& argument) {
    // Names are stored without dashes, and the table is built once, on the first call. An option
    // missing here counts as the program's own: with two dashes it is refused as unknown, and its
    // value is not skipped.
    static const QHash<QString, QtOption> options = {
        // QGuiApplication
        {"platform", QtOption::WithValue},
        {"platformpluginpath", QtOption::WithValue},
        {"platformtheme", QtOption::WithValue},
        {"plugin", QtOption::WithValue},
        {"qwindowgeometry", QtOption::WithValue},
        {"qwindowtitle", QtOption::WithValue},
        {"qwindowicon", QtOption::WithValue},
        {"geometry", QtOption::WithValue},
        {"title", QtOption::WithValue},
        {"icon", QtOption::WithValue},
        {"session", QtOption::WithValue},
        {"reverse", QtOption::Flag},
        {"testability", QtOption::Flag},
        {"qmljsdebugger", QtOption::Flag},  // only as -qmljsdebugger=...
        // the xcb platform
        {"display", QtOption::WithValue},
        {"name", QtOption::WithValue},
        {"visual", QtOption::WithValue},
        {"sync", QtOption::Flag},
        {"nograb", QtOption::Flag},
        {"dograb", QtOption::Flag},
        // QApplication
        {"style", QtOption::WithValue},
        {"stylesheet", QtOption::WithValue},
        {"widgetcount", QtOption::Flag},
        {"qdevel", QtOption::Flag},
        {"qdebug", QtOption::Flag},
    };
    // Strips two dashes or one, so --style and -style both give style. The caller passes only
    // arguments that start with a dash and have at least two characters.
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // With = the value sits in the same argument, so even a WithValue option counts as a Flag
    // here: -title=x must not swallow the argument that follows.
    if (name.contains(u'='))
        return options.contains(name.section(u'=', 0, 0)) ? QtOption::Flag : QtOption::Unknown;
    return options.value(name, QtOption::Unknown);
}

QString settingsNote(bool installedCopy) {
    return installedCopy ? QStringLiteral(
                               "This copy is installed: its settings live in the per-user\n"
                               "configuration folder ($XDG_CONFIG_HOME/vestrel, else\n"
                               "~/.config/vestrel), whoever runs it.\n")
                         : QStringLiteral(
                               "This copy is portable: its settings live beside the program\n"
                               "while that folder can be written, else in the per-user\n"
                               "configuration folder ($XDG_CONFIG_HOME/vestrel, else\n"
                               "~/.config/vestrel).\n");
}

QString usage(const QString& settingsPath, bool installedCopy) {
    // One arg call fills both places, so a %2 that happens to stand inside the path is not
    // replaced in turn.
    return QStringLiteral(
               "Usage: vestrel [--watch | --help | --version | --history [--json]]\n"
               "\n"
               "Vestrel watches up to five directories. Press \"Activate\" and it takes a\n"
               "snapshot of them, waits in the system tray and scans them again on its\n"
               "timer (every 5 to 600 seconds); the first scan that finds an entry added,\n"
               "deleted or modified brings its window to the front with the list of\n"
               "changes and plays a sound. On a local disk the kernel tells it of a\n"
               "change at once, so the alert comes within about a second; on a network\n"
               "mount (NFS, SMB, sshfs or another FUSE file system) it comes within one\n"
               "interval.\n"
               "\n"
               "Settings: %1\n"
               "%2"
               "\n"
               "Options:\n"
               "  --watch        start watching at once with the saved settings, in the\n"
               "                 tray, without showing the window (\"Start watching when\n"
               "                 I log in\" starts it so); the window shows when the\n"
               "                 settings cannot be watched; nothing happens while\n"
               "                 another copy runs\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n"
               "  --history      show the alerts kept in the history and exit\n"
               "  --json         with --history: JSON Lines, one object per alert\n"
               "Qt's own options, such as -platform and -style, are accepted too.\n")
        .arg(settingsPath, settingsNote(installedCopy));
}

CommandLineAnswer unknownOption(const QString& argument) {
    return {2,
            {},
            QStringLiteral("vestrel: unknown option '%1'\n"
                           "Try 'vestrel --help' for more information.\n")
                .arg(argument)};
}

// The arguments that are not Qt's: Qt's options, with the values of those
// that take one, are left out.
QStringList ownArguments(const QStringList& arguments) {
    QStringList own;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone dash is too short to be an option and is kept as an ordinary argument.
        const bool option = argument.startsWith(u'-') && argument.size() >= 2;
        const QtOption qt = option ? qtOption(argument) : QtOption::Unknown;
        // In "-title --watch x" this step takes --watch as the title, and only x is kept. When
        // such an option comes last, the index just runs past the end and the loop stops.
        if (qt == QtOption::WithValue) ++i;  // Qt's, with the value that follows it
        if (qt == QtOption::Unknown) own.append(argument);
    }
    return own;
}

}  // namespace

std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments,
                                                   const QString& settingsPath,
                                                   const HistoryAnswer& history,
                                                   bool installedCopy) {
    bool historyAsked = false;
    bool json = false;
    for (const QString& argument : ownArguments(arguments)) {
        // Only noted, so that --help or an unknown option later on the line still wins: "--history
        // --help" shows the help.
        if (argument == QLatin1String("--history")) {
            historyAsked = true;
            continue;
        }
        if (argument == QLatin1String("--json")) {
            json = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLineAnswer{0, usage(settingsPath, installedCopy), {}};
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return CommandLineAnswer{0, QStringLiteral("vestrel " VESTREL_VERSION "\n"), {}};
        // A single-dash word goes on too; Qt skips what it does not know.
        if (argument.startsWith(QLatin1String("--")) && argument.size() > 2 &&
            argument != QLatin1String("--watch"))
            return unknownOption(argument);
    }
    // Checked after the loop, because --json may stand before --history.
    if (json && !historyAsked)
        return CommandLineAnswer{2,
                                 {},
                                 QStringLiteral("vestrel: --json goes with --history\n"
                                                "Try 'vestrel --help' for more information.\n")};
    // With an empty history function, the default, --history gets no answer and the program runs.
    if (historyAsked && history) return history(json);
    return std::nullopt;
}

bool watchRequested(const QStringList& arguments) {
    // Uses the same filtered list, so --watch given as the value of -title does not start
    // watching.
    return ownArguments(arguments).contains(QLatin1String("--watch"));
}
