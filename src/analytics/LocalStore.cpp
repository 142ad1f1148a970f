// Sections: CBOR values · atomic writes · reading the user properties and the event log · writing them
#include "analytics/LocalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace Zentrofa::Analytics {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Each value is [kind, payload]: the kind index keeps int32 apart from int64,
// float from double, and so on.
Json EncodeValue(const Value& v) {
    // Lists and maps recurse: each item is again a [kind, payload] pair. An int32 of 5 becomes [1,
    // 5] and an int64 of 5 becomes [2, 5].
    Json payload = std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, Decimal>) return x.digits;
            else if constexpr (std::is_same_v<T, EnumName>) return x.name;
            else if constexpr (std::is_same_v<T, char>) return static_cast<int>(x);
            else if constexpr (std::is_same_v<T, ValueList>) {
                Json list = Json::array();
                for (const Value& item : x) list.push_back(EncodeValue(item));
                return list;
            } else if constexpr (std::is_same_v<T, ValueMap>) {
                Json map = Json::array();
                for (const auto& [key, item] : x) map.push_back(Json::array({key, EncodeValue(item)}));
                return map;
            } else {
                return x;
            }
        },
        v.kind);
    // The index is part of the file format: DecodeValue's case numbers must follow the order of
    // the alternatives, and reordering them would make existing files decode as other types.
    return Json::array({static_cast<int>(v.kind.index()), std::move(payload)});
}

// Marked as not returning, so that DecodeValue can end in a call to it. The load functions catch
// what it throws and answer Failed.
[[noreturn]] void Bad(const char* what) { throw std::runtime_error(what); }

template <class T>
T Number(const Json& j) {
    if (!j.is_number()) Bad("a number value is not a number");
    if constexpr (std::is_integral_v<T>) {
        if (!j.is_number_integer()) Bad("an integer value is not an integer");
    }
    return j.get<T>();
}

// Rebuilds what EncodeValue wrote and throws at the first thing out of shape. It calls itself for
// list items and map entries; for a loaded file that recursion is bounded, because
// BoundedTreeReader has already limited the tree's depth.
Value DecodeValue(const Json& j) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer()) Bad("a value is not a [kind, value] pair");
    const Json& p = j[1];
    auto text = [&]() -> std::string {
        if (!p.is_string()) Bad("a text value is not a string");
        return p.get<std::string>();
    };
    switch (j[0].get<int>()) {
        case 0: return Value();
        case 1: return Value(Number<int32_t>(p));
        case 2: return Value(Number<int64_t>(p));
        case 3: return Value(Number<float>(p));
        case 4: return Value(Number<double>(p));
        case 5: return Value(Decimal{text()});
        case 6: return Value(text());
        case 7: return Value(EnumName{text()});
        case 8:
            if (!p.is_boolean()) Bad("a boolean value is not a boolean");
            return Value(p.get<bool>());
        case 9: return Value(Number<int8_t>(p));
        case 10: return Value(Number<int16_t>(p));
        case 11: return Value(Number<uint8_t>(p));
        case 12: return Value(Number<uint16_t>(p));
        case 13: return Value(Number<uint32_t>(p));
        case 14: return Value(Number<uint64_t>(p));
        case 15: return Value(static_cast<char>(Number<int>(p)));
        case 16: {
            if (!p.is_array()) Bad("a list value is not a list");
            ValueList list;
            for (const Json& item : p) list.push_back(DecodeValue(item));
            return Value(std::move(list));
        }
        case 17: {
            if (!p.is_array()) Bad("a map value is not a map");
            ValueMap map;
            for (const Json& entry : p) {
                if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string()) Bad("a map entry is malformed");
                map.Set(entry[0].get<std::string>(), DecodeValue(entry[1]));
            }
            return Value(std::move(map));
        }
        default: Bad("a value has an unknown kind");
    }
}

// The files are read through the CBOR reader's event interface, so that
// nesting is checked before the reader follows it: a damaged file nested
// thousands deep is turned down at the first level too deep instead of
// overflowing the stack.
using Binary = Json::binary_t;
using ReaderError = nlohmann::detail::exception;

// The event log: [last generation, in flight, [text, ...]], or an earlier
// build's bare [text, ...]. Nothing else, at no other depth.
class RecordListReader {
public:
    EventLogFile file;
    std::string error;

    // Called at a list's opening, before its items. Besides the outer list only one more is let
    // in, as the third item of a headed file.
    bool start_array(std::size_t count) {
        if (depth_ == 0) {
            top_ = count;
        } else if (depth_ == 1 && layout_ == Layout::Headed && items_ == 2) {
            ++items_;
        } else {
            return Fail(depth_ == 1 && layout_ != Layout::Headed ? "an event record is not a string"
                                                                  : "the file does not hold a list of event records");
        }
        ++depth_;
        // A damaged count must not reserve gigabytes.
        if (depth_ == 1 || layout_ == Layout::Headed) file.records.reserve(std::min<std::size_t>(count, 1 << 16));
        return true;
    }
    // The header is checked when the outer list closes, since the records come after the numbers.
    // [7, 2, [a, b, c]] passes: three items, two of three records in flight. [7, 4, [a, b, c]] and
    // [7, 2] are refused.
    bool end_array() {
        if (--depth_ == 0 && layout_ == Layout::Headed) {
            if (items_ != 3 || top_ != 3) return Fail("the event-log file is damaged");
            if (file.inFlight > file.records.size()) return Fail("the event-log file names more records in flight than it holds");
        }
        return true;
    }
    // A string as the first item settles the layout as the bare list, whose records sit at depth
    // 1. In a headed file strings are taken only inside the inner list, not beside the numbers.
    bool string(std::string& text) {
        if (depth_ == 1 && layout_ == Layout::Unknown) layout_ = Layout::Plain;
        if ((depth_ == 1 && layout_ == Layout::Plain) || (depth_ == 2 && layout_ == Layout::Headed)) {
            file.records.push_back(std::move(text));
            return true;
        }
        return Fail("the file does not hold a list of event records");
    }
    // An unsigned number as the first item settles the layout as headed: the first is the last
    // generation, the second the in-flight count. A third, or one among the records, is refused.
    // Negative numbers arrive through number_integer instead.
    bool number_unsigned(uint64_t n) {
        if (depth_ == 1 && layout_ == Layout::Unknown) layout_ = Layout::Headed;
        if (depth_ != 1 || layout_ != Layout::Headed || items_ >= 2) return NotAString();
        if (items_++ == 0) file.lastGeneration = n;
        else file.inFlight = static_cast<size_t>(n);
        return true;
    }
    bool start_object(std::size_t) { return NotAString(); }
    bool end_object() { return NotAString(); }
    bool key(std::string&) { return NotAString(); }
    bool null() { return NotAString(); }
    bool boolean(bool) { return NotAString(); }
    bool number_integer(int64_t) { return NotAString(); }
    bool number_float(double, const std::string&) { return NotAString(); }
    bool binary(Binary&) { return NotAString(); }
    bool parse_error(std::size_t, const std::string&, const ReaderError& e) { return Fail(e.what()); }

private:
    enum class Layout { Unknown, Plain, Headed };
    bool NotAString() {
        return Fail(depth_ == 0 ? "the file does not hold a list of event records" : "an event record is not a string");
    }
    // Keeps the first message; returning false is how a handler stops the parser.
    bool Fail(const char* what) {
        if (error.empty()) error = what;
        return false;
    }
    int depth_ = 0;
    // Settled by the outer list's first item. An empty list leaves it Unknown and loads as a log
    // without records.
    Layout layout_ = Layout::Unknown;
    std::size_t top_ = 0, items_ = 0;  // the outer list's count; the header's items read so far
};

// The user properties: a tree no deeper than kMaxDepth containers (a value
// that holds lists or maps nests a few levels per level of its own).
class BoundedTreeReader {
public:
    // Counted in open containers, the root map included. A list costs two, its pair and its items,
    // so 31 lists nested in one another around a number need 1 + 62 + 1 = 64 and just fit. A map
    // costs three.
    static constexpr int kMaxDepth = 64;
    Json root;
    std::string error;

    bool null() { return Put(nullptr); }
    bool boolean(bool b) { return Put(b); }
    bool number_integer(int64_t n) { return Put(n); }
    bool number_unsigned(uint64_t n) { return Put(n); }
    bool number_float(double d, const std::string&) { return Put(d); }
    bool string(std::string& text) { return Put(std::move(text)); }
    bool binary(Binary&) { return Fail("the file holds a kind of value the store never writes"); }
    bool key(std::string& name) {
        key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const ReaderError& e) { return Fail(e.what()); }

private:
    // The new value's place: the root, the end of the open list, or the open map's key.
    Json* Put(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        // Adding a child may move the parent's storage and leave pointers to its earlier children
        // dangling. Those children are closed by then and gone from open_, so the pointers kept
        // there stay valid.
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    // The depth is checked before the container is placed, so the 65th open one is refused.
    // Placing it uses up key_, which a nested map may then overwrite.
    bool Open(Json container) {
        if (static_cast<int>(open_.size()) >= kMaxDepth) return Fail("the file nests deeper than any stored value");
        open_.push_back(Put(std::move(container)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
    bool Fail(const char* what) {
        if (error.empty()) error = what;
        return false;
    }
    std::vector<Json*> open_;  // the containers being filled; a parent is not touched while its child is open
    std::string key_;
};

// Runs a reader over the whole buffer and turns a refusal into an exception with the reader's
// message. An empty file fails, and so do bytes left over after the value, as sax_parse is strict
// by default.
template <class Reader>
void ReadCbor(const std::vector<uint8_t>& bytes, Reader& reader) {
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::json::input_format_t::cbor)) {
        throw std::runtime_error(reader.error.empty() ? "the file is damaged" : reader.error);
    }
}


// The rename lives in the folder: until the folder is flushed a power cut
// can bring the old file back.
bool SyncFolderOf(const std::string& path, std::string& error) {
    const std::string folder = fs::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // The message is built before close, which could change errno.
        error = "cannot flush the folder of \"" + path + "\": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Every byte of the vectors, across short writes.
bool WriteAll(int fd, iovec* iov, int count) {
    // The caller's vectors are changed on the way, so they must be filled anew before another
    // call. On false, errno is the one writev set.
    while (count > 0) {
        const ssize_t n = ::writev(fd, iov, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = static_cast<size_t>(n);
        // Drops the vectors written in full, then trims the next. With vectors of 9, 100 and 9
        // bytes and 50 written, the first goes, 41 are left over, and the second starts 41 bytes
        // further on with 59 to write.
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

// Temporary file, flushed to disk, renamed over the old one: a crash or a full
// disk mid-save never leaves a truncated file or loses the last good one.
// `body` writes the content; false with errno set when it could not.
bool WriteAtomically(const std::string& path, const std::function<bool(int fd)>& body, std::string& error) {
    // It lies beside the target because rename cannot cross file systems. The name is fixed, so
    // two saves of one path must not overlap; a leftover from a killed process is truncated when
    // opened.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create \"" + temporary + "\": " + std::strerror(errno);
        return false;
    }
    if (!body(fd)) {
        error = "cannot write \"" + temporary + "\": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot flush \"" + temporary + "\": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace \"" + path + "\": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The new file is already in place here: false now means that the rename may not survive a
    // power cut, not that the old content is still there.
    return SyncFolderOf(path, error);
}

bool WriteAtomically(const std::string& path, const uint8_t* bytes, size_t size, std::string& error) {
    return WriteAtomically(
        path,
        [&](int fd) {
            iovec all{const_cast<uint8_t*>(bytes), size};
            return size == 0 || WriteAll(fd, &all, 1);
        },
        error);
}

}  // namespace

std::vector<uint8_t> LocalStore::EncodeProperties(const ValueMap& properties) {
    Json map = Json::object();
    // Each property is a member of one CBOR map: a text "x" under the name "a" is stored as {"a":
    // [6, "x"]}.
    for (const auto& [key, value] : properties) map[key] = EncodeValue(value);
    return Json::to_cbor(map);
}

ValueMap LocalStore::DecodeProperties(const std::vector<uint8_t>& bytes) {
    BoundedTreeReader reader;
    ReadCbor(bytes, reader);
    const Json& j = reader.root;
    // The reader takes any root, a lone number or a list too, so the shape is checked here.
    if (!j.is_object()) Bad("the file does not hold a map of user properties");
    ValueMap map;
    for (const auto& [key, value] : j.items()) map.Set(key, DecodeValue(value));
    return map;
}

// Only a file that is not there is missing; one that is there and cannot be
// read (no permission, a loop of links, a folder) is a failure.
LocalStore::Load LocalStore::ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            error = "Could not find file \"" + path + "\"";
            return LocalStore::Load::Missing;
        }
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return LocalStore::Load::Failed;
    }
    bytes.clear();
    struct stat info {};
    // The size only guides the reservation. The loop below reads until the end of the file, so a
    // failed fstat or a file that has grown since does no harm.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read \"" + path + "\": " + std::strerror(errno);
            ::close(fd);
            return LocalStore::Load::Failed;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return LocalStore::Load::Ok;
}

LocalStore::Load LocalStore::LoadUserProperties(const std::string& path, ValueMap& into, std::string& error) {
    std::vector<uint8_t> bytes;
    if (Load read = ReadFile(path, bytes, error); read != Load::Ok) return read;
    try {
        // Assigned only once the whole file has decoded, so a failed load leaves the caller's map
        // as it was.
        into = DecodeProperties(bytes);
    } catch (const std::exception& e) {
        error = e.what();
        return Load::Failed;
    }
    return Load::Ok;
}

LocalStore::Load LocalStore::LoadEventLog(const std::string& path, EventLogFile& into, std::string& error) {
    std::vector<uint8_t> bytes;
    if (Load read = ReadFile(path, bytes, error); read != Load::Ok) return read;
    try {
        RecordListReader reader;
        ReadCbor(bytes, reader);
        into = std::move(reader.file);
    } catch (const std::exception& e) {
        error = e.what();
        return Load::Failed;
    }
    return Load::Ok;
}

// For callers that want the texts alone: the generation and the in-flight count are dropped, while
// the records in flight stay in the list with the others.
LocalStore::Load LocalStore::LoadEventLog(const std::string& path, std::vector<std::string>& into, std::string& error) {
    EventLogFile file;
    const Load load = LoadEventLog(path, file, error);
    if (load == Load::Ok) into = std::move(file.records);
    return load;
}

namespace {

// A CBOR head: the major type and the shortest form of the count.
uint8_t* PutHead(uint8_t* out, uint8_t major, uint64_t count) {
    const auto type = static_cast<uint8_t>(major << 5);
    // A count below 24 sits in the low five bits of the head byte itself: a text of 5 bytes starts
    // with 0x65.
    if (count < 24) {
        *out++ = static_cast<uint8_t>(type | count);
        return out;
    }
    // The low bits 24 to 27 announce 1, 2, 4 or 8 count bytes, which follow highest first. A text
    // of 300 bytes gets the head 0x79 0x01 0x2c.
    const int bytes = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFFFFu ? 4 : 8;
    *out++ = static_cast<uint8_t>(type | (bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27));
    for (int i = bytes - 1; i >= 0; --i) *out++ = static_cast<uint8_t>(count >> (8 * i));
    return out;
}

}  // namespace

FileBytes::FileBytes(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
}

// Adds n bytes at the end and returns where they start; the caller must fill them, as they are not
// initialised. A call that reallocates invalidates earlier pointers. Growing by half keeps
// repeated small calls cheap: with 90 of 100 bytes used, Grow(20) allocates max(110, 150) = 150.
uint8_t* FileBytes::Grow(size_t n) {
    if (size_ + n > capacity_) {
        const size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    uint8_t* at = data_.get() + size_;
    size_ += n;
    return at;
}

namespace {

constexpr size_t kLongestHead = 9;  // bytes: a CBOR head with an eight-byte count

// The file's opening: the outer list of three, the two numbers, the records' list.
size_t PutEventLogOpening(uint8_t* out, uint64_t lastGeneration, size_t inFlight, size_t records) {
    // Major type 4 is a list and 0 an unsigned number. The order is the one RecordListReader
    // expects, and the caller must provide room for four heads of the longest kind.
    uint8_t* at = PutHead(out, 4, 3);
    at = PutHead(at, 0, lastGeneration);
    at = PutHead(at, 0, inFlight);
    at = PutHead(at, 4, records);
    return static_cast<size_t>(at - out);
}

}  // namespace

// Builds in memory the same bytes that WriteEventLog sends straight to a file, so a change of
// layout has to be made in both, and in RecordListReader.
void LocalStore::EncodeEventLog(uint64_t lastGeneration, size_t inFlight, const std::vector<std::string_view>& records,
                                FileBytes& out) {
    // Written by hand: the heads and one copy of each record.
    size_t size = 4 * kLongestHead;
    // An upper bound, so that one Grow is enough. Records of 5 and 300 bytes reserve 36 + 14 + 309
    // = 359 bytes; with small numbers in the opening they take 4 + 6 + 303 = 313.
    for (const std::string_view record : records) size += kLongestHead + record.size();
    out.Clear();
    uint8_t* const start = out.Grow(size);
    uint8_t* at = start + PutEventLogOpening(start, lastGeneration, inFlight, records.size());
    for (const std::string_view record : records) {
        at = PutHead(at, 3, record.size());
        std::memcpy(at, record.data(), record.size());
        at += record.size();
    }
    // Trims the size to what was written. The second Grow asks for no more than the first did, so
    // it need not reallocate; the content survives only as long as Clear leaves the buffer in
    // place.
    out.Clear();
    out.Grow(static_cast<size_t>(at - start));  // the heads took less than their most
}

// Writes the log without joining it in memory first. The views must stay valid until this returns,
// since each text is written from where it lies.
bool LocalStore::WriteEventLog(const std::string& path, uint64_t lastGeneration, size_t inFlight,
                               const std::vector<std::string_view>& records, std::string& error) {
    return WriteAtomically(
        path,
        [&](int fd) {
            // A few hundred records a call: their heads in one buffer, each text where it lives.
            constexpr size_t kPerCall = 500;
            uint8_t heads[4 * kLongestHead + kPerCall * kLongestHead];
            // At most 1001 vectors, which stays under the 1024 that Linux accepts in one writev;
            // raising kPerCall past 511 would break that.
            iovec iov[1 + 2 * kPerCall];
            size_t headsUsed = PutEventLogOpening(heads, lastGeneration, inFlight, records.size());
            int count = 0;
            iov[count++] = {heads, headsUsed};
            for (size_t i = 0; i < records.size(); ++i) {
                uint8_t* const head = heads + headsUsed;
                const size_t headSize = static_cast<size_t>(PutHead(head, 3, records[i].size()) - head);
                // The head joins the one before it when nothing lies between.
                if (count > 0 && static_cast<uint8_t*>(iov[count - 1].iov_base) + iov[count - 1].iov_len == head) {
                    // This happens for the first record, whose head lies right behind the opening,
                    // and after an empty record, which adds no text vector.
                    iov[count - 1].iov_len += headSize;
                } else {
                    iov[count++] = {head, headSize};
                }
                headsUsed += headSize;
                if (!records[i].empty()) iov[count++] = {const_cast<char*>(records[i].data()), records[i].size()};
                if ((i + 1) % kPerCall == 0 || i + 1 == records.size()) {
                    if (!WriteAll(fd, iov, count)) return false;
                    // Only now may the heads buffer be reused: until WriteAll returned, the
                    // vectors pointed into it.
                    count = 0;
                    headsUsed = 0;
                }
            }
            // Something is left only for an empty log, whose opening has not been written yet;
            // otherwise the last record's turn has written everything.
            return count == 0 || WriteAll(fd, iov, count);
        },
        error);
}

bool LocalStore::WriteFile(const std::string& path, const FileBytes& bytes, std::string& error) {
    return WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool LocalStore::SaveUserProperties(const std::string& path, const ValueMap& properties, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeProperties(properties);
    return WriteAtomically(path, bytes.data(), bytes.size(), error);
}

bool LocalStore::SaveEventLog(const std::string& path, const std::vector<std::string>& inFlight,
                              const std::vector<std::string>& log, std::string& error) {
    // The records in flight go first, because the file marks them only by their count from the
    // front.
    std::vector<std::string_view> records(inFlight.begin(), inFlight.end());
    records.insert(records.end(), log.begin(), log.end());
    // Generation 0 lies below the journal's first, so the file names no generation as held.
    return WriteEventLog(path, 0, inFlight.size(), records, error);
}

}  // namespace Zentrofa::Analytics
