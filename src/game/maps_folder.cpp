/*
 * Chooses the folder where downloaded maps go by asking several sources in turn. First the running
 * game process (tasklist, then wmic for its executable), then the game's registry value together
 * with the Documents and OneDrive folders, then fixed install folders, and finally Documents. Each
 * step returns the first Maps\Download folder that passes its own test, and
 * detectStarCraftMapsPath logs which step won. validateAndFixDownloadPath compares that result
 * with the saved setting. When the detected folder holds more map files or the saved one is
 * missing, it stores the new folder in the config, creates it and saves.
 */
#include "game/maps_folder.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>

#include "core/agent.h"
#include "core/config.h"
#include "core/path_text.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "game/game_client.h"
#include "game/tool_output.h"
#include "platform/environment.h"
#include "platform/tool_runner.h"

namespace zen {
namespace {

namespace fs = std::filesystem;

// These are tried in this order by fromInstallFolders; each counts only when its Maps\Download
// folder already holds map files.
constexpr const char* kFixedInstallFolders[] = {
    "C:\\Program Files (x86)\\StarCraft", "C:\\Program Files\\StarCraft", "D:\\StarCraft", "E:\\StarCraft",
    "F:\\StarCraft",
};

std::string join(std::initializer_list<std::string_view> parts) {
    return pathtext::join(parts, pathtext::nativeSeparator());
}

std::string parentOf(const std::string& path) { return pathtext::parent(path, pathtext::nativeSeparator()); }

bool isMapFileName(const std::string& name) {
    // Only the last four characters are compared, lowercased, so "Hunt.SCX" matches while "a.sc"
    // and "scx" do not.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".scx" || tail == ".scm";
}

bool existsAsFolder(const std::string& path) {
    std::error_code ec;
    // Any status error, including a missing path, reads as no folder.
    const fs::file_status st = fs::status(u8path(path), ec);
    return !ec && fs::is_directory(st);
}

// Calls `onMapFile` for each map file directly in the folder until it returns
// false; false when the folder cannot be listed.
template <typename F>
bool forEachMapFile(const std::string& folder, F onMapFile) {
    std::error_code ec;
    fs::directory_iterator it(u8path(folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code typeEc;
        // An entry whose type cannot be read is not skipped and is judged by its name.
        if (it->is_directory(typeEc)) continue;
        if (isMapFileName(pathText(it->path().filename())) && !onMapFile()) break;
    }
    return true;
}

std::string homeFolder(Agent& agent) { return agent.os.folders.home(); }

std::string documentsOrEmpty(Agent& agent) {
    const FolderResult docs = getMyDocumentsPath(agent);
    // A Documents lookup error becomes an empty string, which callers skip.
    return docs.error.empty() ? docs.path : std::string();
}

// Step 1: the folder of each running game's executable. A Maps folder without
// map files is remembered (first one only) for the very last resort.
std::optional<std::string> fromRunningGame(Agent& agent, std::optional<std::string>& fallback) {
    for (const ProcessId pid : listStarCraftPIDs(agent)) {
        // wmic's exit status says little; whatever it printed is used.
        const ToolResult r = agent.os.tools.run(
            "wmic", {"process", "where", "ProcessId=" + std::to_string(pid), "get", "ExecutablePath", "/value"});
        for (const std::string& exe : parseWmicExecutablePaths(r.output)) {
            const std::string gameFolder = parentOf(exe);
            // The game folder counts only when it has a Maps subfolder; Download itself need not
            // exist to become the fallback.
            if (!existsAsFolder(join({gameFolder, "Maps"}))) continue;
            const std::string candidate = join({gameFolder, "Maps", "Download"});
            if (hasMapFiles(candidate)) {
                appLog(agent, "detectStarCraftMapsPath: found via process (has map files) at " + candidate);
                return candidate;
            }
            // Keeps the first candidate without maps; later empty ones do not replace it.
            if (!fallback) fallback = candidate;
        }
    }
    return std::nullopt;
}

// Step 2: the registry value only tells that the game keeps its maps under
// Documents; which Documents folder is decided by which one has StarCraft\Maps.
std::optional<std::string> fromRegistry(Agent& agent) {
    const ToolResult r = agent.os.tools.run(
        "reg", {"query", "HKCU\\Software\\Blizzard Entertainment\\StarCraft", "/v", "Recent Maps"});
    if (!r.started || r.exitCode != 0) return std::nullopt;
    // Every matching line yields the same candidates, so one is enough.
    if (parseRegRecentMapsLines(r.output).empty()) return std::nullopt;

    // Candidates in priority order: the Documents known folder, each OneDrive variable's
    // Documents, then the home folder's Documents.
    std::vector<std::string> candidates;
    if (const std::string docs = documentsOrEmpty(agent); !docs.empty()) {
        candidates.push_back(join({docs, "StarCraft", "Maps", "Download"}));
    }
    for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        const std::string value = agent.os.env.get(name).value_or("");
        if (!value.empty()) candidates.push_back(join({value, "Documents", "StarCraft", "Maps", "Download"}));
    }
    if (const std::string home = homeFolder(agent); !home.empty()) {
        candidates.push_back(join({home, "Documents", "StarCraft", "Maps", "Download"}));
    }
    for (const std::string& candidate : candidates) {
        // Only StarCraft\Maps must exist here, and the first candidate that has it wins even with
        // no maps in Download.
        if (existsAsFolder(parentOf(candidate))) {
            appLog(agent, "detectStarCraftMapsPath: found via registry+docs at " + candidate);
            return candidate;
        }
    }
    return std::nullopt;
}

// Step 3: the usual install folders, only when they already hold maps.
std::optional<std::string> fromInstallFolders(Agent& agent) {
    for (const char* folder : kFixedInstallFolders) {
        if (!existsAsFolder(join({folder, "Maps"}))) continue;
        const std::string candidate = join({folder, "Maps", "Download"});
        if (hasMapFiles(candidate)) {
            appLog(agent, "detectStarCraftMapsPath: found via common dir (has map files) at " + candidate);
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

FolderResult getMyDocumentsPath(Agent& agent) { return agent.os.folders.documents(); }

// The callback returns false at the first map file to stop the walk; a folder that cannot be
// listed gives false.
bool hasMapFiles(const std::string& folder) {
    bool found = false;
    forEachMapFile(folder, [&] {
        found = true;
        return false;
    });
    return found;
}

// Counts every map file, because this callback never stops the walk.
int countMapFiles(const std::string& folder) {
    int count = 0;
    forEachMapFile(folder, [&] {
        ++count;
        return true;
    });
    return count;
}

std::string detectStarCraftMapsPath(Agent& agent) {
    std::optional<std::string> processFallback;
    // The steps run in order and the first hit wins; fromRunningGame also fills processFallback
    // for use near the end.
    if (auto found = fromRunningGame(agent, processFallback)) return *found;
    if (auto found = fromRegistry(agent)) return *found;
    if (auto found = fromInstallFolders(agent)) return *found;

    std::string base;
    const FolderResult docs = getMyDocumentsPath(agent);
    // Without a usable Documents folder the base is home\Documents, or the relative "Documents"
    // when home is empty too.
    if (docs.error.empty() && !docs.path.empty()) {
        base = docs.path;
    } else {
        const std::string home = homeFolder(agent);
        base = home.empty() ? std::string("Documents") : join({home, "Documents"});
    }
    const std::string candidate = join({base, "StarCraft", "Maps", "Download"});
    if (hasMapFiles(candidate)) {
        appLog(agent, "detectStarCraftMapsPath: found via Documents (has map files) at " + candidate);
        return candidate;
    }
    // An existing Maps folder is enough here, so Documents wins over a process fallback that only
    // had an empty Download.
    if (existsAsFolder(join({base, "StarCraft", "Maps"}))) {
        appLog(agent, "detectStarCraftMapsPath: using Documents path at " + candidate);
        return candidate;
    }
    if (processFallback) {
        appLog(agent, "detectStarCraftMapsPath: using process fallback at " + *processFallback);
        return *processFallback;
    }
    // May not exist yet: the callers create it.
    return candidate;
}

bool validateAndFixDownloadPath(Agent& agent) {
    std::string current;
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        current = agent.config.DownloadPath;
    }
    const std::string detected = detectStarCraftMapsPath(agent);
    const char sep = pathtext::nativeSeparator();
    // Paths that are equal after pathtext::clean are the same folder, so nothing is counted or
    // saved.
    if (pathtext::clean(current, sep) == pathtext::clean(detected, sep)) return false;

    // A folder that cannot be listed counts 0. E.g. current 3 maps and detected 5 switches, while
    // 5 and 5 falls through to the missing check.
    const int currentCount = countMapFiles(current);
    const int detectedCount = countMapFiles(detected);
    if (detectedCount > currentCount) {
        appLog(agent, "validateAndFixDownloadPath: detected path [" + detected + "] has more maps (" +
                          std::to_string(detectedCount) + ") than current [" + current + "] (" +
                          std::to_string(currentCount) + ")");
    } else {
        // fs::status clears ec when it succeeds, so an existing current folder with fewer or equal
        // maps keeps its place.
        std::error_code ec;
        (void)fs::status(u8path(current), ec);
        // Only a folder that is really gone gives way; an unreadable one stays.
        if (ec != std::errc::no_such_file_or_directory) return false;
        appLog(agent, "validateAndFixDownloadPath: current path missing, switching to [" + detected + "]");
    }

    {
        std::unique_lock<std::shared_mutex> lock(agent.configLock);
        agent.config.DownloadPath = detected;
    }
    std::error_code ec;
    fs::create_directories(u8path(detected), ec);  // a failure leaves the download to report it
    saveConfig(agent);
    return true;
}

}  // namespace zen
