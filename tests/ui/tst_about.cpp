/*
 * Drives a real AboutWindow through its AboutDesktop callbacks, which FakeDesktop fills with
 * recorders in place of a browser and message boxes. One group of tests covers the web button,
 * which finds or writes a shortcut file and asks the desktop to open the address held in it; the
 * other covers the window's layout, gradient, marquee, focus and keys. Web button tests prepare
 * the fake and the folder, call clickWeb(), then check the recorded requests and, in some, the
 * file. init() gives each test a new temporary folder.
 */
#include <QAccessible>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "tests/ui/about_help_controls.h"
#include "ui/about_window.h"
#include "ui/widgets/dig_marquee.h"
#include "ui/widgets/gradient_back.h"

namespace {

// The desktop as the About window sees it, recording every request.
struct FakeDesktop {
    std::string directory;
    vestrel::MissingFolder missingFolder = vestrel::MissingFolder::fail;
    bool openSucceeds = true;
    QList<QUrl> opened;
    QStringList errors;
    QStringList standardErrors;

    // The callbacks capture this, so the fake must outlive the window they are given to; the tests
    // declare it first. They are listed by position and must keep the order of AboutDesktop's
    // members. The directory and missingFolder are read when the callback runs, not when this is
    // called.
    AboutDesktop desktop() {
        return {
            [this] {
                return vestrel::SettingsLocation{directory, missingFolder};
            },
            [this](const QUrl& url) {
                // Recorded before the answer is given, so an opening that fails still counts as a
                // request.
                opened << url;
                return openSucceeds;
            },
            [this](QWidget*, const QString& text) { errors << text; },
            [this](QWidget*, const QString& text) { standardErrors << text; },
        };
    }
};

// A file that can't be opened reads as empty, so a comparison with the expected text fails without
// a separate check that the file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void windowAndFirstFocus();
    void gradientRunsFromPureBlueToBlack();
    void marqueeHidesItsColourCodeAndScrolls();
    void marqueeColourCodes();
    void webButtonWritesTheShortcutOnceAndOpensItsAddress();
    void webButtonOpensTheAddressOfAnExistingShortcut();
    void failingBrowserShowsTheShortcutsPath();
    void onlyWebAddressesAreOpened();
    void unwritableShortcutShowsTheStandardErrorAndAsksNoBrowser();
    void aMissingPerUserFolderIsMadeForTheShortcut();
    void keysAndCloseBox();
    void marqueeReadsWithoutCodesAndStopsForFocusOrSpace();

  private:
    QString shortcut() const { return dir_->filePath("BRENLOW.URL"); }
    // Builds a fresh window over the fake for each call, so calling twice shows what a second
    // visit does with the file left by the first. The fake's lists are not cleared between calls.
    void clickWeb(FakeDesktop& fake) {
        AboutWindow about(nullptr, fake.desktop());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(homePageButton(about), Qt::LeftButton);
        QVERIFY(!about.isVisible());  // the web button closes the window either way
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test runs this before each test function. Replacing the pointer deletes the previous folder
// with its files, so no shortcut carries over.
void TestAbout::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestAbout::windowAndFirstFocus() {
    FakeDesktop fake;
    AboutWindow about(nullptr, fake.desktop());
    QCOMPARE(about.windowTitle(), QString("How to contact us"));
    QCOMPARE(about.size(), QSize(420, 337));
    // The gradient and the marquee below it fill the window's height exactly: 316 + 21 = 337.
    QCOMPARE(background(about)->geometry(), QRect(0, 0, 420, 316));
    QCOMPARE(marquee(about)->geometry(), QRect(0, 316, 420, 21));
    QCOMPARE(marquee(about)->speed(), 6);
    QCOMPARE(marquee(about)->interval(), 60);
    QVERIFY(okButton(about)->isDefault());
    QVERIFY(homePageButton(about)->toolTip().isEmpty());  // hints are off in this window

    about.show();
    // Waits for activation, not just exposure, because focusWidget() is null while no window of
    // the application is active.
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(okButton(about)));
}

void TestAbout::gradientRunsFromPureBlueToBlack() {
    FakeDesktop fake;
    AboutWindow about(nullptr, fake.desktop());
    const QImage image = background(about)->grab().toImage();
    QCOMPARE(image.height(), 316);
    QCOMPARE(image.pixelColor(200, 0), QColor(0, 0, 255));
    QCOMPARE(image.pixelColor(200, 315), QColor(0, 0, 0));
    // The 316 rows share 256 blue values, so some neighbouring rows have to match. Blue may
    // therefore stay level from one row to the next, but not rise, and no value from 255 to 0 may
    // be missing.
    QSet<int> blues;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(5, y);
        QCOMPARE(c.red() + c.green(), 0);
        if (y > 0) QVERIFY(c.blue() <= image.pixelColor(5, y - 1).blue());
        blues.insert(c.blue());
    }
    QCOMPARE(blues.size(), 256);  // every step of blue is a band
}

void TestAbout::marqueeHidesItsColourCodeAndScrolls() {
    FakeDesktop fake;
    AboutWindow about(nullptr, fake.desktop());
    // The local variable hides the accessor of the same name, even in its own initialiser, hence
    // the leading ::.
    DigMarquee* marquee = ::marquee(about);
    QVERIFY(marquee->caption().startsWith("~4 "));

    QString shown;
    for (const DigMarquee::Cell& cell : marquee->cells()) {
        shown += cell.character;
        QCOMPARE(cell.colour, QColor(0, 255, 255));
    }
    QVERIFY(shown.startsWith("VISIT "));
    QVERIFY(shown.contains("HTTPS://WWW.BRENLOW.EXAMPLE/"));

    // It enters at the right edge and moves 6 pixels a step; when the first
    // character reaches the left edge, its dots are there, in cyan.
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(marquee->offset(), 420);
    // Steps by hand without returning to the event loop, so the count is exact: 420 - 70 * 6 = 0.
    for (int i = 0; i < 70; ++i) marquee->step();
    QCOMPARE(marquee->offset(), 0);
    const QImage strip = marquee->grab().toImage();
    int cyan = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < DigMarquee::kCellWidth; ++x) {
            const QColor c = strip.pixelColor(x, y);
            // Only the two exact colours may appear in the first cell, so dots with smoothed edges
            // would fail here.
            QVERIFY(c == QColor(0, 255, 255) || c == QColor(0, 0, 0));
            cyan += c == QColor(0, 255, 255);
        }
    QVERIFY(cyan > 20);

    // Once the last character has left at the left edge it comes back at the right.
    const int textWidth = int(marquee->cells().size()) * DigMarquee::kCellWidth;
    int steps = 0;
    // The offset is 0 or negative while the text leaves at the left and turns positive when it
    // wraps. The limit of 10000 ends the loop if it never does, and the comparison after it then
    // fails.
    while (marquee->offset() <= 0 && steps < 10000) {
        marquee->step();
        ++steps;
    }
    QCOMPARE(marquee->offset(), 420);
    // At 6 pixels a step, the steps taken must cover at least the whole text; fewer would mean it
    // wrapped with characters still in view.
    QVERIFY(steps * 6 >= textWidth);
}

void TestAbout::marqueeColourCodes() {
    const QColor green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0), white(255, 255, 255);
    DigMarquee marquee;
    // A code takes up the tilde, the digit and the blank after it, and colours what follows. Here
    // "ab " stays green, the colour before any code, "cd" is red, "e" yellow and "f" white: seven
    // cells, with the blank before ~2 kept.
    marquee.setCaption("ab ~2 cd~3 e~5 f");
    QString shown;
    QList<QColor> colours;
    for (const DigMarquee::Cell& cell : marquee.cells()) {
        shown += cell.character;
        colours << cell.colour;
    }
    QCOMPARE(shown, QString("AB CDEF"));
    QCOMPARE(colours, (QList<QColor>{green, green, green, red, red, yellow, white}));
}

void TestAbout::webButtonWritesTheShortcutOnceAndOpensItsAddress() {
    FakeDesktop fake;
    fake.directory = dir_->path().toStdString() + "/";
    clickWeb(fake);
    QCOMPARE(readAll(shortcut()),
             QByteArray("[InternetShortcut]\r\nURL=https://www.brenlow.example/\r\n"));
    QCOMPARE(fake.opened, QList<QUrl>{QUrl("https://www.brenlow.example/")});
    QVERIFY(fake.errors.isEmpty() && fake.standardErrors.isEmpty());

    const QDateTime written = QFileInfo(shortcut()).lastModified();
    {
        // Sets the file's time back an hour, since a rewrite so soon after the first might leave a
        // time too close to tell apart. setFileTime() works only on an open file.
        QFile file(shortcut());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.setFileTime(written.addSecs(-3600), QFileDevice::FileModificationTime));
    }
    clickWeb(fake);
    QCOMPARE(QFileInfo(shortcut()).lastModified(), written.addSecs(-3600));  // not rewritten
    QCOMPARE(fake.opened.size(), 2);
}

void TestAbout::webButtonOpensTheAddressOfAnExistingShortcut() {
    // The address differs from the one the window writes itself, which shows that an existing file
    // is read and left as it was. The directory has no trailing slash here, unlike in the test
    // before, and must lead to the same path.
    writeFile(shortcut(), "[InternetShortcut]\r\nURL=https://mirror.example/brenlow/\r\n");
    FakeDesktop fake;
    fake.directory = dir_->path().toStdString();
    clickWeb(fake);
    QCOMPARE(fake.opened, QList<QUrl>{QUrl("https://mirror.example/brenlow/")});
    QCOMPARE(readAll(shortcut()),
             QByteArray("[InternetShortcut]\r\nURL=https://mirror.example/brenlow/\r\n"));
}

void TestAbout::failingBrowserShowsTheShortcutsPath() {
    FakeDesktop fake;
    fake.directory = dir_->path().toStdString() + "/";
    fake.openSucceeds = false;
    clickWeb(fake);
    QCOMPARE(fake.opened.size(), 1);
    QCOMPARE(fake.errors, QStringList{"Couldn't open web browser for home page " + shortcut()});
}

void TestAbout::onlyWebAddressesAreOpened() {
    // None of these may reach the browser callback, yet the user sees the same message as when the
    // browser fails. Each round overwrites the shortcut and uses a new fake, so the lists hold
    // that round's requests only.
    for (const QByteArray& held : {QByteArray("URL=file:///usr/bin/xterm"),
                                   QByteArray("URL=ftp://files.example/"), QByteArray("")}) {
        writeFile(shortcut(), "[InternetShortcut]\r\n" + held + "\r\n");
        FakeDesktop fake;
        fake.directory = dir_->path().toStdString();
        clickWeb(fake);
        QVERIFY2(fake.opened.isEmpty(), held.constData());
        QCOMPARE(fake.errors, QStringList{"Couldn't open web browser for home page " + shortcut()});
    }
}

void TestAbout::unwritableShortcutShowsTheStandardErrorAndAsksNoBrowser() {
    FakeDesktop fake;
    // The folder doesn't exist and missingFolder keeps its default, fail, so the write can't
    // succeed. The message must arrive through the standard error callback, not the one used for
    // browser failures.
    fake.directory = dir_->filePath("missing").toStdString() + "/";
    clickWeb(fake);
    QCOMPARE(fake.standardErrors,
             QStringList{"Unable to write to " + dir_->filePath("missing/BRENLOW.URL")});
    QVERIFY(fake.opened.isEmpty());
    QVERIFY(fake.errors.isEmpty());
}

void TestAbout::aMissingPerUserFolderIsMadeForTheShortcut() {
    FakeDesktop fake;
    // Neither config nor vestrel exists yet, so both levels have to be made before the file can be
    // written.
    fake.directory = dir_->filePath("config/vestrel").toStdString();
    fake.missingFolder = vestrel::MissingFolder::create;
    clickWeb(fake);
    QVERIFY(fake.standardErrors.isEmpty());
    QCOMPARE(fake.opened, QList<QUrl>{QUrl("https://www.brenlow.example/")});
    QVERIFY(readAll(dir_->filePath("config/vestrel/BRENLOW.URL")).startsWith("[InternetShortcut]"));
}

void TestAbout::keysAndCloseBox() {
    FakeDesktop fake;
    AboutWindow about(nullptr, fake.desktop());
    about.show();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    // Escape would reject an ordinary QDialog; this window must ignore it. Return goes to the
    // focused widget, the OK button, and accepts.
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(about.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.close());  // the close box
    QVERIFY(!about.isVisible());
    QVERIFY(fake.opened.isEmpty());
}

void TestAbout::marqueeReadsWithoutCodesAndStopsForFocusOrSpace() {
    FakeDesktop fake;
    AboutWindow about(nullptr, fake.desktop());
    DigMarquee* marquee = ::marquee(about);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(marquee);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    const QString name = iface->text(QAccessible::Name);
    QVERIFY2(name.startsWith("Visit ") && !name.contains('~'), qPrintable(name));
    QVERIFY(name.contains("https://www.brenlow.example/"));

    about.show();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QVERIFY(marquee->isMoving());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // OK, then the web button
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(marquee));
    // Two things hold the marquee still: having the focus, and having been stopped with Space. It
    // moves only when neither applies, so the steps below leave the focus once with it stopped and
    // once after a second Space has released it.
    QVERIFY(!marquee->isMoving());  // still while it has the focus

    QTest::keyClick(marquee, Qt::Key_Space);
    QVERIFY(marquee->isStopped());
    QTest::keyClick(marquee, Qt::Key_Tab);
    QVERIFY(!marquee->isMoving());  // Space stopped it: it stays so
    marquee->setFocus();
    QTest::keyClick(marquee, Qt::Key_Space);
    QTest::keyClick(marquee, Qt::Key_Tab);
    QVERIFY(marquee->isMoving());
}

// QTEST_MAIN supplies main() and the QApplication that the widgets need. The class with Q_OBJECT
// is defined in this .cpp, so its moc file has to be included here as well.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
