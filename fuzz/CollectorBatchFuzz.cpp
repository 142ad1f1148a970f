// The collector's batch from damaged bytes, as a form body and as the JSON
// inside one: a refusal has its status and one line and keeps nothing; an
// accepted batch's records, kept and quarantined, are each their own text
// exactly, identified by its SHA-256 as OpenSSL's EVP gives it, and read back as a
// batch give the same records. The collector's form decoder agrees with the
// package's; the form codec round-trips.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analytics/FormDecoder.h"
#include "analytics/FormEncoder.h"
#include "collector/wire/BatchReader.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// A record's identity from OpenSSL's EVP digest of its text: the stores' keys rely on it.
std::string EvpId(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Require(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) == 1, "no EVP digest");
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

void Check(const glowshot::collector::BatchReading& r, std::string_view json) {
    if (!r.ok()) {
        Require(r.status == 400 || r.status == 413, "a refusal with another status");
        Require(!r.reason.empty() && r.reason.find('\n') == std::string::npos, "a refusal without its one line");
        Require(r.batch.records.empty() && r.batch.quarantined.empty(), "a refused batch kept records");
        return;
    }
    for (const auto& q : r.batch.quarantined) {
        Require(json.find(q.text) != std::string_view::npos, "a quarantined text is not in the batch");
        Require(!q.reason.empty() && q.reason.find('\n') == std::string::npos, "a quarantined record without its one line");
        Require(q.id.Bytes() == EvpId(q.text), "a quarantined record with another identity");
    }
    std::string again = "[";
    for (const auto& record : r.batch.records) {
        Require(!json.empty() && json.find(record.text) != std::string_view::npos, "a record's text is not in the batch");
        Require(record.text.front() == '{' && record.text.back() == '}', "a record's text is not its object");
        Require(!record.type.empty() && !record.sid.empty(), "a record without its type or sid");
        Require(record.id.Bytes() == EvpId(record.text), "a record's identity is not its text's SHA-256");
        if (again.size() > 1) again += ',';
        again += record.text;
    }
    const auto reread = glowshot::collector::BatchReader().ReadJson(again + "]");
    Require(reread.ok() && reread.batch.records.size() == r.batch.records.size(), "the records do not read back");
    for (size_t i = 0; i < reread.batch.records.size(); ++i) {
        Require(reread.batch.records[i].text == r.batch.records[i].text, "a record reads back as another text");
        Require(reread.batch.records[i].id == r.batch.records[i].id, "a record reads back with another identity");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    glowshot::collector::BatchLimits limits;
    limits.maxRecords = 1000;
    limits.maxBodyBytes = 1u << 20;
    const glowshot::collector::BatchReader reader(limits);

    // As the JSON inside the form, and as the whole form body.
    Check(reader.ReadJson(std::string(bytes)), bytes);
    const auto asBody = reader.Read(bytes);
    std::string decoded;
    if (const auto field = Zentrofa::Analytics::FormDecoder::Field(bytes, "datas")) {
        Zentrofa::Analytics::FormDecoder::Decode(*field, decoded);
    }
    Check(asBody, decoded);

    // The collector's decoder, 64 bytes a block, against the package's, a byte at a time, up to
    // the next field.
    std::string expected;
    const auto want = Zentrofa::Analytics::FormDecoder::Decode(bytes.substr(0, bytes.find('&')), expected);
    std::string out(bytes.size() + 64, '\0');
    size_t written = 0, badAt = 0;
    const bool same = glowshot::collector::BatchReader::DecodeForm(bytes, out.data(), written, badAt);
    Require(same == want.ok, "the decoders disagree on the escapes");
    Require(same ? out.compare(0, written, expected) == 0 && written == expected.size() : badAt == want.badAt,
            "the decoders disagree on the bytes");

    std::string back;
    Require(Zentrofa::Analytics::FormDecoder::Decode(Zentrofa::Analytics::FormEncoder::Encode(bytes), back).ok &&
                back == bytes,
            "the form codec does not round-trip");
    return 0;
}
