#include "platform/autostart.h"
#include "platform/tool_runner.h"

namespace zen {
namespace {

// "reg" is started directly, not through "cmd /C": cmd would read & | < > ^ %
// in the executable's folder name as command syntax.
class WinAutoStart final : public AutoStartEntry {
public:
    explicit WinAutoStart(ToolRunner& tools) : tools_(tools) {}
    void apply(bool enabled, const std::string& exePath) override {
        tools_.run("reg", runValueRegArgs(enabled, exePath));
    }

private:
    ToolRunner& tools_;
};

}  // namespace

std::unique_ptr<AutoStartEntry> makeSystemAutoStart(ToolRunner& tools, const Environment&) {
    return std::make_unique<WinAutoStart>(tools);
}

}  // namespace zen
