#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "ui/history/history_record.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The past alerts: a table (time, number of changes, first line), newest on
// top; the selected alert's lines below; "Export CSV..." writes them all.
// A damaged history shows its note above the table.
class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // Asks where the CSV goes; nothing when cancelled.
    using ChooseCsvFile = std::function<std::optional<QString>(QWidget* parent)>;

    explicit HistoryWindow(QString historyPath, QWidget* parent = nullptr,
                           ChooseCsvFile chooseCsvFile = {});

    // Reads the history file again.
    void reload();
    // Writes every alert shown to the file; false (and a note) when it cannot.
    bool exportCsv(const QString& path);

    QTableWidget* table() const { return table_; }
    QListWidget* lines() const { return lines_; }
    QLabel* note() const { return note_; }
    QPushButton* exportButton() const { return export_; }

  private:
    void fillTable();
    void showLines();
    void showNote(const QString& text);
    void exportClicked();

    QString historyPath_;
    ChooseCsvFile chooseCsvFile_;
    QList<HistoryRecord> records_;  // newest first, as the table shows them
    QLabel* note_;
    QTableWidget* table_;
    QListWidget* lines_;
    QPushButton* export_;
};
