#include "collector/wire/BatchReader.h"

#include <simdjson.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

#include "analytics/FormDecoder.h"
#include "analytics/WireNames.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define GLOWSHOT_DECODE_AVX2 1
#include <immintrin.h>
#endif

// Sections: decoding · record texts · fields · reading
namespace glowshot::collector {

namespace {

using Zentrofa::Analytics::FormDecoder;
namespace Wire = Zentrofa::Analytics::Wire;

BatchReading Refuse(int status, std::string reason) {
    BatchReading r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- decoding ----

constexpr std::array<int8_t, 256> HexTable() {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[static_cast<size_t>(c)] = c >= '0' && c <= '9' ? static_cast<int8_t>(c - '0')
                                    : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                                    : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                                           : int8_t{-1};
    }
    return t;
}
constexpr std::array<int8_t, 256> kHex = HexTable();

// A byte at a time, from `i`: what the vector loop leaves, and where it found a bad escape.
bool DecodeBytes(std::string_view in, size_t i, char* out, size_t& written, size_t& badAt) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    char* o = out + written;
    while (i < in.size()) {
        const unsigned char c = p[i];
        if (c == '%') {
            const int high = i + 1 < in.size() ? kHex[p[i + 1]] : -1;
            const int low = i + 2 < in.size() ? kHex[p[i + 2]] : -1;
            if (high < 0 || low < 0) {
                written = static_cast<size_t>(o - out);
                badAt = i;
                return false;
            }
            *o++ = static_cast<char>(high << 4 | low);
            i += 3;
        } else if (c == '&') {
            break;  // the next field
        } else {
            *o++ = c == '+' ? ' ' : static_cast<char>(c);
            ++i;
        }
    }
    written = static_cast<size_t>(o - out);
    return true;
}

#if GLOWSHOT_DECODE_AVX2
// For each mask of eight bytes to keep, the shuffle that packs them to the front.
struct PackTable {
    alignas(16) std::array<std::array<uint8_t, 16>, 256> shuffle{};
    std::array<uint8_t, 256> count{};
};
constexpr PackTable MakePackTable() {
    PackTable t;
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint8_t n = 0;
        for (uint8_t b = 0; b < 8; ++b) {
            if (mask & (1u << b)) t.shuffle[mask][n++] = b;
        }
        for (uint8_t k = n; k < 16; ++k) t.shuffle[mask][k] = 0x80;
        t.count[mask] = n;
    }
    return t;
}
constexpr PackTable kPack = MakePackTable();

// Packs the bytes of `bytes` whose bit is set in `keep` (16 bits) to `o`, eight at a time; the new end.
__attribute__((target("ssse3"))) inline char* Pack(__m128i bytes, unsigned keep, char* o) {
    const unsigned first = keep & 0xff, second = keep >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[first].data()))));
    o += kPack.count[first];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(_mm_srli_si128(bytes, 8),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kPack.shuffle[second].data()))));
    return o + kPack.count[second];
}

// The value of each byte as a hex digit, and a mask of the bytes that are one.
__attribute__((target("avx2"))) inline __m256i HexDigits(__m256i v, uint32_t& valid) {
    const __m256i digit = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
    const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
    valid = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(isDigit, isLetter)));
    return _mm256_or_si256(_mm256_and_si256(isDigit, digit),
                           _mm256_and_si256(isLetter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
}

// Blocks of 64 bytes, 32 a step: every "%XY" becomes its byte in place of the "%", and its two
// digits are dropped (in the next block, for an escape in a block's last two bytes); what is
// kept is packed eight bytes at a time. The blocks lie at fixed places, so a block's work never
// waits on the last one's escapes. A bad escape or an "&" leaves the rest to the byte loop.
__attribute__((target("avx2"))) bool DecodeAvx2(std::string_view in, char* out, size_t& written, size_t& badAt) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    char* o = out;
    size_t i = 0;
    uint64_t carried = 0;  // the block's first bytes that are the last block's escape's digits: 0, 1 or 3
    const __m256i percent = _mm256_set1_epi8('%'), plus = _mm256_set1_epi8('+'), space = _mm256_set1_epi8(' ');
    const __m256i ampersand = _mm256_set1_epi8('&');
    // A block reads the sixteen bytes after it, for the digits of its last escapes.
    while (i + 80 <= in.size()) {
        __m256i hex[3], plain[2], isPercent[2];
        uint64_t percents = 0, digits = 0;  // a bit for each byte of the block
        __m256i ampersands = _mm256_setzero_si256();
#pragma GCC unroll 2
        for (int c = 0; c < 2; ++c) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * c));
            uint32_t valid = 0;
            hex[c] = HexDigits(v, valid);
            digits |= static_cast<uint64_t>(valid) << (32 * c);
            isPercent[c] = _mm256_cmpeq_epi8(v, percent);
            percents |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isPercent[c]))) << (32 * c);
            ampersands = _mm256_or_si256(ampersands, _mm256_cmpeq_epi8(v, ampersand));
            plain[c] = _mm256_blendv_epi8(v, space, _mm256_cmpeq_epi8(v, plus));
        }
        if (_mm256_movemask_epi8(ampersands) != 0) break;  // the value ends in this block
        if ((percents | carried) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), plain[0]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), plain[1]);
            o += 64;
            i += 64;
            continue;
        }
        uint32_t nextValid = 0;
        hex[2] = HexDigits(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 64))), nextValid);
        const uint64_t next = nextValid & 3;  // the two bytes after the block
        const uint64_t firstDigit = digits >> 1 | next << 63, secondDigit = digits >> 2 | next << 62;
        if ((percents & ~(firstDigit & secondDigit)) != 0) break;
        const uint64_t keep = ~(percents << 1 | percents << 2 | carried);
#pragma GCC unroll 2
        for (int c = 0; c < 2; ++c) {
            const __m256i across = _mm256_permute2x128_si256(hex[c], hex[c + 1], 0x21);
            const __m256i high = _mm256_alignr_epi8(across, hex[c], 1), low = _mm256_alignr_epi8(across, hex[c], 2);
            const __m256i value = _mm256_or_si256(
                _mm256_and_si256(_mm256_slli_epi16(high, 4), _mm256_set1_epi8(static_cast<char>(0xf0))), low);
            const __m256i bytes = _mm256_blendv_epi8(plain[c], value, isPercent[c]);
            const unsigned k = static_cast<unsigned>(keep >> (32 * c));
            o = Pack(_mm256_castsi256_si128(bytes), k & 0xffff, o);
            o = Pack(_mm256_extracti128_si256(bytes, 1), k >> 16, o);
        }
        carried = (percents >> 63) * 3 | (percents >> 62 & 1);
        i += 64;
    }
    written = static_cast<size_t>(o - out);
    return DecodeBytes(in, i + static_cast<size_t>(__builtin_popcountll(carried)), out, written, badAt);
}
#endif

// ---- record texts ----

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How an opening or closing bracket or brace moves the depth.
constexpr std::array<int8_t, 256> DepthSteps() {
    std::array<int8_t, 256> t{};
    t['{'] = t['['] = 1;
    t['}'] = t[']'] = -1;
    return t;
}
constexpr std::array<int8_t, 256> kDepthStep = DepthSteps();

// Cuts a JSON array's text into its elements, fed the positions of the array's structural
// characters (and of each element's first byte) in order: the records exactly as the client
// wrote them, which is their identity.
class ElementCutter {
public:
    ElementCutter(std::string_view json, size_t expected) : json_(json) { texts_.reserve(expected); }
    // False once the array has ended.
    [[gnu::always_inline]] bool Next(size_t at) {
        const char c = json_[at];
        if (start_ == std::string_view::npos) {
            if (c == ']' && depth_ == 0) return End();  // the empty array
            start_ = at;
        }
        // Only a comma or the closing bracket comes at the array's own level between elements.
        if (depth_ == 0 && (c == ',' || c == ']')) {
            size_t end = at;
            while (end > start_ && IsSpace(json_[end - 1])) --end;
            texts_.push_back(json_.substr(start_, end - start_));
            start_ = std::string_view::npos;
            return c == ']' ? End() : true;
        }
        depth_ += kDepthStep[static_cast<unsigned char>(c)];
        return true;
    }
    // The elements, or none when the array never ended.
    std::vector<std::string_view> Take() { return ended_ ? std::move(texts_) : std::vector<std::string_view>(); }

private:
    bool End() {
        ended_ = true;
        return false;
    }
    std::string_view json_;
    std::vector<std::string_view> texts_;
    size_t start_ = std::string_view::npos;
    int depth_ = 0;
    bool ended_ = false;
};

// The members of an object whose values are all scalars; npos when one is an array or object.
size_t ScalarMembers(simdjson::dom::object object) {
    size_t members = 0;
    for (auto field : object) {
        const auto type = field.value.type();
        if (type == simdjson::dom::element_type::ARRAY || type == simdjson::dom::element_type::OBJECT) {
            return std::string_view::npos;
        }
        ++members;
    }
    return members;
}

// From the array simdjson has just parsed and its index of structural characters. An object of
// m scalar members has 4m of them ('{', then the key, ':' and value of each, ',' between and
// '}' at the end), so a flat record's end is found at once; another element's by a walk over its
// own. Empty when the index is not what it should be (the caller then scans the text itself).
// Apart from the big function that reads the batch, so the loops' state stays in registers.
[[gnu::noinline]] std::vector<std::string_view> ElementTextsFromIndex(const simdjson::dom::parser& parser,
                                                                      simdjson::dom::array array, std::string_view json,
                                                                      size_t expected) {
    const auto& impl = *parser.implementation;
    const uint32_t* index = impl.structural_indexes.get();
    const uint32_t n = impl.n_structural_indexes;
    // The positions grow: the last inside the text, all are.
    if (!index || n < 2 || index[n - 1] >= json.size() || json[index[0]] != '[') return {};
    std::vector<std::string_view> texts;
    texts.reserve(expected);
    uint32_t k = 1;  // the element's first structural character
    for (simdjson::dom::element element : array) {
        if (k >= n) return {};
        const size_t start = index[k];
        uint32_t after = k;  // the ',' or ']' after the element
        size_t end = 0;
        simdjson::dom::object object;
        const size_t members = element.get_object().get(object) == simdjson::SUCCESS ? ScalarMembers(object)
                                                                                      : std::string_view::npos;
        if (members != std::string_view::npos) {
            const uint64_t close = k + (members ? 4 * uint64_t{members} : 1);
            if (close + 1 >= n || json[index[close]] != '}') return {};
            after = static_cast<uint32_t>(close + 1);
            end = index[close] + 1;
        } else {
            int depth = 0;
            for (; after < n; ++after) {
                const char c = json[index[after]];
                if (depth == 0 && after > k && (c == ',' || c == ']')) break;
                depth += kDepthStep[static_cast<unsigned char>(c)];
            }
            if (after >= n) return {};
            end = index[after];
            while (end > start && IsSpace(json[end - 1])) --end;
        }
        const char next = json[index[after]];
        if (next != ',' && next != ']') return {};
        texts.push_back(json.substr(start, end - start));
        k = after + 1;
    }
    if (!texts.empty() && json[index[k - 1]] != ']') return {};
    return texts;
}

// The same by a scan of the text, for the rare case the index does not serve.
std::vector<std::string_view> ElementTextsByScan(std::string_view json, size_t expected) {
    ElementCutter cutter(json, expected);
    for (size_t i = json.find('[') + 1; i > 0 && i < json.size(); ++i) {
        if (IsSpace(json[i])) continue;
        if (!cutter.Next(i)) break;
        if (json[i] == '"') {
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\') ++i;
            }
        }
    }
    return cutter.Take();
}

// ---- fields ----

// The column a member fills, by its name.
enum class Column { kNone, kType, kTime, kSid, kAppId, kVersion, kOs, kUdid, kLevelId, kAd, kOsVersion, kSuccess, kAb };

// ColumnOf switches on a name's length first; a length shared with a group's name ("ab_…")
// falls through to the prefix check.
static_assert(Wire::kOs.size() == 2 && Wire::kSid.size() == 3 && Wire::kType.size() == 4 && Wire::kTime.size() == 4 &&
              Wire::kUdid.size() == 4 && Wire::kAppId.size() == 6 && Wire::kAdtype.size() == 6 &&
              Wire::kVersion.size() == 7 && Wire::kAdType.size() == 7 && Wire::kSuccess.size() == 7 &&
              Wire::kLevelId.size() == 8 && Wire::kOsVersion.size() == 10);

Column ColumnOf(std::string_view key) {
    switch (key.size()) {
        case 2: return key == Wire::kOs ? Column::kOs : Column::kNone;
        case 3: return key == Wire::kSid ? Column::kSid : Column::kNone;
        case 4:
            if (key == Wire::kType) return Column::kType;
            if (key == Wire::kTime) return Column::kTime;
            if (key == Wire::kUdid) return Column::kUdid;
            break;
        case 6:
            if (key == Wire::kAppId) return Column::kAppId;
            if (key == Wire::kAdtype) return Column::kAd;
            break;
        case 7:
            if (key == Wire::kVersion) return Column::kVersion;
            if (key == Wire::kAdType) return Column::kAd;
            if (key == Wire::kSuccess) return Column::kSuccess;
            break;
        case 8:
            if (key == Wire::kLevelId) return Column::kLevelId;
            break;
        case 10:
            if (key == Wire::kOsVersion) return Column::kOsVersion;
            break;
        default: break;
    }
    return key.size() > Wire::kAbPrefix.size() && key.substr(0, Wire::kAbPrefix.size()) == Wire::kAbPrefix ? Column::kAb : Column::kNone;
}

// The batch's field values, unescaped, one after another in a buffer that never moves: it has
// room for the whole JSON text, and the values are parts of that text no longer than it.
class Values {
public:
    explicit Values(size_t room) { text_->reserve(room); }
    std::string_view Keep(std::string_view s) {
        if (text_->size() + s.size() > text_->capacity()) {  // the room is the whole text: never
            std::fprintf(stderr, "BatchReader: a batch's values outgrew its text (%zu + %zu > %zu)\n", text_->size(),
                         s.size(), text_->capacity());
            std::abort();
        }
        const size_t at = text_->size();
        text_->append(s);
        return std::string_view(text_->data() + at, s.size());
    }
    std::shared_ptr<const std::string> Take() { return std::move(text_); }

private:
    std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
};

using AbMembers = std::vector<std::pair<std::string_view, int64_t>>;

// Fills the columns from one record object, its A/B members onto `ab`; an empty string when it
// passes every check, else the reason it goes to quarantine.
std::string ReadFields(simdjson::dom::object object, const BatchLimits& limits, int64_t nowMs, Values& values,
                       AbMembers& ab, Record& r) {
    bool hasType = false, hasTime = false, hasSid = false;
    for (auto field : object) {
        const std::string_view key = field.key;
        const simdjson::dom::element value = field.value;
        const Column column = ColumnOf(key);
        if (column == Column::kNone) continue;
        std::string_view* into = nullptr;
        switch (column) {
            case Column::kType:
                if (!value.is_string()) return "\"type\" is not a string";
                into = &r.type;
                hasType = true;
                break;
            case Column::kSid:
                if (!value.is_string()) return "\"sid\" is not a string";
                into = &r.sid;
                hasSid = true;
                break;
            case Column::kTime:
                if (!value.is_int64()) return "\"time\" is not a whole number of milliseconds";
                r.time = value.get_int64().value_unsafe();
                hasTime = true;
                break;
            case Column::kAppId: into = &r.appId; break;
            case Column::kVersion: into = &r.version; break;
            case Column::kOs: into = &r.os; break;
            case Column::kUdid: into = &r.udid; break;
            case Column::kLevelId: into = &r.levelId; break;
            case Column::kAd: into = &r.ad; break;
            case Column::kOsVersion:
                if (value.is_int64()) r.osVersion = value.get_int64().value_unsafe();
                break;
            case Column::kSuccess:
                if (value.is_int64()) r.success = value.get_int64().value_unsafe();
                break;
            case Column::kAb:
                if (key.size() - 3 > limits.maxFieldBytes) {
                    return fmt::format("an \"ab_\" name is longer than {} bytes", limits.maxFieldBytes);
                }
                if (value.is_int64()) ab.emplace_back(values.Keep(key.substr(3)), value.get_int64().value_unsafe());
                break;
            case Column::kNone: break;
        }
        // A column field that is not a string stays empty.
        std::string_view s;
        if (into && value.get_string().get(s) == simdjson::SUCCESS) {
            if (s.size() > limits.maxFieldBytes) {
                return fmt::format("\"{}\" is longer than {} bytes", key, limits.maxFieldBytes);
            }
            *into = values.Keep(s);
        }
    }
    if (!hasType || r.type.empty()) return "no \"type\"";
    if (!hasTime) return "no \"time\"";
    if (!hasSid || r.sid.empty()) return "no \"sid\"";
    // Compared without overflow: both sides are far inside int64_t's range.
    if (r.time > nowMs + BatchReader::kFarestTimeMs || r.time < nowMs - BatchReader::kFarestTimeMs) {
        return "\"time\" is more than 100 years from now";
    }
    r.day = DayOf(r.time);
    // The game's level identifier: level × 100 + ring, in plain digits.
    if (!r.levelId.empty() && r.levelId.size() <= 9) {
        int64_t id = 0;
        bool digits = true;
        for (const char c : r.levelId) {
            digits = digits && c >= '0' && c <= '9';
            id = id * 10 + (c - '0');
        }
        if (digits && id >= 100) {
            r.level = id / 100;
            r.ring = id % 100;
        }
    }
    return {};
}

}  // namespace

// ---- reading ----

bool BatchReader::DecodeForm(std::string_view in, char* out, size_t& written, size_t& badAt) {
    written = 0;
#if GLOWSHOT_DECODE_AVX2
    if (__builtin_cpu_supports("avx2")) return DecodeAvx2(in, out, written, badAt);
#endif
    return DecodeBytes(in, 0, out, written, badAt);
}

BatchReading BatchReader::Read(std::string_view body) const { return Read(body, NowMs()); }

BatchReading BatchReader::Read(std::string_view body, int64_t nowMs) const {
    if (body.size() > limits_.maxBodyBytes) {
        return Refuse(413, fmt::format("the body is {} bytes, more than the limit of {}", body.size(),
                                       limits_.maxBodyBytes));
    }
    // The client's body is the field alone: its value is decoded to its end or an "&", without
    // a pass to find the "&" first.
    constexpr std::string_view kDatas = "datas=";
    const auto field = body.starts_with(kDatas) ? body.substr(kDatas.size()) : FormDecoder::Field(body, "datas");
    if (!field) return Refuse(400, "the form has no \"datas\" field");
    std::string json;
    // Room for the vector loop's last stores (16 bytes past the end at most) and the parser's padding.
    json.resize(field->size() + simdjson::SIMDJSON_PADDING);
    size_t written = 0, badAt = 0;
    if (!DecodeForm(*field, json.data(), written, badAt)) {
        return Refuse(400, fmt::format("bad percent-encoding at byte {} of \"datas\"", badAt));
    }
    json.resize(written);
    return ReadJson(std::move(json), nowMs);
}

BatchReading BatchReader::ReadJson(std::string json) const { return ReadJson(std::move(json), NowMs()); }

BatchReading BatchReader::ReadJson(std::string text, int64_t nowMs) const {
    // The records' views point into this text, which stays where it is while the batch lives.
    const auto source = std::make_shared<std::string>(std::move(text));
    std::string& json = *source;
    // One parser per server thread, its buffers reused; a batch past a few
    // megabytes gets a parser of its own, so no thread keeps that much memory.
    constexpr size_t kReusedUpTo = 4u << 20;
    thread_local simdjson::dom::parser reused;
    simdjson::dom::parser own;
    simdjson::dom::parser& parser = json.size() <= kReusedUpTo ? reused : own;
    if (parser.max_depth() != limits_.maxDepth) {
        if (const auto error = parser.allocate(std::max<size_t>(parser.capacity(), 1 << 16), limits_.maxDepth); error) {
            return Refuse(413, fmt::format("the batch cannot be read: {}", simdjson::error_message(error)));
        }
    }
    if (json.capacity() < json.size() + simdjson::SIMDJSON_PADDING) json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::element document;
    if (const auto error = parser.parse(json.data(), json.size(), false).get(document); error) {
        if (error == simdjson::DEPTH_ERROR) {
            return Refuse(400, fmt::format("the batch is nested deeper than {} levels", limits_.maxDepth));
        }
        return Refuse(400, fmt::format("the batch is not JSON: {}", simdjson::error_message(error)));
    }
    simdjson::dom::array array;
    if (document.get_array().get(array) != simdjson::SUCCESS) return Refuse(400, "the batch is not a JSON array");
    const size_t count = array.size();
    if (count > limits_.maxRecords) {
        return Refuse(413, fmt::format("the batch holds {} records, more than the limit of {}", count,
                                       limits_.maxRecords));
    }
    std::vector<std::string_view> texts = ElementTextsFromIndex(parser, array, json, count);
    if (texts.size() != count) texts = ElementTextsByScan(json, count);
    if (texts.size() != count) return Refuse(400, "the batch's records could not be told apart");

    BatchReading reading;
    reading.batch.records.reserve(count);
    Values values(json.size());
    auto ab = std::make_shared<AbMembers>();
    ab->reserve(count);  // a record has one or two at most, as a rule
    std::vector<std::pair<size_t, size_t>> abOf;  // each kept record's members in `ab`: first, count
    abOf.reserve(count);
    size_t index = 0;
    auto quarantine = [&](std::string_view text, std::string reason) {
        reading.batch.quarantined.push_back({std::string(text), RecordId::Of(text), std::move(reason)});
    };
    for (simdjson::dom::element element : array) {
        const std::string_view text = texts[index++];
        if (text.size() > limits_.maxRecordBytes) {
            quarantine(text, fmt::format("{} bytes, more than the limit of {}", text.size(), limits_.maxRecordBytes));
            continue;
        }
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS) {
            quarantine(text, "not a JSON object");
            continue;
        }
        Record& r = reading.batch.records.emplace_back();
        const size_t firstMember = ab->size();
        if (std::string problem = ReadFields(object, limits_, nowMs, values, *ab, r); !problem.empty()) {
            reading.batch.records.pop_back();
            ab->resize(firstMember);
            quarantine(text, std::move(problem));
            continue;
        }
        abOf.emplace_back(firstMember, ab->size() - firstMember);
        r.text = text;
        r.id = RecordId::Of(text);
    }
    // The members' vector has stopped growing: the spans into it hold.
    for (size_t i = 0; i < abOf.size(); ++i) {
        reading.batch.records[i].ab = std::span(ab->data() + abOf[i].first, abOf[i].second);
    }
    reading.batch.abMembers = std::move(ab);
    reading.batch.values = values.Take();
    reading.batch.source = source;
    return reading;
}

}  // namespace glowshot::collector
