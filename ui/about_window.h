#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "engine/file_system.h"
#include "engine/settings_location.h"

class DigMarquee;
class GradientBack;
class QLabel;
class QPushButton;
class QUrl;

// The file system of the running system.
vestrel::FileSystem* systemFileSystem();

// What the About window needs from the desktop, replaceable in tests.
struct AboutDesktop {
    // The settings file's folder, where the internet shortcut lives too.
    std::function<vestrel::SettingsLocation()> settingsLocation;
    // Hands a web address to the desktop's URL handler; false when it fails.
    std::function<bool(const QUrl&)> openUrl;
    // Error box captioned "Error" with the error icon, showing `text` as given.
    std::function<void(QWidget* parent, const QString& text)> showError;
    // The program's standard error box: `text` and a full stop, the
    // application's title as caption, the stop icon.
    std::function<void(QWidget* parent, const QString& text)> showStandardError;
    // Where the internet shortcut is written and read.
    vestrel::FileSystem* fileSystem = systemFileSystem();

    // The real desktop.
    static AboutDesktop system();
};

// "How to contact us": what the program is, who makes it, and a button that
// opens the maker's home page. Created for one modal showing.
class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AboutWindow(QWidget* parent = nullptr, AboutDesktop desktop = AboutDesktop::system());

  private:
    // Writes the internet shortcut when it is missing, opens the address it
    // holds in the browser, and reports a failure.
    void openHomePage();
    void createPanel();
    void createButtons();
    QLabel* addLabel(QWidget* parent, const QString& text, const QRect& geometry);

    AboutDesktop desktop_;
    GradientBack* background_;
    DigMarquee* marquee_;
    QPushButton* okButton_ = nullptr;
    QPushButton* homePageButton_ = nullptr;
};
