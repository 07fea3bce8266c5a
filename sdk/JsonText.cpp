#include "sdk/JsonText.h"

#include <algorithm>

namespace {

void writePretty(const platform::JsonValue& value, int depth, std::string& out)
{
    auto indent = [&out](int level) { out.append(static_cast<size_t>(level) * 2, ' '); };
    if (value.isArray() && value.size() > 0) {
        out += "[\n";
        bool first = true;
        for (const auto& item : value.items()) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            writePretty(item, depth + 1, out);
        }
        out += '\n';
        indent(depth);
        out += ']';
        return;
    }
    if (value.isObject() && value.size() > 0) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.members()) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            out += platform::JsonValue(key).serialize();
            out += " : ";
            writePretty(member, depth + 1, out);
        }
        out += '\n';
        indent(depth);
        out += '}';
        return;
    }
    out += value.serialize();
}

} // namespace

std::string prettyPrintedJson(const platform::JsonValue& value)
{
    std::string out;
    writePretty(value, 0, out);
    return out;
}

std::string makerCompactJson(const platform::JsonValue& value)
{
    // The compact serialisation differs from the pretty one only in white space outside
    // strings, and JSON escapes line feeds inside strings, so removing spaces and line feeds
    // from it gives the same text.
    std::string text = value.serialize();
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}
