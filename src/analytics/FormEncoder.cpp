#include "analytics/FormEncoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define GLOWSHOT_FORM_SSSE3 1
#include <immintrin.h>
#endif

namespace Zentrofa::Analytics {

namespace {

constexpr bool Escaped(unsigned c) {
    if (c <= 32 || c > 126) return true;  // the space, too, is %20
    for (const char e : std::string_view("@&;:<>=?'/\\!#%+$,{}|^[]\"`")) {
        if (static_cast<unsigned char>(e) == c) return true;
    }
    return false;
}

constexpr char kHex[] = "0123456789abcdef";

// For each byte, the bytes it becomes (itself, or "%" and two hex digits) in
// the low three bytes of a word, little-endian, and their count in the top byte.
constexpr std::array<uint32_t, 256> CodeTable() {
    std::array<uint32_t, 256> code{};
    for (uint32_t c = 0; c < 256; ++c) {
        code[c] = Escaped(c) ? (3u << 24) | static_cast<uint32_t>('%') | static_cast<uint32_t>(kHex[c >> 4]) << 8 |
                                   static_cast<uint32_t>(kHex[c & 15]) << 16
                             : (1u << 24) | c;
    }
    return code;
}

constexpr std::array<uint32_t, 256> kCode = CodeTable();

// A byte at a time, without a branch: four bytes stored, the pointer moved by the code's count.
char* EncodeBytes(char* out, const unsigned char* in, size_t n) {
    for (; n > 0; ++in, --n) {
        const uint32_t w = kCode[*in];
        std::memcpy(out, &w, 4);
        out += w >> 24;
    }
    return out;
}

#if GLOWSHOT_FORM_SSSE3

// Sixteen bytes a step. Each byte is told apart by two table lookups (its low
// and its high four bits); a stretch with nothing to escape is stored as it
// is. Otherwise each half of eight bytes becomes up to 24 by two shuffles,
// chosen by the half's mask of escaped bytes, out of two registers: the bytes
// with their high hex digits, and their low hex digits with "%" signs.
struct Expansion {
    alignas(16) std::array<uint8_t, 16> fromBytes[2], fromDigits[2];
    uint8_t length;
};

constexpr std::array<uint8_t, 16> NibbleClass(bool high) {
    // Bit 0: every byte of this high nibble is escaped (0x0_, 0x1_, 0x8_ and up); bits 1-6: high nibble 2-7.
    std::array<uint8_t, 16> t{};
    for (unsigned n = 0; n < 16; ++n) {
        if (high) {
            t[n] = n < 2 || n >= 8 ? 1 : static_cast<uint8_t>(1u << (n - 1));
        } else {
            uint8_t bits = 1;
            for (unsigned h = 2; h < 8; ++h) {
                if (Escaped(h * 16 + n)) bits = static_cast<uint8_t>(bits | (1u << (h - 1)));
            }
            t[n] = bits;
        }
    }
    return t;
}

constexpr std::array<Expansion, 256> Expansions() {
    std::array<Expansion, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint8_t bytes[32], digits[32];
        for (int i = 0; i < 32; ++i) bytes[i] = digits[i] = 0x80;  // a shuffle index with the top bit set gives 0
        int at = 0;
        for (uint8_t k = 0; k < 8; ++k) {
            if (mask >> k & 1) {
                digits[at] = 8;                                   // a "%"
                bytes[at + 1] = static_cast<uint8_t>(8 + k);      // the high digit
                digits[at + 2] = k;                               // the low digit
                at += 3;
            } else {
                bytes[at++] = k;
            }
        }
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 16; ++i) {
                table[mask].fromBytes[half][i] = bytes[16 * half + i];
                table[mask].fromDigits[half][i] = digits[16 * half + i];
            }
        }
        table[mask].length = static_cast<uint8_t>(at);
    }
    return table;
}

alignas(16) constexpr std::array<uint8_t, 16> kLowClass = NibbleClass(false), kHighClass = NibbleClass(true);
constexpr std::array<Expansion, 256> kExpansions = Expansions();

__attribute__((target("ssse3"))) char* ExpandHalf(char* out, __m128i bytes, __m128i digits, unsigned mask) {
    const Expansion& e = kExpansions[mask];
    for (int half = 0; half < 2; ++half) {
        const __m128i b = _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(e.fromBytes[half].data())));
        const __m128i d = _mm_shuffle_epi8(digits, _mm_load_si128(reinterpret_cast<const __m128i*>(e.fromDigits[half].data())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), _mm_or_si128(b, d));
    }
    return out + e.length;
}

// The bytes to escape among sixteen, one bit each.
__attribute__((target("ssse3"))) inline unsigned EscapeMask(__m128i v, __m128i lowClass, __m128i highClass, __m128i nibble) {
    const __m128i low = _mm_and_si128(v, nibble), high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    const __m128i kept = _mm_cmpeq_epi8(
        _mm_and_si128(_mm_shuffle_epi8(lowClass, low), _mm_shuffle_epi8(highClass, high)), _mm_setzero_si128());
    return ~static_cast<unsigned>(_mm_movemask_epi8(kept)) & 0xFFFF;
}

__attribute__((target("ssse3,popcnt"))) size_t EncodedSizeSsse3(const unsigned char* in, size_t n) {
    const __m128i lowClass = _mm_load_si128(reinterpret_cast<const __m128i*>(kLowClass.data()));
    const __m128i highClass = _mm_load_si128(reinterpret_cast<const __m128i*>(kHighClass.data()));
    const __m128i nibble = _mm_set1_epi8(0x0f);
    size_t size = n;
    for (; n >= 16; in += 16, n -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        size += 2 * static_cast<size_t>(__builtin_popcount(EscapeMask(v, lowClass, highClass, nibble)));
    }
    for (; n > 0; ++in, --n) size += (kCode[*in] >> 24) - 1;
    return size;
}

__attribute__((target("ssse3"))) char* EncodeSsse3(char* out, const unsigned char* in, size_t n) {
    const __m128i lowClass = _mm_load_si128(reinterpret_cast<const __m128i*>(kLowClass.data()));
    const __m128i highClass = _mm_load_si128(reinterpret_cast<const __m128i*>(kHighClass.data()));
    const __m128i nibble = _mm_set1_epi8(0x0f), percent = _mm_set1_epi8('%');
    const __m128i hex = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHex));
    for (; n >= 16; in += 16, n -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const unsigned mask = EscapeMask(v, lowClass, highClass, nibble);
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 16;
            continue;
        }
        const __m128i low = _mm_and_si128(v, nibble), high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        const __m128i highDigits = _mm_shuffle_epi8(hex, high), lowDigits = _mm_shuffle_epi8(hex, low);
        out = ExpandHalf(out, _mm_unpacklo_epi64(v, highDigits), _mm_unpacklo_epi64(lowDigits, percent), mask & 0xFF);
        out = ExpandHalf(out, _mm_unpackhi_epi64(v, highDigits), _mm_unpackhi_epi64(lowDigits, percent), mask >> 8);
    }
    return EncodeBytes(out, in, n);
}

const bool kHaveSsse3 = [] {
    __builtin_cpu_init();  // this runs among the static initialisers, perhaps before the compiler's own
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}();

#endif

}  // namespace

size_t FormEncoder::EncodedSize(std::string_view text) {
#if GLOWSHOT_FORM_SSSE3
    if (kHaveSsse3) return EncodedSizeSsse3(reinterpret_cast<const unsigned char*>(text.data()), text.size());
#endif
    size_t size = 0;
    for (const char ch : text) size += kCode[static_cast<unsigned char>(ch)] >> 24;
    return size;
}

char* FormEncoder::EncodeTo(char* out, std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
#if GLOWSHOT_FORM_SSSE3
    if (kHaveSsse3) return EncodeSsse3(out, in, text.size());
#endif
    return EncodeBytes(out, in, text.size());
}

std::string FormEncoder::Encode(std::string_view text) {
    std::string out(EncodedSize(text) + kSlack, '\0');
    out.resize(static_cast<size_t>(EncodeTo(out.data(), text) - out.data()));
    return out;
}

std::string FormEncoder::Body(std::string_view batch) {
    constexpr std::string_view field = "datas=";
    std::string out(field.size() + EncodedSize(batch) + kSlack, '\0');
    std::memcpy(out.data(), field.data(), field.size());
    out.resize(static_cast<size_t>(EncodeTo(out.data() + field.size(), batch) - out.data()));
    return out;
}

namespace {
constexpr std::string_view kField = "datas=", kOpen = "%5b", kComma = "%2c", kClose = "%5d";
}  // namespace

size_t FormEncoder::RecordsThatFit(const std::vector<std::string>& records, size_t maxRecords, size_t maxBodyBytes) {
    const size_t most = std::min(records.size(), std::max<size_t>(maxRecords, 1));
    constexpr size_t frame = kField.size() + kOpen.size() + kClose.size();
    // A byte becomes at most three: while that bound fits, nothing is
    // measured; from the first record it does not, the body is measured exactly.
    size_t body = frame, n = 0;
    bool exact = false;
    for (; n < most; ++n) {
        const size_t separator = n ? kComma.size() : 0;
        if (!exact && body + separator + 3 * records[n].size() > maxBodyBytes) {
            body = frame;
            for (size_t i = 0; i < n; ++i) body += (i ? kComma.size() : 0) + EncodedSize(records[i]);
            exact = true;
        }
        const size_t size = separator + (exact ? EncodedSize(records[n]) : 3 * records[n].size());
        if (n > 0 && body + size > maxBodyBytes) break;
        body += size;
    }
    return n;
}

std::string FormEncoder::BatchBody(const std::vector<std::string>& records) {
    constexpr std::string_view field = kField, open = kOpen, comma = kComma, close = kClose;
    size_t size = field.size() + open.size() + close.size() + kSlack;
    for (const std::string& record : records) size += EncodedSize(record) + comma.size();
    std::string out(size, '\0');
    char* at = out.data();
    auto put = [&](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put(field);
    put(open);
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) put(comma);
        at = EncodeTo(at, records[i]);
    }
    put(close);
    out.resize(static_cast<size_t>(at - out.data()));
    return out;
}

}  // namespace Zentrofa::Analytics
