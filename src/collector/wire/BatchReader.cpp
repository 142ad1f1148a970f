#include "collector/wire/BatchReader.h"

#include <simdjson.h>

#include <fmt/format.h>

#include <vector>

#include "analytics/FormDecoder.h"

namespace glowshot::collector {

namespace {

using Zentrofa::Analytics::FormDecoder;

BatchReading Refuse(int status, std::string reason) {
    BatchReading r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The raw text of each element of a JSON array already known to be valid:
// the records exactly as the client wrote them, which is their identity.
std::vector<std::string_view> ElementTexts(std::string_view json) {
    std::vector<std::string_view> out;
    size_t i = json.find('[') + 1;
    int depth = 0;
    size_t start = std::string_view::npos;
    for (; i < json.size(); ++i) {
        const char c = json[i];
        if (start == std::string_view::npos) {
            if (IsSpace(c)) continue;
            if (c == ']') break;  // the empty array
            start = i;
        }
        if (c == '"') {
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\') ++i;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ',') {
            if (depth == 0) {
                size_t end = i;
                while (end > start && IsSpace(json[end - 1])) --end;
                out.push_back(json.substr(start, end - start));
                start = std::string_view::npos;
                if (c == ']') break;
                continue;
            }
            if (c != ',') --depth;
        }
    }
    return out;
}

// Fills the columns from one record object; an empty string when it is fine.
std::string ReadFields(simdjson::dom::object object, size_t index, const BatchLimits& limits, Record& r) {
    bool hasType = false, hasTime = false, hasSid = false;
    for (auto field : object) {
        const std::string_view key = field.key;
        const simdjson::dom::element value = field.value;
        auto text = [&](std::string& into) -> std::string {
            std::string_view s;
            if (value.get_string().get(s) != simdjson::SUCCESS) return {};
            if (s.size() > limits.maxFieldBytes) {
                return fmt::format("record {}: \"{}\" is longer than {} bytes", index, key, limits.maxFieldBytes);
            }
            into.assign(s);
            return {};
        };
        std::string problem;
        if (key == "type") {
            if (!value.is_string()) return fmt::format("record {}: \"type\" is not a string", index);
            problem = text(r.type);
            hasType = true;
        } else if (key == "sid") {
            if (!value.is_string()) return fmt::format("record {}: \"sid\" is not a string", index);
            problem = text(r.sid);
            hasSid = true;
        } else if (key == "time") {
            if (!value.is_int64()) return fmt::format("record {}: \"time\" is not a whole number of milliseconds", index);
            r.time = value.get_int64().value_unsafe();
            hasTime = true;
        } else if (key == "app_id") {
            problem = text(r.appId);
        } else if (key == "version") {
            problem = text(r.version);
        } else if (key == "os") {
            problem = text(r.os);
        } else if (key == "udid") {
            problem = text(r.udid);
        } else if (key == "level_id") {
            problem = text(r.levelId);
        } else if (key == "ad_type" || key == "Adtype") {
            problem = text(r.ad);
        } else if (key == "os_version") {
            if (value.is_int64()) r.osVersion = value.get_int64().value_unsafe();
        } else if (key == "Success") {
            if (value.is_int64()) r.success = value.get_int64().value_unsafe();
        } else if (key.size() > 3 && key.substr(0, 3) == "ab_") {
            if (key.size() - 3 > limits.maxFieldBytes) {
                return fmt::format("record {}: an \"ab_\" name is longer than {} bytes", index, limits.maxFieldBytes);
            }
            if (value.is_int64()) r.ab.emplace_back(std::string(key.substr(3)), value.get_int64().value_unsafe());
        }
        if (!problem.empty()) return problem;
    }
    if (!hasType || r.type.empty()) return fmt::format("record {} has no \"type\"", index);
    if (!hasTime) return fmt::format("record {} has no \"time\"", index);
    if (!hasSid || r.sid.empty()) return fmt::format("record {} has no \"sid\"", index);
    r.day = DayOf(r.time);
    // The game's level identifier: level × 100 + ring, in plain digits.
    if (!r.levelId.empty() && r.levelId.size() <= 9 && r.levelId.find_first_not_of("0123456789") == std::string::npos) {
        const int64_t id = std::stoll(r.levelId);
        if (id >= 100) {
            r.level = id / 100;
            r.ring = id % 100;
        }
    }
    return {};
}

}  // namespace

BatchReading BatchReader::Read(std::string_view body) const {
    if (body.size() > limits_.maxBodyBytes) {
        return Refuse(413, fmt::format("the body is {} bytes, more than the limit of {}", body.size(),
                                       limits_.maxBodyBytes));
    }
    const auto field = FormDecoder::Field(body, "datas");
    if (!field) return Refuse(400, "the form has no \"datas\" field");
    std::string json;
    json.reserve(field->size() + simdjson::SIMDJSON_PADDING);
    if (const auto decoded = FormDecoder::Decode(*field, json); !decoded.ok) {
        return Refuse(400, fmt::format("bad percent-encoding at byte {} of \"datas\"", decoded.badAt));
    }
    return ReadJson(std::move(json));
}

BatchReading BatchReader::ReadJson(std::string json) const {
    // One parser per server thread, its buffers reused; a batch past a few
    // megabytes gets a parser of its own, so no thread keeps that much memory.
    constexpr size_t kReusedUpTo = 4u << 20;
    thread_local simdjson::dom::parser reused;
    simdjson::dom::parser own;
    simdjson::dom::parser& parser = json.size() <= kReusedUpTo ? reused : own;
    if (json.capacity() < json.size() + simdjson::SIMDJSON_PADDING) json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
    simdjson::dom::element document;
    if (const auto error = parser.parse(json.data(), json.size(), false).get(document); error) {
        return Refuse(400, fmt::format("the batch is not JSON: {}", simdjson::error_message(error)));
    }
    simdjson::dom::array array;
    if (document.get_array().get(array) != simdjson::SUCCESS) return Refuse(400, "the batch is not a JSON array");
    const size_t count = array.size();
    if (count > limits_.maxRecords) {
        return Refuse(413, fmt::format("the batch holds {} records, more than the limit of {}", count,
                                       limits_.maxRecords));
    }
    const std::vector<std::string_view> texts = ElementTexts(json);
    if (texts.size() != count) return Refuse(400, "the batch's records could not be told apart");

    BatchReading reading;
    reading.batch.records.resize(count);
    size_t index = 0;
    for (simdjson::dom::element element : array) {
        Record& r = reading.batch.records[index];
        const std::string_view text = texts[index];
        if (text.size() > limits_.maxRecordBytes) {
            return Refuse(400, fmt::format("record {} is {} bytes, more than the limit of {}", index, text.size(),
                                           limits_.maxRecordBytes));
        }
        simdjson::dom::object object;
        if (element.get_object().get(object) != simdjson::SUCCESS) {
            return Refuse(400, fmt::format("record {} is not a JSON object", index));
        }
        if (std::string problem = ReadFields(object, index, limits_, r); !problem.empty()) {
            return Refuse(400, std::move(problem));
        }
        r.text.assign(text);
        r.id = RecordId::Of(text);
        ++index;
    }
    return reading;
}

}  // namespace glowshot::collector
