// POST /eventv5 over real TLS: a 200 only for what is stored, a resent batch
// stored once, a bad record quarantined; CORS; the dashboard and /api/*
// only for loopback clients unless they present the token; a stop that
// finishes the request in flight.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ifaddrs.h>
#include <arpa/inet.h>

#include <fstream>

#include "CollectorTestSupport.h"

namespace {

using namespace collector_testing;
using nlohmann::json;

std::vector<std::string> Records(const std::string& sid, int n, int64_t from = 1704067200000) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(MakeRecord(i == 0 ? "session_start" : "level_start", from + i, sid,
                                                         "\"level_id\":\"" + std::to_string(100 + i) + "\""));
    return out;
}

TEST(CollectorServerTest, AnswersOnlyOnceTheBatchIsStored) {
    InProcessCollector collector;
    const auto [status, body] = collector.Post(FormBody(Records("s1", 5)));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json::parse(body), json::parse(R"({"records":5,"new":5})"));
    EXPECT_EQ(collector.Stored(), 5);  // at the moment of the answer, not later
}

TEST(CollectorServerTest, AResentBatchStoresNothingTwice) {
    InProcessCollector collector;
    const std::string body = FormBody(Records("s1", 4));
    EXPECT_EQ(collector.Post(body).first, 200);
    const auto again = collector.Post(body);
    EXPECT_EQ(again.first, 200);  // the package must not keep a batch that is already stored
    EXPECT_EQ(json::parse(again.second), json::parse(R"({"records":4,"new":0})"));
    auto records = Records("s1", 6);  // four old and two new
    EXPECT_EQ(json::parse(collector.Post(FormBody(records)).second)["new"], 2);
    const auto counts = collector.Client()->Get("/api/counts?sid=s1");
    ASSERT_TRUE(counts);
    EXPECT_EQ(json::parse(counts->body), json::parse(R"({"session_start":1,"level_start":5})"));
}

TEST(CollectorServerTest, ABadRecordIsQuarantinedAndTheBatchAnswered) {
    InProcessCollector collector;
    auto records = Records("s1", 4);
    const std::string bad = R"({"type":"level_start","time":5})";  // no "sid"
    records.insert(records.begin() + 2, bad);
    testing::internal::CaptureStderr();
    const auto [status, body] = collector.Post(FormBody(records));
    const auto again = collector.Post(FormBody(records));  // resent: nothing kept twice
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 200);  // else the package would send it, and every batch behind it, for ever
    EXPECT_EQ(json::parse(body), json::parse(R"({"records":4,"new":4,"quarantined":1})"));
    EXPECT_EQ(json::parse(again.second), json::parse(R"({"records":4,"new":0,"quarantined":1})"));
    EXPECT_EQ(collector.Stored(), 4);
    EXPECT_NE(log.find("quarantined 1 of 5 records from 127.0.0.1: no \"sid\""), std::string::npos) << log;
    const auto quarantine = collector.Client()->Get("/api/quarantine");
    ASSERT_TRUE(quarantine);
    const json q = json::parse(quarantine->body);
    EXPECT_EQ(q["records"], 1);
    ASSERT_EQ(q["last"].size(), 1u);
    EXPECT_EQ(q["last"][0]["reason"], "no \"sid\"");
    EXPECT_EQ(q["last"][0]["record"], bad);
}

TEST(CollectorServerTest, ABatchOfTheMostRecordsIsStoredAndOneMoreRefused) {
    ServerOptions options;
    options.limits.maxRecords = 5;
    InProcessCollector collector(options);
    EXPECT_EQ(collector.Post(FormBody(Records("full", 5))).first, 200);
    EXPECT_EQ(collector.Stored(), 5);
    EXPECT_EQ(collector.Post(FormBody(Records("over", 6))).first, 413);
    EXPECT_EQ(collector.Stored(), 5);
}

TEST(CollectorServerTest, AnswersCorsForTheAllowedOriginsOnly) {
    ServerOptions options;
    options.allowedOrigins = {"https://play.example.com"};
    InProcessCollector collector(options);
    auto client = collector.Client();
    auto preflight = client->Options("/eventv5", {{"Origin", "https://play.example.com"},
                                                  {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://play.example.com");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "POST");
    // Only the origin itself: not one that extends it, nor one it extends.
    for (const char* origin : {"https://evil.example", "https://play.example.com.evil.net", "https://play.example.co",
                               "https://play.example.com:8443", "http://play.example.com"}) {
        auto other = client->Options("/eventv5", {{"Origin", origin}});
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 403) << origin;
        EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin")) << origin;
        EXPECT_EQ(StatusOf(client->Post("/eventv5", {{"Origin", origin}}, FormBody(Records(origin, 1)),
                                        "application/x-www-form-urlencoded")),
                  403)
            << origin;
    }

    const std::string body = FormBody(Records("web", 2));
    auto allowed = client->Post("/eventv5", {{"Origin", "https://play.example.com"}}, body,
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "https://play.example.com");
    auto refused = client->Post("/eventv5", {{"Origin", "https://evil.example"}}, FormBody(Records("evil", 2)),
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(collector.Stored(), 2);
}

// This machine's first address that is not loopback, if it has one.
std::string OutsideAddress() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string found;
    for (ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    freeifaddrs(all);
    return found;
}

TEST(CollectorServerTest, TheDashboardAnswersOthersOnlyWithItsToken) {
    const std::string address = OutsideAddress();
    if (address.empty()) GTEST_SKIP() << "no address but loopback here";
    testing_support::TempDir folder;
    const auto [certFile, keyFile] = MakeCertificateFor(address, folder.path());
    const std::string token = "d8f0c2a7e41b9356tok";
    ServerOptions options;
    options.certFile = certFile;
    options.keyFile = keyFile;
    options.dashboardToken = token;
    options.publicHosts = {address};
    testing::internal::CaptureStderr();
    std::string log;
    {
        InProcessCollector collector(options, nullptr, true);
        httplib::Client client("https://" + address + ":" + std::to_string(collector.port()));
        client.enable_server_certificate_verification(true);
        client.set_ca_cert_path(certFile.c_str());
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        for (const char* path : {"/", "/dashboard.js", "/api/counts", "/api/funnel"}) {
            auto r = client.Get(path);
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, 403) << path;
        }
        // The wire and the health check answer everyone.
        EXPECT_EQ(StatusOf(client.Get("/healthz")), 200);
        EXPECT_EQ(StatusOf(client.Post("/eventv5", FormBody(Records("s", 1)), "application/x-www-form-urlencoded")), 200);
        EXPECT_EQ(StatusOf(client.Get("/api/counts", {{"Authorization", "Bearer " + token}})), 200);
        EXPECT_EQ(StatusOf(client.Get("/api/counts", {{"Authorization", "Bearer wrong-token-of-length"}})), 403);
        // The link with the token sets a cookie and sends the browser on without it.
        auto link = client.Get("/?token=" + token);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->status, 303);
        EXPECT_EQ(link->get_header_value("Location"), "/");
        const std::string cookie = link->get_header_value("Set-Cookie");
        EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
        EXPECT_NE(cookie.find("Secure"), std::string::npos);
        auto page = client.Get("/api/apps", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // Loopback clients need no token.
        EXPECT_EQ(StatusOf(ClientFor(collector.url(), certFile)->Get("/api/counts")), 200);
    }
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refused 403 GET \"/api/counts\" from " + address + ": the dashboard needs its token"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(token), std::string::npos) << "the token was logged";
}

TEST(CollectorServerTest, WithoutATokenTheDashboardIsLoopbackOnly) {
    InProcessCollector collector;
    auto client = collector.Client();
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_NE(page->body.find("Level funnel"), std::string::npos);
    EXPECT_EQ(StatusOf(client->Get("/dashboard.js")), 200);
    // An unknown figure, and a bad range, are refused with a reason.
    EXPECT_EQ(StatusOf(client->Get("/api/nothing")), 404);
    auto bad = client->Get("/api/funnel?app=a&from=2024-02-30&to=2024-03-01");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body, "from: must be a date as YYYY-MM-DD\n");
}

TEST(CollectorServerTest, StoppingFinishesTheRequestInFlight) {
    InProcessCollector collector;
    const std::string body = FormBody(Records("late", 3));
    RawTlsClient slow(collector.port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.Write(PostHead(body.size()) + body.substr(0, 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread stopper([&] { collector.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(slow.Write(body.substr(10)));
    const std::string answer = slow.Read(5);
    stopper.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_EQ(collector.Stored(), 3);
}

}  // namespace
