#pragma once
#include <string>
#include <string_view>

namespace zen {

// RFC 4648 standard alphabet, with padding, no line breaks.
std::string base64Encode(std::string_view bytes);

}  // namespace zen
