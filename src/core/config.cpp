/*
 * Reads, fills in and writes the agent's settings file. loadConfig builds a Config under the write
 * lock from detected defaults overlaid with config.json and fills a missing identifier, path or
 * port. On a first run it then saves; otherwise it only reapplies auto-start. saveConfig encodes
 * under the read lock and writes atomically while holding configFileLock. Decoding matches keys
 * without regard to case and takes a value only when its JSON type fits the field.
 */
#include "core/config.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/run_log.h"
#include "game/maps_folder.h"
#include "platform/autostart.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/system.h"

namespace zen {
namespace {

// Declared but never defined: only the bool, string and int64 specializations exist, so every
// decoded Config field must have one of those types.
template <typename T>
void takeIf(const OrderedJson& v, T& field);

template <>
void takeIf<bool>(const OrderedJson& v, bool& field) {
    if (v.is_boolean()) field = v.get<bool>();
}

template <>
void takeIf<std::string>(const OrderedJson& v, std::string& field) {
    if (v.is_string()) field = v.get<std::string>();
}

template <>
void takeIf<std::int64_t>(const OrderedJson& v, std::int64_t& field) {
    // Only whole numbers that fit: 1.5, 1e3 written as a float, or 2^63 keep the default.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) {
        field = v.get<std::int64_t>();
    }
}

// Failure is dropped through the error_code, so loading never throws here, and an existing folder
// is not an error.
void createFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(u8path(path), ec);
}

}  // namespace

// Keys are inserted in Config field order, and OrderedJson keeps insertion order, which gives the
// file its key order.
std::string encodeConfig(const Config& c) {
    OrderedJson j;
    j["downloadPath"] = c.DownloadPath;
    j["autoStart"] = c.AutoStart;
    j["showNotifications"] = c.ShowNotifications;
    j["enableLadderSync"] = c.EnableLadderSync;
    j["enableMapSync"] = c.EnableMapSync;
    j["initialMapSync"] = c.InitialMapSync;
    j["serverPort"] = c.ServerPort;
    j["instanceId"] = c.InstanceID;
    j["installedReported"] = c.InstalledReported;
    return toJsonIndented(j);
}

bool decodeConfigInto(std::string_view text, Config& c) {
    const OrderedJson j = parseJsonStrict(text);
    if (j.is_discarded() || !j.is_object()) return false;
    // Keys in file order, so a later key of another letter case wins as it would
    // when each key is applied in turn.
    for (const auto& [key, value] : j.items()) {
        // A null is skipped before the type checks, so it leaves the default or any earlier value
        // in place.
        if (value.is_null()) continue;
        if (equalsIgnoreCase(key, "downloadPath")) takeIf(value, c.DownloadPath);
        else if (equalsIgnoreCase(key, "autoStart")) takeIf(value, c.AutoStart);
        else if (equalsIgnoreCase(key, "showNotifications")) takeIf(value, c.ShowNotifications);
        else if (equalsIgnoreCase(key, "enableLadderSync")) takeIf(value, c.EnableLadderSync);
        else if (equalsIgnoreCase(key, "enableMapSync")) takeIf(value, c.EnableMapSync);
        else if (equalsIgnoreCase(key, "initialMapSync")) takeIf(value, c.InitialMapSync);
        else if (equalsIgnoreCase(key, "serverPort")) takeIf(value, c.ServerPort);
        else if (equalsIgnoreCase(key, "instanceId")) takeIf(value, c.InstanceID);
        else if (equalsIgnoreCase(key, "installedReported")) takeIf(value, c.InstalledReported);
    }
    return true;
}

std::string getConfigPath(Agent& agent) { return joinPath(getAppDir(agent), "config.json"); }

std::string generateGUID(Crypto& crypto) {
    std::uint8_t b[16];
    char buf[64];
    // If the random source fails, the text is built from the current time in nanoseconds and the
    // process id in hex, followed by fixed fields.
    if (!crypto.randomBytes(b, sizeof(b))) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        std::snprintf(buf, sizeof(buf), "%llx-%lx-%x-%x-%x", static_cast<unsigned long long>(ns),
                      currentProcessId(), 0x4000u, 0x8000u, 0x12345678u);
        return buf;
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, the version 4 layout.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    std::snprintf(buf, sizeof(buf), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

void loadConfig(Agent& agent) {
    bool hadIdentifier = false;
    {
        std::unique_lock<std::shared_mutex> lock(agent.configLock);
        Config c;
        // The detected path goes in first, so a downloadPath in the file overrides it; a malformed
        // file leaves these defaults.
        c.DownloadPath = detectStarCraftMapsPath(agent);
        if (auto text = readWholeFile(getConfigPath(agent))) {
            decodeConfigInto(dropUtf8Bom(*text), c);
        }
        // An empty instanceId marks a first run and decides below between saving and only
        // reapplying auto-start.
        hadIdentifier = !c.InstanceID.empty();
        if (c.InstanceID.empty()) c.InstanceID = generateGUID(agent.os.crypto);
        if (c.DownloadPath.empty()) c.DownloadPath = detectStarCraftMapsPath(agent);
        // Zero or negative ports from the file fall back; for example, serverPort -5 becomes
        // 53128.
        if (c.ServerPort < 1) c.ServerPort = localPort;
        createFolder(c.DownloadPath);
        agent.config = std::move(c);
    }
    if (hadIdentifier) {
        bool autoStart = true;
        {
            std::shared_lock<std::shared_mutex> lock(agent.configLock);
            autoStart = agent.config.AutoStart;
        }
        updateAutoStartRegistry(agent, autoStart);
    } else {
        saveConfig(agent);
    }
    validateAndFixDownloadPath(agent);
}

void saveConfig(Agent& agent) {
    bool autoStart = true;
    {
        // Serialise and write under the file lock, so a save that read newer
        // settings is never overwritten by one that read older settings.
        std::lock_guard<std::mutex> fileLock(agent.configFileLock);
        std::string text;
        {
            std::shared_lock<std::shared_mutex> lock(agent.configLock);
            text = encodeConfig(agent.config);
            autoStart = agent.config.AutoStart;
        }
        // An empty error text means the write succeeded; a failure is logged, and auto-start is
        // still updated.
        const std::string error = replaceFileAtomically(getConfigPath(agent), text);
        if (!error.empty()) appLog(agent, "saveConfig: " + error);
    }
    // Runs after both locks are released, using the AutoStart value read in the same snapshot as
    // the saved text.
    updateAutoStartRegistry(agent, autoStart);
}

void updateAutoStartRegistry(Agent& agent, bool enabled) {
    const std::string exe = agent.os.folders.executablePath();
    // Without a known executable path there is nothing to register, so auto-start is left as it
    // is.
    if (exe.empty()) return;
    agent.os.autoStart.apply(enabled, exe);
}

}  // namespace zen
