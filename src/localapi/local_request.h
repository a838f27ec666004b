#pragma once
// What a handler of the local web API sees and writes. Kept free of the HTTP
// library so handlers compile fast and tests can call them directly.
#include <functional>
#include <map>
#include <string>

#include "core/json.h"
#include "platform/http.h"

namespace zen {

class Agent;

struct LocalRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded, without the query
    std::string query;   // raw, without "?"
    HttpHeaders headers;
    std::string body;
    // The first value of a header, or the empty text.
    std::string header(std::string_view name) const { return headerValue(headers, name).value_or(""); }
};

struct LocalReply {
    int status = 200;
    HttpHeaders headers;  // in the order they are sent
    std::string body;
    void set(std::string_view name, std::string value) { setHeader(headers, name, std::move(value)); }
};

using LocalHandler = std::function<void(Agent&, const LocalRequest&, LocalReply&)>;
using RouteTable = std::map<std::string, LocalHandler>;

inline constexpr const char* kJsonUtf8 = "application/json; charset=utf-8";

// The first JSON value of a request body; anything after it is ignored.
// Discarded when the body does not start with a well-formed value.
OrderedJson decodeJsonBodyLenient(std::string_view body);
// The member of an object whose key matches without regard to case (the last
// such key wins), or nullptr.
const OrderedJson* findKeyIgnoringCase(const OrderedJson& object, std::string_view key);

// Status 200, the object (keys in byte order) on one line and a newline.
void replyJson(LocalReply& reply, const Json& object, const char* contentType = kJsonUtf8);
// An error status with {"message":…,"ok":false} as plain text, nosniff.
void replyError(LocalReply& reply, int status, const std::string& message);
// A plain-text refusal such as the gate's 403.
void replyPlainText(LocalReply& reply, int status, const std::string& text);

}  // namespace zen
