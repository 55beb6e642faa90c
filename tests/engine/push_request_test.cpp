#include "engine/push_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/outbox_entry.h"
#include "engine/push_answer.h"
#include "engine/push_url.h"
#include "tests/support/change_records.h"

namespace vestrel {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<ChangeRecords> linesOf(std::initializer_list<std::string_view> texts) {
    return testing::changesOfLines(texts);
}

constexpr std::int64_t kTime = 1'800'000'000'123;  // 2027-01-15T08:00:00Z

TEST(PushRequestTest, TheNtfyFormIsTheEscapedLinesWithTheSummaryInTheHeaders) {
    const PushRequest push = alertPush("https://ntfy.sh/t", PushFormat::ntfy, kTime,
                                       *linesOf({"Added /srv/a.txt", "Deleted /srv/b\nc"}));
    EXPECT_EQ(push.url, "https://ntfy.sh/t");
    EXPECT_EQ(push.headers, (Headers{{"Content-Type", "text/plain; charset=utf-8"},
                                     {"Title", "Vestrel: 2 changes"},
                                     {"Priority", "high"},
                                     {"Tags", "warning"}}));
    EXPECT_EQ(push.body, "Added /srv/a.txt\nDeleted /srv/b\\nc\n");
    EXPECT_EQ(alertPush("u", PushFormat::ntfy, kTime, *linesOf({"Added /a"})).headers[1].second,
              "Vestrel: 1 change");
}

TEST(PushRequestTest, TheJsonFormHoldsTheTimeTheCountAndTheExactRecords) {
    auto records = linesOf({"Added /srv/caf\xe9", "Unreachable /mnt/s/ (no longer mounted)"});
    records->add({0, ReportLineKind::renamed, "/srv/a", {}, std::nullopt, std::nullopt, "/srv/b"});
    const PushRequest push = alertPush("http://hook/x", PushFormat::json, kTime, *records);
    EXPECT_EQ(push.headers, (Headers{{"Content-Type", "application/json"}}));
    EXPECT_EQ(push.body,
              "{\"time\":\"2027-01-15T08:00:00Z\",\"count\":3,\"records\":["
              "{\"kind\":\"Added\",\"path_base64\":\"L3Nydi9jYWbp\",\"slot\":1},"
              "{\"kind\":\"Unreachable\",\"path\":\"/mnt/s/\",\"reason\":\"no longer mounted\","
              "\"slot\":1},"
              "{\"kind\":\"Renamed\",\"path\":\"/srv/a\",\"new_path\":\"/srv/b\",\"slot\":1}]}");
}

TEST(PushRequestTest, TheTestIsOneLineNamingTheHost) {
    const PushRequest ntfy = testPush("https://n/t", PushFormat::ntfy, kTime, "desk");
    EXPECT_EQ(ntfy.body, "Vestrel: test from desk\n");
    EXPECT_EQ(ntfy.headers[1],
              (std::pair<std::string, std::string>{"Title", "Vestrel: test from desk"}));
    EXPECT_EQ(testPush("https://n/t", PushFormat::json, kTime, "desk").body,
              "{\"time\":\"2027-01-15T08:00:00Z\",\"count\":1,\"records\":["
              "{\"line\":\"Vestrel: test from desk\"}]}");
}

TEST(PushRequestTest, TheFormatIsJsonOnlyWhenItSaysSo) {
    const std::pair<const char*, PushFormat> cases[] = {
        {"json", PushFormat::json}, {"JSON", PushFormat::json},  {"ntfy", PushFormat::ntfy},
        {"", PushFormat::ntfy},     {"jsonl", PushFormat::ntfy}, {"xml", PushFormat::ntfy},
    };
    for (const auto& [text, format] : cases) EXPECT_EQ(pushFormatFromText(text), format) << text;
}

TEST(PushUrlTest, OnlyHttpAndHttpsWithAHostAreTaken) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://ntfy.sh/topic", ""},
        {"HTTP://127.0.0.1:8080/hook", ""},
        {"https://user:pw@host/x?t=1", ""},
        {"ftp://host/x", "the address must start with http:// or https://"},
        {"ntfy.sh/topic", "the address must start with http:// or https://"},
        {"https:///path", "the address names no host"},
        {"https://user@/x", "the address names no host"},
        {"https://host/a b", "the address holds a blank"},
    };
    for (const auto& [url, problem] : cases) EXPECT_EQ(pushUrlProblem(url), problem) << url;
}

TEST(PushUrlTest, MessagesShowNeitherUserInfoNorQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://ntfy.sh/topic", "https://ntfy.sh/topic"},
        {"https://bob:secret@ntfy.sh/topic?auth=tok#x", "https://ntfy.sh/topic"},
        {"http://token@host:8080", "http://host:8080"},
        {"http://host/p?key=a@b", "http://host/p"},
        {"http://host/a@b/c", "http://host/a@b/c"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(shownPushUrl(url), shown) << url;
}

TEST(PushAnswerTest, TheStatusDecidesWhetherToTryAgain) {
    const std::pair<PushAnswer, PushVerdict> cases[] = {
        {{200, "OK"}, PushVerdict::delivered},
        {{204, ""}, PushVerdict::delivered},
        {{404, "Not Found"}, PushVerdict::givenUp},
        {{401, "Unauthorized"}, PushVerdict::givenUp},
        {{408, "Request Timeout"}, PushVerdict::retried},
        {{429, "Too Many Requests"}, PushVerdict::retried},
        {{500, "Internal Server Error"}, PushVerdict::retried},
        {{503, ""}, PushVerdict::retried},
        {{0, "connection refused"}, PushVerdict::retried},
    };
    for (const auto& [answer, verdict] : cases)
        EXPECT_EQ(pushVerdict(answer), verdict) << answer.status;
    EXPECT_EQ(pushTestOutcome({200, "OK"}), "Sent: 200 OK");
    EXPECT_EQ(pushTestOutcome({404, "Not Found"}), "Not sent: 404 Not Found");
    EXPECT_EQ(pushTestOutcome({0, "connection refused"}), "Not sent: connection refused");
}

TEST(OutboxEntryTest, AFileReadsBackAsItWasWritten) {
    const OutboxEntry entry{kTime, alertPush("https://h/t?x=1", PushFormat::ntfy, kTime,
                                             *linesOf({"Added /a", "Added /b\n\nc"}))};
    const std::string text = outboxFileText(entry);
    EXPECT_EQ(text.substr(0, text.find('\n')), "vestrel-push 1");
    EXPECT_EQ(parseOutboxFile(text), entry);
    const OutboxEntry empty{kTime, {"http://h", {}, ""}};
    EXPECT_EQ(parseOutboxFile(outboxFileText(empty)), empty);
}

TEST(OutboxEntryTest, ATextThatIsNoOutboxFileIsRefused) {
    const std::string good = outboxFileText({kTime, {"http://h/x", {{"Title", "T"}}, "body"}});
    const std::string cases[] = {
        "",
        good.substr(0, 20),  // cut short before the body
        "vestrel-push 2\nCreated: 1\nUrl: http://h\n\n",
        "vestrel-push 1\nCreated: soon\nUrl: http://h\n\n",
        "vestrel-push 1\nUrl: http://h\n\n",
        "vestrel-push 1\nCreated: 1\n\n",
        "vestrel-push 1\nCreated: 1\nUrl: http://h\nno colon\n\n",
        "{\"kind\":\"Added\"}\n",
    };
    for (const std::string& text : cases) EXPECT_FALSE(parseOutboxFile(text)) << text;
}

}  // namespace
}  // namespace vestrel
