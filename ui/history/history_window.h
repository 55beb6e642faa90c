#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/work_port.h"
#include "ui/history/history_file.h"
#include "ui/history/history_record.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

// The past alerts: a table (time, number of changes, first line), newest on
// top; the selected alert's lines below; "Export CSV..." writes them all.
// A damaged history shows its note above the table. The file is read off
// this thread: one that does not answer in time leaves a note, never a
// frozen window.
class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // Asks where the CSV goes; nothing when cancelled.
    using ChooseCsvFile = std::function<std::optional<QString>(QWidget* parent)>;

    // The port reads the file; it outlives the window.
    HistoryWindow(vestrel::WorkPort& port, QString historyPath, QWidget* parent = nullptr,
                  ChooseCsvFile chooseCsvFile = {});

    // Reads the history file again; the table follows when it is read.
    void reload();
    // Whether a reading is under way.
    bool reading() const { return watcher_ != nullptr; }
    // How long a reading may take before the note says so.
    void setReadBound(std::chrono::milliseconds bound) { readBound_ = bound; }
    // Writes every alert shown to the file; false (and a note) when it cannot.
    bool exportCsv(const QString& path);

    QTableWidget* table() const { return table_; }
    QListWidget* lines() const { return lines_; }
    QLabel* note() const { return note_; }
    QPushButton* exportButton() const { return export_; }

  private:
    void showReading(const HistoryReading& reading);
    void stopWaiting();
    void fillTable();
    void showLines();
    void showNote(const QString& text);
    void exportClicked();

    vestrel::WorkPort& port_;
    QString historyPath_;
    ChooseCsvFile chooseCsvFile_;
    std::chrono::milliseconds readBound_;
    QFutureWatcher<HistoryReading>* watcher_ = nullptr;  // the reading waited for
    QTimer* outOfTime_;
    QList<HistoryRecord> records_;  // newest first, as the table shows them
    QLabel* note_;
    QTableWidget* table_;
    QListWidget* lines_;
    QPushButton* export_;
};
