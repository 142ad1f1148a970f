#pragma once
// Inflates a gzip or deflate request body as its pieces arrive, into one
// string that never grows past a bound: a small body that inflates to
// gigabytes (a "gzip bomb") stops at the bound instead.
#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace glowshot::collector {

class BodyInflater {
public:
    enum class Coding { Gzip, Deflate };
    enum class State { Going, Done, TooLarge, Broken };

    BodyInflater(Coding coding, size_t limit);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Inflates the next piece onto `out`.
    State Feed(std::string_view piece, std::string& out);
    // At the body's end: Done when the compressed stream ended too.
    State Finish() const { return state_ == State::Going ? State::Broken : state_; }

private:
    bool Start(bool raw);

    Coding coding_;
    size_t limit_;
    z_stream z_{};
    bool started_ = false, triedRaw_ = false, fed_ = false;
    State state_ = State::Going;
};

}  // namespace glowshot::collector
