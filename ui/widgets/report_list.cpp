/*
 * Presents batches of packed change records as one continuous list of text rows. The model shares
 * ownership of the batches, notes the first row of each, and formats a row's text when it is asked
 * for. Copying goes through the same lineAt as drawing, so the clipboard gets the text that the
 * rows show.
 */
#include "ui/widgets/report_list.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <algorithm>

#include "engine/report_text.h"
#include "ui/common/display_text.h"

void ReportLinesModel::show(std::vector<std::shared_ptr<const vestrel::ChangeRecords>> batches) {
    beginResetModel();
    batches_ = std::move(batches);
    starts_.clear();
    rows_ = 0;
    // Batches of 3 and 2 records give the starts 0 and 3, and five rows.
    for (const auto& batch : batches_) {
        starts_.push_back(rows_);
        rows_ += static_cast<int>(batch->count());
    }
    endResetModel();
}

QString ReportLinesModel::lineAt(int row) const {
    // The batch before the first one that starts after the row holds it: with starts 0 and 3, row
    // 4 is record 1 of batch 1. An empty batch shares its start with the next and is passed over.
    // The row must be below rowCount().
    const auto batch = std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin() - 1;
    return displayLine(
        vestrel::reportLine(batches_[batch]->at(static_cast<std::size_t>(row - starts_[batch]))));
}

int ReportLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant ReportLinesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    return lineAt(index.row());
}

ReportList::ReportList(QWidget* parent) : QListView(parent), model_(new ReportLinesModel(this)) {
    setModel(model_);
    // Every row as high as the first: the view never measures a million rows.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabKeyNavigation(false);
}

QString ReportList::selectedText() const {
    // The selection model promises no row order, hence the sort.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex& row : rows) lines << model_->lineAt(row.row());
    return lines.join(u'\n');
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
