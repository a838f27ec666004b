#include <algorithm>

#include "localapi/local_request.h"

namespace zen {

void replyJson(LocalReply& reply, const Json& object, const char* contentType) {
    reply.status = 200;
    reply.set("Content-Type", contentType);
    reply.body = toJsonCompact(OrderedJson(object)) + "\n";
}

void replyError(LocalReply& reply, int status, const std::string& message) {
    replyPlainText(reply, status, toJsonCompact(OrderedJson(Json{{"message", message}, {"ok", false}})) + "\n");
}

void replyPlainText(LocalReply& reply, int status, const std::string& text) {
    reply.status = status;
    reply.set("Content-Type", "text/plain; charset=utf-8");
    reply.set("X-Content-Type-Options", "nosniff");
    reply.headers.erase(std::remove_if(reply.headers.begin(), reply.headers.end(),
                                       [](const auto& h) { return equalsIgnoreCase(h.first, "Content-Length"); }),
                        reply.headers.end());
    reply.body = text;
}

}  // namespace zen
