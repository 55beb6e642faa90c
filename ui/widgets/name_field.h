#pragma once

#include <QLineEdit>
#include <QString>
#include <string>
#include <string_view>

// A one-line field for a name kept as bytes: a folder, a file, a list of
// patterns. A name that is not valid UTF-8 or holds control characters can
// only be shown approximately; as long as the field's text is the one it was
// shown with, the field gives back the very bytes it was given, so that an
// unedited field never changes the name. Once edited, it gives its text.
class NameField : public QLineEdit {
    Q_OBJECT
  public:
    explicit NameField(QWidget* parent = nullptr);

    void showName(const std::string& name);
    std::string name() const;

  private:
    std::string given_;
    QString shown_;
};

// How a name shows on one line: each byte sequence that is not UTF-8 and each
// control character (line breaks and TAB included) becomes U+FFFD.
QString shownName(std::string_view name);
