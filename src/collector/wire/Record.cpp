#include "collector/wire/Record.h"

#include "collector/wire/Sha256.h"

namespace glowshot::collector {

RecordId RecordId::Of(std::string_view text) {
    const Sha256::Digest digest = Sha256::Of(text);
    RecordId id;
    for (size_t i = 0; i < 8; ++i) id.high = id.high << 8 | digest[i];
    for (size_t i = 8; i < 16; ++i) id.low = id.low << 8 | digest[i];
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
