#include "collector/wire/Record.h"

#include <openssl/evp.h>

namespace glowshot::collector {

namespace {

// SHA-256 fetched once and one context per thread: fetching it for every record cost as much as hashing.
struct Sha256 {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Sha256() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md);
    }
};

}  // namespace

RecordId RecordId::Of(std::string_view text) {
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!sha.md || !sha.context || !EVP_DigestInit_ex2(sha.context, sha.md, nullptr) ||
        !EVP_DigestUpdate(sha.context, text.data(), text.size()) || !EVP_DigestFinal_ex(sha.context, digest, &length)) {
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    }
    RecordId id;
    for (int i = 0; i < 8; ++i) id.high = id.high << 8 | digest[i];
    for (int i = 8; i < 16; ++i) id.low = id.low << 8 | digest[i];
    return id;
}

std::string RecordId::Bytes() const {
    std::string out(16, '\0');
    for (int i = 0; i < 8; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>(high >> (56 - 8 * i));
        out[static_cast<size_t>(8 + i)] = static_cast<char>(low >> (56 - 8 * i));
    }
    return out;
}

}  // namespace glowshot::collector
