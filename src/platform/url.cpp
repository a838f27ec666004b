/*
 * Splits a URI reference once into scheme, authority, path and query, then builds on that split:
 * parseHttpUrl accepts only absolute http or https addresses with a non-empty host and a valid
 * port, and resolveReference merges a reference into a base and removes dot segments. Fragments
 * are dropped by every split, so no result carries one.
 */
#include "platform/url.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zen {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
};

Parts split(std::string_view ref) {
    Parts p;
    if (auto hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
    // scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    auto colon = ref.find(':');
    // A colon ends a scheme only after a letter-led run of scheme characters, so "a/b:c" and
    // "1x:y" stay paths.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(ref[0]))) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const unsigned char c = static_cast<unsigned char>(ref[i]);
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') valid = false;
        }
        if (valid && ref.substr(0, colon).find('/') == std::string_view::npos) {
            p.scheme = lower(ref.substr(0, colon));
            ref = ref.substr(colon + 1);
        }
    }
    // The authority runs to the next '/' or '?', e.g. "//h:8/p?q" gives authority "h:8" and leaves
    // "/p?q".
    if (ref.substr(0, 2) == "//") {
        ref = ref.substr(2);
        const auto end = ref.find_first_of("/?");
        p.authority = std::string(ref.substr(0, end));
        ref = end == std::string_view::npos ? std::string_view{} : ref.substr(end);
    }
    if (auto q = ref.find('?'); q != std::string_view::npos) {
        p.query = std::string(ref.substr(q + 1));
        ref = ref.substr(0, q);
    }
    p.path = std::string(ref);
    return p;
}

// Rebuilds the path segment by segment: ".." drops the previous kept segment, "." is skipped, and
// a path ending in either keeps a trailing slash; e.g. "/a/b/../c/./" gives "/a/c/" and "/a/b/.."
// gives "/a/".
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    bool trailingSlash = false;
    while (i <= path.size()) {
        auto next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        const std::string seg = path.substr(i, next - i);
        trailingSlash = false;
        if (seg == "..") {
            if (!out.empty()) out.pop_back();
            trailingSlash = true;
        } else if (seg == ".") {
            trailingSlash = true;
        } else if (!(seg.empty() && i == 0 && absolute)) {
            out.push_back(seg);
        }
        i = next + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k > 0) result += '/';
        result += out[k];
    }
    if (trailingSlash && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

std::string compose(const Parts& p) {
    std::string s;
    if (p.scheme) s += *p.scheme + ":";
    if (p.authority) s += "//" + *p.authority;
    s += p.path;
    if (p.query) s += "?" + *p.query;
    return s;
}

}  // namespace

std::optional<Url> parseHttpUrl(std::string_view text) {
    const Parts p = split(text);
    // An authority is required, so "http:/x" or a bare "host/p" gives nullopt.
    if (!p.scheme || (*p.scheme != "http" && *p.scheme != "https") || !p.authority) return std::nullopt;
    Url u;
    u.scheme = *p.scheme;
    std::string auth = *p.authority;
    // Userinfo is cut at the last '@', e.g. "u:p@h:81" leaves "h:81".
    if (auto at = auth.rfind('@'); at != std::string::npos) auth = auth.substr(at + 1);
    u.authority = auth;
    std::string hostPart = auth;
    std::string portText;
    // A bracketed IPv6 literal contains colons itself, so its port is taken only after ']';
    // anything else following ']' is rejected.
    if (!auth.empty() && auth[0] == '[') {
        const auto close = auth.find(']');
        if (close == std::string::npos) return std::nullopt;
        hostPart = auth.substr(1, close - 1);
        if (close + 1 < auth.size()) {
            if (auth[close + 1] != ':') return std::nullopt;
            portText = auth.substr(close + 2);
        }
    } else if (auto c = auth.rfind(':'); c != std::string::npos) {
        hostPart = auth.substr(0, c);
        portText = auth.substr(c + 1);
    }
    if (hostPart.empty()) return std::nullopt;
    u.host = hostPart;
    u.port = u.scheme == "https" ? 443 : 80;
    if (!portText.empty()) {
        // Five digits at most keeps stoi from overflowing, and the range check then rejects 0 and
        // values such as 70000; an empty port, as in "h:", keeps the default.
        if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), ::isdigit)) return std::nullopt;
        u.port = std::stoi(portText);
        if (u.port < 1 || u.port > 65535) return std::nullopt;
    }
    u.pathAndQuery = p.path.empty() ? "/" : p.path;
    if (p.query) u.pathAndQuery += "?" + *p.query;
    return u;
}

std::string resolveReference(std::string_view base, std::string_view reference) {
    const Parts b = split(base);
    Parts r = split(reference);
    Parts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            // An empty reference path keeps the base path, and the base query unless the reference
            // brings its own.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    // A base with authority but an empty path gets "/" before the reference;
                    // otherwise the reference replaces everything after the base's last '/', e.g.
                    // base "/d/f" and "g" give "/d/g".
                    if (b.authority && b.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        const auto slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + r.path;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.query = r.query;
            }
        }
    }
    return compose(t);
}

bool isHttpScheme(std::string_view url) { return parseHttpUrl(url).has_value(); }

}  // namespace zen
