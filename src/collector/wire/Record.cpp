#include "collector/wire/Record.h"

// SHA256_Init/Update/Final, deprecated by OpenSSL 3 for its EVP calls: on a record of a few
// hundred bytes the EVP calls (a context reset, the provider's dispatch) cost 30 % more, 8 %
// of the whole batch reader. Both run the processor's SHA extensions where it has them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace glowshot::collector {

RecordId RecordId::Of(std::string_view text) {
    SHA256_CTX context;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Init(&context);
    SHA256_Update(&context, text.data(), text.size());
    SHA256_Final(digest, &context);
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
