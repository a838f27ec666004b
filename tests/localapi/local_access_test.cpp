/*
 * Table-driven checks of the pure helpers behind the local server's request gate and router:
 * origin and host admission, URL path cleaning and percent-decoding. Each assertion prints its
 * input so a failing row is easy to find.
 */
#include <gtest/gtest.h>

#include "localapi/local_access.h"
#include "localapi/router.h"

namespace zen {
namespace {

// Admitted are an absent origin, the site or any subdomain over http or https in any case and with
// any port, and http loopback names with a port; refused are loopback without a port or over
// https, the literal null, and names that only contain or extend the site.
TEST(OriginGate, AdmitsTheWebsiteLoopbackPagesAndCallersWithoutOrigin) {
    struct Case {
        std::string origin;
        bool allowed;
    } cases[] = {
        {"", true},
        {"https://zenmara.com", true},
        {"http://zenmara.com", true},
        {"https://www.zenmara.com", true},
        {"https://WWW.Zenmara.COM:8443", true},
        {"http://a.b.zenmara.com:80", true},
        {"http://localhost:3000", true},
        {"http://127.0.0.1:5173", true},
        {"http://localhost", false},          // no port colon
        {"https://localhost:3000", false},
        {"https://127.0.0.1:8443", false},
        {"http://127.0.0.1", false},
        {"null", false},
        {"https://evilzenmara.com", false},     // contains the name, not a subdomain
        {"https://zenmara.com.evil.net", false},
        {"https://zenmara.co", false},
        {"ftp://zenmara.com", false},
        {"file://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAllowedOrigin(c.origin, "zenmara.com"), c.allowed) << c.origin;
}

// The host must be a loopback name, compared without case, followed by exactly the given port
// 53128; a missing or different port is refused.
TEST(OriginGate, AdmitsOnlyLoopbackHostNamesWithOurPort) {
    struct Case {
        std::string host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:53128", true}, {"localhost:53128", true}, {"LOCALHOST:53128", true},
        {"127.0.0.1", false},       {"localhost", false},      {"127.0.0.1:53129", false},
        {"evil.example:53128", false}, {"zenmara.com", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAllowedHost(c.host, 53128), c.allowed) << c.host;
}

// Duplicate slashes and dot segments are resolved, .. never climbs above the root, an empty path
// becomes /, and a trailing slash is kept.
TEST(Router, CleansPathsKeepingATrailingSlash) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"/health", "/health"},       {"/health/", "/health/"},   {"//health", "/health"},
        {"/api//health", "/api/health"}, {"/./health", "/health"}, {"/a/../health", "/health"},
        {"/../health", "/health"},    {"/", "/"},                 {"", "/"},
        {"/api/./health/", "/api/health/"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanUrlPath(c.in), c.out) << c.in;
    // Percent escapes decode to bytes; an invalid hex digit or an escape cut short yields nullopt
    // instead of a path.
    EXPECT_EQ(decodeUrlPath("/he%61lth"), "/health");
    EXPECT_EQ(decodeUrlPath("/bad%zz"), std::nullopt);
    EXPECT_EQ(decodeUrlPath("/cut%4"), std::nullopt);
}

}  // namespace
}  // namespace zen
