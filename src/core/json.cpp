#include "core/json.h"

#include <algorithm>
#include <cctype>

namespace zen {
namespace {

// These characters only ever occur inside JSON strings, so replacing them in the
// whole text keeps the text valid and makes it safe to embed in HTML.
std::string escapeForHtml(const std::string& in) {
    std::string out;
    out.reserve(in.size() + 16);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < in.size() && in[i + 1] == '\x80' && (in[i + 2] == '\xA8' || in[i + 2] == '\xA9')) {
            out += in[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string toJsonCompact(const OrderedJson& value) {
    return escapeForHtml(value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
}

std::string toJsonIndented(const OrderedJson& value) {
    return escapeForHtml(value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace));
}

std::string_view dropUtf8Bom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

OrderedJson parseJsonStrict(std::string_view text) {
    // With exceptions off, malformed input or trailing text gives a discarded value, which callers
    // test with is_discarded.
    return OrderedJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps bytes above 127 valid for tolower; each pair of
               // bytes is compared separately.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace zen
