#include "ui/widgets/report_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/common/fonts.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/read_only_memo.h"

namespace {

RaisedLabel* createHeading(const QString& caption, const QRect& geometry, QWidget* parent) {
    auto* label = new RaisedLabel(caption, parent);
    label->setGeometry(geometry);
    label->setFont(designFont(24, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

QPlainTextEdit* createSummary(QWidget* parent) {
    auto* memo = createReadOnlyMemo(parent, "meSummary", {8, 64, 361, 223}, serifFont(13, true),
                                    QColor(0, 0, 128));  // navy
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return memo;
}

}  // namespace

ReportPanel::ReportPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("Panel1");
    setFixedSize(377, 322);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    rzLabel1_ = createHeading("The following files have been", {8, 4, 361, 30}, this);
    rzLabel1_->setObjectName("RzLabel1");
    rzLabel2_ = createHeading("changed, added or deleted.", {8, 33, 361, 29}, this);
    rzLabel2_->setObjectName("RzLabel2");

    meSummary_ = createSummary(this);

    btPrint_ = new QPushButton("&Print", this);
    btPrint_->setObjectName("btPrint");
    btPrint_->setGeometry(151, 291, 75, 25);

    setTabOrder(meSummary_, btPrint_);
}

QStringList ReportPanel::shownLines() const {
    QStringList lines;
    QTextDocument* document = meSummary_->document();
    if (document->isEmpty()) return lines;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);  // lays the block out if it is not yet
        const QTextLayout* lineLayout = block.layout();
        const QString text = block.text();
        if (lineLayout->lineCount() == 0) {
            lines << text;
            continue;
        }
        for (int i = 0; i < lineLayout->lineCount(); ++i) {
            const QTextLine line = lineLayout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}
