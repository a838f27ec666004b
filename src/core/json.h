#pragma once
// The agent's JSON conventions: records in field order (ordered_json), maps in
// key order (json), <, >, & and U+2028/U+2029 escaped, compact bodies and
// two-space-indented files, a UTF-8 BOM dropped and keys matched without regard
// to case on input.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zen {

using Json = nlohmann::json;               // objects keep keys in byte order
using OrderedJson = nlohmann::ordered_json;  // objects keep insertion (field) order

std::string toJsonCompact(const OrderedJson& value);
std::string toJsonIndented(const OrderedJson& value);

std::string_view dropUtf8Bom(std::string_view text);

// Parses exactly one JSON value (whitespace around it allowed); discarded on error.
OrderedJson parseJsonStrict(std::string_view text);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace zen
