/*
 * Sorts the answer to a push into one of three verdicts and words it for people.
 */
#include "engine/push_answer.h"

namespace vestrel {

PushVerdict pushVerdict(const PushAnswer& answer) {
    if (answer.status >= 200 && answer.status < 300) return PushVerdict::delivered;
    const bool clientError = answer.status >= 400 && answer.status < 500;
    if (clientError && answer.status != 408 && answer.status != 429) return PushVerdict::givenUp;
    // Status 0, 3xx and 5xx end up here along with 408 and 429.
    return PushVerdict::retried;
}

std::string pushAnswerText(const PushAnswer& answer) {
    // With no status to show, the reason stands alone instead of following a "0".
    if (answer.status == 0) return answer.text.empty() ? "no answer" : answer.text;
    std::string text = std::to_string(answer.status);
    if (!answer.text.empty()) text += ' ' + answer.text;
    return text;
}

std::string pushTestOutcome(const PushAnswer& answer) {
    const bool sent = pushVerdict(answer) == PushVerdict::delivered;
    return (sent ? "Sent: " : "Not sent: ") + pushAnswerText(answer);
}

}  // namespace vestrel
