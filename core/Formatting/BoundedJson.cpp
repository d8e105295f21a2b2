/*
 * Measures the bracket depth of a text before handing it to the JSON parser, so deep nesting is
 * refused before any tree is built. Both refusals and syntax errors come back as a discarded
 * value, not an exception.
 */
#include "core/Formatting/BoundedJson.hpp"

namespace orvantis::bounded_json {

bool nestingWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escaped quote does not end the string, so a bracket after it is still text.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

nlohmann::json parse(std::string_view text)
{
    // The parser builds every level before it can fail: "[[[[…" of a few MB costs gigabytes.
    if (!nestingWithin(text)) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}
