#include "game/maps_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/agent.h"
#include "core/paths.h"
#include "core/run_log.h"

namespace zen {
namespace {

bool isMapFileName(std::string name) {
    if (name.size() < 4) return false;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(".scx") || name.ends_with(".scm");
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(u8path(path), ec);
}

}  // namespace

FolderResult getMyDocumentsPath(Agent& agent) { return agent.os.folders.documents(); }

bool hasMapFiles(const std::string& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc)) continue;
        if (isMapFileName(pathText(it->path().filename()))) return true;
    }
    return false;
}

// The Documents source; the running game, the registry value and the fixed
// install folders are searched first once game discovery is in place.
std::string detectStarCraftMapsPath(Agent& agent) {
    std::string base = getMyDocumentsPath(agent).path;
    if (base.empty()) {
        const std::string home = agent.os.folders.home();
        base = home.empty() ? std::string("Documents") : joinPath(home, "Documents");
    }
    const std::string maps = pathText(u8path(base) / "StarCraft" / "Maps");
    const std::string candidate = joinPath(maps, "Download");
    if (hasMapFiles(candidate)) {
        appLog(agent, "detectStarCraftMapsPath: found via Documents (has map files) at " + candidate);
    } else if (isFolder(maps)) {
        appLog(agent, "detectStarCraftMapsPath: using Documents path at " + candidate);
    }
    return candidate;
}

bool validateAndFixDownloadPath(Agent&) {
    return false;  // stale-folder correction arrives with game discovery
}

}  // namespace zen
