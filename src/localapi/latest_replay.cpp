/*
 * Finds the newest replay under Documents\StarCraft\Maps\Replays and returns it whole,
 * base64-encoded, with its name, size and time. walk searches every subfolder recursively and
 * keeps one Candidate; any failure along the way, from finding the documents folder to reading the
 * file, gives hasReplay false with ok still true.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/agent.h"
#include "core/path_text.h"
#include "core/paths.h"
#include "core/time_text.h"
#include "game/maps_folder.h"
#include "localapi/handlers.h"
#include "platform/base64.h"
#include "platform/files.h"

namespace zen {
namespace {

namespace fs = std::filesystem;

struct Candidate {
    fs::path path;
    // Starts at the earliest possible time, though a candidate is only ever created from a real
    // file time.
    fs::file_time_type time = fs::file_time_type::min();
};

// Matches ".rep" in any letter case, after lowering the whole name byte by byte.
bool isReplayName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.ends_with(".rep");
}

// Depth first, entries of each folder in byte order of their names; a later
// time strictly wins, so on a tie the first one met stays.
void walk(const fs::path& folder, std::optional<Candidate>& best) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A folder that cannot be opened yields no entries; an error while listing keeps the entries
    // read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().u8string() < b.path().filename().u8string(); });
    for (const auto& entry : entries) {
        std::error_code typeEc;
        if (entry.is_directory(typeEc)) {
            walk(entry.path(), best);
            continue;
        }
        if (typeEc || !isReplayName(pathText(entry.path().filename()))) continue;
        std::error_code timeEc;
        const auto time = entry.last_write_time(timeEc);
        // An entry whose time cannot be read is skipped rather than stopping the search.
        if (timeEc) continue;
        if (!best || time > best->time) best = Candidate{entry.path(), time};
    }
}

}  // namespace

void handleLatestReplay(Agent& agent, const LocalRequest&, LocalReply& reply) {
    const Json none = {{"ok", true}, {"hasReplay", false}};
    const FolderResult docs = getMyDocumentsPath(agent);
    if (!docs.error.empty()) return replyJson(reply, none);

    const char sep = pathtext::nativeSeparator();
    std::optional<Candidate> best;
    walk(u8path(pathtext::join({docs.path, "StarCraft", "Maps", "Replays"}, sep)), best);
    if (!best) return replyJson(reply, none);

    const auto data = readWholeFile(pathText(best->path));
    if (!data) return replyJson(reply, none);

    // File clock time is converted to system time, then cast to the duration localDateTimeText
    // takes.
    const auto modified = std::chrono::file_clock::to_sys(best->time);
    replyJson(reply, {{"ok", true},
                      {"hasReplay", true},
                      {"fileName", pathText(best->path.filename())},
                      {"fileSize", data->size()},
                      {"lastModified", localDateTimeText(std::chrono::time_point_cast<SystemTime::duration>(modified))},
                      {"dataBase64", base64Encode(*data)}});
}

}  // namespace zen
