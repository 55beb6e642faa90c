// The command line that the program answers by itself, and what it leaves to Qt.
#include <QRegularExpression>
#include <QtTest>

#include "ui/command_line.h"

namespace {

// Handed to every answerCommandLine call here; the help test expects this exact text back on its
// "Settings:" line.
const QString kSettings = QStringLiteral("/opt/vestrel/vestrel.INI");
// Shares the int column with real exit statuses, so it has to stay a value that no row expects as
// one; the rows use 0 and 2.
constexpr int kRuns = -1;  // no answer: the program starts

// An empty start stands for an empty text.
bool opensWith(const QString& text, const QString& start) {
    // startsWith("") is true for every text. Without the special case, a row that expects no error
    // output would pass whatever was printed there.
    return start.isEmpty() ? text.isEmpty() : text.startsWith(start);
}

}  // namespace

// Calls answerCommandLine and watchRequested directly with argument lists that hold no program
// name, so no process is started. Each _data slot fills the table for the test slot of the same
// name, which Qt Test then runs once per row.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void answers_data();
    void answers();
    void helpTellsWhatWhereAndHow();
    void versionIsTheProgramsNameAndNumber();
    void watchAtStart_data();
    void watchAtStart();
};

// The columns must be declared in the order in which the row helper streams its values, and with
// the same types, since Qt Test checks each value against its column.
void CommandLineTest::answers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // how standard output starts
    QTest::addColumn<QString>("error");   // how standard error starts

    const QString usage = QStringLiteral("Usage: vestrel ");
    const QString version = QStringLiteral("vestrel ");
    // The message quotes the whole argument, value included: "--colour=red" is reported as
    // '--colour=red', not as '--colour'.
    const auto unknown = [](const char* option) {
        return QStringLiteral("vestrel: unknown option '%1'\n").arg(QLatin1String(option));
    };
    // An output or error left out of a row is an empty text, which answers() takes as "nothing may
    // be printed there".
    auto row = [](const char* name, QStringList arguments, int status, QString output = {},
                  QString error = {}) {
        QTest::newRow(name) << arguments << status << output << error;
    };
    row("nothing", {}, kRuns);
    row("--help", {"--help"}, 0, usage);
    row("-h", {"-h"}, 0, usage);
    row("--version", {"--version"}, 0, version);
    row("-v", {"-v"}, 0, version);
    row("a misspelt option", {"--verison"}, 2, {}, unknown("--verison"));
    row("an option with a value", {"--colour=red"}, 2, {}, unknown("--colour=red"));
    row("Qt's platform", {"-platform", "offscreen"}, kRuns);
    row("Qt's platform, two dashes", {"--platform", "offscreen"}, kRuns);
    row("Qt's style with =", {"--style=Fusion"}, kRuns);
    // --reverse takes no value, so the argument after it is still read as the program's own.
    row("Qt's flag, then ours", {"--reverse", "--version"}, 0, version);
    row("Qt's flag, then a typo", {"--sync", "--bogus"}, 2, {}, unknown("--bogus"));
    row("ours after Qt's option and its value", {"--platform", "xcb", "--help"}, 0, usage);
    // -title takes the next argument as its value, so --help is swallowed here and the program
    // starts.
    row("a value of Qt's that looks like ours", {"-title", "--help"}, kRuns);
    row("a value of Qt's that looks unknown", {"--qwindowtitle", "--bogus"}, kRuns);
    row("the first decides: help", {"--help", "--bogus"}, 0, usage);
    row("the first decides: unknown", {"--bogus", "--help"}, 2, {}, unknown("--bogus"));
    row("a lone double dash", {"--"}, kRuns);
    // Only unknown words with two dashes are refused; compare "--bogus", which ends with status 2.
    row("an unknown single-dash word", {"-x"}, kRuns);
    row("a plain word", {"/srv/incoming"}, kRuns);
    row("--watch", {"--watch"}, kRuns);
    // --watch gives no answer of its own, so the arguments after it still count.
    row("--watch, then help", {"--watch", "--help"}, 0, usage);
    row("--history", {"--history"}, 0, "history as text");
    row("--history --json", {"--history", "--json"}, 0, "history as JSON");
    row("--json --history", {"--json", "--history"}, 0, "history as JSON");
    row("--json alone", {"--json"}, 2, {}, "vestrel: --json goes with --history\n");
    row("help before history", {"--help", "--history"}, 0, usage);
    // Unlike --help, --history does not settle the answer when it is met: a later typo still wins,
    // with status 2 and no history printed.
    row("a typo beside history", {"--history", "--jsn"}, 2, {}, unknown("--jsn"));
}

void CommandLineTest::answers() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // The callback stands in for the real history and puts the flag it was given into its text, so
    // the rows can tell whether --json got through in either order.
    const auto answer = answerCommandLine(arguments, kSettings, [](bool json) {
        return CommandLineAnswer{0, json ? "history as JSON" : "history as text", {}};
    });
    if (status == kRuns) {
        QVERIFY(!answer);
        return;
    }
    // A failed QVERIFY returns from the slot, so the lines below never dereference an empty
    // answer.
    QVERIFY(answer);
    QCOMPARE(answer->exitStatus, status);
    QVERIFY2(opensWith(answer->standardOutput, output), qPrintable(answer->standardOutput));
    QVERIFY2(opensWith(answer->standardError, error), qPrintable(answer->standardError));
    // The rows give only the start of an error. This checks its end, for the --json message as
    // well as for unknown options.
    if (!error.isEmpty())
        QVERIFY(answer->standardError.endsWith("Try 'vestrel --help' for more information.\n"));
}

void CommandLineTest::helpTellsWhatWhereAndHow() {
    const QString help = answerCommandLine({"--help"}, kSettings)->standardOutput;
    QVERIFY2(help.contains("\nSettings: " + kSettings + "\n"), qPrintable(help));
    QVERIFY(help.contains("watches up to five directories"));
    QVERIFY(help.contains("\"Activate\""));
    QVERIFY(help.contains("-h, --help"));
    QVERIFY(help.contains("-v, --version"));
    QVERIFY(help.contains("--history"));
    QVERIFY(help.contains("  --watch "));
    QVERIFY(help.contains("This copy is portable"));
    // The empty third argument passes no history callback, which --help does not need; the fourth
    // switches the text from portable to installed.
    const QString installed = answerCommandLine({"--help"}, kSettings, {}, true)->standardOutput;
    QVERIFY2(installed.contains("This copy is installed"), qPrintable(installed));
    for (const QString& text : {help, installed}) {
        // The per-user folder as the program finds it.
        QVERIFY2(text.contains("($XDG_CONFIG_HOME/vestrel, else\n~/.config/vestrel)"),
                 qPrintable(text));
        // The settings line counts too: "Settings: " and kSettings make 34 characters, so a much
        // longer test path could break the limit by itself.
        for (const QString& line : text.split('\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));  // fits a terminal
    }
}

void CommandLineTest::versionIsTheProgramsNameAndNumber() {
    const QString version = answerCommandLine({"--version"}, kSettings)->standardOutput;
    // The number may have any count of dotted parts: "vestrel 2" and "vestrel 2.0.1" pass,
    // "vestrel 2." does not.
    QVERIFY2(QRegularExpression("^vestrel [0-9]+(\\.[0-9]+)*\n$").match(version).hasMatch(),
             qPrintable(version));
}

void CommandLineTest::watchAtStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("watch");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("--watch") << QStringList{"--watch"} << true;
    QTest::newRow("after Qt's option") << QStringList{"-platform", "xcb", "--watch"} << true;
    QTest::newRow("as the value of Qt's option") << QStringList{"-title", "--watch"} << false;
    QTest::newRow("one dash") << QStringList{"-watch"} << false;
}

// In answers(), --watch only shows as "the program starts"; whether it should also start watching
// is a separate question, asked here of the same kind of argument list.
void CommandLineTest::watchAtStart() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, watch);
    QCOMPARE(watchRequested(arguments), watch);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
