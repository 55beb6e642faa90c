#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <memory>
#include <vector>

#include "engine/change_records.h"

// The report's lines as rows, each made from the engine's packed records as
// it is drawn: a million rows cost no more than the records themselves.
class ReportLinesModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // The records of every batch, one after another.
    void show(std::vector<std::shared_ptr<const vestrel::ChangeRecords>> batches);
    QString lineAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<std::shared_ptr<const vestrel::ChangeRecords>> batches_;
    std::vector<int> starts_;  // the first row of each batch
    int rows_ = 0;
};

// The report memo's stand-in for a report too long for a text document: one
// unwrapped row per line, selectable, Ctrl+C copying the selected lines.
class ReportList : public QListView {
    Q_OBJECT
  public:
    explicit ReportList(QWidget* parent = nullptr);

    ReportLinesModel* lines() const { return model_; }
    // The selected lines in order, one per line of text.
    QString selectedText() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ReportLinesModel* model_;
};
