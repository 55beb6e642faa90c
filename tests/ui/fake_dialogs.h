#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "ui/desktop/dialogs.h"

// Answers the window's dialogs without opening any: pickers return the
// answer set beforehand (nothing = cancel), boxes are recorded.
class FakeDialogs : public Dialogs {
  public:
    struct Box {
        QString kind;  // "notice", "error" or "fieldError"
        QString text;
        bool parentVisible;
    };

    std::optional<QString> answer;  // what the next picker returns
    QStringList pickerStarts;       // where each picker was opened
    QList<Box> boxes;

    std::optional<QString> chooseDirectory(QWidget*, const QString& start) override {
        pickerStarts << start;
        return answer;
    }
    std::optional<QString> chooseWavFile(QWidget*, const QString& name) override {
        pickerStarts << name;
        return answer;
    }
    void notice(QWidget* parent, const QString& text) override { record("notice", parent, text); }
    void error(QWidget* parent, const QString& text) override { record("error", parent, text); }
    void fieldError(QWidget* parent, const QString& text) override {
        record("fieldError", parent, text);
    }

  private:
    void record(const QString& kind, QWidget* parent, const QString& text) {
        boxes.append({kind, text, parent && parent->isVisible()});
    }
};
