// The collector's reading of the package's form body: every text the encoder
// writes decodes back to itself, and a malformed escape is found where it is.
#include <gtest/gtest.h>

#include "analytics/FormDecoder.h"
#include "analytics/FormEncoder.h"

namespace {

using Zentrofa::Analytics::FormDecoder;
using Zentrofa::Analytics::FormEncoder;

// A round trip through the encoder and back, including the empty text, multi-byte UTF-8 and texts
// that themselves contain percent and plus signs.
TEST(FormDecoderTest, DecodesWhatTheEncoderWrites) {
    std::string everyByte;
    // The counter is an int because a char could not reach 256. The resulting string contains a
    // zero byte and sequences that are not valid UTF-8.
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    for (const std::string& text : {std::string(), std::string("plain-text_.()*~"), std::string("a b,c{d}\"e\":[f]"),
                                    std::string("é 漢字 😀"), std::string("100% + 50% = 150%"), everyByte}) {
        std::string out;
        EXPECT_TRUE(FormDecoder::Decode(FormEncoder::Encode(text), out).ok);
        EXPECT_EQ(out, text);
    }
}

// A plus stands for a space while %2B is a literal plus, and hex digits count in either case.
TEST(FormDecoderTest, ReadsWhatBrowsersSend) {
    std::string out;
    ASSERT_TRUE(FormDecoder::Decode("a+b%2B%2bc%7B%7b", out).ok);
    EXPECT_EQ(out, "a b++c{{");
}

TEST(FormDecoderTest, FindsTheFirstMalformedEscape) {
    struct Case {
        const char* text;
        size_t badAt;
    };
    // badAt is the offset of the percent sign in the encoded input: in "ok%20then%g1" it is 9,
    // although only seven characters have been decoded by then.
    for (const Case& c : {Case{"%", 0}, Case{"ab%4", 2}, Case{"%zz", 0}, Case{"ok%20then%g1", 9}, Case{"%2", 0}}) {
        std::string out;
        const FormDecoder::Result r = FormDecoder::Decode(c.text, out);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.badAt, c.badAt) << c.text;
    }
}

// The value comes back still encoded. A name without "=" yields an empty value, a missing field
// yields nullopt, and a name must match whole, so "datasets" and "mydatas" do not count as
// "datas".
TEST(FormDecoderTest, FindsTheField) {
    EXPECT_EQ(FormDecoder::Field("datas=%5B%5D", "datas"), "%5B%5D");
    EXPECT_EQ(FormDecoder::Field("x=1&datas=abc&y=2", "datas"), "abc");
    EXPECT_EQ(FormDecoder::Field("datas", "datas"), "");
    EXPECT_EQ(FormDecoder::Field("datasets=1&mydatas=2", "datas"), std::nullopt);
    EXPECT_EQ(FormDecoder::Field("", "datas"), std::nullopt);
}

}  // namespace
