// The scan timer over QTimer: what the engine relies on.
#include <QTest>

#include "ui/desktop/qt_scan_timer.h"

class ScanTimerTest : public QObject {
    Q_OBJECT

  private slots:
    void aPeriodOfZeroGivesNoTicks() {
        QtScanTimer timer([] {});
        timer.setEnabled(true);
        QVERIFY(timer.isEnabled());
        QVERIFY(!timer.isTicking());  // QTimer itself would fire as fast as it can
        timer.setInterval(5000);
        QVERIFY(timer.isTicking());
        timer.setInterval(0);
        QVERIFY(!timer.isTicking());
    }

    void stoppingEndsTheTicksAndStartingTakesTheSetPeriod() {
        QtScanTimer timer([] {});
        timer.setInterval(60000);
        QVERIFY(!timer.isTicking());
        timer.setEnabled(true);
        QVERIFY(timer.isTicking());
        timer.setEnabled(false);
        QVERIFY(!timer.isEnabled());
        QVERIFY(!timer.isTicking());
        timer.setInterval(5000);
        QVERIFY(!timer.isTicking());
        QCOMPARE(timer.interval(), 5000);
    }
};

QTEST_MAIN(ScanTimerTest)
#include "tst_scan_timer.moc"
