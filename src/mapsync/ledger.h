#pragma once
// The map sync ledger: one record per map file, in memory and in
// map_sync_cache.json, so every map is uploaded once across runs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zen {

class Agent;

using MapSyncItemStatus = std::string;  // "completed", "duplicate", "error" (a file may hold others)

struct MapSyncItem {
    std::string RelPath;
    std::string FileName;
    std::int64_t FileSize = 0;
    std::int64_t ModTime = 0;  // whole seconds since 1970-01-01 UTC
    MapSyncItemStatus Status;
    std::string MapHash;   // optional
    std::string MapID;     // optional
    std::string MapTitle;  // optional
    std::string Message;   // optional
    std::string SyncedAt;  // local RFC 3339
};

struct MapSyncCache {
    std::string LastSyncTime;
    std::map<std::string, MapSyncItem> Items;  // by ledger key, in byte order
};

struct MapSyncSummary {
    std::int64_t totalFiles = 0;
    std::int64_t completed = 0;
    std::int64_t duplicate = 0;
    std::int64_t error = 0;
    bool inProgress = false;
    std::string currentFile;
};

// Relative path with forward slashes, lower-cased: paths differing only in
// letter case share one record.
std::string mapSyncLedgerKey(std::string_view relPath);

// The file text: two-space indent, items in key order, empty optionals left out.
std::string encodeMapSyncCache(const MapSyncCache& cache);
// Keys without regard to case; nullopt when the text is not a ledger.
std::optional<MapSyncCache> decodeMapSyncCache(std::string_view text);

std::string getMapSyncCachePath(Agent& agent);
void loadMapSyncCache(Agent& agent);
void saveMapSyncCache(Agent& agent);
// Stores one record (replacing the record of its key) and saves the ledger.
void storeMapSyncItem(Agent& agent, const MapSyncItem& item, bool setLastSyncTime);
bool dirExists(const std::string& path);
MapSyncSummary getMapSyncSummary(Agent& agent, std::int64_t totalFiles);

}  // namespace zen
