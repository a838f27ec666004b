/*
 * Tests how the agent finds the running game client's local HTTP port. It reads the process id
 * from tasklist CSV and that process's listening ports from netstat, and it probes a port with a
 * GET on the leaderboard path. findStarCraftPort then tries the cached port, the well-known ports
 * and the process lookup in that order. Tool output comes canned from TestAgent's tools fake,
 * which also records each call, and the game's HTTP side is a FakeWebService. Tests that depend on
 * the well-known ports skip when something on this machine already answers there.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "core/run_log.h"
#include "fakes/fake_web_service.h"
#include "game/game_client.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using fakes::FakeWebService;
using fakes::ScriptedReply;
using testing::TestAgent;
using Clock = std::chrono::steady_clock;

const std::string kLeaderboard = "/web-api/v1/leaderboard";

// One row as tasklist prints it with /FO CSV /NH: image name, pid, session name, session number
// and memory.
std::string tasklistLine(ProcessId pid) {
    return "\"StarCraft.exe\",\"" + std::to_string(pid) + "\",\"Console\",\"1\",\"412,112 K\"\r\n";
}

// Builds netstat -ano output with its heading, then one LISTENING TCP row for each pair in the
// given order, keeping duplicates.
std::string netstatListening(const std::vector<std::pair<int, ProcessId>>& portOwners) {
    std::string out =
        "\r\nActive Connections\r\n\r\n"
        "  Proto  Local Address          Foreign Address        State           PID\r\n";
    for (const auto& [port, pid] : portOwners) {
        out += "  TCP    127.0.0.1:" + std::to_string(port) + "        0.0.0.0:0              LISTENING       " +
               std::to_string(pid) + "\r\n";
    }
    return out;
}

// True when nothing on this machine accepts a connection to the loopback port.
bool refusesConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    close(fd);
    return refused;
}

// The search below falls through the well-known ports; something of this
// machine answering on one of them would end it early.
#define SKIP_UNLESS_WELL_KNOWN_PORTS_ARE_FREE()                                          \
    for (int p : kWellKnownGamePorts) {                                                  \
        if (!refusesConnections(p)) GTEST_SKIP() << "port " << p << " is in use here"; \
    }

// Reads and writes the agent's cached port under the same lock the agent's fields are paired with.
int cachedPort(Agent& agent) {
    std::lock_guard<std::mutex> lock(agent.gamePortLock);
    return agent.cachedGamePort;
}

void setCachedPort(Agent& agent, int port) {
    std::lock_guard<std::mutex> lock(agent.gamePortLock);
    agent.cachedGamePort = port;
}

// Only the first usable row counts. A row whose pid is "N/A" is skipped, the INFO line gives 0,
// and a nonzero exit code or a tool that did not run gives 0 even with a valid row. Each case runs
// tasklist exactly once with the same arguments.
TEST(GameProcess, FirstGameProcessOfASuccessfulTasklist) {
    struct Case {
        std::string name;
        ToolResult tasklist;
        ProcessId want;
    } cases[] = {
        {"two games: the first", {true, 0, tasklistLine(9876) + tasklistLine(10432)}, 9876},
        {"first line unusable", {true, 0, "\"StarCraft.exe\",\"N/A\"\r\n" + tasklistLine(10432)}, 10432},
        {"none running", {true, 0, "INFO: No tasks are running which match the specified criteria.\r\n"}, 0},
        {"tool failed", {true, 1, tasklistLine(9876)}, 0},
        {"tool missing", {false, -1, ""}, 0},
    };
    for (const auto& c : cases) {
        TestAgent t;
        t.tools.canned["tasklist"] = c.tasklist;
        EXPECT_EQ(getStarCraftPID(t.agent), c.want) << c.name;
        const auto calls = t.tools.recorded();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/FI", "IMAGENAME eq StarCraft.exe", "/FO", "CSV", "/NH"}));
    }
}

TEST(GameProcess, ListeningPortsNeedAPositivePidAndASuccessfulNetstat) {
    TestAgent t;
    // Pid 1234 owns 6112 twice and 57000, and pid 12345 owns 57421; the expected {6112, 57000}
    // shows duplicates dropped, order kept and other pids' ports left out.
    t.tools.canned["netstat"] = {true, 0, netstatListening({{6112, 1234}, {57421, 12345}, {6112, 1234}, {57000, 1234}})};
    EXPECT_TRUE(getListeningPortsForPID(t.agent, 0).empty());
    EXPECT_TRUE(getListeningPortsForPID(t.agent, -4).empty());
    EXPECT_TRUE(t.tools.recorded().empty());

    EXPECT_EQ(getListeningPortsForPID(t.agent, 1234), (std::vector<int>{6112, 57000}));
    ASSERT_EQ(t.tools.recorded().size(), 1u);
    EXPECT_EQ(t.tools.recorded()[0].program, "netstat");
    EXPECT_EQ(t.tools.recorded()[0].args, (std::vector<std::string>{"-ano", "-p", "tcp"}));

    // The same output with exit code 1 yields no ports.
    t.tools.canned["netstat"].exitCode = 1;
    EXPECT_TRUE(getListeningPortsForPID(t.agent, 1234).empty());
}

TEST(GamePortProbe, AcceptsOnly200And404) {
    TestAgent t;
    struct Case {
        int status;
        bool accepted;
    } cases[] = {{200, true}, {404, true}, {500, false}, {403, false}, {302, false}};
    for (const auto& c : cases) {
        // A new server for each case, so the single recorded request belongs to this probe.
        FakeWebService game;
        game.on(kLeaderboard, ScriptedReply{.status = c.status, .body = "{}"});
        EXPECT_EQ(probeStarCraftPort(t.agent, game.port()), c.accepted) << c.status;
        const auto requests = game.requests();
        ASSERT_EQ(requests.size(), 1u) << c.status;
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, kLeaderboard);
    }
}

TEST(GamePortProbe, ClosesALongBodyUnreadAndGivesUpAfterOneAndAHalfSeconds) {
    TestAgent t;
    FakeWebService game;
    // 200 at once, then a body that would take ten seconds to arrive.
    game.on(kLeaderboard, ScriptedReply{.status = 200, .body = std::string(10, 'x'),
                                        .chunkDelay = std::chrono::milliseconds(1000), .chunkSize = 1});
    auto start = Clock::now();
    // Ten 1-byte chunks a second apart would take ten seconds; returning within one shows the
    // probe judges by the status line alone.
    EXPECT_TRUE(probeStarCraftPort(t.agent, game.port()));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));

    FakeWebService slow;
    // The status line comes after 2.5 s, so a limit of about 1.5 s must give false between 1.4 and
    // 2.3 s.
    slow.on(kLeaderboard, ScriptedReply{.status = 200, .delay = std::chrono::milliseconds(2500)});
    start = Clock::now();
    EXPECT_FALSE(probeStarCraftPort(t.agent, slow.port()));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(2300));
}

TEST(GamePortProbe, RefusesWithoutARequest) {
    TestAgent t;
    // Ports 0, -1 and above 65535 are refused without any connection attempt.
    for (int port : {0, -1, 65536, 65536 + 80}) EXPECT_FALSE(probeStarCraftPort(t.agent, port)) << port;
    // 65536 + p would reach port p if it were cut to 16 bits.
    FakeWebService game;
    game.on(kLeaderboard, ScriptedReply{.status = 200});
    EXPECT_FALSE(probeStarCraftPort(t.agent, 65536 + game.port()));
    EXPECT_TRUE(game.requests().empty());
    // The free port has no listener, so the connection is refused and the probe fails.
    EXPECT_FALSE(probeStarCraftPort(t.agent, testing::freeLoopbackPort()));  // nothing listening
}

TEST(FindGamePort, ACachedPortThatStillAnswersIsReturnedQuietly) {
    // 404 counts as an answer, so the cached port is used with one request, no tool runs and
    // nothing is logged.
    TestAgent t;
    FakeWebService game;
    game.on(kLeaderboard, ScriptedReply{.status = 404});
    setCachedPort(t.agent, game.port());
    EXPECT_EQ(findStarCraftPort(t.agent), game.port());
    EXPECT_EQ(game.requests().size(), 1u);
    EXPECT_TRUE(t.tools.recorded().empty());
    EXPECT_EQ(getRecentLogsText(t.agent), "");
}

TEST(FindGamePort, FindsTheGameThroughItsListeningPorts) {
    SKIP_UNLESS_WELL_KNOWN_PORTS_ARE_FREE();
    TestAgent t;
    // The dead port refuses, other answers 500 and is rejected, and only game's 200 is accepted.
    // Port 7777 belongs to pid 42421 and so never appears in the logged list. The stale cached
    // port fails first, which is what leads on to tasklist and netstat.
    FakeWebService game;
    game.on(kLeaderboard, ScriptedReply{.status = 200, .body = "[]"});
    FakeWebService other;  // answers, but not as the game client does
    other.on(kLeaderboard, ScriptedReply{.status = 500});
    const int dead = testing::freeLoopbackPort();
    const int stale = testing::freeLoopbackPort();
    setCachedPort(t.agent, stale);
    t.tools.canned["tasklist"] = {true, 0, tasklistLine(4242)};
    t.tools.canned["netstat"] = {
        true, 0, netstatListening({{dead, 4242}, {7777, 42421}, {other.port(), 4242}, {game.port(), 4242}})};

    EXPECT_EQ(findStarCraftPort(t.agent), game.port());
    EXPECT_EQ(cachedPort(t.agent), game.port());
    const std::string logs = getRecentLogsText(t.agent);
    EXPECT_NE(logs.find(" PID 4242 listening ports: [" + std::to_string(dead) + " " + std::to_string(other.port()) + " " +
                        std::to_string(game.port()) + "]\n"),
              std::string::npos)
        << logs;
    EXPECT_TRUE(logs.ends_with(" Found StarCraft port via PID: " + std::to_string(game.port()))) << logs;

    // Next time the cached port answers at once.
    EXPECT_EQ(findStarCraftPort(t.agent), game.port());
    // One request from the first search and one from this cached hit.
    EXPECT_EQ(game.requests().size(), 2u);
    EXPECT_EQ(t.tools.recorded().size(), 2u);  // tasklist and netstat of the first search only
}

TEST(FindGamePort, NothingAnsweringGivesZeroAndKeepsTheCachedPort) {
    SKIP_UNLESS_WELL_KNOWN_PORTS_ARE_FREE();
    const int stale = testing::freeLoopbackPort();

    TestAgent notRunning;
    setCachedPort(notRunning.agent, stale);
    // Without a game process the search returns 0 after tasklist alone.
    EXPECT_EQ(findStarCraftPort(notRunning.agent), 0);
    EXPECT_EQ(cachedPort(notRunning.agent), stale);  // only the ladder sync worker resets it
    EXPECT_EQ(notRunning.tools.recorded().size(), 1u);  // tasklist, no netstat
    EXPECT_EQ(getRecentLogsText(notRunning.agent), "");

    TestAgent noPorts;
    noPorts.tools.canned["tasklist"] = {true, 0, tasklistLine(4242)};
    noPorts.tools.canned["netstat"] = {true, 0, netstatListening({{6112, 1}})};
    // Netstat lists only pid 1, so pid 4242 has no ports: the empty list is logged and nothing is
    // cached.
    EXPECT_EQ(findStarCraftPort(noPorts.agent), 0);
    EXPECT_TRUE(getRecentLogsText(noPorts.agent).ends_with(" PID 4242 listening ports: []"));
    EXPECT_EQ(cachedPort(noPorts.agent), 0);
}

TEST(FindGamePort, AWellKnownPortComesBeforeTheProcessLookup) {
    const int port = kWellKnownGamePorts[1];
    // Only the first well-known port must be free, so that the search reaches the second, where
    // the fake listens.
    if (!refusesConnections(kWellKnownGamePorts[0])) GTEST_SKIP() << "port " << kWellKnownGamePorts[0] << " is in use here";
    std::unique_ptr<FakeWebService> game;
    try {
        // Binding the fixed port throws when it is taken or not allowed, and the test skips.
        game = std::make_unique<FakeWebService>(static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "cannot listen on " << port << ": " << e.what();
    }
    game->on(kLeaderboard, ScriptedReply{.status = 404});
    TestAgent t;
    t.tools.canned["tasklist"] = {true, 0, tasklistLine(4242)};
    EXPECT_EQ(findStarCraftPort(t.agent), port);
    EXPECT_EQ(cachedPort(t.agent), port);
    // The well-known port answered, so neither tasklist nor netstat ran.
    EXPECT_TRUE(t.tools.recorded().empty());
    EXPECT_TRUE(getRecentLogsText(t.agent).ends_with(" Found StarCraft port: " + std::to_string(port)));
}

}  // namespace
}  // namespace zen
