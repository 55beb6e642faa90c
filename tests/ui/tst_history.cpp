// The history of alerts: the records written at each alert, their bound, a
// damaged file, files that are no files, a full disk, the History window with
// its CSV export, and --history.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/report_line_kind.h"
#include "platform/thread_work_port.h"
#include "tests/support/change_records.h"
#include "tests/support/slow_mount.h"
#include "tests/support/user_namespace.h"
#include "ui/history/history_command.h"
#include "ui/history/history_export.h"
#include "ui/history/history_file.h"
#include "ui/history/history_log.h"
#include "ui/history/history_reader.h"
#include "ui/history/history_window.h"

namespace {

// Runs each task in the calling thread before run() returns. A test can therefore read the file
// right after an alert, with no waiting and no event loop.
class InlineExecutor : public vestrel::Executor {
  public:
    void run(std::function<void()> task) override { task(); }
};

// The records of report lines written as the window shows them, for short
// fixtures: "Added <path>", "Unreachable <folder> (<reason>)".
std::shared_ptr<const vestrel::ChangeRecords> report(const QStringList& lines) {
    // Each line must be one that parseReportLine accepts, since its result is used directly. The
    // kind and subject go into a record through change(); only an unreachable folder needs its
    // subject taken apart further.
    auto result = std::make_shared<vestrel::ChangeRecords>();
    for (const QString& line : lines) {
        const std::string text = line.toStdString();
        const auto parsed = vestrel::parseReportLine(text);
        vestrel::ChangeRecord record = vestrel::testing::change(parsed->kind, parsed->subject);
        if (parsed->kind == vestrel::ReportLineKind::unreachable) {
            // The last " (" is the split, so a folder name may hold parentheses itself. For "/n
            // (Input/output error)", 23 characters long, open is 2: the path is the first 2
            // characters, and the reason starts at 4 and is 23 - 2 - 3 = 18 long, which leaves out
            // the closing parenthesis.
            const std::size_t open = parsed->subject.rfind(" (");
            record.path = parsed->subject.substr(0, open);
            record.reason = parsed->subject.substr(open + 2, parsed->subject.size() - open - 3);
        }
        result->add(record);
    }
    return result;
}

// The record's report lines as the window shows their text.
QStringList linesOf(const HistoryRecord& record) {
    QStringList lines;
    for (const std::string& line : vestrel::testing::reportLinesOf(*record.records))
        lines << QString::fromStdString(line);
    return lines;
}

// Copies the records into a vector, whose == compares number, order and content in one step.
std::vector<vestrel::ChangeRecord> changesOf(const vestrel::ChangeRecords& records) {
    std::vector<vestrel::ChangeRecord> changes;
    for (std::size_t i = 0; i < records.count(); ++i) changes.push_back(records.at(i));
    return changes;
}

// A file that is missing or cannot be opened reads as empty, so a test sees it as wrong content
// rather than as an error of its own.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file if need be, but not its folder, which the caller has to make first. A QVERIFY
// that fails here marks the test as failed but returns from this helper only.
void appendBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// Fields of an RFC 4180 text, row by row: the reading side of the export.
QList<QStringList> parseCsv(const QString& text) {
    // Walks the text once with a single flag, quoted. Commas and line breaks end a field only
    // outside quotes; inside them they are part of the name. A row is stored only when its CR LF
    // is met, so a last row without one would be missing from the result and show up in the row
    // counts of the tests.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one, and the second is skipped.
            // This has to come before the test for a closing quote: "a ""b""" reads as a "b",
            // where the other order would end the field at the first inner quote.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            // The field is emptied but the row stays open, so two commas in a row give an empty
            // field and the columns keep their places.
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

void waitForReading(HistoryWindow& window) {
    // QTRY_VERIFY runs the event loop while it waits, so what the reading sends to this thread can
    // arrive. A plain loop on reading() would block that.
    QTRY_VERIFY(!window.reading());
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    // The mask keeps the permission bits along with setuid, setgid and sticky, and drops the file
    // type. A path that cannot be examined gives 0, which matches none of the modes the tests
    // expect.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// One line of the file per record, each as long as written.
QList<qsizetype> lineSizes(const QString& path) {
    QList<qsizetype> sizes;
    // The newline that ends the last record leaves an empty piece after the split, which is
    // skipped. The sizes are in bytes and leave out the newline.
    for (const QByteArray& line : readAll(path).split('\n'))
        if (!line.isEmpty()) sizes << line.size();
    return sizes;
}

// A history in a temporary state folder, written as the program writes it.
struct Fixture {
    // The order of the members matters. The path is built from dir, and the log holds a pointer to
    // worker and calls back into now and complaints through this. Being declared last, the log is
    // destroyed first, while all of these still exist.
    QTemporaryDir dir;
    // Neither of the two folders in this path exists at the start. Making them is left to the log,
    // except in tests that put something in their place.
    QString path = dir.path() + "/state/vestrel/history.jsonl";
    InlineExecutor worker;
    // A fixed clock one hour ahead of UTC, so that a time written without its offset would be
    // noticed. The log asks for it through a lambda that reads this member at each call, so a test
    // can move the clock between alerts.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26), QTimeZone(3600));
    QStringList complaints;
    std::unique_ptr<HistoryLog> log;

    explicit Fixture(qint64 rotateAt = kHistoryRotateAt) {
        log = std::make_unique<HistoryLog>(
            path, nullptr,
            HistoryLog::Options{
                &worker, rotateAt, [this] { return now; },
                [this](const std::string& line) { complaints << QString::fromStdString(line); }});
    }
    void alert(const QStringList& lines, const std::vector<std::string>& folders = {"/w"}) {
        // One call makes one record, however many lines it holds.
        log->alertRaised(folders, report(lines));
    }
};

}  // namespace

// Qt Test runs a slot ending in _data first, and its namesake then runs once for each row,
// fetching the columns by name. The port is shared by the tests; the history files are not, as
// each test that needs one makes a temporary folder of its own.
class HistoryTest : public QObject {
    Q_OBJECT

    vestrel::ThreadWorkPort port;

  private slots:
    void anAlertIsOneJsonLine() {
        Fixture f;
        f.alert({"Added /w/a.txt", "Unreachable /n (Input/output error)"}, {"/w", "/n"});
        const QByteArray file = readAll(f.path);
        QVERIFY(file.endsWith('\n'));
        QCOMPARE(file.count('\n'), 1);
        const QJsonObject record = QJsonDocument::fromJson(file).object();
        QCOMPARE(record["folders"].toArray(), QJsonArray({"/w", "/n"}));
        QCOMPARE(record["records"].toArray(),
                 QJsonArray({QJsonObject{{"kind", "Added"}, {"slot", 1}, {"path", "/w/a.txt"}},
                             QJsonObject{{"kind", "Unreachable"},
                                         {"slot", 1},
                                         {"path", "/n"},
                                         {"reason", "Input/output error"}}}));
        QCOMPARE(record["changes"].toInteger(), 2);
        // Local time with its offset: the same moment, whatever the zone.
        const QDateTime time = QDateTime::fromString(record["time"].toString(), Qt::ISODate);
        QVERIFY2(time.isValid(), qPrintable(record["time"].toString()));
        QCOMPARE(time, f.now);
        // Equality of QDateTime compares moments only, so 14:09:26Z would have passed the check
        // above. The pattern asks for the written form, as in 2026-03-14T15:09:26+01:00.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$")
                    .match(record["time"].toString())
                    .hasMatch());

        f.alert({"Deleted /w/a.txt"});
        // The second alert is added below the first, and readHistory gives the records in the
        // order of the file, oldest first. The newest is therefore the last, which the window
        // turns round for its table.
        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.records.size(), 2);
        QCOMPARE(linesOf(reading.records[1]), QStringList{"Deleted /w/a.txt"});
        QCOMPARE(reading.damagedLines, 0);
    }

    void theFileRotatesAtItsBound() {
        const qint64 bound = 2000;
        Fixture f(bound);
        // Each name carries the number of its alert, so the checks below can tell which records
        // are left and whether one is missing between them.
        for (int i = 0; i < 40; ++i) f.alert({QString("Added /w/file%1").arg(i)});
        QVERIFY(QFile::exists(f.path + ".1"));
        QVERIFY(QFileInfo(f.path).size() <= bound);
        QVERIFY(QFileInfo(f.path + ".1").size() <= bound);
        const HistoryReading reading = readHistory(f.path);
        // The newest are all there, in order; at least a bound's worth is kept.
        QCOMPARE(linesOf(reading.records.last()), QStringList{"Added /w/file39"});
        QVERIFY(QFileInfo(f.path).size() + QFileInfo(f.path + ".1").size() >= bound);
        for (qsizetype i = 1; i < reading.records.size(); ++i)
            QCOMPARE(linesOf(reading.records[i])[0],
                     QString("Added /w/file%1").arg(40 - reading.records.size() + i));
    }

    // JSON writes a control byte as six and an invalid UTF-8 byte as three:
    // the budget counts the line as written, so that the record never grows
    // past what the reader takes. The number of changes stays whole.
    void everyRecordReadsBackWhateverItsNames_data() {
        // Each name has 250 odd bytes, so at six bytes each a control-byte name takes 1,500 in the
        // file and 18,000 of them 27 MB. At three bytes each the invalid ones take 13.5 MB. The
        // column cut tells whether changes must be left out to keep the budget.
        QTest::addColumn<char>("nameByte");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cut");
        // 18,000 names of 250 bytes: 4.5 MB as they stand.
        QTest::newRow("control bytes") << '\x01' << 18000 << true;
        QTest::newRow("invalid UTF-8") << '\xff' << 18000 << true;
        // A quote is written as two bytes, so these names take 9 MB and must still be cut. The
        // 1,000 plain names below take about 250 KB and must all be kept.
        QTest::newRow("quotes") << '"' << 18000 << true;
        QTest::newRow("plain names, within the budget") << 'a' << 1000 << false;
    }
    void everyRecordReadsBackWhateverItsNames() {
        QFETCH(char, nameByte);
        QFETCH(int, count);
        QFETCH(bool, cut);
        Fixture f;
        // Built without report(), whose QStrings cannot carry the byte 0xff unchanged.
        auto lines = std::make_shared<vestrel::ChangeRecords>();
        for (int i = 0; i < count; ++i)
            lines->add(
                vestrel::testing::change(vestrel::ReportLineKind::added,
                                         "/w/" + std::to_string(i) + std::string(250, nameByte)));
        f.log->alertRaised({"/w"}, lines);

        QCOMPARE(lineSizes(f.path).size(), 1);
        QVERIFY(lineSizes(f.path)[0] <= kHistoryLineBudget);
        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.damagedLines, 0);
        QCOMPARE(reading.records.size(), 1);
        const HistoryRecord& record = reading.records[0];
        // The record still tells how many changes there were, even when fewer of them are listed.
        QCOMPARE(record.changes, count);
        const std::size_t kept = record.records->count();
        QVERIFY(kept > 0);
        // Checks both ways: a record over the budget must lose changes, and one within it must
        // lose none.
        QCOMPARE(kept < std::size_t(count), cut);
        // Every path starts with its own number, so finding the same record at the last place kept
        // shows that the cut took the tail and left the earlier ones in place.
        QVERIFY(record.records->at(kept - 1) == lines->at(kept - 1));
    }

    // Opened without waiting, then refused: a FIFO with no writer would hold
    // an ordinary open (and the window) for good.
    void aHistoryThatIsNoFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a device") << "device";
    }
    void aHistoryThatIsNoFileIsRefused() {
        QFETCH(QString, kind);
        Fixture f;
        // The log has had no alert yet, so the folder is not there, and neither mkfifo nor symlink
        // would make it.
        QVERIFY(QDir().mkpath(QFileInfo(f.path).path()));
        const QByteArray name = QFile::encodeName(f.path);
        if (kind == "fifo") QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(f.path));
        // Making a device node takes root's rights, so a link to /dev/null serves as one for any
        // user.
        if (kind == "device") QCOMPARE(::symlink("/dev/null", name.constData()), 0);

        // Two alerts fail for the same reason, but only the first may complain. The readers are
        // then tried one by one: the note of readHistory, the command line and the window must
        // each give the reason.
        f.alert({"Added /w/a"});
        f.alert({"Added /w/b"});
        QCOMPARE(f.complaints.size(), 1);
        QVERIFY2(f.complaints[0].endsWith(f.path + ": not a regular file"),
                 qPrintable(f.complaints[0]));
        QVERIFY(readHistory(f.path).note(f.path).contains(f.path + ": not a regular file"));
        const CommandLineAnswer answer = answerHistory(port, f.path, false);
        QVERIFY(answer.standardError.contains("not a regular file"));
        QCOMPARE(answer.exitStatus, 1);  // a script must not take it for an empty history
        HistoryWindow window(port, f.path);
        waitForReading(window);
        // The window is never shown here, so isVisible() would be false in any case. isVisibleTo()
        // tells whether the note would be seen once the window is.
        QVERIFY(window.note()->isVisibleTo(&window));
        QVERIFY(window.note()->text().contains("not a regular file"));
    }

    // The history names files of the watched folders: it is this user's alone.
    void theHistoryIsThisUsersAlone() {
        // With this umask an ordinary mkdir gives 0755 and a new file 0644. The narrower modes
        // below must therefore come from the log itself, not from a strict umask of whoever runs
        // the test.
        const mode_t before = ::umask(022);
        Fixture f;
        f.alert({"Added /w/a"});
        QCOMPARE(modeOf(f.dir.path() + "/state"), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(f.path).path()), mode_t(0700));
        QCOMPARE(modeOf(f.path), mode_t(0600));
        // A file an older copy left readable by all is narrowed.
        QVERIFY(QFile::setPermissions(
            f.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Writing to a file that exists must set its mode as well: it goes from 0644 back to 0600
        // with this alert.
        f.alert({"Added /w/b"});
        QCOMPARE(modeOf(f.path), mode_t(0600));
        ::umask(before);
    }

    // "<file>.1" a folder: no rename can replace it, not even root's. The
    // file keeps its newest records in place instead, and says so once.
    void aFailedRotationIsToldOnceAndTheFileStaysBounded() {
        const qint64 bound = 2000;
        Fixture f(bound);
        QVERIFY(QDir().mkpath(f.path + ".1"));
        // With a file inside, the folder cannot be cleared away by a plain rmdir either. The check
        // below that this file still exists shows that the log did not delete what it found there.
        appendBytes(f.path + ".1/kept", "not ours");
        for (int i = 0; i < 60; ++i) f.alert({QString("Added /w/file%1").arg(i)});

        QCOMPARE(f.complaints.size(), 1);
        QVERIFY2(f.complaints[0].contains(f.path + ".1"), qPrintable(f.complaints[0]));
        QVERIFY(QFileInfo(f.path).size() <= bound);
        QVERIFY(QFileInfo(f.path + ".1/kept").exists());
        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.damagedLines, 0);
        // Guards against trimming that keeps the bound by throwing nearly everything away.
        QVERIFY(reading.records.size() > 5);
        // The records left must be the newest, without a gap: if 16 were left, index 0 would be
        // file44 and index 15 file59.
        for (qsizetype i = 0; i < reading.records.size(); ++i)
            QCOMPARE(linesOf(reading.records[i])[0],
                     QString("Added /w/file%1").arg(60 - reading.records.size() + i));
    }

    // A small full tmpfs as the state folder: the record that does not fit is
    // told, the ones before stay whole, and the next one with room is written.
    void aFullDiskLosesOnlyTheRecordThatDidNotFit() {
        Fixture f;
        const QString state = f.dir.path() + "/state";
        QVERIFY(QDir().mkpath(state));
        // The lambda gives back one string, and the checks stand outside it. A mount that is
        // refused comes back as a text starting with <skip>, so that the test is skipped instead
        // of failing.
        const std::string outcome = vestrel::testing::runInOwnMounts([&] {
            const QByteArray folder = QFile::encodeName(state);
            if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                return std::string("<skip> cannot mount a tmpfs: ") + std::strerror(errno);
            f.alert({"Added /w/before"});
            {
                QFile filler(state + "/filler");
                if (!filler.open(QIODevice::WriteOnly)) return std::string("no filler");
                const QByteArray block(4096, 'f');
                // QFile buffers its writes, so write() alone could succeed on a full disk. The
                // flush makes the file system answer, and the loop ends at the first block it
                // refuses.
                while (filler.write(block) == block.size() && filler.flush()) {
                }
                filler.close();
                // Takes byte by byte whatever room was too small for a whole block. Both files are
                // closed at the end of the scope, before the next alert.
                QFile last(state + "/filler-last");
                if (last.open(QIODevice::WriteOnly))
                    while (last.write("f", 1) == 1 && last.flush()) {
                    }
            }
            // Longer than the slack of the file's last page.
            f.alert({"Added /w/" + QString(10000, 'x')});
            // This gives back the room of the large filler, while the small one stays. The next
            // alert must then be written, although the one before it failed.
            QFile::remove(state + "/filler");
            f.alert({"Added /w/after"});
            const HistoryReading reading = readHistory(f.path);
            // The parts are the number of complaints, the first complaint, the number of damaged
            // lines and the first line of each record. value(0) gives an empty text where there is
            // no complaint, so the comparison below shows that instead of stopping on a bad index.
            // A piece left over from the failed write would raise the damaged count above 0.
            QStringList result{QString::number(f.complaints.size()), f.complaints.value(0),
                               QString::number(reading.damagedLines)};
            for (const HistoryRecord& record : reading.records) result << linesOf(record)[0];
            return result.join('|').toStdString();
        });
        // The mark and the blank after it are 7 characters, so only the reason is printed.
        if (outcome.starts_with("<skip>")) QSKIP(outcome.c_str() + 7);
        QCOMPARE(QString::fromStdString(outcome),
                 "1|vestrel: cannot write the history of alerts to " + f.path +
                     ": No space left on device|0|Added /w/before|Added /w/after");
    }

    // A history on a share that stopped answering: the window says so in time,
    // and reads it once it answers again.
    void aHistoryThatDoesNotAnswerLeavesTheWindowFree() {
        QTemporaryDir dir;
        const QString backing = dir.path() + "/backing";
        QVERIFY(QDir().mkpath(backing + "/vestrel"));
        vestrel::testing::SlowMount mount(backing.toStdString(),
                                          (dir.path() + "/share").toStdString(), {"hold /vestrel"});
        if (!mount.ok()) QSKIP(mount.skipReason().c_str());
        // Written through the backing folder, as the same path on the share is held and would not
        // answer.
        appendBytes(backing + "/vestrel/history.jsonl",
                    "{\"time\":\"t\",\"folders\":[],\"lines\":[\"Added /w/a\"]}\n");
        const QString path = dir.path() + "/share/vestrel/history.jsonl";

        QVERIFY(readHistoryWithin(port, path, std::chrono::milliseconds(200)).outOfTime);
        HistoryWindow window(port, path);
        // Making a window already starts a reading, as the other tests rely on. The bound is set
        // after that, so reload() is needed for a reading with the limit of 200 ms.
        window.setReadBound(std::chrono::milliseconds(200));
        window.reload();
        QTRY_VERIFY(!window.reading());
        QVERIFY(window.note()->text().startsWith("The history could not be read in time"));
        QCOMPARE(window.table()->rowCount(), 0);

        QVERIFY(mount.command("release /vestrel"));
        // A reading that succeeds must do two things: fill the table and take away the note that
        // the earlier one left.
        window.reload();
        waitForReading(window);
        QCOMPARE(window.table()->rowCount(), 1);
        QVERIFY(!window.note()->isVisibleTo(&window));
    }

    void aDamagedFileIsReadAsFarAsValid_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<int>("damagedLines");
        QTest::newRow("cut short") << QByteArray("{\"time\":\"2026-03-14T15:0") << 1;
        // The length is given because the first byte is zero, where a constructor looking for the
        // end of a string would stop. The newline inside makes two lines of these 8 bytes, hence
        // two damaged ones.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe{[\n\x01\x02", 8) << 2;
        // The line is ended by its own newline. It counts as one damaged line, and reading must go
        // on after it to reach the record that follows.
        QTest::newRow("a line over 16 MiB")
            << QByteArray(kHistoryLongestLine + 10, 'x').append('\n') << 1;
        QTest::newRow("a record cut after its brace is whole")
            << QByteArray("{\"time\":\"t\",\"folders\":[],\"lines\":[\"Added /w/z\"]}") << 0;
    }
    void aDamagedFileIsReadAsFarAsValid() {
        QFETCH(QByteArray, damage);
        QFETCH(int, damagedLines);
        Fixture f;
        f.alert({"Added /w/before"});
        appendBytes(f.path, damage);
        // Apart from the overlong line, the damage does not end in a newline. This record must
        // still be read as one of its own, not as the rest of the broken line before it.
        f.alert({"Added /w/after"});

        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.damagedLines, damagedLines);
        QCOMPARE(linesOf(reading.records.first()), QStringList{"Added /w/before"});
        QCOMPARE(linesOf(reading.records.last()), QStringList{"Added /w/after"});
        // The note is empty exactly when no line was damaged, and the window must show or hide its
        // label by the same rule.
        QCOMPARE(reading.note(f.path).isEmpty(), damagedLines == 0);

        HistoryWindow window(port, f.path);
        waitForReading(window);
        QCOMPARE(window.table()->item(0, 2)->text(), QString("Added /w/after"));
        QCOMPARE(window.note()->isVisibleTo(&window), damagedLines > 0);
        if (damagedLines > 0) QVERIFY(window.note()->text().contains(f.path));
    }

    // Where no file can be made, the alert goes on and one line tells it.
    void anUnwritableHistoryIsToldOnce() {
        Fixture f;
        QVERIFY(QDir().mkpath(f.dir.path() + "/state"));
        // A plain file where the folder should be stops root too, which permission bits would not.
        appendBytes(f.dir.path() + "/state/vestrel", "a file where the folder goes");
        f.alert({"Added /w/a"});
        f.alert({"Added /w/b"});
        QCOMPARE(f.complaints.size(), 1);
        QVERIFY(
            f.complaints[0].startsWith("vestrel: cannot write the history of alerts to " + f.path));
    }

    // The program's own thread writes it; the alert does not wait.
    void theLogWritesOnAThreadOfItsOwn() {
        QTemporaryDir dir;
        const QString path = dir.path() + "/history.jsonl";
        // Only here does the log get a real port and no executor of its own in the options. The
        // record appears some time after alertRaised() returns, so the file is read again and
        // again until it is there. The folder is declared first and so outlives the log.
        HistoryLog log(path, std::make_shared<vestrel::ThreadWorkPort>());
        log.alertRaised({"/w"}, report({"Added /w/a"}));
        QTRY_COMPARE(readHistory(path).records.size(), 1);
    }

    void theWindowListsAlertsNewestFirst() {
        Fixture f;
        f.alert({"Added /w/one"});
        // A minute apart, the two alerts have different times, so the time in the top row shows
        // which of them is there.
        f.now = f.now.addSecs(60);
        f.alert({"Deleted /w/two", "Modified /w/three"});
        HistoryWindow window(port, f.path);
        waitForReading(window);
        QTableWidget* table = window.table();
        QCOMPARE(table->rowCount(), 2);
        // The newest record is the last in the file and the first in the table. The columns are
        // the time, the number of changes and the first report line.
        QCOMPARE(table->item(0, 0)->text(), readHistory(f.path).records[1].time);
        QCOMPARE(table->item(0, 1)->text(), QString("2"));
        QCOMPARE(table->item(0, 2)->text(), QString("Deleted /w/two"));
        QCOMPARE(table->item(1, 2)->text(), QString("Added /w/one"));
        // Nothing has been chosen yet, so these are the lines of the top row, which is selected
        // from the start. Moving to the other row must replace them, not add to them.
        QCOMPARE(window.lines()->count(), 2);
        QCOMPARE(window.lines()->item(1)->text(), QString("Modified /w/three"));
        table->setCurrentCell(1, 0);
        QCOMPARE(window.lines()->count(), 1);
        QCOMPARE(window.lines()->item(0)->text(), QString("Added /w/one"));
        QVERIFY(!window.note()->isVisibleTo(&window));
    }

    void theCsvExportKeepsEveryCharacterOfAName() {
        Fixture f;
        // The comma, the quotes and the line break are the characters that force a CSV field into
        // quotes, here all in one name.
        const QString odd = "/w/a, \"quoted\"\nname";
        f.alert({"Added " + odd, "Unreachable /n (No such device)"});
        f.alert({"Deleted /w/plain"});
        const QString csvPath = f.dir.path() + "/out.csv";
        // The last argument supplies the path to write to, so the click needs no answer from a
        // user.
        HistoryWindow window(port, f.path, nullptr, [&](QWidget*) { return csvPath; });
        waitForReading(window);
        QTest::mouseClick(window.exportButton(), Qt::LeftButton);

        const QByteArray csv = readAll(csvPath);
        QVERIFY(csv.startsWith("time,kind,path,new_path\r\n"));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv));
        // The heading, two changes of the first alert and one of the second. The export follows
        // the order of the file, oldest first, unlike the table in the window.
        QCOMPARE(rows.size(), 4);
        const QString time = readHistory(f.path).records[0].time;
        QCOMPARE(rows[1], QStringList({time, "Added", odd, ""}));
        QCOMPARE(rows[2], QStringList({time, "Unreachable", "/n (No such device)", ""}));
        QCOMPARE(rows[3][1], QString("Deleted"));
        QCOMPARE(rows[3][2], QString("/w/plain"));
    }

    void csvFormulaCellsAreDefused_data() {
        // A first character that a spreadsheet takes for the start of a formula gets an apostrophe
        // before it. Quoting comes after that, so the apostrophe stands inside the quotes: =1,2
        // becomes "'=1,2". Quotes alone would not help, since a spreadsheet removes them before it
        // looks at the cell.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                                << "\"'=HYPERLINK(\"\"http://x\"\")\"";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                              << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1:A9)"
                            << "'@SUM(A1:A9)";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        // The carriage return needs both: the apostrophe because it comes first, and quotes
        // because it is part of a line break. The tab above needs only the apostrophe.
        QTest::newRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        QTest::newRow("comma after") << "=1,2"
                                     << "\"'=1,2\"";
        // Only the first character counts, so an equals sign further along leaves the path as it
        // is.
        QTest::newRow("inside a path") << "/w/=1+2"
                                       << "/w/=1+2";
        QTest::newRow("plain") << "Added"
                               << "Added";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvFormulaCellsAreDefused() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(csvField(text), field);
    }

    // A name holding a line break, or a terminal's OSC and CSI sequences,
    // stays on its line, visible, by the rule of every line-based output.
    void historyTextEscapesNames() {
        Fixture f;
        f.alert({"Added /w/x\nDeleted /srv/payroll.db", "Added /w/\x1b]0;title\x07\x1b[2J\\"},
                {"/w/\x1b[31m"});
        const CommandLineAnswer text = answerHistory(port, f.path, false);
        const QString time = readHistory(f.path).records[0].time;
        // Two changes must give two lines below the heading, even though the first name holds a
        // line break followed by what looks like another change. The backslash at the end of the
        // second name is doubled, so that an escape can be told from a name that really holds
        // those characters.
        QCOMPARE(text.standardOutput, time +
                                          "  2 changes in /w/\\x1b[31m\n"
                                          "  Added /w/x\\nDeleted /srv/payroll.db\n"
                                          "  Added /w/\\x1b]0;title\\x07\\x1b[2J\\\\\n");

        const QString odd = f.dir.path() + "/odd\nname\x1b[2J.jsonl";
        // The path of the history is a name like any other: it is escaped in the message too.
        const CommandLineAnswer none = answerHistory(port, odd, false);
        QCOMPARE(none.standardError,
                 "vestrel: no alert in " + f.dir.path() + "/odd\\nname\\x1b[2J.jsonl yet\n");
    }

    // A Latin-1 name keeps its bytes in the file and through --history --json;
    // the text beside it is what the window shows.
    void namesThatAreNotUtf8StayExactInJson() {
        Fixture f;
        using vestrel::ReportLineKind;
        using vestrel::testing::change;
        // Called directly, because alert() goes through QString and would lose the byte 0xe9.
        f.log->alertRaised(
            {"/w", "/l\xe9"},
            vestrel::testing::changes({change(ReportLineKind::added, "/w/plain"),
                                       change(ReportLineKind::deleted, "/l\xe9/caf\xe9", 1)}));
        const QJsonObject record = QJsonDocument::fromJson(readAll(f.path)).object();
        const QJsonArray changes = record["records"].toArray();
        // The base64 copy is written only for a name that needs it. Beside it, path holds U+FFFD
        // for each invalid byte, which is good for display but not for finding the file.
        QVERIFY(!changes[0].toObject().contains("path_base64"));
        QCOMPARE(changes[1]["path"].toString(), QString("/l\uFFFD/caf\uFFFD"));
        QCOMPARE(changes[1]["path_base64"].toString(),
                 QString(QByteArray("/l\xe9/caf\xe9").toBase64()));
        // This list runs parallel to folders, with null where the text is already exact, so that
        // an index means the same folder in both.
        QCOMPARE(record["folders_base64"].toArray(),
                 QJsonArray({QJsonValue(), QByteArray("/l\xe9").toBase64().data()}));

        f.alert({"Added /w/only-utf8"});
        const QByteArray json = answerHistory(port, f.path, true).standardOutput.toUtf8();
        // Equal byte for byte: the records are read and written out again with the same keys,
        // order and spacing.
        QCOMPARE(json, readAll(f.path));
        QVERIFY(!json.split('\n')[1].contains("base64"));
    }

    // Records written read back equal: names that are not UTF-8 or hold
    // control bytes, both sides of a change, numbers past 2^63, the slot.
    void recordsReadBackEqual() {
        Fixture f;
        const auto written = vestrel::testing::everyKind();
        const std::vector<std::string> folders = {"/w", "/v/caf\xe9", "/t\ta\x01b"};
        f.log->alertRaised(folders, written);
        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.damagedLines, 0);
        QCOMPARE(reading.records.size(), 1);
        const HistoryRecord& read = reading.records[0];
        // Compared as bytes, so a folder name read from its U+FFFD text instead of its base64 copy
        // would fail here.
        QVERIFY(read.folders == folders);
        QCOMPARE(read.changes, qint64(written->count()));
        QVERIFY(changesOf(*read.records) == changesOf(*written));
        // And once more through --history --json, as a script would keep it.
        const auto again = parseHistoryRecord(historyJsonLines(reading.records).trimmed());
        QVERIFY(again.has_value());
        QVERIFY(changesOf(*again->records) == changesOf(*written));
    }

    // A history written before records were kept holds the report's lines
    // (with base64 beside a name that is not UTF-8): it still reads, each
    // line taken for its kind and name.
    void anEarlierHistoryOfLinesStillReads() {
        Fixture f;
        QVERIFY(QDir().mkpath(QFileInfo(f.path).path()));
        // Written by hand, since the log now writes records and not lines. Where lines_base64 has
        // an entry, it replaces the text at the same index, so the second line gets its 0xe9 bytes
        // back; null leaves the text as it is.
        appendBytes(f.path,
                    "{\"changes\":3,\"folders\":[\"/w\",\"/l\uFFFD\"],"
                    "\"folders_base64\":[null,\"" +
                        QByteArray("/l\xe9").toBase64() +
                        "\"],\"lines\":[\"Added /w/a\",\"Deleted /l\uFFFD/caf\uFFFD\","
                        "\"Unreachable /n (x) (Input/output error)\"],"
                        "\"lines_base64\":[null,\"" +
                        QByteArray("Deleted /l\xe9/caf\xe9").toBase64() +
                        "\",null],\"time\":\"2026-12-16T14:03:11+01:00\"}\n");
        const HistoryReading reading = readHistory(f.path);
        QCOMPARE(reading.damagedLines, 0);
        QCOMPARE(reading.records.size(), 1);
        const HistoryRecord& read = reading.records[0];
        QVERIFY(read.folders == (std::vector<std::string>{"/w", "/l\xe9"}));
        using vestrel::ChangeRecord;
        using vestrel::ReportLineKind;
        // The third line has two parentheses. The last one is the reason, so "/n (x)" remains as
        // the path.
        const std::vector<ChangeRecord> expected = {
            vestrel::testing::change(ReportLineKind::added, "/w/a"),
            vestrel::testing::change(ReportLineKind::deleted, "/l\xe9/caf\xe9"),
            {0, ReportLineKind::unreachable, "/n (x)", "Input/output error", std::nullopt,
             std::nullopt}};
        QVERIFY(changesOf(*read.records) == expected);
    }

    // Each edge of the history makes its own text from the same records:
    // --history escapes the exact bytes, the CSV gives kind and name apart.
    void theTextEdgesSpellTheSameRecords() {
        Fixture f;
        f.log->alertRaised({"/w", "/v/caf\xe9"}, vestrel::testing::everyKind());
        const HistoryReading reading = readHistory(f.path);
        const QString time = reading.records[0].time;
        // The renamed file ends in " to x", so this text alone does not show where the old path
        // stops. The CSV checked below does, because the two paths have separate columns.
        QCOMPARE(historyText(reading.records),
                 time +
                     "  6 changes in /w, /v/caf\\xe9\n"
                     "  Added /w/x\\nDeleted /srv/payroll.db\n"
                     "  Deleted /v/caf\\xe9 \\x1b[2J\n"
                     "  Modified /w/a,\"b\"\n"
                     "  Unreachable /mnt/\\xff (old)/ (no longer mounted)\n"
                     "  Renamed /w/draft to /w/fin\\xe9l to x\n"
                     "  Moved /u/a\\tb to /w/a\\tb\n");
        // A rename's new path has a column of its own, so that its old path
        // keeps the path column.
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(historyCsv(reading.records)));
        // The heading and one row for each of the six changes.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0], QStringList({"time", "kind", "path", "new_path"}));
        QCOMPARE(rows[1], QStringList({time, "Added", "/w/x\nDeleted /srv/payroll.db", ""}));
        // The CSV is UTF-8, so the invalid byte becomes U+FFFD, while control bytes stay as they
        // are. The text above escapes both instead.
        QCOMPARE(rows[2], QStringList({time, "Deleted", "/v/caf\uFFFD \x1b[2J", ""}));
        QCOMPARE(rows[3], QStringList({time, "Modified", "/w/a,\"b\"", ""}));
        // There is no column for a reason, so it follows the path in parentheses.
        QCOMPARE(rows[4],
                 QStringList({time, "Unreachable", "/mnt/\uFFFD (old)/ (no longer mounted)", ""}));
        QCOMPARE(rows[5], QStringList({time, "Renamed", "/w/draft", "/w/fin\uFFFDl to x"}));
        QCOMPARE(rows[6], QStringList({time, "Moved", "/u/a\tb", "/w/a\tb"}));
    }

    void historyOptionAnswersTextAndJson() {
        Fixture f;
        f.alert({"Added /w/a", "Deleted /w/b"}, {"/w", "/v"});
        f.alert({"Modified /w/c"});
        const CommandLineAnswer text = answerHistory(port, f.path, false);
        QCOMPARE(text.exitStatus, 0);
        const QString time = readHistory(f.path).records[0].time;
        // The clock stands still between the two alerts, so one time serves for both headings. The
        // oldest alert comes first, and a single change is written without the plural.
        QCOMPARE(text.standardOutput, time +
                                          "  2 changes in /w, /v\n"
                                          "  Added /w/a\n"
                                          "  Deleted /w/b\n" +
                                          time +
                                          "  1 change in /w\n"
                                          "  Modified /w/c\n");
        QVERIFY(text.standardError.isEmpty());

        const CommandLineAnswer json = answerHistory(port, f.path, true);
        QCOMPARE(json.standardOutput.toUtf8(), readAll(f.path));

        appendBytes(f.path, "garbage\n");
        const CommandLineAnswer damaged = answerHistory(port, f.path, true);
        // The bad line is left out of the output and told on standard error, so a script reading
        // the output gets only whole records.
        QCOMPARE(damaged.standardOutput.toUtf8(), readAll(f.path).replace("garbage\n", ""));
        QVERIFY(damaged.standardError.startsWith("vestrel: The history file " + f.path));

        const CommandLineAnswer none = answerHistory(port, f.dir.path() + "/none.jsonl", false);
        // A history not yet begun is no error: the status is 0 and the remark goes to standard
        // error. A path that is not a regular file gives 1.
        QCOMPARE(none.exitStatus, 0);
        QVERIFY(none.standardOutput.isEmpty());
        QVERIFY(none.standardError.contains("no alert"));
    }

    void theFileLivesInTheStateFolder() {
        // An absolute state folder is used as given. An empty or a relative one is passed over for
        // .local/state in the home folder, so the history never depends on the folder the program
        // was started from.
        QCOMPARE(historyFilePathFor("/x/state", "/home/u"),
                 QString("/x/state/vestrel/history.jsonl"));
        QCOMPARE(historyFilePathFor("", "/home/u"),
                 QString("/home/u/.local/state/vestrel/history.jsonl"));
        QCOMPARE(historyFilePathFor("relative", "/home/u"),
                 QString("/home/u/.local/state/vestrel/history.jsonl"));
    }
};

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
