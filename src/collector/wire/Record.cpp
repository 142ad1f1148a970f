#include "collector/wire/Record.h"

#include <openssl/evp.h>

namespace glowshot::collector {

RecordId RecordId::Of(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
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
