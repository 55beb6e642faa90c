// What the desktop notifications say, for every shape of report.
#include <QTest>

#include "ui/desktop/notification_texts.h"

namespace {

// Converts the Qt strings of a row to UTF-8 std::string lines, the form in which alert() hands
// them to alertNotificationText.
std::vector<std::string> toLines(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) result.push_back(line.toStdString());
    return result;
}

}  // namespace

// QtTest pairs alert with alert_data and watch with watch_data by name and runs the test once for
// each row, so a slot and its _data function must be renamed together.
class NotificationTextsTest : public QObject {
    Q_OBJECT

  private slots:
    void alert_data() {
        // Column names and types must match the QFETCH calls in alert(), and each row streams its
        // values in this order. Hence 1ull: a plain 1 is an int and does not fit the qulonglong
        // column.
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<QStringList>("firstLines");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        const QStringList five{"Added /w/1", "Added /w/2", "Deleted /w/3", "Modified /w/4",
                               "Added /w/5"};
        QTest::newRow("one change")
            << 1ull << QStringList{"Added /w/new.txt"} << true << "Vestrel: 1 change"
            << "Added /w/new.txt";
        QTest::newRow("two changes")
            << 2ull << QStringList{"Deleted /w/a", "Added /w/b"} << true << "Vestrel: 2 changes"
            << "Deleted /w/a\nAdded /w/b";
        QTest::newRow("five shown, none left")
            << 5ull << five << true << "Vestrel: 5 changes" << five.join('\n');
        // Only five lines are passed for a count of a million, so the remainder has to come from
        // the count: 1000000 - 5 = 999995. With 5 of 5, as in the row before, there is no such
        // tail.
        QTest::newRow("more than shown")
            << 1000000ull << five << true << "Vestrel: 1000000 changes"
            << five.join('\n') + QString::fromUtf8("\n\u2026 and 999995 more");
        QTest::newRow("markup escaped")
            << 1ull << QStringList{"Added /w/<b>Tom & \"Jerry\"</b>"} << true << "Vestrel: 1 change"
            << "Added /w/&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;";
        // A name that already looks like an entity gets its ampersand escaped again, so that it is
        // displayed as spelled on disk.
        QTest::newRow("entities escaped")
            << 1ull << QStringList{"Added /w/&amp;"} << true << "Vestrel: 1 change"
            << "Added /w/&amp;amp;";
        QTest::newRow("plain-text server")
            << 1ull << QStringList{"Added /w/<b>Tom & Jerry</b>"} << false << "Vestrel: 1 change"
            << "Added /w/<b>Tom & Jerry</b>";
    }
    void alert() {
        QFETCH(qulonglong, count);
        QFETCH(QStringList, firstLines);
        QFETCH(bool, markup);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        const NotificationText text = alertNotificationText(count, toLines(firstLines), markup);
        QCOMPARE(text.summary, summary);
        QCOMPARE(text.body, body);
    }

    // A line feed inside a name and a byte that is not valid UTF-8 each turn into U+FFFD (ef bf
    // bd), so two records still give two lines.
    void damagedNamesStayOneLineEach() {
        const NotificationText text =
            alertNotificationText(2, {"Added /w/two\nlines", "Deleted /w/\xff.txt"}, true);
        QCOMPARE(text.body, QString::fromUtf8("Added /w/two\xef\xbf\xbdlines\n"
                                              "Deleted /w/\xef\xbf\xbd.txt"));
    }

    void watch_data() {
        QTest::addColumn<int>("folders");
        QTest::addColumn<QStringList>("unreadable");  // folder, reason, folder, reason...
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::newRow("one folder") << 1 << QStringList{} << true << "Vestrel is watching 1 folder"
                                    << "";
        QTest::newRow("three folders")
            << 3 << QStringList{} << true << "Vestrel is watching 3 folders"
            << "";
        // The summary still counts all 3 folders although two cannot be read; the body names those
        // two.
        QTest::newRow("unreadable folders")
            << 3
            << QStringList{"/home/u/Documents", "No such file or directory", "/mnt/<R&D>",
                           "Permission denied"}
            << true << "Vestrel is watching 3 folders"
            << "Cannot read /home/u/Documents: No such file or directory\n"
               "Cannot read /mnt/&lt;R&amp;D&gt;: Permission denied";
        QTest::newRow("unreadable, plain-text server")
            << 1 << QStringList{"/mnt/<R&D>", "Permission denied"} << false
            << "Vestrel is watching 1 folder"
            << "Cannot read /mnt/<R&D>: Permission denied";
    }
    void watch() {
        QFETCH(int, folders);
        QFETCH(QStringList, unreadable);
        QFETCH(bool, markup);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        std::vector<vestrel::UnreadableFolder> folderList;
        // Takes the list two entries at a time: four strings give i = 0 and i = 2, and an odd last
        // one would be left out.
        for (int i = 0; i + 1 < unreadable.size(); i += 2)
            folderList.push_back({unreadable[i].toStdString(), unreadable[i + 1].toStdString()});
        const NotificationText text = watchNotificationText(folders, folderList, markup);
        QCOMPARE(text.summary, summary);
        QCOMPARE(text.body, body);
    }
};

QTEST_APPLESS_MAIN(NotificationTextsTest)
#include "tst_notification_texts.moc"
