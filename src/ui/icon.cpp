#include "ui/icon.h"

#include <cstddef>
#include <filesystem>

#include "core/paths.h"
#include "core/run_log.h"
#include "platform/files.h"

namespace zen {
namespace icondata {
// Generated at build time by resources/make_icon.py.
extern const unsigned char bytes[];
extern const std::size_t size;
}  // namespace icondata

std::string_view embeddedIcon() { return {reinterpret_cast<const char*>(icondata::bytes), icondata::size}; }

std::string getIconPath(Agent& agent) {
    const std::string path = joinPath(getAppDir(agent), "icon.ico");
    std::error_code ec;
    if (!std::filesystem::exists(u8path(path), ec) && !ec) {
        // Written whole or not at all, so a half-written icon never stays behind.
        replaceFileAtomically(path, embeddedIcon());
    }
    return path;
}

}  // namespace zen
