/*
 * Keeps the map sync ledger in memory on the agent and in a JSON file in the app folder. Records
 * are keyed by a lower-cased, forward-slash form of their relative path, so storeMapSyncItem
 * replaces a record of the same path in another case, then saves. A save first loads the file if
 * it was never loaded, merging in-memory records over the file's, then writes an encoded snapshot
 * atomically. mapSyncLedgerLock guards the ledger and mapSyncFileLock serializes file writes.
 */
#include "mapsync/ledger.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "core/time_text.h"
#include "platform/files.h"
#include "platform/utf.h"

namespace zen {
namespace {

// Simple lower-case mapping for the scripts map names use besides Korean,
// which has no case: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic, full-width.
char32_t lowerCodePoint(char32_t c) {
    // ASCII and Latin-1 capitals sit 0x20 below their small forms, e.g. 'A' 0x41 to 0x61 and 0xC9
    // to 0xE9; 0xD7 is the multiplication sign and is skipped.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    // Latin Extended-A pairs capitals with the next code point. Most pairs start even, e.g. 0x100
    // to 0x101, but 0x139 to 0x148 and 0x179 to 0x17E start odd, e.g. 0x139 to 0x13A. The four
    // excluded points have no pair here and come back unchanged, except 0x178, which is handled
    // below.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178) {
        const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddLower ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
        return c;
    }
    // 0x178 is the capital of 0xFF, which lies outside the pairing range.
    if (c == 0x178) return 0xFF;
    // 0x3A2 is unassigned inside the Greek capitals, so it keeps its value.
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // The Cyrillic capitals 0x400 to 0x40F have small forms 0x50 higher, e.g. 0x401 to 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

template <typename T>
bool take(const OrderedJson& v, T& out);

template <>
bool take<std::string>(const OrderedJson& v, std::string& out) {
    // Null leaves out untouched, so a null field keeps its default, just like a missing one.
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

template <>
bool take<std::int64_t>(const OrderedJson& v, std::int64_t& out) {
    if (v.is_null()) return true;
    // An unsigned number above INT64_MAX would not fit an int64 and is rejected instead of
    // wrapping.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) return false;
    out = v.get<std::int64_t>();
    return true;
}

bool decodeItem(const OrderedJson& j, MapSyncItem& item) {
    if (!j.is_object()) return false;
    // Keys match without regard to case and unknown keys are skipped. If a key repeats in another
    // case, the last one wins.
    for (const auto& [key, value] : j.items()) {
        bool ok = true;
        if (equalsIgnoreCase(key, "relPath")) ok = take(value, item.RelPath);
        else if (equalsIgnoreCase(key, "fileName")) ok = take(value, item.FileName);
        else if (equalsIgnoreCase(key, "fileSize")) ok = take(value, item.FileSize);
        else if (equalsIgnoreCase(key, "modTime")) ok = take(value, item.ModTime);
        else if (equalsIgnoreCase(key, "status")) ok = take(value, item.Status);
        else if (equalsIgnoreCase(key, "mapHash")) ok = take(value, item.MapHash);
        else if (equalsIgnoreCase(key, "mapId")) ok = take(value, item.MapID);
        else if (equalsIgnoreCase(key, "mapTitle")) ok = take(value, item.MapTitle);
        else if (equalsIgnoreCase(key, "message")) ok = take(value, item.Message);
        else if (equalsIgnoreCase(key, "syncedAt")) ok = take(value, item.SyncedAt);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string mapSyncLedgerKey(std::string_view relPath) {
    // The work is done in UTF-16 units: surrogate halves are left as they are, so characters
    // outside the BMP keep their case. Example: "Maps\Ägypt.scx" becomes "maps/ägypt.scx".
    std::u16string u = utf::toUtf16(relPath);
    for (auto& c : u) {
        if (c == u'\\') c = u'/';
        else if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(lowerCodePoint(c));
    }
    return utf::fromUtf16(u);
}

std::string encodeMapSyncCache(const MapSyncCache& cache) {
    OrderedJson items = OrderedJson::object();
    for (const auto& [key, item] : cache.Items) {
        OrderedJson j;
        j["relPath"] = item.RelPath;
        j["fileName"] = item.FileName;
        j["fileSize"] = item.FileSize;
        j["modTime"] = item.ModTime;
        j["status"] = item.Status;
        // Empty optional fields are left out, but the required fields are always written, even
        // when empty or zero.
        if (!item.MapHash.empty()) j["mapHash"] = item.MapHash;
        if (!item.MapID.empty()) j["mapId"] = item.MapID;
        if (!item.MapTitle.empty()) j["mapTitle"] = item.MapTitle;
        if (!item.Message.empty()) j["message"] = item.Message;
        j["syncedAt"] = item.SyncedAt;
        items[key] = std::move(j);
    }
    OrderedJson root;
    root["lastSyncTime"] = cache.LastSyncTime;
    root["items"] = std::move(items);
    return toJsonIndented(root);
}

std::optional<MapSyncCache> decodeMapSyncCache(std::string_view text) {
    const OrderedJson j = parseJsonStrict(text);
    if (j.is_discarded()) return std::nullopt;
    MapSyncCache cache;
    // A file holding just null decodes to an empty ledger, not a failure.
    if (j.is_null()) return cache;
    if (!j.is_object()) return std::nullopt;
    for (const auto& [key, value] : j.items()) {
        if (equalsIgnoreCase(key, "lastSyncTime")) {
            if (!take(value, cache.LastSyncTime)) return std::nullopt;
        } else if (equalsIgnoreCase(key, "items")) {
            if (value.is_null()) continue;
            if (!value.is_object()) return std::nullopt;
            // A second "items" key in another case replaces the first one's records.
            cache.Items.clear();
            for (const auto& [itemKey, itemValue] : value.items()) {
                if (itemValue.is_null()) continue;  // a null record is dropped
                MapSyncItem item;
                if (!decodeItem(itemValue, item)) return std::nullopt;
                cache.Items[itemKey] = std::move(item);
            }
        }
    }
    return cache;
}

std::string getMapSyncCachePath(Agent& agent) { return joinPath(getAppDir(agent), "map_sync_cache.json"); }

void loadMapSyncCache(Agent& agent) {
    // The exclusive lock is held across the file read, so no record can be stored between reading
    // the file and replacing the ledger.
    std::unique_lock<std::shared_mutex> lock(agent.mapSyncLedgerLock);
    const auto text = readWholeFile(getMapSyncCachePath(agent));
    // A missing or unparsable file leaves the in-memory ledger as it is.
    std::optional<MapSyncCache> parsed = text ? decodeMapSyncCache(dropUtf8Bom(*text)) : std::nullopt;
    if (parsed) {
        if (!agent.mapSyncLedgerLoaded) {
            // Records stored before the first load (a download while the agent
            // was starting) are newer than the file's and stay.
            for (auto& [key, item] : agent.mapSyncLedger.Items) parsed->Items[key] = item;
        }
        agent.mapSyncLedger = std::move(*parsed);
    }
    // The ledger is marked as loaded even when the file could not be read, so a later save writes
    // the in-memory records over an unreadable file.
    agent.mapSyncLedgerLoaded = true;
}

void saveMapSyncCache(Agent& agent) {
    {
        // A save before the first load would replace the file's records with
        // the few in memory; load (and merge) first.
        std::shared_lock<std::shared_mutex> lock(agent.mapSyncLedgerLock);
        if (!agent.mapSyncLedgerLoaded) {
            // The shared lock must be released before loading, because the load takes the same
            // mutex exclusively and would otherwise wait on this thread forever.
            lock.unlock();
            loadMapSyncCache(agent);
        }
    }
    // The file lock is held over encoding and writing, so two saves cannot interleave. The
    // snapshot written last is also the one encoded last.
    std::lock_guard<std::mutex> fileLock(agent.mapSyncFileLock);
    std::string text;
    {
        std::shared_lock<std::shared_mutex> lock(agent.mapSyncLedgerLock);
        text = encodeMapSyncCache(agent.mapSyncLedger);
    }
    replaceFileAtomically(getMapSyncCachePath(agent), text);
}

void storeMapSyncItem(Agent& agent, const MapSyncItem& item, bool setLastSyncTime) {
    {
        std::unique_lock<std::shared_mutex> lock(agent.mapSyncLedgerLock);
        agent.mapSyncLedger.Items[mapSyncLedgerKey(item.RelPath)] = item;
        if (setLastSyncTime) agent.mapSyncLedger.LastSyncTime = item.SyncedAt;
    }
    // The save runs after the exclusive lock is released, since it takes the ledger lock itself.
    saveMapSyncCache(agent);
}

bool dirExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // A filesystem error is reported as false rather than thrown.
    return std::filesystem::is_directory(u8path(path), ec);
}

MapSyncSummary getMapSyncSummary(Agent& agent, std::int64_t totalFiles) {
    MapSyncSummary s;
    s.totalFiles = totalFiles;
    // The ledger lock is taken before the state lock. Any code that takes both must use the same
    // order.
    std::shared_lock<std::shared_mutex> ledgerLock(agent.mapSyncLedgerLock);
    {
        std::shared_lock<std::shared_mutex> stateLock(agent.mapSyncStateLock);
        s.currentFile = agent.mapSyncCurrentFile;
    }
    for (const auto& [key, item] : agent.mapSyncLedger.Items) {
        // Statuses other than these three are counted in none of the totals.
        if (item.Status == "completed") ++s.completed;
        else if (item.Status == "duplicate") ++s.duplicate;
        else if (item.Status == "error") ++s.error;
    }
    s.inProgress = !s.currentFile.empty();
    return s;
}

}  // namespace zen
