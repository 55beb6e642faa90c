#pragma once

#include <QFrame>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

#include "engine/change_records.h"

class QPlainTextEdit;
class QPushButton;
class RaisedLabel;
class ReportList;

// The change report panel: a raised two-line heading, the report memo
// and the Print button. The main window owns it, places it, appends report
// lines to memo() and connects printButton() to its print handler.
// Keyboard order inside the panel: memo, then printButton.
class ReportPanel : public QFrame {
    Q_OBJECT
  public:
    explicit ReportPanel(QWidget* parent = nullptr);

    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* printButton() const { return printButton_; }
    RaisedLabel* headingTop() const { return headingTop_; }
    RaisedLabel* headingBottom() const { return headingBottom_; }

    // Reports longer than this are shown as a list of rows instead of the
    // memo's text, which would take some 350 bytes a line.
    static constexpr std::size_t kMemoLines = 50'000;

    // Appends the records' report lines (report_text.h). The memo takes them a
    // slice at a time between other events, so that the window never freezes;
    // a report longer than kMemoLines goes into list() at once instead.
    // Lines always end up in the order given.
    void appendLines(std::shared_ptr<const vestrel::ChangeRecords> lines);
    // Empties the report, dropping lines still waiting to be shown.
    void clearLines();
    // Whether lines are still waiting to be shown.
    bool isFilling() const { return filler_.isActive(); }
    // Whether the report is shown as a list (it is too long for the memo).
    bool isListed() const;
    ReportList* list() const { return list_; }

    // The report's lines as they are shown: a report line that the memo wraps
    // counts as two or more lines (a list row never wraps). Meaningful once
    // the panel has its size on screen (it is shown before anyone can print).
    QStringList shownLines() const;

  private:
    void showWaitingSlice();
    void showAsList();
    QStringList memoLines() const;

    RaisedLabel* headingTop_;
    RaisedLabel* headingBottom_;
    QPlainTextEdit* memo_;
    QPushButton* printButton_;
    ReportList* list_;
    // Every batch of the report so far; the memo has shown those before
    // shownBatches_, and the lines before shownLines_ of the next one.
    std::vector<std::shared_ptr<const vestrel::ChangeRecords>> batches_;
    std::size_t lineCount_ = 0;
    std::size_t shownBatches_ = 0;
    std::size_t shownLines_ = 0;
    QTimer filler_;
};
