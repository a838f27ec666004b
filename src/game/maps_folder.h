#pragma once
#include <string>

#include "platform/known_folders.h"

namespace zen {

class Agent;

// The game's map download folder ({...}\Maps\Download). Never empty; takes no lock.
std::string detectStarCraftMapsPath(Agent& agent);
// True when the folder directly holds a .scx or .scm file.
bool hasMapFiles(const std::string& folder);
// Replaces a stale Config.DownloadPath with the detected folder; true when it did.
bool validateAndFixDownloadPath(Agent& agent);
FolderResult getMyDocumentsPath(Agent& agent);

}  // namespace zen
