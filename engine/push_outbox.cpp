/*
 * Works through a queue of pushes in order, with only the head being sent. resume and add fill the
 * queue and call sendNext; the sender's answer reaches answered, which either finishes the head
 * and moves on or sets a delay before the same head is tried again. The callbacks hold a pointer
 * to this object, so it must outlive them. resume belongs before the first add: it finds the
 * number that new names continue from, and would queue a file just added a second time.
 */
#include "engine/push_outbox.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "engine/push_url.h"

namespace vestrel {

namespace {

constexpr int kNumberWidth = 12;

// The number of a file named as the outbox names them ("000000000042.push").
std::optional<std::uint64_t> numberOf(std::string_view name) {
    if (name.size() != kNumberWidth + PushOutbox::kSuffix.size() ||
        !name.ends_with(PushOutbox::kSuffix))
        return std::nullopt;
    std::uint64_t number = 0;
    const char* end = name.data() + kNumberWidth;
    const auto [stop, error] = std::from_chars(name.data(), end, number);
    // All twelve characters must be digits, so a name with a letter among them is not taken up.
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

}  // namespace

PushOutbox::PushOutbox(PushOutboxPorts ports) : ports_(std::move(ports)) {}

std::int64_t PushOutbox::waitAfter(int failures) {
    std::int64_t wait = kFirstWait;
    // One failure waits 2 s, two 4 s, eight 256 s; the ninth doubling step reaches 512 s and is
    // cut to 300 s. Stopping at the cap also keeps a large count from overflowing.
    for (int i = 1; i < failures && wait < kLongestWait; ++i) wait *= 2;
    return std::min(wait, kLongestWait);
}

void PushOutbox::resume() {
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (std::string& name : ports_.files.names())
        if (const auto number = numberOf(name)) found.emplace_back(*number, std::move(name));
    // The files come in no order; sorting by number restores the order in which they were made.
    std::sort(found.begin(), found.end());
    for (auto& [number, name] : found) {
        lastNumber_ = std::max(lastNumber_, number);
        queue_.push_back({std::move(name), std::nullopt});
    }
    changed();
    sendNext();
}

void PushOutbox::add(const OutboxEntry& entry) {
    std::string name = nextName();
    const std::string failure = ports_.files.create(name, outboxFileText(entry));
    if (!failure.empty()) {
        if (!std::exchange(memoryTold_, true))
            ports_.tell("cannot keep an alert in the outbox (" + failure +
                        "); it is sent from memory, and lost if the program ends first");
        // An empty name marks the item as having no file, so finishHead removes none.
        name.clear();
    }
    queue_.push_back({std::move(name), entry});
    changed();
    sendNext();
}

std::string PushOutbox::nextName() {
    char digits[kNumberWidth + 1];
    std::snprintf(digits, sizeof digits, "%0*llu", kNumberWidth,
                  static_cast<unsigned long long>(++lastNumber_));
    return digits + std::string(kSuffix);
}

void PushOutbox::sendNext() {
    // A loop, because a damaged head is dropped and the next one must get its turn at once.
    while (!busy_ && !queue_.empty()) {
        Item& head = queue_.front();
        if (!head.entry) {
            if (const auto text = ports_.files.read(head.name)) head.entry = parseOutboxFile(*text);
            if (!head.entry) {
                ports_.tell("the outbox file " + ports_.files.pathOf(head.name) +
                            " is damaged; set aside as " + head.name + ".damaged");
                ports_.files.setAside(head.name);
                queue_.pop_front();
                changed();
                continue;
            }
        }
        // Set before the call, so that an answer given inside send is not followed by marking the
        // outbox busy again.
        busy_ = true;
        ports_.sender.send(head.entry->request, [this](PushAnswer answer) { answered(answer); });
    }
}

void PushOutbox::answered(PushAnswer answer) {
    const OutboxEntry& entry = *queue_.front().entry;
    const std::string where = shownPushUrl(entry.request.url);
    switch (pushVerdict(answer)) {
        case PushVerdict::delivered:
            finishHead();
            return;
        case PushVerdict::givenUp: {
            const std::string line =
                "an alert was not sent to " + where + ": " + pushAnswerText(answer) + "; given up";
            ports_.tell(line);
            ports_.note(line);
            finishHead();
            return;
        }
        case PushVerdict::retried:
            break;
    }
    // The age is looked at only after a failed try, so an old file from an earlier run still gets
    // one try.
    if (ports_.clock.wallMilliseconds() - entry.createdWallMilliseconds >= kGiveUpAfter) {
        const std::string line = "an alert was not sent to " + where +
                                 " within a day: " + pushAnswerText(answer) + "; given up";
        ports_.tell(line);
        ports_.note(line);
        finishHead();
        return;
    }
    // busy_ stays set through the wait, so an add meanwhile only queues and cannot send the head
    // early.
    ports_.delay.after(waitAfter(++failures_), [this] {
        busy_ = false;
        sendNext();
    });
}

void PushOutbox::finishHead() {
    // The file goes first, since pop_front destroys the name it is found by.
    if (!queue_.front().name.empty()) ports_.files.remove(queue_.front().name);
    queue_.pop_front();
    busy_ = false;
    // The count belongs to the head, so the next alert starts again with the shortest wait.
    failures_ = 0;
    changed();
    sendNext();
}

void PushOutbox::changed() {
    if (ports_.waitingChanged) ports_.waitingChanged(queue_.size());
}

}  // namespace vestrel
