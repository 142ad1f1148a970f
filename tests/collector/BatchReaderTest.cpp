// The batch as the collector reads it: each record's text exactly as the
// client wrote it (its identity), its columns; a body that cannot be read
// refused with its status and reason, the batch then kept not at all; a
// record that fails a check kept aside whole with its reason, the others read.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <random>

#include "CollectorTestSupport.h"
#include "analytics/FormDecoder.h"
#include "collector/wire/BatchReader.h"

namespace {

using namespace glowshot::collector;
using collector_testing::FormBody;

// Wraps the JSON in a form body as a client sends it. Both the body and the reader are temporaries
// gone on return, while the tests go on reading string views from the result, so a reading must
// not point into the body it was given.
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

// Every kind of element is cut at its own ends, kept or quarantined: flat records found by
// their members' count, the others by a walk over their brackets.
TEST(BatchReaderTest, CutsEveryKindOfElementAtItsEnds) {
    // Strings holding brackets, commas and escaped quotes are there to mislead a search for an
    // element's end that does not track strings. Three of the elements carry type, time and sid;
    // the others are to be quarantined, but still with their exact text.
    std::vector<std::string> elements = {
        "{}", R"({"type":"a","time":1,"sid":"s"})", R"("a,]}")", "-1.5e3", "true", "null", "[1,[2,{}]]", "[]",
        R"({"a":{}})", R"({"b":[],"c":"}]"})", R"({"type":"b","time":2,"sid":"s","x":{"y":[1,{"z":"]"}]}})",
        R"({"type":"c","time":3,"sid":"s","n":-0.5,"t":true,"f":false,"u":null,"e":"\"}"})",
    };
    std::string json = "[";
    // The separators alternate between a bare comma and a comma with whitespace around it, so that
    // bare values such as true and null, which have no closing bracket, are cut correctly at
    // either.
    for (size_t i = 0; i < elements.size(); ++i) json += (i ? (i % 2 ? " ,\n" : ",") : " ") + elements[i];
    const BatchReading r = ReadJson(json + " ]");
    ASSERT_TRUE(r.ok()) << r.reason;
    std::vector<std::string> texts;
    for (const Record& record : r.batch.records) texts.emplace_back(record.text);
    for (const QuarantinedRecord& q : r.batch.quarantined) texts.push_back(q.text);
    // Kept and quarantined elements come back in two lists, which loses their common order, so
    // both sides are sorted before comparing. The JSON has been built by now, so sorting the
    // elements does not alter the input.
    std::sort(texts.begin(), texts.end());
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(texts, elements);
    EXPECT_EQ(r.batch.records.size(), 3u);
}

TEST(BatchReaderTest, CopiesTheCommonFieldsIntoColumns) {
    const std::string record =
        R"({"type":"ad_displayed","time":1704067200123,"sid":"0123abcd","app_id":"com.z.g","version":"1.2","os":"android",)"
        R"("os_version":30,"udid":"dev-1","ab_levelEndInterstitial":2,"ab_colour":"red","ab_size":1.5,"idfa":"x",)"
        R"("ad_type":"REWARDED","ad_source":"Continue","level_id":"1203"})";
    // The second record spells its fields differently: Adtype fills the same column as ad_type. It
    // also lacks most of the optional fields, which must not cost it its place among the records.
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
    // level_id packs two numbers as level × 100 + ring: 1203 is level 12, ring 3.
    EXPECT_EQ(a.level, 12);
    EXPECT_EQ(a.ring, 3);
    // Only whole-number groups are groups.
    EXPECT_EQ(std::vector(a.ab.begin(), a.ab.end()), (std::vector<std::pair<std::string_view, int64_t>>{{"levelEndInterstitial", 2}}));
    const Record& b = r.batch.records[1];
    EXPECT_EQ(b.ad, "Rewarded");
    EXPECT_EQ(b.success, 1);
    EXPECT_EQ(b.day, -1);            // before 1970: the day before
    EXPECT_EQ(b.level, std::nullopt);  // "7" is no level × 100 + ring
    // An absent text field reads as empty and is no reason for quarantine.
    EXPECT_TRUE(b.appId.empty());
}

// A group's name may have the length of any common field's name; each length has its own case.
TEST(BatchReaderTest, ReadsGroupsWhateverTheLengthOfTheirNames) {
    // Four is the shortest key with a name after the prefix, and as long as "type" and "time";
    // eight is as long as "level_id", ten as "os_version". A reader that picks the field by length
    // must still look for the prefix in each of these cases.
    for (size_t length = 4; length <= 12; ++length) {
        const std::string key = "ab_" + std::string(length - 3, 'g');
        const BatchReading r = ReadJson(R"([{"type":"a","time":1,"sid":"s",")" + key + R"(":2}])");
        ASSERT_TRUE(r.ok()) << r.reason;
        ASSERT_EQ(r.batch.records.size(), 1u);
        const auto& ab = r.batch.records[0].ab;
        EXPECT_EQ(std::vector(ab.begin(), ab.end()),
                  (std::vector<std::pair<std::string_view, int64_t>>{{key.substr(3), 2}}))
            << key;
    }
}

// An array without records is a valid batch, to be told apart from a refused one, which has no
// records either but carries a status and a reason.
TEST(BatchReaderTest, AcceptsAnEmptyBatch) {
    const BatchReading r = ReadJson("[]");
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.batch.records.empty());
}

// Days are rounded down, not towards zero: -1 ms belongs to day -1, -86400000 is exactly the start
// of that day, and one millisecond earlier is day -2. Plain integer division would put -1 in day
// 0.
TEST(BatchReaderTest, DaysOfTimesAtTheEndsOfTheRange) {
    EXPECT_EQ(DayOf(0), 0);
    EXPECT_EQ(DayOf(86399999), 0);
    EXPECT_EQ(DayOf(-1), -1);
    EXPECT_EQ(DayOf(-86400000), -1);
    EXPECT_EQ(DayOf(-86400001), -2);
    // Subtracting 86399999 before dividing, a common way to round down, would overflow here, which
    // is undefined for signed integers.
    EXPECT_EQ(DayOf(INT64_MIN), -106751991168);  // no overflow: the floor of INT64_MIN / 86400000
    EXPECT_EQ(DayOf(INT64_MAX), 106751991167);
}

// The field is found wherever it stands among the form's fields, and ends at the next one.
TEST(BatchReaderTest, ReadsTheDatasFieldAmongOthers) {
    const std::string json = "[" + std::string(R"({"type":"a","time":1,"sid":"s","x":")") + std::string(100, 'x') + "\"}]";
    const std::string value = Zentrofa::Analytics::FormEncoder::Encode(json);
    // The bad escape in w comes after the field and must not matter, and datasx must not be taken
    // for datas although it begins with the same letters.
    for (const std::string& body : {"datas=" + value, "datas=" + value + "&v=1", "v=1&datas=" + value + "&w=%zz",
                                    "datasx=1&datas=" + value}) {
        const BatchReading r = BatchReader().Read(body);
        ASSERT_TRUE(r.ok()) << body << ": " << r.reason;
        ASSERT_EQ(r.batch.records.size(), 1u) << body;
        EXPECT_EQ(r.batch.records[0].text, json.substr(1, json.size() - 2)) << body;
    }
    // An ampersand inside the value ends the field there, so what is left is an unfinished array.
    // The refusal is therefore about the JSON, not about the form.
    const BatchReading cut = BatchReader().Read("datas=" + value.substr(0, 90) + "&" + value.substr(90));
    EXPECT_EQ(cut.status, 400);
    EXPECT_NE(cut.reason.find("not JSON"), std::string::npos) << cut.reason;
}

// A record's identity is the first half of its text's SHA-256, the same on every processor:
// stored records and the stores' unique keys rely on it.
TEST(RecordIdTest, IsTheFirstHalfOfTheTextsSha256) {
    EXPECT_EQ(RecordId::Of(""), (RecordId{0xe3b0c44298fc1c14, 0x9afbf4c8996fb924}));
    EXPECT_EQ(RecordId::Of("abc"), (RecordId{0xba7816bf8f01cfea, 0x414140de5dae2223}));
    // These 56 bytes no longer fit in one block with their padding: 56 + 1 + 8 = 65, over 64, so a
    // second block is needed. The empty text above is a block of nothing but padding.
    EXPECT_EQ(RecordId::Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              (RecordId{0x248d6a61d20638b8, 0xe5c026930c3e6039}));
    // Bytes() writes the two 64-bit halves with the highest byte first, the order of the digest
    // itself, whatever the processor's own byte order.
    EXPECT_EQ(RecordId::Of("abc").Bytes(), std::string("\xba\x78\x16\xbf\x8f\x01\xcf\xea\x41\x41\x40\xde\x5d\xae\x22\x23", 16));
}

// The same identity as OpenSSL's EVP digest gives it, at every length of one to five blocks
// (the padding takes one block or two).
TEST(RecordIdTest, IsTheEvpDigestsFirstHalfAtEveryLength) {
    // The fixed seed makes the texts the same on each run, so a failing length can be reproduced.
    std::mt19937 random(22);
    std::string text;
    for (size_t n = 0; n <= 330; ++n) {
        // Going up one byte at a time passes both sides of the padding's edge, such as 55 bytes,
        // where it still fits in the block, and 56, where it does not.
        text.resize(n);
        for (char& c : text) c = static_cast<char>(random());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        ASSERT_TRUE(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr));
        // SHA-256 gives 32 bytes; the identity takes the first 16.
        EXPECT_EQ(RecordId::Of(text).Bytes(), std::string(reinterpret_cast<const char*>(digest), 16)) << n << " bytes";
    }
}

// The vector decoder against the package's own, on escapes at every place of a 64-byte block.
TEST(BatchReaderTest, DecodesTheFormAsThePackagesDecoderDoes) {
    std::vector<std::string> cases = {"", "plain", "a+b", "%41%42%43", "%7b%7D", "%", "%4", "%4g", "%g4", "+%2B+", "%%41"};
    const std::string json = R"([{"type":"a b","time":1,"sid":"s","x":"é%+&"}])";
    // The padding shifts the JSON's escapes one byte at a time over more than a whole block, so
    // that they also fall across the boundary between two blocks.
    for (size_t pad = 0; pad < 70; ++pad) {
        const std::string encoded = Zentrofa::Analytics::FormEncoder::Encode(std::string(pad, 'x') + json);
        cases.push_back(encoded);
        // Puts a bad escape at each of the last three positions, where little input is left, and
        // the two decoders must still agree on where the first error is.
        for (size_t cut = encoded.size() - 3; cut < encoded.size(); ++cut) cases.push_back(encoded.substr(0, cut) + "%zz");
        // A stray percent sign right behind the padding moves the first error through the block
        // along with pad.
        cases.push_back(encoded.substr(0, pad) + "%" + encoded.substr(pad));
        // The value ends at the next field, also inside a block, and at an escape cut short.
        cases.push_back(encoded.substr(0, pad + 40) + "&" + encoded.substr(pad + 40) + "%zz");
        cases.push_back(encoded.substr(0, pad + 40) + "%4&other=%41");
    }
    for (const std::string& c : cases) {
        std::string expected;
        // The package's decoder is handed the value already cut at the first ampersand, or whole
        // if there is none. The vector decoder gets the full text and has to find that end by
        // itself.
        const auto want = Zentrofa::Analytics::FormDecoder::Decode(std::string_view(c).substr(0, c.find('&')), expected);
        // Decoding does not lengthen the text, as an escape turns three bytes into one. The 64
        // bytes on top leave room for one more whole block; what counts as output is given by
        // written.
        std::string out(c.size() + 64, '\0');
        size_t written = 0, badAt = 0;
        const bool ok = BatchReader::DecodeForm(c, out.data(), written, badAt);
        // Asserted, because the outcome decides which results mean something: the decoded text
        // after a success, the error's position after a failure.
        ASSERT_EQ(ok, want.ok) << c;
        if (ok) {
            EXPECT_EQ(out.substr(0, written), expected) << c;
        } else {
            EXPECT_EQ(badAt, want.badAt) << c;
        }
    }
}

struct Refusal {
    const char* name;
    std::string body;  // the whole form body
    int status;
    // Matched as a substring, unlike the reasons of quarantined records below, which are compared
    // whole.
    const char* reason;  // a part of the one-line reason
};

// Lets GoogleTest print a parameter by its name in its messages.
std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.name; }

class BatchRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(BatchRefusalTest, RefusesTheWholeBatch) {
    // The limits are set low so that short bodies can pass them. The deeply nested record stays
    // within 200 bytes, so it is its depth that is refused.
    BatchLimits limits;
    limits.maxRecords = 3;
    limits.maxRecordBytes = 200;
    limits.maxBodyBytes = 4000;
    limits.maxFieldBytes = 100;
    const BatchReading r = BatchReader(limits).Read(GetParam().body);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.reason.find(GetParam().reason), std::string::npos) << r.reason;
    // The reason goes into a log line, so it must not break it in two.
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    // Holds also where good records come before the fault, as in the array that is cut off after
    // its first record.
    EXPECT_TRUE(r.batch.records.empty());
}

const std::string kGood = R"({"type":"a","time":1,"sid":"s"})";
std::string Body(const std::string& json) { return Zentrofa::Analytics::FormEncoder::Body(json); }

// The byte in a percent-encoding refusal is counted from 0 at the start of the value, not of the
// body: in %5B%7B%2 the unfinished escape begins at 6. For depth, the array and the record count
// as well, so 40 more brackets make 42 levels. GoogleTest accepts only letters, digits and
// underscores in the names.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusalTest,
    ::testing::Values(
        Refusal{"NoDatasField", "data=%5B%5D", 400, "no \"datas\" field"},
        Refusal{"BadPercentEncoding", "datas=%5B%7B%2", 400, "bad percent-encoding at byte 6"},
        Refusal{"NotJson", Body("[" + kGood + ","), 400, "not JSON"},
        Refusal{"InvalidUtf8", Body("[{\"type\":\"a\xff\",\"time\":1,\"sid\":\"s\"}]"), 400, "UTF-8"},
        Refusal{"NotAnArray", Body(kGood), 400, "not a JSON array"},
        Refusal{"TooDeep", Body("[" + kGood + R"(,{"type":"a","time":1,"sid":"s","x":)" + std::string(40, '[') +
                                std::string(40, ']') + "}]"),
                400, "nested deeper than 32 levels"},
        Refusal{"TooManyRecords", Body("[" + kGood + "," + kGood + "," + kGood + "," + kGood + "]"), 413,
                "holds 4 records, more than the limit of 3"},
        Refusal{"BodyOverTheLimit", "datas=" + std::string(5000, 'x'), 413, "more than the limit of 4000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that fails a check, between two good ones.
struct Quarantined {
    const char* name;
    std::string record;
    const char* reason;  // the whole reason
};

std::ostream& operator<<(std::ostream& out, const Quarantined& q) { return out << q.name; }

class QuarantineTest : public ::testing::TestWithParam<Quarantined> {};

// Passed to the reader as the current time, so that the check on far-off times does not depend on
// the clock of the machine.
constexpr int64_t kNow = 1704067200000;  // 2024-01-01

TEST_P(QuarantineTest, KeepsTheRecordAsideWithItsReasonAndReadsTheOthers) {
    BatchLimits limits;
    limits.maxRecordBytes = 200;
    limits.maxFieldBytes = 100;
    const std::string before = R"({"type":"a","time":1704067200000,"sid":"s"})";
    const std::string after = R"({"type":"b","time":1704067200001,"sid":"s"})";
    // The spaces around the record belong to the separators and must not turn up in its kept text.
    const BatchReading r = BatchReader(limits).Read(Body("[" + before + ", " + GetParam().record + " ," + after + "]"), kNow);
    ASSERT_TRUE(r.ok()) << r.reason;
    ASSERT_EQ(r.batch.records.size(), 2u);
    EXPECT_EQ(r.batch.records[0].text, before);
    EXPECT_EQ(r.batch.records[1].text, after);
    ASSERT_EQ(r.batch.quarantined.size(), 1u);
    const QuarantinedRecord& q = r.batch.quarantined[0];
    EXPECT_EQ(q.text, GetParam().record);
    // A quarantined record gets its identity from its text in the same way as a good one, even if
    // it is no object at all.
    EXPECT_EQ(q.id, RecordId::Of(GetParam().record));
    EXPECT_EQ(q.reason, GetParam().reason);
}

// The record centuries ahead is 3155760000001 ms after now, one millisecond over 36525 days, or
// 100 years of 365.25 days. For the least 64-bit time, time minus now does not fit in 64 bits, so
// the check has to manage without that overflow. The long sid and the long group name sit in
// records under 200 bytes, so that the field limit is what they fail; a group's name is measured
// without its prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuarantineTest,
    ::testing::Values(
        Quarantined{"NotAnObject", "[1]", "not a JSON object"},
        Quarantined{"NoType", R"({"time":1,"sid":"s"})", "no \"type\""},
        Quarantined{"EmptyType", R"({"type":"","time":1,"sid":"s"})", "no \"type\""},
        Quarantined{"NoTime", R"({"type":"a","sid":"s"})", "no \"time\""},
        Quarantined{"NoSid", R"({"type":"a","time":1})", "no \"sid\""},
        Quarantined{"FractionalTime", R"({"type":"a","time":1.5,"sid":"s"})", "\"time\" is not a whole number of milliseconds"},
        Quarantined{"TextTime", R"({"type":"a","time":"1","sid":"s"})", "\"time\" is not a whole number of milliseconds"},
        Quarantined{"NumericType", R"({"type":7,"time":1,"sid":"s"})", "\"type\" is not a string"},
        Quarantined{"CenturiesAhead", R"({"type":"a","time":4859827200001,"sid":"s"})", "\"time\" is more than 100 years from now"},
        Quarantined{"TimeAtTheLeast", R"({"type":"a","time":-9223372036854775808,"sid":"s"})",
                    "\"time\" is more than 100 years from now"},
        Quarantined{"TimeAtTheMost", R"({"type":"a","time":9223372036854775807,"sid":"s"})",
                    "\"time\" is more than 100 years from now"},
        Quarantined{"HugeRecord", R"({"type":"a","time":1,"sid":"s","x":")" + std::string(300, 'x') + "\"}",
                    "338 bytes, more than the limit of 200"},
        Quarantined{"LongField", R"({"type":"a","time":1,"sid":")" + std::string(150, 's') + "\"}",
                    "\"sid\" is longer than 100 bytes"},
        Quarantined{"LongAbName", R"({"type":"a","time":1,"sid":"s","ab_)" + std::string(101, 'n') + "\":1}",
                    "an \"ab_\" name is longer than 100 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchReaderTest, KeepsTimesWithinACenturyEitherWay) {
    // The limit itself is still allowed on both sides. 0 and -1 stand for 1970 and the moment
    // before it: a time that is zero or negative is valid, not missing.
    for (const int64_t time : {kNow - BatchReader::kFarestTimeMs, int64_t{0}, int64_t{-1}, kNow + BatchReader::kFarestTimeMs}) {
        const BatchReading r =
            BatchReader().Read(Body(R"([{"type":"a","time":)" + std::to_string(time) + R"(,"sid":"s"}])"), kNow);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.batch.records.size(), 1u) << time;
        EXPECT_EQ(r.batch.records[0].day, DayOf(time));
    }
}

}  // namespace
