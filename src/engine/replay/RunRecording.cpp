/*
 * Turns a run into bytes and back. Going out, Open writes the magic, version and header, each
 * Write encodes a frame against the one before it, and Finish adds the end mark, with Put pushing
 * every piece to the file at once. Coming back, ReadRecording walks the bytes with a Cursor, and
 * ReadFrame rebuilds each frame from the previous one. Both sides start from a default
 * RecordedFrame and take the fields in the same order, because nothing in the data names them. A
 * change to EncodeFrame therefore needs its twin in ReadFrame, and a new kFormatVersion.
 */
#include "engine/replay/RunRecording.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

// Sections: the header's values · the frame's bits · RecordingWriter · ReadRecording

namespace engine::replay {

namespace {

// Listed by letters so there is no closing zero: sizeof is exactly 7, and the version byte sits at
// index 7.
constexpr char kMagic[] = {'G', 'L', 'O', 'W', 'R', 'E', 'C'};
constexpr size_t kMaxHeaderBytes = 1u << 20;
// Small enough that ReadFrame can cast a checked count to int.
constexpr int kMaxPauses = 1 << 20;
constexpr size_t kMaxListed = 256;  // clicks or ad draws in one frame
// A frame whose time is of kind 3, which no frame has: the run ended there.
constexpr uint8_t kEndMark[] = {0x00, 0x03};

// The flag byte of a frame.
enum FrameBits : uint8_t {
    // When clear, a time follows. So the 0x00 of kEndMark promises a time, and the 0x03 after it
    // is odd but not 1, which PutDelta does not write.
    kSameDelta = 1 << 0,
    kDown = 1 << 1,
    kUp = 1 << 2,
    kHeld = 1 << 3,
    kPositioned = 1 << 4,
    kMoved = 1 << 5,  // the pointer's position follows
    kCancel = 1 << 6,
    kExtras = 1 << 7,  // the extras byte follows
};
// The extras byte: each bit says its field follows, in this order.
enum ExtraBits : uint8_t {
    kSpaceUp = 1 << 0,
    kPauses = 1 << 1,
    kScreen = 1 << 2,
    kOnline = 1 << 3,
    kPresses = 1 << 4,
    kDraws = 1 << 5,
    kAdFills = 1 << 6,
    kHashes = 1 << 7,
};

// Seven bits to a byte, lowest group first, the top bit set while more follow. 300 becomes 0xAC
// 0x02; 0 still takes one byte.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v) | 0x80);
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Copies the value's bits unchanged, so T must be a plain type that memcpy may copy. Cursor::Raw
// is the reverse.
template <class T>
void PutRaw(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // Little-endian on every machine we build for (x86-64, WebAssembly).
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3. The left shift is done unsigned, and v >> 63 is all ones for a negative v.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// The low bit picks the mask: 5 gives 2 ^ -1, which is -3.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Seconds: exact nanoseconds (the clock's own unit) as an even varint, else 1 and the double.
void PutDelta(std::vector<uint8_t>& out, double dt) {
    // Below 1e9 seconds the count stays under 1e18, which fits llround's result and the shift by
    // one. Negative times and NaN fail the test and go out as raw doubles.
    if (dt >= 0 && dt < 1e9) {
        const auto ns = static_cast<uint64_t>(std::llround(dt * 1e9));
        // Takes the short form only if the division in Cursor::Delta gives this same double back.
        // 0.016 passes as 16000000 and is written as 32000000; 1.0 / 60 is no whole number of
        // nanoseconds and takes the raw form, nine bytes.
        if (static_cast<double>(ns) / 1e9 == dt) {
            PutVarint(out, ns << 1);
            return;
        }
    }
    PutVarint(out, 1);
    PutRaw(out, dt);
}

// A pixel coordinate: whole pixels as an even varint, else 1 and the float.
void PutCoordinate(std::vector<uint8_t>& out, float x) {
    // Minus zero must go raw, because an integer would bring it back as plain zero. NaN fails the
    // floor comparison, and infinity fails the bound.
    if (std::floor(x) == x && std::fabs(x) < 16777216.0f && !(x == 0 && std::signbit(x))) {
        // Zigzag first, then one more shift to leave the low bit clear as the mark of a whole
        // pixel: -3 becomes 5, then 10.
        PutVarint(out, ZigZag(static_cast<int64_t>(x)) << 1);
        return;
    }
    PutVarint(out, 1);
    PutRaw(out, x);
}

// Reads a frame's bytes: `cut` at the end of the data, `bad` (with why) at a value no writer makes.
struct Cursor {
    // `at` never passes `end`: each read checks what is left before it moves.
    const uint8_t* at;
    const uint8_t* end;
    bool cut = false;
    std::string bad;

    bool failed() const { return cut || !bad.empty(); }
    // Keeps the first reason, and none once the data was cut: zeros handed out past the end may
    // look like bad values, but the file is then short, not damaged.
    bool Fail(std::string why) {
        if (bad.empty() && !cut) bad = std::move(why);
        return false;
    }
    // At the end this gives 0, so the value means nothing until cut or failed() has been checked.
    uint8_t Byte() {
        if (at == end) {
            cut = true;
            return 0;
        }
        return *at++;
    }
    uint64_t Varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            if (cut) return 0;
            // Nine bytes carry 63 bits, so the tenth has room for one more. A larger value there,
            // or a tenth byte that asks for another, is refused instead of losing bits in the
            // shift.
            if (shift == 63 && b > 1) break;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail("a number runs past 64 bits");
        return 0;
    }
    template <class T>
    T Raw() {
        T value{};
        // Compares the bytes left instead of forming at + sizeof(T), which could point beyond the
        // buffer.
        if (static_cast<size_t>(end - at) < sizeof(T)) {
            at = end;
            cut = true;
            return value;
        }
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    // A count up to `most`; more is damage, not a long list.
    size_t Count(size_t most, const char* what) {
        const uint64_t n = Varint();
        if (n > most) Fail(fmt::format("{} {} in one frame", n, what));
        // Zero after a failure, so a caller's loop over the count does not run.
        return failed() ? 0 : static_cast<size_t>(n);
    }
    double Delta() {
        const uint64_t v = Varint();
        double dt;
        // The low bit tells the two forms of PutDelta apart: 32000000 is even and halves to
        // 16000000 ns, or 0.016 s. The only odd value allowed is 1, with the double behind it.
        if (v & 1) {
            if (v != 1) Fail("a frame time of an unknown kind");
            dt = Raw<double>();
        } else {
            dt = static_cast<double>(v >> 1) / 1e9;
        }
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!failed() && !(dt >= 0 && dt <= 3600)) Fail("a frame time out of range");
        return dt;
    }
    float Coordinate() {
        const uint64_t v = Varint();
        // After a cut Varint gives 0, so this returns 0 as if it were a position; ReadFrame
        // notices through failed() at its end.
        if (!(v & 1)) return static_cast<float>(UnZigZag(v >> 1));
        if (v != 1) Fail("a pointer position of an unknown kind");
        const auto x = Raw<float>();
        if (!failed() && !std::isfinite(x)) Fail("a pointer position that is not a number");
        return x;
    }
};

// The mirror of EncodeFrame. False means either cut or damaged, which the caller tells apart by
// c.bad, and f may then be half filled.
bool ReadFrame(Cursor& c, const RecordedFrame& previous, RecordedFrame& f) {
    const uint8_t bits = c.Byte();
    if (c.cut) return false;
    // Only the time and the pointer's position carry over from the previous frame. Everything else
    // starts at its default, so a pause or a press is not repeated in later frames.
    f = RecordedFrame{};
    f.deltaTime = previous.deltaTime;
    f.input.pointerPosition = previous.input.pointerPosition;
    if (!(bits & kSameDelta)) f.deltaTime = c.Delta();
    f.input.pointerDown = bits & kDown;
    f.input.pointerUp = bits & kUp;
    f.input.pointerHeld = bits & kHeld;
    f.input.pointerPositioned = bits & kPositioned;
    f.input.cancelDown = bits & kCancel;
    if (bits & kMoved) {
        // All three coordinates follow, even if just one of them changed.
        for (int i = 0; i < 3; ++i) f.input.pointerPosition[i] = c.Coordinate();
    }
    if (!(bits & kExtras)) return !c.failed();
    const uint8_t extras = c.Byte();
    f.input.spaceUp = extras & kSpaceUp;
    if (extras & kPauses) {
        f.pauses = static_cast<int>(c.Count(kMaxPauses, "pauses"));
    }
    if (extras & kScreen) {
        // The width is read before the height, since declarators in one statement are evaluated in
        // order. Two reads passed as arguments of one call would not have that guarantee.
        const uint64_t w = c.Varint(), h = c.Varint();
        if (!c.failed() && (w < 1 || h < 1 || w > 65536 || h > 65536)) c.Fail("a window size out of range");
        f.screen = {static_cast<int>(w), static_cast<int>(h)};
    }
    if (extras & kOnline) {
        const uint8_t b = c.Byte();
        if (!c.failed() && b > 1) c.Fail("a reachability that is neither on nor off");
        f.online = b == 1;
    }
    if (extras & kPresses) {
        const size_t n = c.Count(kMaxListed, "button presses");
        for (size_t i = 0; i < n && !c.failed(); ++i) {
            const uint64_t before = c.Varint();
            if (!c.failed() && before > std::numeric_limits<uint32_t>::max()) c.Fail("too many random draws in one frame");
            const size_t length = c.Count(kMaxClickName, "characters in a button's name");
            if (c.failed()) break;
            // Tested before the string is built, so a name that runs past the data counts as a cut
            // and not as damage.
            if (static_cast<size_t>(c.end - c.at) < length) {
                c.cut = true;
                break;
            }
            std::string name(reinterpret_cast<const char*>(c.at), length);
            c.at += length;
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
            // pass for control characters.
            for (unsigned char ch : name) {
                if (ch < 0x20 || ch == 0x7f) c.Fail("a button's name with a control character");
            }
            f.presses.push_back({static_cast<uint32_t>(before), std::move(name)});
        }
    }
    if (extras & kDraws) {
        const uint64_t n = c.Varint();
        // Checked at 64 bits, before the cast below could drop the upper half.
        if (!c.failed() && n > std::numeric_limits<uint32_t>::max()) c.Fail("too many random draws in one frame");
        f.draws = static_cast<uint32_t>(n);
    }
    if (extras & kAdFills) {
        const size_t n = c.Count(kMaxListed, "ad draws");
        for (size_t i = 0; i < n && !c.failed(); ++i) {
            const uint8_t b = c.Byte();
            if (!c.failed() && b > 1) c.Fail("an ad draw that is neither filled nor not");
            f.adFills.push_back(b == 1);
        }
    }
    if (extras & kHashes) {
        const size_t n = c.Count(kMaxHashParts, "state hashes");
        // Eight raw bytes each, with no varint: hash values are spread over all 64 bits and would
        // mostly grow.
        for (size_t i = 0; i < n && !c.failed(); ++i) f.hashes.push_back(c.Raw<uint64_t>());
    }
    return !c.failed();
}

// The header: one flat CBOR map of names to numbers and texts, nothing nested.
class HeaderReader {
public:
    // Filled through the calls of nlohmann's SAX parser, where returning false stops the parse.
    RecordingHeader header;
    std::string error;

    bool start_object(std::size_t) {
        // Only the outermost map gets through; a second one inside it finds depth_ at 1.
        if (depth_++ != 0) return Fail("the header nests values");
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool key(std::string& name) {
        // Held for the value that comes next, which Put stores under it.
        key_ = std::move(name);
        return true;
    }
    bool number_integer(int64_t n) { return Put(n); }
    bool number_unsigned(uint64_t n) {
        // CBOR keeps non-negative integers apart from negative ones, so ordinary positive values
        // arrive here. Those above the int64_t range are refused, not wrapped to negatives.
        if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Fail("a header number out of range");
        return Put(static_cast<int64_t>(n));
    }
    bool number_float(double d, const std::string&) { return Put(d); }
    bool string(std::string& text) { return Put(std::move(text)); }
    // HeaderValue has no boolean, so true is kept as 1 and false as 0.
    bool boolean(bool b) { return Put(int64_t{b}); }
    bool null() { return Fail("the header holds an empty value"); }
    bool start_array(std::size_t) { return Fail("the header holds a list"); }
    bool end_array() { return Fail("the header holds a list"); }
    bool binary(nlohmann::json::binary_t&) { return Fail("the header holds raw bytes"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return Fail("the header is damaged");
    }

private:
    bool Put(HeaderValue value) {
        // A depth of 0 means a bare value with no map around it. If a name comes twice, the later
        // value replaces the earlier.
        if (depth_ != 1) return Fail("the header is not a map");
        header.values[key_] = std::move(value);
        return true;
    }
    bool Fail(const char* what) {
        if (error.empty()) error = what;
        return false;
    }
    int depth_ = 0;
    std::string key_;
};

}  // namespace

// The header's values -------------------------------------------------------------------

int64_t RecordingHeader::Int(const std::string& key, int64_t fallback) const {
    // A real number is not rounded: 2.5 under this key gives the fallback.
    const auto it = values.find(key);
    return it != values.end() && std::holds_alternative<int64_t>(it->second) ? std::get<int64_t>(it->second) : fallback;
}

double RecordingHeader::Real(const std::string& key, double fallback) const {
    const auto it = values.find(key);
    if (it == values.end()) return fallback;
    if (const auto* d = std::get_if<double>(&it->second)) return *d;
    // Whole numbers are accepted as reals, so a 3 stored as an integer reads as 3.0. Int makes no
    // such conversion the other way.
    if (const auto* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
    return fallback;
}

std::string RecordingHeader::Text(const std::string& key, const std::string& fallback) const {
    const auto it = values.find(key);
    return it != values.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                  : fallback;
}

// The frame's bits ---------------------------------------------------------------------

std::vector<uint8_t> RecordingWriter::EncodeHeader(const RecordingHeader& header) {
    // Made an object explicitly, because a default json value is null: an empty header would then
    // be written as null, which HeaderReader refuses.
    nlohmann::json map = nlohmann::json::object();
    for (const auto& entry : header.values) {
        // Each alternative keeps its own kind in the CBOR, integer, float or text, which is what
        // Int, Real and Text check after reading.
        std::visit([&](const auto& v) { map[entry.first] = v; }, entry.second);
    }
    return nlohmann::json::to_cbor(map);
}

// Appends to `out` without clearing it. A frame with the same time and position and only the
// finger held is the single byte 0x09, kSameDelta with kHeld.
void RecordingWriter::EncodeFrame(const RecordedFrame& f, const RecordedFrame& previous, std::vector<uint8_t>& out) {
    const InputFrame& in = f.input;
    // By the bits: -0 and 0 are one position, yet not one value to replay.
    const bool moved = std::memcmp(&in.pointerPosition, &previous.input.pointerPosition, sizeof(in.pointerPosition)) != 0;
    uint8_t extras = 0;
    if (in.spaceUp) extras |= kSpaceUp;
    if (f.pauses > 0) extras |= kPauses;
    if (f.screen) extras |= kScreen;
    // Tests whether there is a value, not what it is: going offline sets the bit as well, and the
    // byte written further down says which.
    if (f.online) extras |= kOnline;
    if (!f.presses.empty()) extras |= kPresses;
    if (f.draws > 0) extras |= kDraws;
    if (!f.adFills.empty()) extras |= kAdFills;
    if (!f.hashes.empty()) extras |= kHashes;
    uint8_t bits = 0;
    if (std::memcmp(&f.deltaTime, &previous.deltaTime, sizeof(double)) == 0) bits |= kSameDelta;
    if (in.pointerDown) bits |= kDown;
    if (in.pointerUp) bits |= kUp;
    if (in.pointerHeld) bits |= kHeld;
    if (in.pointerPositioned) bits |= kPositioned;
    if (moved) bits |= kMoved;
    if (in.cancelDown) bits |= kCancel;
    if (extras) bits |= kExtras;
    out.push_back(bits);
    if (!(bits & kSameDelta)) PutDelta(out, f.deltaTime);
    if (moved) {
        for (int i = 0; i < 3; ++i) PutCoordinate(out, in.pointerPosition[i]);
    }
    if (!extras) return;
    out.push_back(extras);
    // From here on the fields follow the order of ExtraBits, the order in which ReadFrame takes
    // them. Only positive counts get here, so the cast cannot wrap.
    if (f.pauses > 0) PutVarint(out, static_cast<uint64_t>(f.pauses));
    if (f.screen) {
        PutVarint(out, static_cast<uint64_t>(f.screen->first));
        PutVarint(out, static_cast<uint64_t>(f.screen->second));
    }
    if (f.online) out.push_back(*f.online ? 1 : 0);
    if (!f.presses.empty()) {
        PutVarint(out, f.presses.size());
        for (const auto& press : f.presses) {
            PutVarint(out, press.drawsBefore);
            // The length goes ahead of the name because no terminator is written.
            PutVarint(out, press.button.size());
            out.insert(out.end(), press.button.begin(), press.button.end());
        }
    }
    if (f.draws > 0) PutVarint(out, f.draws);
    if (!f.adFills.empty()) {
        PutVarint(out, f.adFills.size());
        for (bool filled : f.adFills) out.push_back(filled ? 1 : 0);
    }
    if (!f.hashes.empty()) {
        PutVarint(out, f.hashes.size());
        for (uint64_t h : f.hashes) PutRaw(out, h);
    }
}

// RecordingWriter ----------------------------------------------------------------------

RecordingWriter::~RecordingWriter() { Finish(); }

// Ends any recording still open first, so one writer can serve several runs in turn. After a
// failure file_ is null and Write just returns false.
bool RecordingWriter::Open(const std::string& path, const RecordingHeader& header, std::string& error) {
    Finish();
    path_ = path;
    // Replaces an existing file of that name. Binary mode matters, since text mode on Windows
    // would expand each 0x0A byte to two.
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = fmt::format("cannot write the recording {:?}: {}", path, std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> start(std::begin(kMagic), std::end(kMagic));
    start.push_back(kFormatVersion);
    const std::vector<uint8_t> cbor = EncodeHeader(header);
    PutVarint(start, cbor.size());
    start.insert(start.end(), cbor.begin(), cbor.end());
    // The first frame is encoded against the defaults, from which ReadRecording also starts. A
    // leftover frame from an earlier run would make its flags mean something else.
    previous_ = RecordedFrame{};
    if (!Put(start)) {
        error = error_;
        return false;
    }
    return true;
}

bool RecordingWriter::Write(const RecordedFrame& frame) {
    if (!file_) return false;
    buffer_.clear();
    EncodeFrame(frame, previous_, buffer_);
    // Must come after the encoding, which needs the old frame. If Put then fails the file is
    // closed, and no later frame depends on this one.
    previous_ = frame;
    return Put(buffer_);
}

// Needs file_ open. Flushing each time hands the bytes to the system, so they outlive a crash of
// the process.
bool RecordingWriter::Put(const std::vector<uint8_t>& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        error_ = fmt::format("cannot write the recording {:?}: {}; the run plays on unrecorded", path_,
                             std::strerror(errno));
        // The message is built before this call, which may change errno. Clearing file_ then turns
        // later calls of Write and Finish into no-ops.
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    bytes_ += bytes.size();
    return true;
}

// May be called again and again; the destructor and Open both rely on that.
void RecordingWriter::Finish() {
    if (!file_) return;
    Put({kEndMark[0], kEndMark[1]});
    // Put closes the file itself when the end mark cannot be written, and a second fclose on it
    // would be undefined.
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// ReadRecording ------------------------------------------------------------------------

std::optional<Recording> ReadRecording(const std::vector<uint8_t>& bytes, std::string& error) {
    // The size comes first, as memcmp reads 7 bytes and the version is the eighth.
    if (bytes.size() < sizeof(kMagic) + 1 || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        error = "not a Glowshot recording";
        return std::nullopt;
    }
    if (const uint8_t version = bytes[sizeof(kMagic)]; version != kFormatVersion) {
        error = fmt::format("a recording of format {}; this build reads format {}", version, kFormatVersion);
        return std::nullopt;
    }
    Cursor c{bytes.data() + sizeof(kMagic) + 1, bytes.data() + bytes.size(), false, {}};
    const uint64_t headerBytes = c.Varint();
    // Compares lengths before any pointer is moved, so c.at + headerBytes below stays inside the
    // buffer.
    if (c.failed() || headerBytes > kMaxHeaderBytes || headerBytes > static_cast<uint64_t>(c.end - c.at)) {
        error = "the recording's header is damaged or cut short";
        return std::nullopt;
    }
    HeaderReader reader;
    const bool parsed = nlohmann::json::sax_parse(c.at, c.at + headerBytes, &reader, nlohmann::json::input_format_t::cbor);
    if (!parsed || !reader.error.empty()) {
        error = "the recording's header: " + (reader.error.empty() ? std::string("damaged") : reader.error);
        return std::nullopt;
    }
    // Frames start where the stated length ends.
    c.at += headerBytes;
    Recording recording;
    recording.header = std::move(reader.header);
    RecordedFrame previous;
    // Running out of bytes exactly between two frames ends the loop too: all frames are kept and
    // complete stays false.
    while (c.at != c.end) {
        const uint8_t* start = c.at;
        // Must be tested before ReadFrame, which would report these two bytes as a frame time of
        // an unknown kind. A lone 0x00 at the very end falls through and counts as a cut frame.
        if (c.end - c.at >= 2 && c.at[0] == kEndMark[0] && c.at[1] == kEndMark[1]) {
            if (c.end - c.at != 2) {
                error = fmt::format("the recording goes on after its end mark (byte {})", start - bytes.data());
                return std::nullopt;
            }
            recording.complete = true;
            break;
        }
        RecordedFrame frame;
        if (!ReadFrame(c, previous, frame)) {
            if (c.bad.empty()) break;  // a crash cut it there: the frames before stand
            error = fmt::format("the recording is damaged at frame {} (byte {}): {}", recording.frames.size() + 1,
                                start - bytes.data(), c.bad);
            return std::nullopt;
        }
        // Copied before the move below empties the frame's lists.
        previous = frame;
        recording.frames.push_back(std::move(frame));
    }
    return recording;
}

std::optional<Recording> ReadRecordingFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read the recording {:?}: {}", path, std::strerror(errno));
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure. Both limits are checked before the size is used to allocate
    // memory.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        error = fmt::format("{:?} is not a recording: {} bytes is more than any run", path, size);
        return std::nullopt;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is turned down by ReadRecording for its missing magic.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = fmt::format("cannot read the recording {:?}", path);
        return std::nullopt;
    }
    auto recording = ReadRecording(bytes, error);
    if (!recording) error = fmt::format("{:?}: {}", path, error);
    return recording;
}

}  // namespace engine::replay
