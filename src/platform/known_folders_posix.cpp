/*
 * Finds the documents folder, executable path and home folder on POSIX hosts, reading variables
 * through the given Environment. Only a reference to it is kept, so it must outlive this object.
 */
#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace zen {
namespace {

class PosixKnownFolders final : public KnownFolders {
public:
    explicit PosixKnownFolders(const Environment& env) : env_(env) {}

    // The XDG documents folder: $XDG_DOCUMENTS_DIR, then user-dirs.dirs, then ~/Documents.
    FolderResult documents() const override {
        if (auto v = env_.get("XDG_DOCUMENTS_DIR"); v && !v->empty()) return {*v, ""};
        const std::string h = home();
        if (h.empty()) return {"", "home folder unknown"};
        std::string configHome = env_.get("XDG_CONFIG_HOME").value_or("");
        if (configHome.empty()) configHome = h + "/.config";
        // A missing file leaves the stream failed, so the loop does not run and ~/Documents is
        // returned.
        std::ifstream dirs(configHome + "/user-dirs.dirs");
        std::string line;
        while (std::getline(dirs, line)) {
            const std::string key = "XDG_DOCUMENTS_DIR=";
            if (line.rfind(key, 0) != 0) continue;
            std::string value = line.substr(key.size());
            // For XDG_DOCUMENTS_DIR="$HOME/Docs" the quotes are stripped and $HOME is replaced,
            // giving h + "/Docs". Only absolute values are taken, and the first one wins.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            if (value.rfind("$HOME", 0) == 0) value = h + value.substr(5);
            if (!value.empty() && value[0] == '/') return {value, ""};
        }
        return {h + "/Documents", ""};
    }

    std::string executablePath() const override {
        std::string buf(4096, '\0');
        // readlink does not add a terminating null; one byte is held back and the length n sets
        // the size.
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n <= 0) return "";
        buf.resize(static_cast<std::size_t>(n));
        return buf;
    }

    std::string home() const override {
        if (auto v = env_.get("HOME"); v && !v->empty()) return *v;
        // Falls back to the password database when HOME is unset or empty.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
        return "";
    }

private:
    const Environment& env_;
};

}  // namespace

std::unique_ptr<KnownFolders> makeSystemKnownFolders(const Environment& env) {
    return std::make_unique<PosixKnownFolders>(env);
}

}  // namespace zen
