// Bad input at the wire: each refusal is one log line with its status,
// nothing of a refused batch is stored, and the service goes on serving the
// others (a good batch is stored after every one).
#include <gtest/gtest.h>

#include <algorithm>

#include "CollectorTestSupport.h"

namespace {

using namespace collector_testing;

std::string Good(int i) { return FormBody({MakeRecord("session_start", 1704067200000 + i, "good" + std::to_string(i))}); }

int Lines(const std::string& log, const std::string& part) {
    int n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
}

struct Bad {
    const char* name;
    std::string body;
    std::string contentType;
    int status;
};
std::ostream& operator<<(std::ostream& out, const Bad& b) { return out << b.name; }

std::string Json(const std::string& json) { return Zentrofa::Analytics::FormEncoder::Body(json); }

class BadInputTest : public ::testing::TestWithParam<Bad> {};

TEST_P(BadInputTest, IsOneLineAndStoresNothing) {
    ServerOptions options;
    options.limits.maxBodyBytes = 16u << 20;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    const auto [status, body] = collector.Post(GetParam().body, GetParam().contentType);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(Lines(log, "refused " + std::to_string(GetParam().status) + " POST"), 1) << log;
    EXPECT_EQ(collector.Stored(), 0);
    EXPECT_EQ(collector.Post(Good(1)).first, 200);
    EXPECT_EQ(collector.Stored(), 1);
}

std::string MillionTinyRecords() {
    std::string json = "[";
    for (int i = 0; i < 1000000; ++i) json += i ? ",{}" : "{}";
    return Json(json + "]");
}

const std::string kForm = "application/x-www-form-urlencoded";

INSTANTIATE_TEST_SUITE_P(
    Wire, BadInputTest,
    ::testing::Values(
        Bad{"MalformedBody", "this is not a form", kForm, 400},
        Bad{"BadPercentEncoding", "datas=%5B%7B%2G", kForm, 400},
        Bad{"InvalidUtf8", Json("[{\"type\":\"a\",\"time\":1,\"sid\":\"s\",\"t\":\"\xc3\x28\"}]"), kForm, 400},
        Bad{"TooDeep", Json(std::string(100, '[') + std::string(100, ']')), kForm, 400},
        Bad{"AMillionTinyRecords", MillionTinyRecords(), kForm, 413},
        Bad{"NotAForm", Json("[]"), "application/json", 415}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyLimitTest, ABodyOverTheLimitIsRefusedBeforeItIsRead) {
    ServerOptions options;
    options.limits.maxBodyBytes = 1u << 20;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    // Announced by its length (the client that sends it anyway meets a closed connection) ...
    RawTlsClient announced(collector.port());
    ASSERT_TRUE(announced.Write(PostHead(2u << 20) + "datas="));
    const std::string answer = announced.Read(5);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    // ... or asked first, as libcurl asks for a large body: then it is never sent.
    RawTlsClient asking(collector.port());
    std::string head = PostHead(2u << 20);
    head.insert(head.size() - 2, "Expect: 100-continue\r\n");
    ASSERT_TRUE(asking.Write(head));
    const std::string early = asking.Read(5);
    EXPECT_EQ(early.rfind("HTTP/1.1 413", 0), 0u) << early;
    EXPECT_EQ(collector.Post(Good(5)).first, 200);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log, "refused 413 POST \"/eventv5\" from 127.0.0.1: the body is 2097152 bytes, more than the limit "
                         "of 1048576"),
              2)
        << log;
    EXPECT_EQ(collector.Stored(), 1);
}

TEST(SlowClientTest, IsCutOffAtTheReadTimeOutWhileOthersAreServed) {
    ServerOptions options;
    options.readTimeoutSeconds = 1;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    RawTlsClient stalledBody(collector.port()), stalledHeaders(collector.port());
    ASSERT_TRUE(stalledBody.connected() && stalledHeaders.connected());
    ASSERT_TRUE(stalledBody.Write(PostHead(1000) + "datas=%5B"));
    ASSERT_TRUE(stalledHeaders.Write("POST /eventv5 HTTP/1.1\r\nHost: 12"));
    // Meanwhile another client is answered at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(collector.Post(Good(2)).first, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    const std::string answer = stalledBody.Read(5);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    const std::string unread = stalledHeaders.Read(5);
    EXPECT_EQ(unread.rfind("HTTP/1.1 400", 0), 0u) << unread;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(Lines(log, "refused 408 POST \"/eventv5\""), 1) << log;
    EXPECT_EQ(Lines(log, "refused 400 a request cut off in its headers: malformed, or not whole within the read time-out "
                         "of 1 s"),
              1)
        << log;
    EXPECT_EQ(collector.Stored(), 1);
}

TEST(BusyTest, MoreConnectionsThanWorkersAreAnswered503) {
    ServerOptions options;
    options.workers = 2;
    options.maxWaiting = 0;
    options.readTimeoutSeconds = 2;
    InProcessCollector collector(options);
    testing::internal::CaptureStderr();
    {
        // Two connections hold the two workers.
        RawTlsClient a(collector.port()), b(collector.port());
        ASSERT_TRUE(a.connected() && b.connected());
        ASSERT_TRUE(a.Write("POST /eventv5 HTTP/1.1\r\n") && b.Write("POST /eventv5 HTTP/1.1\r\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto client = collector.Client();
        auto busy = client->Post("/eventv5", Good(3), "application/x-www-form-urlencoded");
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->status, 503);
        EXPECT_EQ(busy->get_header_value("Retry-After"), "5");
    }
    // Once they are gone, the next connection is served.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(collector.Post(Good(4)).first, 200);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log, "refused 503 POST \"/eventv5\" from 127.0.0.1: busy: 2 connections served and 0 waiting"), 1)
        << log;
    EXPECT_EQ(collector.Stored(), 1);
}

}  // namespace
