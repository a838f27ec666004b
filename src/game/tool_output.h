#pragma once
// Readers of the system tools' text output (tasklist, wmic, netstat, reg). Pure
// functions, so the Windows formats are tested on any machine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen {

using ProcessId = std::int64_t;

// A whole base-10 integer with an optional sign, nothing else; nullopt otherwise
// or when it does not fit.
std::optional<std::int64_t> parseDecimal(std::string_view text);

// `tasklist /FI "IMAGENAME eq StarCraft.exe" /FO CSV /NH`: the positive process
// IDs of lines naming StarCraft.exe, in output order.
std::vector<ProcessId> parseTasklistPids(std::string_view output);

// `wmic process where ProcessId=N get ExecutablePath /value`: every value of an
// "ExecutablePath=" line, in output order (later "=" belong to the path).
std::vector<std::string> parseWmicExecutablePaths(std::string_view output);

// `netstat -ano -p tcp`: the local ports of LISTENING lines owned by the process,
// first appearance only.
std::vector<int> parseNetstatListeningPorts(std::string_view output, ProcessId pid);

// `reg query ... /v "Recent Maps"`: the trimmed lines that name a file in a
// Maps\Download folder.
std::vector<std::string> parseRegRecentMapsLines(std::string_view output);

}  // namespace zen
