#include "collector/server/BodyInflater.h"

namespace glowshot::collector {

BodyInflater::BodyInflater(Coding coding, size_t limit) : coding_(coding), limit_(limit) {
    Start(false);
}

BodyInflater::~BodyInflater() {
    if (started_) inflateEnd(&z_);
}

bool BodyInflater::Start(bool raw) {
    if (started_) inflateEnd(&z_);
    z_ = {};
    // gzip: its own header; deflate: the zlib wrapper HTTP names, or the raw stream some clients send.
    const int bits = coding_ == Coding::Gzip ? 16 + MAX_WBITS : raw ? -MAX_WBITS : MAX_WBITS;
    started_ = inflateInit2(&z_, bits) == Z_OK;
    if (!started_) state_ = State::Broken;
    return started_;
}

BodyInflater::State BodyInflater::Feed(std::string_view piece, std::string& out) {
    if (state_ == State::Done && !piece.empty()) return state_ = State::Broken;
    if (state_ != State::Going) return state_;
    const std::string_view whole = piece;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z_.avail_in = static_cast<uInt>(piece.size());
    char buffer[16384];
    while (z_.avail_in > 0 || z_.avail_out == 0) {
        z_.next_out = reinterpret_cast<Bytef*>(buffer);
        z_.avail_out = sizeof buffer;
        const int rc = inflate(&z_, Z_NO_FLUSH);
        const size_t made = sizeof buffer - z_.avail_out;
        if (rc == Z_DATA_ERROR && coding_ == Coding::Deflate && !fed_ && !triedRaw_) {
            // Not the zlib wrapper at the very start: try the raw stream over the same bytes.
            triedRaw_ = true;
            if (!Start(true)) return state_;
            return Feed(whole, out);
        }
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return state_ = State::Broken;
        if (out.size() + made > limit_) return state_ = State::TooLarge;
        out.append(buffer, made);
        if (rc == Z_STREAM_END) {
            // Bytes after the end of the stream are not part of any body we accept.
            return state_ = z_.avail_in == 0 ? State::Done : State::Broken;
        }
        if (rc == Z_BUF_ERROR) break;  // no progress without more input
    }
    fed_ = fed_ || !whole.empty();
    return state_;
}

}  // namespace glowshot::collector
