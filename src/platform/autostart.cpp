#include "platform/autostart.h"

namespace zen {

std::vector<std::string> runValueRegArgs(bool enabled, const std::string& exePath) {
    if (enabled) {
        // The quotes are part of the stored data, so paths with blanks start right.
        return {"add", kRunKey, "/v", kRunValueName, "/t", "REG_SZ", "/d", "\"" + exePath + "\"", "/f"};
    }
    return {"delete", kRunKey, "/v", kRunValueName, "/f"};
}

}  // namespace zen
