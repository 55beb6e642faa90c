/*
 * Builds the contact window and opens the maker's home page from it. The constructor lays out the
 * background, the marquee, the panel of labels and the two buttons at fixed positions. Label
 * colours are worked out again when the palette changes, so they stay readable on the panel's
 * button face. The home page goes by way of an internet shortcut file: it is made sure of, read
 * back and checked before the browser gets the address. Everything outside the window is reached
 * through AboutDesktop, which lets a caller such as a test put its own functions in place of
 * system().
 */
#include "ui/about_window.h"

#include <qdrawutil.h>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "engine/error.h"
#include "engine/internet_shortcut.h"
#include "engine/maker.h"
#include "platform/posix_file_system.h"
#include "platform/program_settings.h"
#include "ui/common/escape_filter.h"
#include "ui/common/fonts.h"
#include "ui/common/palette_follower.h"
#include "ui/common/readable_colours.h"
#include "ui/desktop/dialogs.h"
#include "ui/widgets/dig_marquee.h"
#include "ui/widgets/gradient_back.h"

namespace {

// Both values go into one arg() call, which fills the places in a single pass, so a percent sign
// in the name or the address isn't taken for another place.
const QString kMarqueeCaption =
    QString("~4 Visit the %1 home page at %2 for more shareware and freeware from %1!")
        .arg(vestrel::kMakerName, vestrel::kMakerHomePage);

// A grey panel framed by a lowered outer and a raised inner bevel, 3 pixels each.
class FramedPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The fill comes first because the bevels are drawn over it, and the transparent labels
        // rely on it for their background.
        painter.fillRect(rect(), palette().color(QPalette::Button));
        qDrawShadePanel(&painter, rect(), palette(), true, 3);
        // The inner bevel starts where the outer one ends, so the frame takes 6 pixels on each
        // side, and the first label, at (16, 13), lies clear of it.
        qDrawShadePanel(&painter, rect().adjusted(3, 3, -3, -3), palette(), false, 3);
    }
};

bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https");
}

}  // namespace

// One object serves the whole program. It is made on the first call, and callers must not delete
// the pointer.
vestrel::FileSystem* systemFileSystem() {
    static vestrel::PosixFileSystem files;
    return &files;
}

AboutDesktop AboutDesktop::system() {
    // Static because the functions returned below use it long after this call has ended.
    static QtDialogs dialogs;
    // The functions are matched to AboutDesktop's members by position, so the two orders have to
    // change together.
    return {
        [] { return vestrel::programSettingsLocation(*systemFileSystem()); },
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        // The same box as the interval field's: caption "Error", error icon.
        [](QWidget* parent, const QString& text) { dialogs.fieldError(parent, text); },
        [](QWidget* parent, const QString& text) { dialogs.error(parent, text + "."); },
    };
}

AboutWindow::AboutWindow(QWidget* parent, AboutDesktop desktop)
    : QDialog(parent), desktop_(std::move(desktop)) {
    setObjectName("aboutWindow");
    setWindowTitle("How to contact us");
    setFixedSize(420, 337);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    background_ = new GradientBack(this);
    background_->setObjectName("background");
    background_->setGeometry(0, 0, 420, 316);

    marquee_ = new DigMarquee(this);
    marquee_->setObjectName("marquee");
    // The marquee starts where the background ends and fills the rest of the window: 316 + 21 =
    // 337.
    marquee_->setGeometry(0, 316, 420, 21);
    marquee_->setSpeed(6);
    marquee_->setInterval(60);
    marquee_->setCaption(kMarqueeCaption);

    createPanel();
    createButtons();
    EscapeFilter::install(this);
    okButton_->setFocus();
}

// The new label belongs to its parent, which deletes it. Callers change alignment or wrapping
// afterwards where the defaults don't suit.
QLabel* AboutWindow::addLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(designFont(11, true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void AboutWindow::createPanel() {
    auto* panel = new FramedPanel(this);
    panel->setObjectName("contactPanel");
    panel->setGeometry(18, 10, 385, 254);

    const QColor navy(0, 0, 128);
    // The labels are transparent: the panel's button face is behind them.
    auto colour = [](QLabel* label, const QColor& design) {
        // The design colour is captured by value because the function is kept for later palette
        // changes, when createPanel() has long returned.
        recolourOnPaletteChange(label, [design](QWidget* widget) {
            // Starting from the widget's current palette and changing one role keeps the theme's
            // other colours. The choice goes back to the design colour each time, so a return to a
            // light theme brings it back.
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, readableOnButtonFace(design, palette));
            widget->setPalette(palette);
        });
    };
    QLabel* product = addLabel(panel, "Vestrel 97 - monitor your directories", {16, 13, 353, 13});
    product->setObjectName("productLabel");
    product->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    colour(product, Qt::black);

    QLabel* compliments = addLabel(panel, "Compliments of:", {16, 72, 353, 13});
    compliments->setObjectName("complimentsLabel");
    compliments->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    colour(compliments, navy);

    QLabel* maker = addLabel(panel, vestrel::kMakerName, {123, 94, 0, 0});
    // The label was made with no size, so without this it wouldn't show. It has to follow
    // addLabel(), which sets the font that the size is measured in.
    maker->adjustSize();
    colour(maker, Qt::black);

    QLabel* street = addLabel(panel, "P.O. Box 1997", {141, 112, 107, 17});
    street->setObjectName("streetLabel");
    street->setWordWrap(true);
    colour(street, Qt::black);

    QLabel* town = addLabel(panel, "Anytown, ST 00000", {97, 130, 195, 17});
    town->setObjectName("townLabel");
    town->setWordWrap(true);
    colour(town, Qt::black);

    QLabel* products = addLabel(panel,
                                "Visit our web site to find out about our other software "
                                "products, shareware and freeware.",
                                {15, 172, 355, 35});
    products->setObjectName("productsLabel");
    products->setWordWrap(true);
    colour(products, navy);

    QLabel* address = addLabel(panel, vestrel::kMakerHomePage, {12, 222, 361, 13});
    address->setObjectName("addressLabel");
    address->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    colour(address, Qt::black);
}

void AboutWindow::createButtons() {
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("okButton");
    okButton_->setGeometry(62, 277, 129, 27);
    okButton_->setFont(designFont());
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    // Its hint, "Launch your browser to Brenlow Home Page", is not shown: the
    // window has hints off.
    homePageButton_ = new QPushButton("Brenlow Home Page", this);
    homePageButton_->setObjectName("homePageButton");
    homePageButton_->setGeometry(210, 277, 149, 27);
    homePageButton_->setFont(designFont());
    connect(homePageButton_, &QPushButton::clicked, this, [this] {
        // Opening comes first so that an error box has a visible window as its parent. The window
        // closes afterwards whether or not the page opened.
        openHomePage();
        accept();
    });
    setTabOrder(okButton_, homePageButton_);
    setTabOrder(homePageButton_, marquee_);
}

// Each way of failing ends in one message box and a return, with nothing thrown to the caller for
// a vestrel::Error.
void AboutWindow::openHomePage() {
    std::string path;
    try {
        const vestrel::SettingsLocation location = desktop_.settingsLocation();
        path = vestrel::ensureInternetShortcut(*desktop_.fileSystem, location.directory,
                                               vestrel::kMakerHomePage, location.missingFolder);
    } catch (const vestrel::Error& error) {
        desktop_.showStandardError(this, QString::fromStdString(error.what()));
        // Without a shortcut file there is no path to read, so the browser isn't tried.
        return;
    }
    // Only a web address is handed on: the file may have been edited to point
    // at a local program or document.
    const auto address = vestrel::readInternetShortcutAddress(*desktop_.fileSystem, path);
    // A shortcut with no address gives an empty URL, which fails the check below. Strict mode
    // refuses a malformed address instead of mending it.
    const QUrl url(address ? QString::fromStdString(*address) : QString(), QUrl::StrictMode);
    // The order matters: openUrl runs only once the address has passed as http or https. A refused
    // address and a browser that won't start give the same message, naming the shortcut file.
    if (!isWebAddress(url) || !desktop_.openUrl(url))
        desktop_.showError(
            this, "Couldn't open web browser for home page " + QFile::decodeName(path.c_str()));
}
