#pragma once

#include <QNetworkAccessManager>

#include "engine/push_outbox.h"

// Sends a push with Qt Network: certificates are checked as Qt checks them,
// and a try with no answer within the timeout ends as "no answer in N s".
// Lives on the thread it is made on, and answers there.
class QtPushSender final : public vestrel::PushSender {
  public:
    explicit QtPushSender(int timeoutMilliseconds);
    // A try still out is dropped unanswered: whoever waits for it may be gone.
    ~QtPushSender() override;

    void send(const vestrel::PushRequest& request,
              std::function<void(vestrel::PushAnswer)> answered) override;

  private:
    int timeoutMilliseconds_;
    QNetworkAccessManager network_;
};
