#pragma once
#include <string_view>

namespace zen {

// Without white space at both ends: ASCII white space and the Unicode spaces
// a pasted path may carry (no-break, ideographic, ...).
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace zen
