#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zen {

class Agent;
class Crypto;

// The settings record; field order is the key order of config.json.
struct Config {
    std::string DownloadPath;
    bool AutoStart = true;
    bool ShowNotifications = true;
    bool EnableLadderSync = true;
    bool EnableMapSync = true;
    bool InitialMapSync = false;
    std::int64_t ServerPort = 53128;  // stored and written back only
    std::string InstanceID;
    bool InstalledReported = false;
};

// The file text: all nine keys in order, two-space indent, no final line feed.
std::string encodeConfig(const Config& config);

// Decodes on top of what `config` holds: keys without regard to case, unknown
// keys ignored, a wrongly typed value leaves its field alone. A text that is not
// one well-formed JSON object changes nothing and gives false.
bool decodeConfigInto(std::string_view text, Config& config);

std::string getConfigPath(Agent& agent);

// Normal form: random version 4 GUID; fallback form when the random source fails.
std::string generateGUID(Crypto& crypto);

void loadConfig(Agent& agent);
void saveConfig(Agent& agent);
void updateAutoStartRegistry(Agent& agent, bool enabled);

}  // namespace zen
