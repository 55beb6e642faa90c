/*
 * Builds a plain-text memo for reading and copying, and hands it to followButtonFace with the
 * wanted text colour.
 */
#include "ui/widgets/read_only_memo.h"

#include "ui/common/palette_follower.h"

QPlainTextEdit* createReadOnlyMemo(QWidget* parent, const char* name, const QRect& geometry,
                                   const QFont& font, const QColor& textColour) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setGeometry(geometry);
    memo->setReadOnly(true);
    // setReadOnly sets interaction flags of its own, so these have to come after it to last.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setTabChangesFocus(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setFont(font);
    followButtonFace(memo, textColour);
    return memo;
}
