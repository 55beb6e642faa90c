/*
 * Checks that the texts of the report panel, Help and About can be read under light and dark
 * palettes. The contrast formula and the choice of colour are tested first on plain values. Then
 * whole windows are made before and after a theme switch, and Windows::readings() collects each
 * text with its background for the same checks. Every palette is built over start_, which
 * initTestCase() saves and cleanup() puts back, so one row's theme doesn't leak into the next. The
 * last test looks at painted pixels instead of palettes.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <cmath>

#include "tests/ui/about_help_controls.h"
#include "ui/about_window.h"
#include "ui/common/readable_colours.h"
#include "ui/help_window.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/report_panel.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// A palette with the given colours over the application's starting one, the
// way a theme or a few lines of set-up code build theirs.
QPalette paletteOf(const QPalette& start,
                   std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colours) {
    // Given no colour group, setColor sets the role for active, inactive and disabled widgets
    // alike, so a window that was never activated still gets these colours.
    QPalette palette = start;
    for (const auto& [role, colour] : colours) palette.setColor(role, colour);
    return palette;
}

// The button face the design was drawn on.
QPalette classicSilver(const QPalette& start) {
    return paletteOf(start, {{QPalette::Window, QColor(192, 192, 192)},
                             {QPalette::Button, QColor(192, 192, 192)},
                             {QPalette::Light, kWhite},
                             {QPalette::Dark, QColor(128, 128, 128)},
                             {QPalette::WindowText, kBlack},
                             {QPalette::ButtonText, kBlack},
                             {QPalette::Base, kWhite},
                             {QPalette::Text, kBlack}});
}

// Light and Dark aren't given, so the bevel colours stay those of the starting palette.
QPalette fusionDark(const QPalette& start) {
    return paletteOf(start, {{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                             {QPalette::Base, QColor(0x2a, 0x2a, 0x2a)},
                             {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                             {QPalette::Text, kWhite},
                             {QPalette::WindowText, kWhite},
                             {QPalette::ButtonText, kWhite}});
}

// A dark colour scheme with its own bevel colours and a light grey for text.
QPalette darkerScheme(const QPalette& start) {
    // Base (#242424) differs from Button (#424245) here, so a memo or help text still showing its
    // ordinary Base fails the background check.
    return paletteOf(start, {{QPalette::Window, QColor(0x42, 0x42, 0x45)},
                             {QPalette::Base, QColor(0x24, 0x24, 0x24)},
                             {QPalette::Button, QColor(0x42, 0x42, 0x45)},
                             {QPalette::Light, QColor(0x97, 0x97, 0x97)},
                             {QPalette::Dark, QColor(0x30, 0x2f, 0x30)},
                             {QPalette::Text, QColor(0xd3, 0xd3, 0xd3)},
                             {QPalette::WindowText, QColor(0xd3, 0xd3, 0xd3)},
                             {QPalette::ButtonText, QColor(0xd3, 0xd3, 0xd3)}});
}

// A dark theme whose own button text hardly shows on its buttons.
QPalette darkWithDimButtonText(const QPalette& start) {
    // #606060 on #303030 gives about 2.1:1 and black about 1.6:1, both short of the 4.5:1 asked
    // for below. A heading can pass only by turning to some other colour, such as white at about
    // 13:1.
    return paletteOf(start, {{QPalette::Window, QColor(0x30, 0x30, 0x30)},
                             {QPalette::Button, QColor(0x30, 0x30, 0x30)},
                             {QPalette::WindowText, QColor(0x60, 0x60, 0x60)},
                             {QPalette::ButtonText, QColor(0x60, 0x60, 0x60)}});
}

// One text of the four windows: the colour it is drawn in, what is behind
// it and the colour the design gives it.
struct Reading {
    QString what;
    QColor text;
    QColor background;
    // Compared only under light palettes; under a dark one the text may differ from it as long as
    // it reads.
    QColor design;
};

// Qt hands a new application palette to the windows through their event queue.
void switchTheme(const QPalette& palette) {
    // Delivering the posted events at once means that windows made earlier have had the change
    // before the caller takes its readings, with no event loop running.
    QApplication::setPalette(palette);
    QCoreApplication::sendPostedEvents();
}

// The report panel, Help and About, with every text they colour.
struct Windows {
    ReportPanel panel;
    HelpWindow help;
    // An empty AboutDesktop will do, because AboutWindow turns to it in openHomePage() and no test
    // here presses that button.
    AboutWindow about{nullptr, AboutDesktop{}};

    QList<Reading> readings() const {
        QList<Reading> list;
        const QPalette memo = panel.memo()->palette();
        list << Reading{"report", memo.color(QPalette::Text), memo.color(QPalette::Base), kNavy};
        for (const RaisedLabel* heading : {panel.headingTop(), panel.headingBottom()})
            list << Reading{heading->caption(), heading->faceColour(),
                            heading->palette().color(QPalette::Button), kBlack};

        // The leading :: is needed: the new variable hides the function of the same name from its
        // own initialiser onwards.
        const QPalette helpText = ::helpText(help)->palette();
        list << Reading{"help", helpText.color(QPalette::Text), helpText.color(QPalette::Base),
                        kBlack};

        // The labels are transparent on the framed panel's button face.
        const QWidget* aboutPanel = about.findChild<QWidget*>("contactPanel");
        const QColor aboutFace = aboutPanel->palette().color(QPalette::Button);
        // Labels are found by type, so one added to the panel is checked without any change here,
        // but it also alters the count of 11 that the test expects.
        for (const QLabel* label : aboutPanel->findChildren<QLabel*>()) {
            // These names have to match those set in AboutWindow::createPanel(). A navy label
            // missing from this test would be expected to be black and would fail under light
            // palettes.
            const bool navy =
                label->objectName() == "complimentsLabel" || label->objectName() == "productsLabel";
            list << Reading{"About: " + label->text(), label->palette().color(QPalette::WindowText),
                            aboutFace, navy ? kNavy : kBlack};
        }
        return list;
    }
};

// Gives the failure message, for example "report: #000080 on #c0c0c0, 8.80:1".
QString describe(const Reading& reading) {
    return QString("%1: %2 on %3, %4:1")
        .arg(reading.what, reading.text.name(), reading.background.name())
        .arg(contrastRatio(reading.text, reading.background), 0, 'f', 2);
}

}  // namespace

class TestReadableColours : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void contrastFollowsTheWcagFormula_data();
    void contrastFollowsTheWcagFormula();
    void readableColourPrefersDesignThenPaletteThenBlackOrWhite_data();
    void readableColourPrefersDesignThenPaletteThenBlackOrWhite();
    void everyTextReadsInEveryPalette_data();
    void everyTextReadsInEveryPalette();
    void raisedLabelPaintsItsReadableFace();

  private:
    // The application's palette before any switch. The data function builds its themes from it
    // too, which works because initTestCase() runs before any data function.
    QPalette start_;
};

void TestReadableColours::initTestCase() {
    start_ = QApplication::palette();
}

// Runs after each data row, not just after each test function, and also after a row that failed.
void TestReadableColours::cleanup() {
    QApplication::setPalette(start_);
}

void TestReadableColours::contrastFollowsTheWcagFormula_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // Worked through, white has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) =
    // 21, the highest there is.
    QTest::newRow("black on white") << kBlack << kWhite << 21.0;
    QTest::newRow("same colour") << kNavy << kNavy << 1.0;
    // The lightest grey that still reads on white, and the next one up.
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << kWhite << 4.54;
    QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << kWhite << 4.48;
    // What the report and its heading showed on a dark theme's buttons.
    QTest::newRow("navy on dark grey") << kNavy << QColor(0x42, 0x42, 0x45) << 1.60;
    QTest::newRow("black on dark grey") << kBlack << QColor(0x42, 0x42, 0x45) << 2.10;
    QTest::newRow("navy on silver") << kNavy << QColor(192, 192, 192) << 8.80;
}

void TestReadableColours::contrastFollowsTheWcagFormula() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected ratios are rounded to two decimals, hence the tolerance.
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(contrastRatio(a, b))));
    // The lighter colour has to be found by the function itself, so swapping the arguments changes
    // nothing.
    QCOMPARE(contrastRatio(b, a), contrastRatio(a, b));
}

void TestReadableColours::readableColourPrefersDesignThenPaletteThenBlackOrWhite_data() {
    QTest::addColumn<QColor>("design");
    QTest::addColumn<QColor>("paletteText");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("chosen");
    const QColor silver(192, 192, 192), darkGrey(0x35, 0x35, 0x35), midGrey(0x77, 0x77, 0x77);
    const QColor lightGrey(0xd3, 0xd3, 0xd3);
    QTest::newRow("design reads") << kNavy << kWhite << silver << kNavy;
    QTest::newRow("palette's text reads") << kNavy << lightGrey << darkGrey << lightGrey;
    // On #353535 navy reaches about 1.3:1 and #606060 about 1.95:1, while white has about 12.3:1.
    QTest::newRow("neither: white on dark")
        << kNavy << QColor(0x60, 0x60, 0x60) << darkGrey << kWhite;
    // The design colour is too light this time: about 1.4:1 on silver, with white at 1.8:1,
    // against about 11.5:1 for black.
    QTest::newRow("neither: black on light")
        << QColor(0xe0, 0xe0, 0xff) << kWhite << silver << kBlack;
    // 4.68:1 for black against 4.48:1 for white.
    QTest::newRow("neither: black on mid grey")
        << kNavy << QColor(0x88, 0x88, 0x88) << midGrey << kBlack;
}

void TestReadableColours::readableColourPrefersDesignThenPaletteThenBlackOrWhite() {
    QFETCH(QColor, design);
    QFETCH(QColor, paletteText);
    QFETCH(QColor, background);
    QFETCH(QColor, chosen);
    QCOMPARE(readableColour(design, paletteText, background), chosen);
}

// The light column says whether the windows must show the design's colours exactly, or need only
// be readable.
void TestReadableColours::everyTextReadsInEveryPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("light");
    QTest::newRow("platform's light") << start_ << true;
    QTest::newRow("classic silver") << classicSilver(start_) << true;
    QTest::newRow("fusion dark") << fusionDark(start_) << false;
    QTest::newRow("darker scheme") << darkerScheme(start_) << false;
    QTest::newRow("dark, dim button text") << darkWithDimButtonText(start_) << false;
}

// Windows made before a theme switch read like those made after it; a light
// palette keeps the design's colours exactly.
void TestReadableColours::everyTextReadsInEveryPalette() {
    QFETCH(QPalette, palette);
    QFETCH(bool, light);
    // The first theme is the opposite of the one under test, dark before light and silver before
    // dark, so the older windows really have to change their colours.
    switchTheme(light ? fusionDark(start_) : classicSilver(start_));
    Windows before;
    switchTheme(palette);
    Windows after;

    for (const Windows* windows : {&before, &after}) {
        const QList<Reading> readings = windows->readings();
        QCOMPARE(readings.size(), 11);  // memo, two headings, Help, seven About labels
        for (const Reading& reading : readings) {
            // For the memo and the help text this compares Base with the theme's Button, so it
            // also shows that their background followed the switch.
            QVERIFY2(reading.background == palette.color(QPalette::Button),
                     qPrintable(describe(reading)));
            QVERIFY2(contrastRatio(reading.text, reading.background) >= 4.5,
                     qPrintable(describe(reading)));
            if (light) QVERIFY2(reading.text == reading.design, qPrintable(describe(reading)));
        }
    }
}

// Its face is drawn in the readable colour, not the font's own black.
void TestReadableColours::raisedLabelPaintsItsReadableFace() {
    RaisedLabel label("I");
    QFont font("Liberation Sans");
    font.setPixelSize(24);
    font.setBold(true);
    label.setFont(font);
    label.resize(40, 30);
    // Black has only about 1.7:1 on this button face, so the label must take the white ButtonText.
    // Neither bevel colour is white or black, so a white pixel can come only from the face, and a
    // black one would mean that WindowText was used.
    label.setPalette(paletteOf(label.palette(), {{QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                                 {QPalette::Dark, QColor(0x20, 0x20, 0x20)},
                                                 {QPalette::Light, QColor(0x50, 0x50, 0x50)},
                                                 {QPalette::WindowText, kBlack},
                                                 {QPalette::ButtonText, kWhite}}));
    QCOMPARE(label.faceColour(), kWhite);
    const QImage image = label.grab().toImage();

    QSet<QRgb> colours;
    // The mask drops the alpha byte, which leaves plain RGB values to compare.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xffffff);
    QVERIFY(colours.contains(0xffffffu));
    QVERIFY(!colours.contains(0x000000u));
}

QTEST_MAIN(TestReadableColours)
#include "tst_readable_colours.moc"
