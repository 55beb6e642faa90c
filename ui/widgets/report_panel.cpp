/*
 * Shows a growing report of change records, as wrapped text in a memo while it is short and as a
 * list of rows once it is long. Appended batches are kept in batches_, and shownBatches_ with
 * shownLines_ marks how far the memo has got. A zero-interval timer carries on from that mark
 * between other events. Passing kMemoLines swaps the memo for the list, which takes the kept
 * batches from their first line, and the report then stays a list until it is cleared.
 */
#include "ui/widgets/report_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>

#include "engine/report_text.h"
#include "ui/common/display_text.h"
#include "ui/common/fonts.h"
#include "ui/common/palette_follower.h"
#include "ui/widgets/accessible_factory.h"
#include "ui/widgets/raised_label.h"
#include "ui/widgets/read_only_memo.h"
#include "ui/widgets/report_list.h"

namespace {

// Lines put into the memo in one go, and how long one slice may keep the
// event loop waiting.
constexpr std::size_t kLinesPerInsert = 500;
constexpr qint64 kSliceMilliseconds = 15;

RaisedLabel* createHeading(const QString& caption, const QRect& geometry, QWidget* parent) {
    auto* label = new RaisedLabel(caption, parent);
    label->setGeometry(geometry);
    label->setFont(designFont(24, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

const QColor kNavy(0, 0, 128);

QPlainTextEdit* createSummary(QWidget* parent) {
    auto* memo =
        createReadOnlyMemo(parent, "reportMemo", {8, 64, 361, 255}, serifFont(13, true), kNavy);
    // A word wider than the memo breaks inside; with the horizontal scroll bar off, its end would
    // otherwise be cut from view.
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Nothing to undo in a read-only memo; an undo history would double it.
    memo->setUndoRedoEnabled(false);
    return memo;
}

// The memo's stand-in for a long report, in the memo's place and looks.
ReportList* createList(QWidget* parent) {
    auto* list = new ReportList(parent);
    list->setObjectName("reportList");
    list->setGeometry(8, 64, 361, 255);
    list->setFont(serifFont(13, true));
    followButtonFace(list, kNavy);
    // isListed() reads this flag as the panel's mode, so the list has to start out hidden.
    list->setVisible(false);
    return list;
}

}  // namespace

ReportPanel::ReportPanel(QWidget* parent) : QFrame(parent) {
    installAccessibleFactory();
    setObjectName("reportPanel");
    setAccessibleName("Changes");
    setFixedSize(377, 354);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    headingTop_ = createHeading("The following files have been", {8, 4, 361, 30}, this);
    headingTop_->setObjectName("headingTop");
    headingBottom_ = createHeading("changed, added or deleted.", {8, 33, 361, 29}, this);
    headingBottom_->setObjectName("headingBottom");
    // One heading for screen readers, not two broken lines.
    headingTop_->setAccessibleName(headingTop_->caption() + u' ' + headingBottom_->caption());
    headingBottom_->setContinuesHeading(true);

    memo_ = createSummary(this);
    list_ = createList(this);
    memo_->setAccessibleName("Change report");
    list_->setAccessibleName("Change report");

    printButton_ = new QPushButton("&Print", this);
    printButton_->setObjectName("printButton");
    printButton_->setGeometry(151, 323, 75, 25);

    // Tab skips a hidden widget, so whichever of the two is in use leads on to the button.
    setTabOrder(memo_, list_);
    setTabOrder(list_, printButton_);

    filler_.setInterval(0);
    connect(&filler_, &QTimer::timeout, this, &ReportPanel::showWaitingSlice);
}

void ReportPanel::appendLines(std::shared_ptr<const vestrel::ChangeRecords> lines) {
    // An empty batch would still reach appendPlainText, with an empty text, and add a blank line.
    if (lines->empty()) return;
    lineCount_ += lines->count();
    batches_.push_back(std::move(lines));
    // A total of 50'000 lines stays in the memo and one more changes over. In list mode each
    // further batch takes this way too, as the memo is no longer filled.
    if (isListed() || lineCount_ > kMemoLines) return showAsList();
    showWaitingSlice();
}

void ReportPanel::clearLines() {
    batches_.clear();
    // The marks index into batches_, so they go back to 0 along with it.
    lineCount_ = shownBatches_ = shownLines_ = 0;
    filler_.stop();
    memo_->clear();
    list_->lines()->show({});
    list_->setVisible(false);
    memo_->setVisible(true);
}

bool ReportPanel::isListed() const {
    // isHidden() tells the list's own flag; isVisible() would also be false while the panel itself
    // is not on screen.
    return !list_->isHidden();
}

void ReportPanel::showAsList() {
    filler_.stop();
    memo_->clear();
    memo_->setVisible(false);
    list_->lines()->show(batches_);
    list_->setVisible(true);
}

void ReportPanel::showWaitingSlice() {
    QElapsedTimer slice;
    slice.start();
    // The clock is read between inserts, so an insert once begun is finished even if it runs past
    // the limit.
    while (shownBatches_ < batches_.size() && slice.elapsed() < kSliceMilliseconds) {
        const vestrel::ChangeRecords& batch = *batches_[shownBatches_];
        QString text;
        // A batch of 1200 lines goes in as inserts of 500, 500 and 200. appendPlainText starts a
        // new paragraph itself, so line breaks are added only between the lines of one insert.
        for (std::size_t n = 0; n < kLinesPerInsert && shownLines_ < batch.count(); ++n) {
            if (n > 0) text += u'\n';
            text += displayLine(vestrel::reportLine(batch.at(shownLines_++)));
        }
        memo_->appendPlainText(text);
        if (shownLines_ == batch.count()) ++shownBatches_, shownLines_ = 0;
    }
    // isFilling() reports the timer's state, so the timer must stop as soon as the last batch is
    // in.
    if (shownBatches_ == batches_.size())
        filler_.stop();
    else if (!filler_.isActive())
        filler_.start();
}

QStringList ReportPanel::shownLines() const {
    if (!isListed()) return memoLines();
    QStringList lines;
    for (int row = 0; row < list_->lines()->rowCount(); ++row) lines << list_->lines()->lineAt(row);
    return lines;
}

QStringList ReportPanel::memoLines() const {
    QStringList lines;
    QTextDocument* document = memo_->document();
    // Even an empty document holds one block, which would otherwise count as a line.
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
