#pragma once
#include <memory>
#include <string>
#include <vector>

namespace zen {

class Environment;
class ToolRunner;

// Starts the agent at log-on. Windows: the Run value "ZenmaraAgent" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run; host: an XDG autostart entry.
class AutoStartEntry {
public:
    virtual ~AutoStartEntry() = default;
    // Never reports failure; waits for any tool it runs.
    virtual void apply(bool enabled, const std::string& exePath) = 0;
};

inline constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "ZenmaraAgent";

// Arguments of "reg" that write (quoted executable path) or delete the Run value.
std::vector<std::string> runValueRegArgs(bool enabled, const std::string& exePath);

std::unique_ptr<AutoStartEntry> makeSystemAutoStart(ToolRunner& tools, const Environment& env);

}  // namespace zen
