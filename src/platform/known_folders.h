#pragma once
#include <memory>
#include <string>

namespace zen {

struct FolderResult {
    std::string path;   // empty on failure
    std::string error;  // empty on success
};

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // Windows: SHGetFolderPathW(CSIDL_PERSONAL); host: the XDG documents folder.
    virtual FolderResult documents() const = 0;
    // Full path of the running executable; empty when unknown.
    virtual std::string executablePath() const = 0;
    // The user's home (profile) folder; empty when unknown.
    virtual std::string home() const = 0;
};

class Environment;
std::unique_ptr<KnownFolders> makeSystemKnownFolders(const Environment& env);

}  // namespace zen
