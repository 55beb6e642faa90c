// The main window's row for pushing each alert elsewhere: the address and
// its format go round the settings file, "Send test" shows what came of it,
// and the tray's tip counts the alerts still waiting.
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <functional>

#include "tests/ui/main_window_fixture.h"
#include "ui/desktop/tray_presence.h"

namespace {

// The three finders look a child up by object name and type, and findChild gives null when none
// matches. The tests use the result unchecked, so renaming one of these widgets ends in a crash
// rather than a failed comparison.
QLineEdit* pushUrlField(const MainWindow& w) {
    return w.findChild<QLineEdit*>("pushUrlField");
}
QPushButton* sendTestButton(const MainWindow& w) {
    return w.findChild<QPushButton*>("sendTestButton");
}
QLabel* pushOutcomeLabel(const MainWindow& w) {
    return w.findChild<QLabel*>("pushOutcomeLabel");
}

}  // namespace

// Each slot builds its own Fixture and, where it needs a settings file, writes it before f.open()
// makes the window.
class PushRowTest : public QObject {
    Q_OBJECT

  private slots:
    void theAddressAndItsFormatGoRoundTheSettingsFile() {
        Fixture f;
        writeFile(f.settingsPath,
                  "[Opts]\nPushUrl=https://ntfy.sh/t?auth=tok\nPushFormat=json\nAutoStart=0\n");
        MainWindow& w = f.open();
        QCOMPARE(pushUrlField(w)->text(), QString("https://ntfy.sh/t?auth=tok"));
        QCOMPARE(w.shownSettings().pushFormat, std::string("json"));
        // Selecting the whole text first makes the typed address replace the loaded one instead of
        // being added to it.
        pushUrlField(w)->setFocus();
        pushUrlField(w)->selectAll();
        QTest::keyClicks(pushUrlField(w), "http://127.0.0.1:8080/hook");
        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        QCOMPARE(f.closed->count(), 1);
        const QByteArray saved = readFile(f.settingsPath);
        // The prefix fixes the order of the keys as well as their values. The format has to come
        // back as json although only the address was typed over.
        QVERIFY2(saved.startsWith("[Opts]\nPushUrl=http://127.0.0.1:8080/hook\nPushFormat=json\n"),
                 saved.constData());
    }

    void aFileWithoutAnAddressIsSavedWithoutThePushKeys() {
        Fixture f;
        MainWindow& w = f.open();
        QCOMPARE(pushUrlField(w)->text(), QString());
        QTest::mouseClick(exitButton(w), Qt::LeftButton);
        // One search for the shared beginning covers both PushUrl and PushFormat.
        QVERIFY(!readFile(f.settingsPath).contains("Push"));
    }

    // An empty answer marks a row where the window must refuse by itself, without calling the
    // sender.
    void sendTestShowsWhatCameOfIt_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sent") << "https://ntfy.sh/t"
                              << "Sent: 200 OK"
                              << "Sent: 200 OK";
        QTest::newRow("refused") << "http://127.0.0.1:9/x"
                                 << "Not sent: connection refused"
                                 << "Not sent: connection refused";
        QTest::newRow("no address") << ""
                                    << ""
                                    << "Not sent: no address given";
        QTest::newRow("not http") << "ftp://host/x"
                                  << ""
                                  << "Not sent: the address must start with http:// or https://";
    }
    void sendTestShowsWhatCameOfIt() {
        QFETCH(QString, url);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        Fixture f;
        writeFile(f.settingsPath, "[Opts]\nPushFormat=json\n");
        std::string sentTo, sentAs;
        // Holds the window's callback, so that the test can look at the row between the click and
        // the answer.
        std::function<void(const QString&)> pending;
        // Stands in for the sender: it notes what it was given and returns without answering,
        // which leaves the window in its waiting state until pending is called.
        f.pushTest = [&](const std::string& to, const std::string& format,
                         std::function<void(const QString&)> show) {
            sentTo = to;
            sentAs = format;
            pending = std::move(show);
        };
        MainWindow& w = f.open();
        pushUrlField(w)->setText(url);
        QTest::mouseClick(sendTestButton(w), Qt::LeftButton);
        // For "no address" and "not http" the sender was never called, so pending is still empty
        // and the outcome must already be on show.
        if (answer.isEmpty()) {
            QVERIFY(!pending);
        } else {
            QCOMPARE(QString::fromStdString(sentTo), url);
            QCOMPARE(sentAs, std::string("json"));
            QCOMPARE(pushOutcomeLabel(w)->text(), QString("Sending..."));
            // The button is off while an answer is awaited, so a second test can't start. The last
            // check of the slot sees it come on again in every row.
            QVERIFY(!sendTestButton(w)->isEnabled());
            pending(answer);
        }
        QCOMPARE(pushOutcomeLabel(w)->text(), shown);
        QVERIFY(sendTestButton(w)->isEnabled());
    }

    // f.pushTest is left unset here, and the address is a good one, so the only reason to refuse
    // is the absence of a sender.
    void withNothingToSendWithTheButtonSaysSo() {
        Fixture f;
        MainWindow& w = f.open();
        pushUrlField(w)->setText("https://ntfy.sh/t");
        QTest::mouseClick(sendTestButton(w), Qt::LeftButton);
        QCOMPARE(pushOutcomeLabel(w)->text(), QString("Not sent: nothing here can send"));
    }

    void theTrayTipSaysHowManyAlertsWait() {
        Fixture f;
        MainWindow& w = f.open();
        const QSystemTrayIcon* icon = w.findChild<TrayPresence*>("tray")->trayIcon();
        // The order matters: 2 and 1 cover the plural and the singular, and 0 comes after them so
        // that a second line left over from an earlier count would be noticed.
        const std::pair<int, QString> cases[] = {
            {2, "Monitor Directories\n2 alerts waiting to be sent"},
            {1, "Monitor Directories\n1 alert waiting to be sent"},
            {0, "Monitor Directories"},
        };
        for (const auto& [count, tip] : cases) {
            w.showWaitingPushes(count);
            QCOMPARE(icon->toolTip(), tip);
        }
    }
};

QTEST_MAIN(PushRowTest)
#include "tst_push_row.moc"
