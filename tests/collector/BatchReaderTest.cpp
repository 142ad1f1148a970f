// The batch as the collector reads it: each record's text exactly as the
// client wrote it (its identity), its columns, and every refusal with its
// status and reason, the batch then kept not at all.
#include <gtest/gtest.h>

#include "CollectorTestSupport.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using collector_testing::FormBody;

BatchReading ReadJson(const std::string& json, BatchLimits limits = {}) {
    return BatchReader(limits).Read(Zentrofa::Analytics::FormEncoder::Body(json));
}

TEST(BatchReaderTest, KeepsEachRecordsTextExactly) {
    const std::vector<std::string> records = {
        R"({"type":"a","time":1,"sid":"s"})",
        R"({"type":"b","time":2,"sid":"s","note":"braces } ] , and \"quotes\" \\ inside","nested":{"x":[1,{"y":2}]}})",
        R"({ "type" : "c" , "time" : 3 , "sid" : "s", "text": "é 漢字 😀 \u0007" })",
    };
    // Whitespace between records is not part of any.
    const BatchReading r = ReadJson("[ \n" + records[0] + " ,\r\n\t" + records[1] + "," + records[2] + "\n]");
    ASSERT_TRUE(r.ok()) << r.reason;
    ASSERT_EQ(r.batch.records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(r.batch.records[i].text, records[i]);
        EXPECT_EQ(r.batch.records[i].id, RecordId::Of(records[i]));
    }
    EXPECT_NE(r.batch.records[0].id, r.batch.records[1].id);
}

TEST(BatchReaderTest, CopiesTheCommonFieldsIntoColumns) {
    const std::string record =
        R"({"type":"ad_displayed","time":1704067200123,"sid":"0123abcd","app_id":"com.z.g","version":"1.2","os":"android",)"
        R"("os_version":30,"udid":"dev-1","ab_levelEndInterstitial":2,"ab_colour":"red","ab_size":1.5,"idfa":"x",)"
        R"("ad_type":"REWARDED","ad_source":"Continue","level_id":"1203"})";
    const BatchReading r = ReadJson("[" + record + R"(,{"type":"AdFinished","time":-1,"sid":"s","Adtype":"Rewarded","Success":1,"level_id":"7"}])");
    ASSERT_TRUE(r.ok()) << r.reason;
    const Record& a = r.batch.records[0];
    EXPECT_EQ(a.type, "ad_displayed");
    EXPECT_EQ(a.time, 1704067200123);
    EXPECT_EQ(a.day, 19723);  // 2024-01-01
    EXPECT_EQ(a.sid, "0123abcd");
    EXPECT_EQ(a.appId, "com.z.g");
    EXPECT_EQ(a.version, "1.2");
    EXPECT_EQ(a.os, "android");
    EXPECT_EQ(a.osVersion, 30);
    EXPECT_EQ(a.udid, "dev-1");
    EXPECT_EQ(a.ad, "REWARDED");
    EXPECT_EQ(a.levelId, "1203");
    EXPECT_EQ(a.level, 12);
    EXPECT_EQ(a.ring, 3);
    // Only whole-number groups are groups.
    EXPECT_EQ(a.ab, (std::vector<std::pair<std::string, int64_t>>{{"levelEndInterstitial", 2}}));
    const Record& b = r.batch.records[1];
    EXPECT_EQ(b.ad, "Rewarded");
    EXPECT_EQ(b.success, 1);
    EXPECT_EQ(b.day, -1);            // before 1970: the day before
    EXPECT_EQ(b.level, std::nullopt);  // "7" is no level × 100 + ring
    EXPECT_TRUE(b.appId.empty());
}

TEST(BatchReaderTest, AcceptsAnEmptyBatch) {
    const BatchReading r = ReadJson("[]");
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.batch.records.empty());
}

struct Refusal {
    const char* name;
    std::string body;  // the whole form body
    int status;
    const char* reason;  // a part of the one-line reason
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.name; }

class BatchRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(BatchRefusalTest, RefusesTheWholeBatch) {
    BatchLimits limits;
    limits.maxRecords = 3;
    limits.maxRecordBytes = 200;
    limits.maxBodyBytes = 4000;
    limits.maxFieldBytes = 100;
    const BatchReading r = BatchReader(limits).Read(GetParam().body);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.reason.find(GetParam().reason), std::string::npos) << r.reason;
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    EXPECT_TRUE(r.batch.records.empty());
}

const std::string kGood = R"({"type":"a","time":1,"sid":"s"})";
std::string Body(const std::string& json) { return Zentrofa::Analytics::FormEncoder::Body(json); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusalTest,
    ::testing::Values(
        Refusal{"NoDatasField", "data=%5B%5D", 400, "no \"datas\" field"},
        Refusal{"BadPercentEncoding", "datas=%5B%7B%2", 400, "bad percent-encoding at byte 6"},
        Refusal{"NotJson", Body("[" + kGood + ","), 400, "not JSON"},
        Refusal{"InvalidUtf8", Body("[{\"type\":\"a\xff\",\"time\":1,\"sid\":\"s\"}]"), 400, "UTF-8"},
        Refusal{"NotAnArray", Body(kGood), 400, "not a JSON array"},
        Refusal{"RecordNotAnObject", Body("[" + kGood + ",[1]]"), 400, "record 1 is not a JSON object"},
        Refusal{"NoType", Body(R"([{"time":1,"sid":"s"}])"), 400, "record 0 has no \"type\""},
        Refusal{"EmptyType", Body(R"([{"type":"","time":1,"sid":"s"}])"), 400, "record 0 has no \"type\""},
        Refusal{"NoTime", Body(R"([{"type":"a","sid":"s"}])"), 400, "record 0 has no \"time\""},
        Refusal{"NoSid", Body("[" + kGood + R"(,{"type":"a","time":1}])"), 400, "record 1 has no \"sid\""},
        Refusal{"FractionalTime", Body(R"([{"type":"a","time":1.5,"sid":"s"}])"), 400, "\"time\" is not a whole number"},
        Refusal{"TextTime", Body(R"([{"type":"a","time":"1","sid":"s"}])"), 400, "\"time\" is not a whole number"},
        Refusal{"NumericType", Body(R"([{"type":7,"time":1,"sid":"s"}])"), 400, "\"type\" is not a string"},
        Refusal{"HugeRecord", Body("[" + kGood + R"(,{"type":"a","time":1,"sid":"s","x":")" + std::string(300, 'x') + "\"}]"),
                400, "record 1 is 3"},
        Refusal{"LongField", Body(R"([{"type":"a","time":1,"sid":")" + std::string(150, 's') + "\"}]"), 400,
                "\"sid\" is longer than 100"},
        Refusal{"TooManyRecords", Body("[" + kGood + "," + kGood + "," + kGood + "," + kGood + "]"), 413,
                "holds 4 records, more than the limit of 3"},
        Refusal{"BodyOverTheLimit", "datas=" + std::string(5000, 'x'), 413, "more than the limit of 4000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
