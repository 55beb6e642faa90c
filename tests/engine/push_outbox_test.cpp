#include "engine/push_outbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_outbox_files.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::readBytes;
using testing::writeBytes;

// Holds each request until the test answers it, and notes which files the
// outbox held when the request went out.
class HeldSender : public PushSender {
  public:
    struct Sent {
        PushRequest request;
        std::vector<std::string> filesThen;
        std::function<void(PushAnswer)> answer;
    };
    explicit HeldSender(OutboxFiles& files) : files_(files) {}
    void send(const PushRequest& request, std::function<void(PushAnswer)> answered) override {
        sent.push_back({request, sortedNames(), std::move(answered)});
    }
    std::vector<std::string> sortedNames() {
        std::vector<std::string> names = files_.names();
        std::sort(names.begin(), names.end());
        return names;
    }
    // Answers the latest request.
    void answer(PushAnswer answer) {
        auto answered = std::move(sent.back().answer);
        answered(std::move(answer));
    }
    std::vector<Sent> sent;

  private:
    OutboxFiles& files_;
};

// The waits asked for; the test runs them when it moves the clock.
class SteppedDelay : public PushDelay {
  public:
    explicit SteppedDelay(testing::ManualClock& clock) : clock_(clock) {}
    void after(std::int64_t milliseconds, std::function<void()> task) override {
        waits.push_back(milliseconds);
        pending_ = std::move(task);
    }
    // Moves both clocks past the wait and runs what waited.
    void elapse() {
        clock_.now += waits.back();
        clock_.wall += waits.back();
        auto task = std::move(pending_);
        pending_ = nullptr;
        task();
    }
    bool waiting() const { return pending_ != nullptr; }
    std::vector<std::int64_t> waits;

  private:
    testing::ManualClock& clock_;
    std::function<void()> pending_;
};

PushRequest requestTo(const std::string& url, const std::string& body) {
    return {url, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

class PushOutboxTest : public ::testing::Test {
  protected:
    testing::TemporaryDirectory dir_;
    std::string folder_ = dir_ / "state/vestrel/outbox";
    testing::ManualClock clock_;
    std::unique_ptr<PosixOutboxFiles> files_;
    std::unique_ptr<HeldSender> sender_;
    std::unique_ptr<SteppedDelay> delay_;
    std::unique_ptr<PushOutbox> outbox_;
    std::vector<std::string> told_, noted_;
    std::vector<std::size_t> waiting_;

    PushOutboxTest() { start(); }

    // A run of the program: a new outbox over the same folder.
    void start() {
        outbox_.reset();
        files_ = std::make_unique<PosixOutboxFiles>(folder_);
        sender_ = std::make_unique<HeldSender>(*files_);
        delay_ = std::make_unique<SteppedDelay>(clock_);
        outbox_ = std::make_unique<PushOutbox>(PushOutboxPorts{
            .files = *files_,
            .sender = *sender_,
            .delay = *delay_,
            .clock = clock_,
            .tell = [this](const std::string& line) { told_.push_back(line); },
            .note = [this](const std::string& line) { noted_.push_back(line); },
            .waitingChanged = [this](std::size_t count) { waiting_.push_back(count); }});
        outbox_->resume();
    }

    void add(const std::string& body, const std::string& url = "https://ntfy.sh/topic") {
        outbox_->add({clock_.wall, requestTo(url, body)});
    }

    std::vector<std::string> bodiesSent() const {
        std::vector<std::string> bodies;
        for (const auto& sent : sender_->sent) bodies.push_back(sent.request.body);
        return bodies;
    }
};

TEST_F(PushOutboxTest, AnAlertIsOnDiskOpenToItsOwnerOnlyBeforeItsFirstTry) {
    add("Added /a\n");
    ASSERT_EQ(sender_->sent.size(), 1u);
    EXPECT_THAT(sender_->sent[0].filesThen, ElementsAre("000000000001.push"));
    struct stat status {};
    ASSERT_EQ(::stat(files_->pathOf("000000000001.push").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(parseOutboxFile(readBytes(files_->pathOf("000000000001.push")))->request.body,
              "Added /a\n");
    sender_->answer({200, "OK"});
    EXPECT_THAT(sender_->sortedNames(), ElementsAre());
    EXPECT_THAT(waiting_, ElementsAre(0, 1, 0));
    EXPECT_TRUE(told_.empty());
}

// One at a time, oldest first: a newer alert waits behind one being retried.
TEST_F(PushOutboxTest, AlertsGoInTheOrderOfTheirAlertsEvenWhileOneIsRetried) {
    add("first");
    add("second");
    add("third");
    EXPECT_THAT(bodiesSent(), ElementsAre("first"));
    sender_->answer({0, "connection refused"});
    delay_->elapse();
    sender_->answer({503, "Service Unavailable"});
    delay_->elapse();
    EXPECT_THAT(bodiesSent(), ElementsAre("first", "first", "first"));
    sender_->answer({200, "OK"});
    sender_->answer({201, "Created"});
    EXPECT_THAT(bodiesSent(), ElementsAre("first", "first", "first", "second", "third"));
    EXPECT_THAT(sender_->sent.back().filesThen, ElementsAre("000000000003.push"));
    sender_->answer({200, "OK"});
    EXPECT_EQ(outbox_->waiting(), 0u);
}

TEST_F(PushOutboxTest, WaitsGrowFromTwoSecondsToFiveMinutes) {
    add("a");
    for (int i = 0; i < 10; ++i) {
        sender_->answer({500, "Internal Server Error"});
        delay_->elapse();
    }
    EXPECT_THAT(delay_->waits, ElementsAre(2'000, 4'000, 8'000, 16'000, 32'000, 64'000, 128'000,
                                           256'000, 300'000, 300'000));
    // A success starts the next alert's waits from the beginning.
    sender_->answer({200, "OK"});
    add("b");
    sender_->answer({0, "host not found"});
    EXPECT_EQ(delay_->waits.back(), 2'000);
}

TEST_F(PushOutboxTest, AClientErrorGivesUpAtOnceSayingWhereWithoutItsSecrets) {
    add("a", "https://bob:pw@hook.example/x?token=s3cret");
    add("b");
    sender_->answer({404, "Not Found"});
    const std::string line =
        "an alert was not sent to https://hook.example/x: 404 Not Found; given up";
    EXPECT_THAT(told_, ElementsAre(line));
    EXPECT_THAT(noted_, ElementsAre(line));
    EXPECT_FALSE(delay_->waiting());
    EXPECT_THAT(bodiesSent(), ElementsAre("a", "b"));
    EXPECT_THAT(sender_->sent.back().filesThen, ElementsAre("000000000002.push"));
}

TEST_F(PushOutboxTest, AnAlertNotSentWithinADayIsGivenUp) {
    add("a");
    for (int tries = 0; tries < 1000 && noted_.empty(); ++tries) {
        sender_->answer({0, "connection refused"});
        if (delay_->waiting()) delay_->elapse();
    }
    ASSERT_THAT(noted_, ElementsAre("an alert was not sent to https://ntfy.sh/topic within a "
                                    "day: connection refused; given up"));
    EXPECT_EQ(told_, noted_);
    EXPECT_THAT(sender_->sortedNames(), ElementsAre());
    // About 24 h of tries at five minutes.
    EXPECT_GT(sender_->sent.size(), 280u);
}

// What one run kept, the next sends, in order and numbering on after it.
TEST_F(PushOutboxTest, WhatARunLeftIsSentByTheNextInOrder) {
    add("first");
    add("second");
    start();
    EXPECT_THAT(waiting_.back(), 2u);
    EXPECT_THAT(bodiesSent(), ElementsAre("first"));
    add("third");
    sender_->answer({200, "OK"});
    sender_->answer({200, "OK"});
    sender_->answer({200, "OK"});
    EXPECT_THAT(bodiesSent(), ElementsAre("first", "second", "third"));
    EXPECT_THAT(sender_->sent.back().filesThen, ElementsAre("000000000003.push"));
}

TEST_F(PushOutboxTest, ADamagedFileIsSetAsideWithAMessageAndTheRestGoOn) {
    add("first");
    add("second");
    add("third");
    writeBytes(files_->pathOf("000000000002.push"), "vestrel-push 1\nCreated: 1\nUr");
    writeBytes(files_->pathOf("notes.txt"), "not ours");
    start();
    sender_->answer({200, "OK"});
    EXPECT_THAT(bodiesSent(), ElementsAre("first", "third"));
    EXPECT_THAT(told_, ElementsAre(HasSubstr("the outbox file " + folder_ +
                                             "/000000000002.push is damaged; set aside as "
                                             "000000000002.push.damaged")));
    EXPECT_TRUE(noted_.empty());
    sender_->answer({200, "OK"});
    EXPECT_THAT(sender_->sortedNames(), ElementsAre("000000000002.push.damaged", "notes.txt"));
}

TEST_F(PushOutboxTest, AnOutboxThatCannotBeWrittenStillSendsFromMemory) {
    writeBytes(dir_ / "state", "a file where the folder should be");
    add("a");
    add("b");
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_THAT(told_[0], HasSubstr("cannot keep an alert in the outbox"));
    sender_->answer({500, ""});
    delay_->elapse();
    sender_->answer({200, "OK"});
    sender_->answer({200, "OK"});
    EXPECT_THAT(bodiesSent(), ElementsAre("a", "a", "b"));
    EXPECT_EQ(outbox_->waiting(), 0u);
}

}  // namespace
}  // namespace vestrel
