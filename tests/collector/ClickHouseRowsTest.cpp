// The store's RowBinary rows hold exactly what the JSONEachRow rows of the
// same records hold, read back from a ClickHouse server of the test's own
// (skipped where clickhouse-server is not installed): every column, for
// records at the edges of what the columns take.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

#include "ClickHouseServer.h"
#include "CollectorTestSupport.h"
#include "collector/store/ClickHouseStore.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using namespace collector_testing;

class ClickHouseRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ClickHouseServer::Binary().empty()) GTEST_SKIP() << "clickhouse-server is not installed";
        server_ = std::make_unique<ClickHouseServer>();
        ASSERT_TRUE(server_->ready()) << server_->log();
    }

    std::unique_ptr<RecordStore> Store(const std::string& database) { return OpenStoreAt(server_->StoreUrl(database)); }

    std::string Query(const std::string& sql, const std::string& body = {}) {
        httplib::Client client("127.0.0.1", server_->httpPort());
        auto r = body.empty() ? client.Post("/", sql, "text/plain")
                              : client.Post("/?query=" + httplib::detail::encode_query_param(sql), body, "application/json");
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : httplib::to_string(r.error()));
        return r ? r->body : std::string();
    }

    std::unique_ptr<ClickHouseServer> server_;
};

TEST_F(ClickHouseRowsTest, BinaryRowsHoldWhatJsonRowsHold) {
    const int64_t now = 1798761600000;  // 2027-01-01
    const std::vector<std::string> records = {
        // Every column filled, A/B groups large and negative.
        MakeRecord("level_failed", now, "s1", R"("level_id":"123456789","score":7,"ab_one":1,"ab_two":-9223372036854775807,"ab_four":42)"),
        // Quotes, backslashes, control bytes and characters beyond ASCII in the strings and the text.
        MakeRecord("ad_displayed", now + 1, R"(s\"2\\)", R"("ad_type":"RE\"WA\\RDED\u0001\t\n","note":"Grüße 日本 🎮")",
                   R"(u\u00e9\")", R"(app\\x)"),
        R"({"type":"AdFinished","time":1798761600002,"sid":"s3","Adtype":"Rewarded","Success":1})",
        // Only what a record must hold: every other column takes its default.
        R"({"type":"BannerClicked","time":1798761600003,"sid":"s4"})",
        // Before 1970, and past what a Date holds: the day clamped to its ends.
        MakeRecord("session_start", -86400000 * 3, "s5"),
        MakeRecord("session_start", 4765132800000, "s6", R"("level_id":"0")"),  // 2121
        // An empty level id, a long one (no level), and a long text.
        MakeRecord("level_start", now + 4, "s7", R"("level_id":"","os_version":-5)"),
        MakeRecord("level_start", now + 5, "s8", fmt::format(R"("level_id":"1234567890","pad":"{}")", std::string(70000 / 2, 'x'))),
    };
    std::string json = "[";
    for (size_t i = 0; i < records.size(); ++i) json += (i ? "," : "") + records[i];
    BatchReading reading = BatchReader().ReadJson(json + "]");
    ASSERT_TRUE(reading.ok()) << reading.reason;
    ASSERT_EQ(reading.batch.records.size(), records.size())
        << (reading.batch.quarantined.empty() ? "" : reading.batch.quarantined[0].reason);
    reading.batch.receivedMs = now + 60000;

    // Through the store's own write, and as JSONEachRow rows into a second table of the same schema.
    auto binary = Store("binary");
    auto text = Store("text");
    ASSERT_TRUE(binary && text);
    const std::vector<WriteOutcome> outcomes = binary->Write({&reading.batch});
    ASSERT_TRUE(outcomes.at(0).ok) << outcomes.at(0).error;
    std::string rows;
    for (const Record& r : reading.batch.records) ClickHouseStore::AppendRow(rows, r, reading.batch.receivedMs);
    Query("INSERT INTO text.records FORMAT JSONEachRow", rows);

    // A day past 2106 is the last a Date holds; as text ClickHouse 18.16 reads that day as 0 (1970).
    EXPECT_EQ(Query("SELECT sid, toUInt16(day) FROM binary.records WHERE sid IN ('s5', 's6') ORDER BY sid FORMAT TSV"),
              "s5\t0\ns6\t49709\n");
    const std::string stored = Query("SELECT * FROM binary.records WHERE sid != 's6' ORDER BY rid_high, rid_low FORMAT TSV");
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), static_cast<long>(records.size() - 1));
    EXPECT_EQ(stored, Query("SELECT * FROM text.records WHERE sid != 's6' ORDER BY rid_high, rid_low FORMAT TSV"));
    // The text itself, not only the same in both.
    EXPECT_EQ(Query("SELECT count() FROM binary.records WHERE position(text, 'Grüße 日本 🎮') > 0 AND sid = 's\"2\\\\' "
                    "AND ad = 'RE\"WA\\\\RDED\\x01\\t\\n' FORMAT TSV"),
              "1\n");
    EXPECT_EQ(Query("SELECT ab_tests, ab_groups, level, ring FROM binary.records WHERE sid = 's1' FORMAT TSV"),
              "['one','two','four']\t[1,-9223372036854775807,42]\t1234567\t89\n");
}

TEST_F(ClickHouseRowsTest, QuarantinedRecordsAreKeptWhole) {
    BatchReading reading =
        BatchReader().ReadJson(R"([{"time":1,"sid":"no type","note":"tab\there, quote \" and Grüße"},)"
                               R"({"type":"level_start","time":"not a number","sid":"s"}])");
    ASSERT_TRUE(reading.ok()) << reading.reason;
    ASSERT_EQ(reading.batch.quarantined.size(), 2u);
    reading.batch.receivedMs = 1234;
    auto store = Store("kept");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Write({&reading.batch}).at(0).ok);
    std::vector<std::pair<std::string, std::string>> expected, kept;
    for (const QuarantinedRecord& q : reading.batch.quarantined) expected.emplace_back(q.reason, q.text);
    const std::string rows = Query("SELECT reason, text FROM kept.quarantine WHERE received = 1234 FORMAT JSONEachRow");
    for (size_t at = 0; at < rows.size();) {
        const size_t end = rows.find('\n', at);
        const nlohmann::json row = nlohmann::json::parse(rows.substr(at, end - at));
        kept.emplace_back(row["reason"].get<std::string>(), row["text"].get<std::string>());
        at = end + 1;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, expected);
}

}  // namespace
