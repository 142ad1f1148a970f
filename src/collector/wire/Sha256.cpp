#include "collector/wire/Sha256.h"

#include <openssl/evp.h>

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define GLOWSHOT_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace glowshot::collector {

namespace {

// SHA-256 fetched once and one context per thread: fetching it for every record cost as much as hashing.
struct OpenSslSha256 {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~OpenSslSha256() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md);
    }
};

#if GLOWSHOT_SHA_EXTENSIONS
bool HasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// One block's 64 rounds on the state as the instructions keep it: A, B, E, F in one register,
// C, D, G, H in the other.
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void Compress(__m128i& abef, __m128i& cdgh,
                                                                              const uint8_t* block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i savedAbef = abef, savedCdgh = cdgh;
    __m128i w[4];  // the schedule's last sixteen words
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
        __m128i& m = w[g & 3];
        if (g < 4) {
            m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * g)), byteSwap);
        } else {
            // Words 4g .. 4g+3 from the sixteen before; `m` still holds words 4g-16 .. 4g-13.
            const __m128i sevenBack = _mm_alignr_epi8(w[(g - 1) & 3], w[(g - 2) & 3], 4);
            m = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m, w[(g - 3) & 3]), sevenBack), w[(g - 1) & 3]);
        }
        const __m128i message = _mm_add_epi32(m, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0e));
    }
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
}

// The whole blocks read where they lie; the last one or two (the rest of the text, the 0x80
// byte, zeros and the length in bits) built on the stack.
__attribute__((target("sha,sse4.1,ssse3"))) Sha256::Digest OfWithShaExtensions(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t whole = text.size() / 64, rest = text.size() % 64;
    __m128i abef = _mm_set_epi32(0x6a09e667, static_cast<int>(0xbb67ae85), 0x510e527f, static_cast<int>(0x9b05688c));
    __m128i cdgh = _mm_set_epi32(0x3c6ef372, static_cast<int>(0xa54ff53a), 0x1f83d9ab, 0x5be0cd19);
    for (size_t k = 0; k < whole; ++k) Compress(abef, cdgh, p + 64 * k);
    alignas(16) uint8_t tail[128] = {};
    if (rest) std::memcpy(tail, p + 64 * whole, rest);
    tail[rest] = 0x80;
    const size_t tailBytes = rest + 9 <= 64 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    for (size_t i = 0; i < 8; ++i) tail[tailBytes - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Compress(abef, cdgh, tail);
    if (tailBytes == 128) Compress(abef, cdgh, tail + 64);

    alignas(16) uint32_t feba[4], hgdc[4];  // the registers' words, low to high: F E B A, H G D C
    _mm_store_si128(reinterpret_cast<__m128i*>(feba), abef);
    _mm_store_si128(reinterpret_cast<__m128i*>(hgdc), cdgh);
    const uint32_t words[8] = {feba[3], feba[2], hgdc[3], hgdc[2], feba[1], feba[0], hgdc[1], hgdc[0]};
    Sha256::Digest d;
    for (size_t i = 0; i < 8; ++i) {
        for (size_t b = 0; b < 4; ++b) d[4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
    }
    return d;
}

bool ShaExtensions() {
    static const bool has = HasShaExtensions();
    return has;
}
#else
constexpr bool ShaExtensions() { return false; }
#endif

}  // namespace

bool Sha256::Accelerated() { return ShaExtensions(); }

Sha256::Digest Sha256::OfOpenSsl(std::string_view text) {
    thread_local OpenSslSha256 sha;
    Digest digest;
    unsigned int length = 0;
    if (!sha.md || !sha.context || !EVP_DigestInit_ex2(sha.context, sha.md, nullptr) ||
        !EVP_DigestUpdate(sha.context, text.data(), text.size()) ||
        !EVP_DigestFinal_ex(sha.context, digest.data(), &length)) {
        EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    }
    return digest;
}

Sha256::Digest Sha256::Of(std::string_view text) {
#if GLOWSHOT_SHA_EXTENSIONS
    if (ShaExtensions()) return OfWithShaExtensions(text);
#endif
    return OfOpenSsl(text);
}

}  // namespace glowshot::collector
