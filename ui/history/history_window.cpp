/*
 * Shows past alerts in a table with the selected alert's lines below, and exports them as CSV.
 * reload starts a background reading and a timer; whichever ends first calls stopWaiting and then
 * showReading, so one reading gives one result on screen. showReading replaces records_ before
 * fillTable rebuilds the rows, because showLines uses the table's row as an index into records_.
 * exportCsv writes from records_, not from the table.
 */
#include "ui/history/history_window.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/report_text.h"
#include "platform/standard_error.h"
#include "ui/common/display_text.h"
#include "ui/history/history_export.h"
#include "ui/history/history_reader.h"

namespace {

std::optional<QString> askForCsvFile(QWidget* parent) {
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export CSV"),
                                                      QStringLiteral("vestrel-history.csv"),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString shown(const vestrel::ChangeRecord& change) {
    return displayLine(vestrel::reportLine(change));
}

// The flags leave out ItemIsEditable, which a new item has by default, so a double click cannot
// change the text.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// The signals are connected before reload, which needs the timer and starts the first reading.
// That reading runs with the default bound; setReadBound takes effect from the next reload.
HistoryWindow::HistoryWindow(vestrel::WorkPort& port, QString historyPath, QWidget* parent,
                             ChooseCsvFile chooseCsvFile)
    : QDialog(parent),
      port_(port),
      historyPath_(std::move(historyPath)),
      chooseCsvFile_(chooseCsvFile ? std::move(chooseCsvFile) : askForCsvFile),
      readBound_(kHistoryReadBound),
      outOfTime_(new QTimer(this)),
      note_(new QLabel(this)),
      table_(new QTableWidget(0, 3, this)),
      lines_(new QListWidget(this)),
      export_(new QPushButton(QStringLiteral("Export CSV..."), this)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Vestrel - History"));
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    note_->setVisible(false);
    table_->setObjectName(QStringLiteral("alerts"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Changes"), QStringLiteral("First line")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    lines_->setObjectName(QStringLiteral("lines"));
    export_->setObjectName(QStringLiteral("exportCsv"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(export_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note_);
    layout->addWidget(table_, 3);
    layout->addWidget(lines_, 2);
    layout->addLayout(buttons);
    resize(640, 480);
    connect(table_, &QTableWidget::currentCellChanged, this, &HistoryWindow::showLines);
    connect(export_, &QPushButton::clicked, this, &HistoryWindow::exportClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    outOfTime_->setSingleShot(true);
    connect(outOfTime_, &QTimer::timeout, this, [this] {
        // Drops the watcher first, so a result that comes after the bound cannot replace the note.
        stopWaiting();
        showReading(historyOutOfTime());
    });
    reload();
}

// May be called while a reading is under way: the earlier one is let go and the time starts anew.
void HistoryWindow::reload() {
    stopWaiting();
    watcher_ = new QFutureWatcher<HistoryReading>(this);
    // Connected before setFuture, so that a future that has already finished is still reported.
    connect(watcher_, &QFutureWatcherBase::finished, this, [this, watcher = watcher_] {
        // A copy, taken before stopWaiting gives up the watcher that holds the result.
        const HistoryReading reading = watcher->result();
        stopWaiting();
        showReading(reading);
    });
    watcher_->setFuture(readHistoryInBackground(port_, historyPath_));
    outOfTime_->start(readBound_);
}

// The reading still out is left to its thread, which owns what it uses.
void HistoryWindow::stopWaiting() {
    outOfTime_->stop();
    if (!watcher_) return;
    // Disconnecting keeps a late finish from reaching the window. The deletion is deferred because
    // this can run inside the watcher's own finished signal.
    watcher_->disconnect(this);
    watcher_->deleteLater();
    watcher_ = nullptr;
}

void HistoryWindow::showReading(const HistoryReading& reading) {
    records_ = reading.records;
    // The reading comes oldest first and the table shows the newest on top; exportCsv turns the
    // order back.
    std::reverse(records_.begin(), records_.end());
    const QString note = reading.note(historyPath_);
    if (!note.isEmpty()) vestrel::sayOnStandardError(("vestrel: " + note).toStdString());
    showNote(note);
    fillTable();
}

void HistoryWindow::fillTable() {
    table_->clearContents();
    table_->setRowCount(static_cast<int>(records_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const HistoryRecord& record = records_[row];
        table_->setItem(row, 0, cell(record.time));
        table_->setItem(row, 1, cell(QString::number(record.changes)));
        // An alert can have no records kept while its count is above zero, so the first one is not
        // taken for granted.
        table_->setItem(row, 2,
                        cell(record.records->empty() ? QString() : shown(record.records->at(0))));
    }
    table_->resizeColumnToContents(0);
    table_->resizeColumnToContents(1);
    export_->setEnabled(!records_.isEmpty());
    if (!records_.isEmpty()) table_->setCurrentCell(0, 0);
    // Needed besides setCurrentCell, which signals nothing when the first cell was current
    // already, and for an empty history, where the old lines must go. A second run does no harm,
    // as the list is cleared first.
    showLines();
}

void HistoryWindow::showLines() {
    lines_->clear();
    const int row = table_->currentRow();
    // The row is -1 without a current cell, and changing the number of rows can signal while
    // records_ already holds the new reading.
    if (row < 0 || row >= records_.size()) return;
    const vestrel::ChangeRecords& changes = *records_[row].records;
    for (std::size_t i = 0; i < changes.count(); ++i) lines_->addItem(shown(changes.at(i)));
}

void HistoryWindow::showNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

bool HistoryWindow::exportCsv(const QString& path) {
    QList<HistoryRecord> oldestFirst = records_;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was. The first step that fails stops the chain, and errorString below tells why.
    if (file.open(QIODevice::WriteOnly) && file.write(historyCsv(oldestFirst)) >= 0 &&
        file.commit())
        return true;
    // Both texts go into one arg call, so a "%2" in the path is not taken for a placeholder.
    showNote(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return false;
}

void HistoryWindow::exportClicked() {
    // A cancelled choice does nothing. The result is not used, as exportCsv has shown its own note
    // on failure.
    if (const auto path = chooseCsvFile_(this)) exportCsv(*path);
}
