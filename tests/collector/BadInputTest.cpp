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

}  // namespace
