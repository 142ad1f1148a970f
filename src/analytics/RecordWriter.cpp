#include "analytics/RecordWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include <fmt/format.h>

namespace Zentrofa::Analytics {

namespace {

// Locale-free text to double; 0 when unreadable or not finite (NaN would break the JSON).
double ReadBack(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(d)) return 0;
    return d;
}

std::string ValueText(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) return fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, float>) return std::isfinite(x) ? fmt::format("{:.7g}", x) : "NaN";
            else if constexpr (std::is_same_v<T, double>) return std::isfinite(x) ? fmt::format("{:.15g}", x) : "NaN";
            else if constexpr (std::is_same_v<T, Decimal>) return x.digits;
            else return "";
        },
        v.kind);
}

bool IsNumber(const Value& v) {
    return std::holds_alternative<int32_t>(v.kind) || std::holds_alternative<int64_t>(v.kind) ||
           std::holds_alternative<float>(v.kind) || std::holds_alternative<double>(v.kind) ||
           std::holds_alternative<Decimal>(v.kind);
}

}  // namespace

std::string RecordWriter::NumberText(const Value& number) {
    const double d = ReadBack(ValueText(number));
    // "%.15g" is locale-free in fmt and drops a trailing ".0" for whole numbers.
    return fmt::format("{:.15g}", d == 0 ? 0.0 : d);
}

void RecordWriter::AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04X}", c);
                } else {
                    out += ch;  // slash and UTF-8 bytes pass unchanged
                }
        }
    }
    out += '"';
}

void RecordWriter::Add(const std::string& rawKey, const Value& value, const InvalidType& onInvalid) {
    if (value.absent()) return;
    std::string text;
    if (IsNumber(value)) {
        text = NumberText(value);
    } else if (const auto* s = std::get_if<std::string>(&value.kind)) {
        AppendString(text, *s);
    } else if (const auto* e = std::get_if<EnumName>(&value.kind)) {
        AppendString(text, e->name);
    } else if (const auto* b = std::get_if<bool>(&value.kind)) {
        text = *b ? "true" : "false";
    } else {
        if (onInvalid) onInvalid(rawKey, value);
        return;
    }
    const std::string key = rawKey.empty() ? newUuid_() : rawKey;
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(text);
            return;
        }
    }
    members_.emplace_back(key, std::move(text));
}

void RecordWriter::AddAll(const ValueMap& map, const InvalidType& onInvalid) {
    for (const auto& [key, value] : map) Add(key, value, onInvalid);
}

std::string RecordWriter::Text() const {
    std::string out = "{";
    for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        AppendString(out, members_[i].first);
        out += ':';
        out += members_[i].second;
    }
    out += '}';
    return out;
}

}  // namespace Zentrofa::Analytics
