#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zen {

struct Url {
    std::string scheme;     // lower case
    std::string authority;  // host[:port], userinfo removed
    std::string host;       // brackets of an IPv6 literal removed
    int port = 0;           // explicit or the scheme's default
    std::string pathAndQuery;  // begins with "/" (fragment dropped)
};

// Absolute http or https URL; anything else gives nullopt.
std::optional<Url> parseHttpUrl(std::string_view text);

// Resolves a Location header against the address that sent it.
std::string resolveReference(std::string_view base, std::string_view reference);

bool isHttpScheme(std::string_view url);

}  // namespace zen
