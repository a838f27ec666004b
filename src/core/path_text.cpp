#include "core/path_text.h"

#include <string>

namespace zen::pathtext {
namespace {

// With '\\' both slashes separate elements, as Windows itself reads them.
bool isSep(char c, char sep) { return c == sep || (sep == '\\' && c == '/'); }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the leading volume: "C:" or a UNC root "\\server\share"; 0 on the host.
std::size_t volumeLength(std::string_view p, char sep) {
    if (sep != '\\' || p.size() < 2) return 0;
    if (p[1] == ':' && isAsciiLetter(p[0])) return 2;
    // "\\server\share": a server name that is not "." (device paths) and a share name.
    if (p.size() >= 5 && isSep(p[0], sep) && isSep(p[1], sep) && !isSep(p[2], sep) && p[2] != '.') {
        for (std::size_t n = 3; n < p.size() - 1; ++n) {
            if (!isSep(p[n], sep)) continue;
            ++n;
            if (isSep(p[n], sep) || p[n] == '.') return 0;
            while (n < p.size() && !isSep(p[n], sep)) ++n;
            return n;
        }
    }
    return 0;
}

std::string withSeparator(std::string s, char sep) {
    if (sep == '\\') {
        for (char& c : s) {
            if (c == '/') c = '\\';
        }
    }
    return s;
}

}  // namespace

std::string clean(std::string_view path, char sep) {
    const std::size_t volLen = volumeLength(path, sep);
    const std::string volume(path.substr(0, volLen));
    const std::string_view rest = path.substr(volLen);
    if (rest.empty()) {
        // A UNC root stays as it is; "C:" means the drive's current folder.
        if (volLen > 2) return withSeparator(volume, sep);
        return volume + ".";
    }

    const bool rooted = isSep(rest[0], sep);
    const std::size_t n = rest.size();
    std::string out;
    std::size_t r = 0;
    std::size_t dotdot = 0;  // out[0, dotdot) holds ".." elements that cannot be resolved
    if (rooted) {
        out += sep;
        r = dotdot = 1;
    }
    while (r < n) {
        if (isSep(rest[r], sep)) {
            ++r;
        } else if (rest[r] == '.' && (r + 1 == n || isSep(rest[r + 1], sep))) {
            ++r;
        } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || isSep(rest[r + 2], sep))) {
            r += 2;
            if (out.size() > dotdot) {
                std::size_t w = out.size() - 1;
                while (w > dotdot && !isSep(out[w], sep)) --w;
                out.resize(w);
            } else if (!rooted) {
                if (!out.empty()) out += sep;
                out += "..";
                dotdot = out.size();
            }
            // ".." above a root stays at the root.
        } else {
            if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += sep;
            // A relative path whose first element holds ':' would turn into a drive
            // ("a\..\c:" into "c:"); ".\" keeps it relative.
            if (sep == '\\' && out.empty() && volLen == 0 && r != 0) {
                for (std::size_t i = r; i < n && !isSep(rest[i], sep); ++i) {
                    if (rest[i] == ':') {
                        out += ".\\";
                        break;
                    }
                }
            }
            for (; r < n && !isSep(rest[r], sep); ++r) out += rest[r];
        }
    }
    if (out.empty()) out = ".";
    return withSeparator(volume + out, sep);
}

std::string join(std::initializer_list<std::string_view> parts, char sep) {
    std::string joined;
    for (std::string_view part : parts) {
        if (joined.empty()) {
            joined = part;
            continue;
        }
        const char last = joined.back();
        if (isSep(last, sep)) {
            // Never let leading separators of a later part make "\\" (a UNC root).
            while (!part.empty() && isSep(part.front(), sep)) part.remove_prefix(1);
        } else if (!(sep == '\\' && last == ':') && !part.empty()) {
            // "C:" + "x" stays "C:x", relative to the drive's current folder.
            joined += sep;
        }
        joined += part;
    }
    if (joined.empty()) return "";
    return clean(joined, sep);
}

std::string parent(std::string_view path, char sep) {
    const std::size_t volLen = volumeLength(path, sep);
    std::size_t i = path.size();
    while (i > volLen && !isSep(path[i - 1], sep)) --i;
    const std::string dir = clean(path.substr(volLen, i - volLen), sep);
    const std::string volume = withSeparator(std::string(path.substr(0, volLen)), sep);
    if (dir == "." && volLen > 2) return volume;  // the parent of "\\server\share\x"
    return volume + dir;
}

}  // namespace zen::pathtext
