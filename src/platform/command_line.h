#pragma once
// Windows command lines are one string; these build it so that
// CommandLineToArgvW (and the C runtime) give the child exactly our arguments.
#include <string>
#include <string_view>
#include <vector>

namespace zen {

std::string quoteWindowsArg(std::string_view arg);
std::string buildWindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace zen
