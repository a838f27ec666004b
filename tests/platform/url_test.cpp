/*
 * Covers parseHttpUrl, which accepts only absolute http and https addresses and yields host, port
 * and path with query. Also covers resolveReference, which joins a redirect target onto a base
 * address.
 */
#include <gtest/gtest.h>

#include "platform/url.h"

namespace zen {
namespace {

TEST(Url, ParsesOnlyAbsoluteHttpAndHttps) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        int port;
        std::string pathAndQuery;
    } cases[] = {
        {"https://zenmara.com", true, "zenmara.com", 443, "/"},
        {"http://127.0.0.1:53128/health", true, "127.0.0.1", 53128, "/health"},
        {"HTTP://Example.com/a?b=c#frag", true, "Example.com", 80, "/a?b=c"},
        {"http://[::1]:8080/x", true, "::1", 8080, "/x"},
        {"http://user:pw@host/", true, "host", 80, "/"},
        {"file:///etc/passwd", false, "", 0, ""},
        {"ftp://host/file", false, "", 0, ""},
        {"javascript:alert(1)", false, "", 0, ""},
        {"/relative/path", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://host:99999/", false, "", 0, ""},
        {"http://host:12ab/", false, "", 0, ""},
    };
    // The expected results show several rules. The default port is 80 or 443 by scheme, and an
    // empty path becomes "/". The fragment is dropped and the scheme is matched in any case while
    // the host keeps its case. IPv6 brackets and user info are removed. A port above 65535 or with
    // non-digits is rejected.
    for (const auto& c : cases) {
        const auto u = parseHttpUrl(c.text);
        // ASSERT stops the test at the first wrong accept or reject, so fields are compared only
        // for addresses that parsed.
        ASSERT_EQ(u.has_value(), c.ok) << c.text;
        if (!u) continue;
        EXPECT_EQ(u->host, c.host) << c.text;
        EXPECT_EQ(u->port, c.port) << c.text;
        EXPECT_EQ(u->pathAndQuery, c.pathAndQuery) << c.text;
    }
}

TEST(Url, ResolvesRedirectTargets) {
    const std::string base = "http://a/b/c/d;p?q";
    struct Case {
        std::string ref;
        std::string expected;
    } cases[] = {
        // Reference resolution examples of RFC 3986, section 5.4.
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"https://other.example/x", "https://other.example/x"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    // Three ".." steps from /b/c/ stop at the root instead of failing. An empty reference gives
    // back the base, query included. An absolute reference of any scheme is returned as is, so
    // scheme checks are left to the caller.
    for (const auto& c : cases) EXPECT_EQ(resolveReference(base, c.ref), c.expected) << c.ref;
}

}  // namespace
}  // namespace zen
