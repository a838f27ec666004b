#pragma once
// Lexical path texts in the agent's own form: Windows paths use "\", the host
// uses "/". Pure functions, so Windows forms are tested on the host.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zen::pathtext {

// One separator between elements, no "." elements, ".." resolved against the
// element before it; on '\\' also "/" read as a separator and drive letters
// ("C:") and UNC roots ("\\server\share") kept as the volume.
std::string clean(std::string_view path, char sep);
// Joins the non-empty parts with the separator and cleans the result.
std::string join(std::initializer_list<std::string_view> parts, char sep);
// The path without its last element (cleaned); "." for a bare name.
std::string parent(std::string_view path, char sep);

// '\\' on Windows, '/' on the host.
char nativeSeparator();

}  // namespace zen::pathtext
