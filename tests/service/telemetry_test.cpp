/*
 * Tests the JSON text from buildTelemetryEvent and the worker started by startTelemetryWorker. A
 * ManualClock placed in the agent drives the worker: each test waits for a sleep to begin,
 * advances time past it, then waits for the request at the scripted telemetry path. The config
 * file in the agent's data folder shows whether the install report was marked done.
 */
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/json.h"
#include "fakes/fake_web_service.h"
#include "service/telemetry.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using namespace std::chrono_literals;
using testing::TestAgent;

TEST(TelemetryEvent, KeysInByteOrderAndNullDetailsWhenNone) {
    EXPECT_EQ(buildTelemetryEvent("heartbeat", nullptr, true, "id-1"),
              R"({"details":null,"enableLadderSync":true,"eventType":"heartbeat","instanceId":"id-1","version":"1.1.1"})");
    EXPECT_EQ(buildTelemetryEvent("map_download", Json{{"title", "<b>"}, {"filename", "a.scx"}, {"cached", true}}, false, "id"),
              R"({"details":{"cached":true,"filename":"a.scx","title":"\u003cb\u003e"},"enableLadderSync":false,)"
              R"("eventType":"map_download","instanceId":"id","version":"1.1.1"})");
}

class TelemetryWorkerTest : public ::testing::Test {
protected:
    fakes::FakeWebService service;
    // t is declared after service so it can be given the service's base address; member order sets
    // construction order.
    TestAgent t{service.baseUrl()};
    testing::ManualClock* clock = nullptr;

    void SetUp() override {
        service.on("/api/agent/telemetry", fakes::ScriptedReply{200, {}, "{}"});
        auto manual = std::make_unique<testing::ManualClock>();
        clock = manual.get();
        // The agent takes ownership of the clock, while the raw pointer stays behind so the test
        // can step the clock for as long as t lives.
        t.agent.clock = std::move(manual);
    }
    // Parses the body of the i-th request the service received at the telemetry path, counted from
    // 0.
    OrderedJson event(std::size_t i) { return parseJsonStrict(service.requestsTo("/api/agent/telemetry").at(i).body); }
    Config saved() {
        Config c;
        // Decodes the config file the worker wrote back to the data folder.
        decodeConfigInto(testing::readFile(t.appDir() / "config.json"), c);
        return c;
    }
};

TEST_F(TelemetryWorkerTest, AFreshInstallationReportsOnceThenBeatsEveryThreeMinutes) {
    loadConfig(t.agent);
    startTelemetryWorker(t.agent);
    // The worker's first sleep is 15 s, and nothing is sent before it ends.
    EXPECT_EQ(clock->waitForSleep(1), 15s);
    EXPECT_TRUE(service.requestsTo("/api/agent/telemetry").empty());
    clock->advance(15s);
    ASSERT_TRUE(service.waitFor("/api/agent/telemetry", 1, 10s));
    EXPECT_EQ(event(0)["eventType"], "install");
    EXPECT_EQ(event(0)["details"], OrderedJson({{"source", "agent_first_start"}}));

    // After the install event the next sleep is 180 s, and by then the install flag is already
    // saved.
    EXPECT_EQ(clock->waitForSleep(2), 180s);
    EXPECT_TRUE(saved().InstalledReported);
    clock->advance(180s);
    ASSERT_TRUE(service.waitFor("/api/agent/telemetry", 2, 10s));
    EXPECT_EQ(event(1)["eventType"], "heartbeat");
    EXPECT_TRUE(event(1)["details"].is_null());
    EXPECT_EQ(clock->waitForSleep(3), 180s);
}

TEST_F(TelemetryWorkerTest, ALaterStartSendsAHeartbeatFirst) {
    // A config with installedReported true and a fixed instanceId makes the first event a
    // heartbeat carrying that id.
    testing::writeFile(t.appDir() / "config.json", R"({"instanceId":"id-9","installedReported":true})");
    loadConfig(t.agent);
    startTelemetryWorker(t.agent);
    clock->waitForSleep(1);
    clock->advance(15s);
    ASSERT_TRUE(service.waitFor("/api/agent/telemetry", 1, 10s));
    EXPECT_EQ(event(0)["eventType"], "heartbeat");
    EXPECT_EQ(event(0)["instanceId"], "id-9");
}

TEST_F(TelemetryWorkerTest, WithoutAnIdentifierNothingIsSentButTheInstallIsMarkedDone) {
    loadConfig(t.agent);
    {
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        // Clearing InstanceID under configLock after the load leaves the worker with no
        // identifier. It must then send nothing, yet still save InstalledReported and move to the
        // 180 s cycle.
        t.agent.config.InstanceID = "";
    }
    startTelemetryWorker(t.agent);
    clock->waitForSleep(1);
    clock->advance(15s);
    EXPECT_EQ(clock->waitForSleep(2), 180s);
    EXPECT_TRUE(saved().InstalledReported);
    EXPECT_TRUE(service.requestsTo("/api/agent/telemetry").empty());
}

TEST(Telemetry, AnUnreachableServiceDoesNotRepeatTheInstallAttempt) {
    // Nothing listens on loopback port 9, so the install send fails; the install must still be
    // marked reported in the saved config.
    TestAgent t("http://127.0.0.1:9");
    auto manual = std::make_unique<testing::ManualClock>();
    auto* clock = manual.get();
    t.agent.clock = std::move(manual);
    loadConfig(t.agent);
    startTelemetryWorker(t.agent);
    clock->waitForSleep(1);
    clock->advance(15s);
    // Waiting for the second sleep ensures the attempt made after the first 15 s has finished
    // before the config is read.
    clock->waitForSleep(2);
    Config c;
    decodeConfigInto(testing::readFile(t.appDir() / "config.json"), c);
    EXPECT_TRUE(c.InstalledReported);
}

}  // namespace
}  // namespace zen
