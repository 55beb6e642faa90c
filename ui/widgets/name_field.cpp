/*
 * Keeps a name's bytes beside the text they were displayed as, and compares the two on reading to
 * choose which to give back.
 */
#include "ui/widgets/name_field.h"

NameField::NameField(QWidget* parent) : QLineEdit(parent) {}

void NameField::showName(const std::string& name) {
    given_ = name;
    setText(shownName(name));
    shown_ = text();  // as the field took it, cut to its length limit
}

std::string NameField::name() const {
    const QString typed = text();
    // Only the text is compared, so a change that is typed and then taken back counts as no edit.
    if (typed == shown_) return given_;
    return typed.toStdString();
}

QString shownName(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    return text;
}
