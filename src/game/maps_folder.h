#pragma once
// Where downloaded maps go: the game's Maps\Download folder, found without asking.
#include <string>

#include "platform/known_folders.h"

namespace zen {

class Agent;

// The game's map download folder ({...}\Maps\Download), from the running game,
// the game's "Recent Maps" registry value, the usual install folders or
// Documents. Never empty; reads no settings and takes no lock (loadConfig calls
// it under configLock). Waits for tasklist, wmic and reg without a time limit.
std::string detectStarCraftMapsPath(Agent& agent);
// True when the folder directly holds a .scx or .scm file (any letter case).
bool hasMapFiles(const std::string& folder);
// The number of map files directly in the folder; 0 when it cannot be listed.
int countMapFiles(const std::string& folder);
// Replaces Config.DownloadPath with the detected folder when that holds more
// maps or the current one is gone, then saves; true when it did. Takes
// configLock only to copy and to replace, never across detection or saving.
bool validateAndFixDownloadPath(Agent& agent);
FolderResult getMyDocumentsPath(Agent& agent);

}  // namespace zen
