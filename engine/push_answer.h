#pragma once

#include <string>

namespace vestrel {

// What came back from one try to send a push.
struct PushAnswer {
    int status = 0;    // the HTTP status; 0: no answer came
    std::string text;  // the status's reason phrase, or why no answer came ("connection refused")
};

enum class PushVerdict {
    delivered,  // a 2xx answer
    givenUp,    // a 4xx answer other than 408 and 429: trying again would change nothing
    retried,    // no answer, a 5xx, 408, 429 or anything else: tried again later
};
PushVerdict pushVerdict(const PushAnswer& answer);

// "200 OK", "404 Not Found", "connection refused".
std::string pushAnswerText(const PushAnswer& answer);
// What "Send test" shows: "Sent: 200 OK", "Not sent: connection refused".
std::string pushTestOutcome(const PushAnswer& answer);

}  // namespace vestrel
