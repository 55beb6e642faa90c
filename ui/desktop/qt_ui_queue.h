#pragma once

#include <QObject>

#include "engine/ui_queue.h"

// The engine's UI queue over Qt's event loop: a posted task becomes a queued
// call on the thread this object lives in. Pending tasks die with it.
class QtUiQueue final : public vestrel::UiQueue {
  public:
    void post(std::function<void()> task) override;

  private:
    QObject context_;
};
