/*
 * Turns log-on start on or off by writing or removing an autostart desktop entry. The entry lives
 * under XDG_CONFIG_HOME, falling back to HOME/.config; with neither set, apply does nothing.
 * Failures pass silently.
 */
#include <unistd.h>

#include <filesystem>

#include "platform/autostart.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace zen {
namespace {

// Host stand-in: $XDG_CONFIG_HOME/autostart/ZenmaraAgent.desktop.
class XdgAutoStart final : public AutoStartEntry {
public:
    explicit XdgAutoStart(const Environment& env) : env_(env) {}

    void apply(bool enabled, const std::string& exePath) override {
        std::string configHome = env_.get("XDG_CONFIG_HOME").value_or("");
        if (configHome.empty()) {
            const std::string home = env_.get("HOME").value_or("");
            if (home.empty()) return;
            configHome = home + "/.config";
        }
        const std::string dir = configHome + "/autostart";
        const std::string file = dir + "/" + kRunValueName + ".desktop";
        std::error_code ec;
        if (!enabled) {
            // The error code keeps a missing file from throwing, so disabling twice is harmless.
            std::filesystem::remove(file, ec);
            return;
        }
        std::filesystem::create_directories(dir, ec);
        std::string quoted = "\"";
        for (char c : exePath) {
            // Inside a double-quoted Exec value these four characters must be backslash-escaped.
            // Example: /opt/a$b becomes "/opt/a\$b".
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        replaceFileAtomically(file, "[Desktop Entry]\nType=Application\nName=ZenmaraAgent\nExec=" + quoted +
                                        "\nX-GNOME-Autostart-enabled=true\n");
    }

private:
    const Environment& env_;
};

}  // namespace

std::unique_ptr<AutoStartEntry> makeSystemAutoStart(ToolRunner&, const Environment& env) {
    return std::make_unique<XdgAutoStart>(env);
}

}  // namespace zen
