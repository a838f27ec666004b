// The host build's ZenmaraAgent as a process, as `make run` starts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "core/config.h"
#include "e2e/process.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh temporary directory. The app-data, home, config and documents variables
// are pointed into it, so the agent process writes nothing outside it.
class HostAgentProcess : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::map<std::string, std::string> env() const {
        return {{"LOCALAPPDATA", dir.str() + "/local"},
                {"HOME", dir.str() + "/home"},
                {"XDG_CONFIG_HOME", dir.str() + "/config"},
                {"XDG_DOCUMENTS_DIR", dir.str() + "/docs"}};
    }
    std::filesystem::path appDir() const { return dir.path() / "local" / "ZenmaraAgent"; }
    // The log is reread on every call, so a waitUntil poll sees lines written after the previous
    // read.
    std::string log() const { return testing::readFile(appDir() / "agent_run.log"); }
};

TEST_F(HostAgentProcess, RunsUntilSigtermAndEndsWithStatusZero) {
    e2e::Child agent = e2e::start({ZEN_HOST_AGENT_EXE}, env(), (dir.path() / "first.out").string());
    // The test waits for the server line in the log instead of sleeping a fixed time, and the
    // whole log goes into the failure message.
    ASSERT_TRUE(e2e::waitUntil([&] { return log().find("HTTP server started") != std::string::npos; }, 15s)) << log();

    Config saved;
    // The first start must have written a config whose download path lies under the documents
    // variable and has already been created.
    ASSERT_TRUE(decodeConfigInto(testing::readFile(appDir() / "config.json"), saved));
    EXPECT_EQ(saved.DownloadPath, dir.str() + "/docs/StarCraft/Maps/Download");
    EXPECT_TRUE(std::filesystem::is_directory(saved.DownloadPath));
    // Autostart on the host is an autostart desktop entry whose Exec line quotes the executable
    // path.
    EXPECT_NE(testing::readFile(dir.path() / "config/autostart/ZenmaraAgent.desktop").find("Exec=\"" ZEN_HOST_AGENT_EXE "\""),
              std::string::npos);

    // A second start sees the first, says so and ends with 0.
    const auto second = e2e::run({ZEN_HOST_AGENT_EXE}, 15s, env());
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.output.find("Zenmara 에이전트가 이미 실행 중입니다."), std::string::npos) << second.output;

    // SIGTERM has to end the agent as a normal quit. waitExit reports a death by the signal as
    // 128+15, so only a handled quit gives 0.
    kill(agent.pid, SIGTERM);
    EXPECT_EQ(e2e::waitExit(agent, 10s), 0);
    EXPECT_NE(log().find("Received SIGTERM, quitting"), std::string::npos);
}

}  // namespace
}  // namespace zen
