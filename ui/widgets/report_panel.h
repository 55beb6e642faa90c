#pragma once

#include <QFrame>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class RaisedLabel;

// The change report panel (Panel1): a raised two-line heading, the report memo
// and the Print button. The main window owns it, places it, appends report
// lines to meSummary() and connects btPrint() to its print handler.
// Keyboard order inside the panel: meSummary, then btPrint.
class ReportPanel : public QFrame {
    Q_OBJECT
  public:
    explicit ReportPanel(QWidget* parent = nullptr);

    QPlainTextEdit* meSummary() const { return meSummary_; }
    QPushButton* btPrint() const { return btPrint_; }
    RaisedLabel* rzLabel1() const { return rzLabel1_; }
    RaisedLabel* rzLabel2() const { return rzLabel2_; }

    // Appends report lines (as the engine keeps them) to the memo. A long
    // report goes in a slice at a time between other events, so that a million
    // lines never freeze the window; lines always end up in the order given.
    void appendLines(std::vector<std::string> lines);
    // Empties the memo, dropping lines still waiting to be shown.
    void clearLines();
    // Whether lines are still waiting to be shown.
    bool isFilling() const { return !waiting_.empty(); }

    // The memo's lines as it shows them: a report line that the memo wraps
    // counts as two or more lines. Meaningful once the panel has its size on
    // screen (it is shown before anyone can print).
    QStringList shownLines() const;

  private:
    void showWaitingSlice();

    RaisedLabel* rzLabel1_;
    RaisedLabel* rzLabel2_;
    QPlainTextEdit* meSummary_;
    QPushButton* btPrint_;
    std::deque<std::string> waiting_;
    QTimer filler_;
};
