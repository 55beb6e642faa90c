#include "ui/widgets/report_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/common/display_text.h"
#include "ui/common/fonts.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/read_only_memo.h"

namespace {

// Lines put into the memo in one go, and how long one slice may keep the
// event loop waiting.
constexpr std::size_t kLinesPerInsert = 500;
constexpr qint64 kSliceMilliseconds = 40;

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

    filler_.setInterval(0);
    connect(&filler_, &QTimer::timeout, this, &ReportPanel::showWaitingSlice);
}

void ReportPanel::appendLines(std::vector<std::string> lines) {
    for (std::string& line : lines) waiting_.push_back(std::move(line));
    showWaitingSlice();
}

void ReportPanel::clearLines() {
    waiting_.clear();
    filler_.stop();
    meSummary_->clear();
}

void ReportPanel::showWaitingSlice() {
    QElapsedTimer slice;
    slice.start();
    while (!waiting_.empty() && slice.elapsed() < kSliceMilliseconds) {
        QString text;
        for (std::size_t n = 0; n < kLinesPerInsert && !waiting_.empty(); ++n) {
            if (n > 0) text += u'\n';
            text += displayLine(waiting_.front());
            waiting_.pop_front();
        }
        meSummary_->appendPlainText(text);
    }
    if (waiting_.empty())
        filler_.stop();
    else if (!filler_.isActive())
        filler_.start();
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
