/*
 * Shared helpers for request bodies and replies: lenient JSON decoding, case-insensitive key
 * lookup, and the JSON and plain-text reply writers used by the handlers and the gate.
 */
#include <algorithm>

#include "localapi/local_request.h"

namespace zen {

OrderedJson decodeJsonBodyLenient(std::string_view body) {
    OrderedJson result;
    nlohmann::detail::json_sax_dom_parser<OrderedJson> sax(result, /*allow_exceptions=*/false);
    // With strict off the parser stops after the first value, and with exceptions off a malformed
    // body is reported through the result instead of thrown.
    const bool ok = OrderedJson::sax_parse(body.begin(), body.end(), &sax, nlohmann::detail::input_format_t::json,
                                           /*strict=*/false);
    if (!ok || sax.is_errored()) return OrderedJson(OrderedJson::value_t::discarded);
    return result;
}

const OrderedJson* findKeyIgnoringCase(const OrderedJson& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const OrderedJson* found = nullptr;
    for (const auto& [k, v] : object.items()) {
        if (equalsIgnoreCase(k, key)) found = &v;
    }
    return found;
}

void replyJson(LocalReply& reply, const Json& object, const char* contentType) {
    reply.status = 200;
    reply.set("Content-Type", contentType);
    // The Json is converted to an ordered one only for output.
    reply.body = toJsonCompact(OrderedJson(object)) + "\n";
}

void replyError(LocalReply& reply, int status, const std::string& message) {
    // The JSON text goes out under the plain-text content type.
    replyPlainText(reply, status, toJsonCompact(OrderedJson(Json{{"message", message}, {"ok", false}})) + "\n");
}

void replyPlainText(LocalReply& reply, int status, const std::string& text) {
    reply.status = status;
    reply.set("Content-Type", "text/plain; charset=utf-8");
    reply.set("X-Content-Type-Options", "nosniff");
    // Any Content-Length set earlier is removed, since the body is replaced just below.
    reply.headers.erase(std::remove_if(reply.headers.begin(), reply.headers.end(),
                                       [](const auto& h) { return equalsIgnoreCase(h.first, "Content-Length"); }),
                        reply.headers.end());
    reply.body = text;
}

}  // namespace zen
