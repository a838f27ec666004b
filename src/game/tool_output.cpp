/*
 * Turns the text printed by tasklist, wmic, netstat and reg into values by splitting the output
 * into lines and testing each line on its own; results keep the output order. parseDecimal serves
 * both PIDs and ports and accepts only a fully numeric field.
 */
#include "game/tool_output.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zen {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// Empty pieces are kept: "a\n" gives "a" and "", and an empty input gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Splits on runs of whitespace and drops empty tokens, unlike split.
std::vector<std::string_view> fields(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // from_chars on an unsigned type rejects a sign, which is why the sign is taken off above;
    // "+-5" fails here.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Negatives may go one higher, so "-9223372036854775808" yields the int64 minimum while the
    // same digits without a minus fail.
    if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
    if (negative) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::vector<ProcessId> parseTasklistPids(std::string_view output) {
    std::vector<ProcessId> pids;
    for (std::string_view line : split(output, '\n')) {
        const auto parts = split(line, ',');
        // Lines without a comma and lines for other images are skipped. Only the first two CSV
        // fields are read, so commas in later fields do not matter.
        if (parts.size() < 2 || lower(parts[0]).find("starcraft.exe") == std::string::npos) continue;
        // A field such as "\"1234\"" loses its quotes, spaces and line ends and parses to 1234.
        const auto pid = parseDecimal(trimChars(parts[1], "\" \r\n"));
        if (pid && *pid > 0) pids.push_back(*pid);
    }
    return pids;
}

std::vector<std::string> parseWmicExecutablePaths(std::string_view output) {
    constexpr std::string_view kKey = "executablepath=";
    std::vector<std::string> paths;
    for (std::string_view line : split(output, '\n')) {
        line = trimSpace(line);
        // The key is matched case-insensitively after trimming, and "ExecutablePath=" with nothing
        // after it yields an empty path.
        if (!lower(line).starts_with(kKey)) continue;
        paths.emplace_back(line.substr(kKey.size()));
    }
    return paths;
}

std::vector<int> parseNetstatListeningPorts(std::string_view output, ProcessId pid) {
    const std::string wanted = std::to_string(pid);
    std::vector<int> ports;
    for (std::string_view line : split(output, '\n')) {
        line = trimSpace(line);
        if (line.find("LISTENING") == std::string_view::npos) continue;
        const auto f = fields(line);
        // An owner of 12345 must not match 1234: the whole last field is compared.
        if (f.size() < 5 || f.back() != wanted) continue;
        const std::string_view local = f[1];
        const auto colon = local.rfind(':');
        if (colon == std::string_view::npos) continue;
        const auto port = parseDecimal(local.substr(colon + 1));
        // Only the int range is checked here; probeStarCraftPort refuses ports above 65535.
        if (!port || *port < 1 || *port > std::numeric_limits<int>::max()) continue;
        const int p = static_cast<int>(*port);
        if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
    }
    return ports;
}

std::vector<std::string> parseRegRecentMapsLines(std::string_view output) {
    std::vector<std::string> lines;
    for (std::string_view line : split(output, '\n')) {
        line = trimSpace(line);
        const std::string l = lower(line);
        // Both slash styles are accepted, in any letter case.
        if (l.find("maps\\download\\") != std::string::npos || l.find("maps/download/") != std::string::npos) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace zen
