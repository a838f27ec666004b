/*
 * Checks how agent settings are decoded from and encoded to JSON, how instance identifiers are
 * generated, and how loadConfig and saveConfig keep the settings file, the in-memory Config and
 * the auto-start switch in step. Decoding is checked by encoding both the decoded record and an
 * expected record, so any field difference shows up as a text difference. The LoadConfigTest
 * fixture reads the agent's config only under its shared lock. The concurrency test's writers take
 * the unique lock to change a field and release it before calling saveConfig.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/config.h"
#include "core/json.h"
#include "platform/system.h"
#include "support/fake_platform.h"

namespace zen {
namespace {

using testing::TestAgent;

// Matches a lowercase random GUID: the third group must start with 4 and the fourth with 8, 9, a
// or b, which is what generateGUID must produce while its random source works.
const std::regex kNormalGuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Both sides of each comparison start from this same record, so only the keys the decoded text
// supplies can make them differ.
Config defaultsWithPath() {
    Config c;
    c.DownloadPath = "D";
    return c;
}

// Each case decodes into a fresh record and states whether the text counts as well formed and
// which fields it should change; every malformed case has an expect function that changes nothing,
// so a failed decode must leave all fields untouched.
TEST(ConfigDecode, TakesWhatFitsAndKeepsDefaultsForTheRest) {
    struct Case {
        std::string name;
        std::string text;
        bool wellFormed;
        std::function<void(Config&)> expect;  // applied to the defaults to give the expected record
    } cases[] = {
        {"empty object", "{}", true, [](Config&) {}},
        {"every key",
         R"({"downloadPath":"E:\\Maps","autoStart":false,"showNotifications":false,"enableLadderSync":false,
             "enableMapSync":false,"initialMapSync":true,"serverPort":8080,"instanceId":"abc","installedReported":true})",
         true,
         [](Config& c) {
             c.DownloadPath = "E:\\Maps";
             c.AutoStart = c.ShowNotifications = c.EnableLadderSync = c.EnableMapSync = false;
             c.InitialMapSync = c.InstalledReported = true;
             c.ServerPort = 8080;
             c.InstanceID = "abc";
         }},
        {"keys in any letter case", R"({"AUTOSTART":false,"InstanceID":"x","enablemapsync":false})", true,
         [](Config& c) {
             c.AutoStart = false;
             c.InstanceID = "x";
             c.EnableMapSync = false;
         }},
        {"wrong types keep defaults, others taken",
         R"({"autoStart":"no","showNotifications":false,"serverPort":"80","instanceId":5,"downloadPath":["x"]})", true,
         [](Config& c) { c.ShowNotifications = false; }},
        {"fractions and huge numbers are no port", R"({"serverPort":1.5})", true, [](Config&) {}},
        {"port too large for 64 bits", R"({"serverPort":9223372036854775808})", true, [](Config&) {}},
        {"negative port is taken as is", R"({"serverPort":-5})", true, [](Config& c) { c.ServerPort = -5; }},
        {"null leaves the default", R"({"autoStart":null,"instanceId":null})", true, [](Config&) {}},
        {"unknown keys ignored", R"({"theme":"dark","autoStart":false})", true, [](Config& c) { c.AutoStart = false; }},
        {"later key of another case wins", R"({"autoStart":false,"AutoStart":true})", true, [](Config&) {}},
        {"not JSON", "autoStart=false", false, [](Config&) {}},
        {"cut off", R"({"autoStart":false,"instanceId":"abc")", false, [](Config&) {}},
        {"trailing garbage", R"({"autoStart":false} {})", false, [](Config&) {}},
        {"an array", R"([{"autoStart":false}])", false, [](Config&) {}},
        {"empty file", "", false, [](Config&) {}},
    };
    // In the case of keys differing only in letter case, autoStart false is followed by AutoStart
    // true; the later true equals the default, so an unchanged expected record shows the later key
    // overrode the earlier one.
    for (const auto& c : cases) {
        Config got = defaultsWithPath();
        // The return value reports only whether the text parsed as one JSON object; wrong types,
        // nulls, fractions and integers beyond 64 bits (9223372036854775808 is one past the signed
        // maximum) still return true and just skip their key.
        EXPECT_EQ(decodeConfigInto(c.text, got), c.wellFormed) << c.name;
        Config want = defaultsWithPath();
        c.expect(want);
        // Comparing encodings relies on encodeConfig writing every field, which the exact-format
        // test below pins down.
        EXPECT_EQ(encodeConfig(got), encodeConfig(want)) << c.name;
    }
}

TEST(ConfigEncode, WritesTheExactFileFormat) {
    Config c;
    c.DownloadPath = "C:\\Users\\홍길동\\Documents\\StarCraft\\Maps\\Download <&>";
    c.InstanceID = "0e8a03e9-0a8a-4c27-a42d-c58dad4e2ae3";
    c.EnableMapSync = false;
    EXPECT_EQ(encodeConfig(c),
              "{\n"
              "  \"downloadPath\": \"C:\\\\Users\\\\홍길동\\\\Documents\\\\StarCraft\\\\Maps\\\\Download \\u003c\\u0026\\u003e\",\n"
              "  \"autoStart\": true,\n"
              "  \"showNotifications\": true,\n"
              "  \"enableLadderSync\": true,\n"
              "  \"enableMapSync\": false,\n"
              "  \"initialMapSync\": false,\n"
              "  \"serverPort\": 53128,\n"
              "  \"instanceId\": \"0e8a03e9-0a8a-4c27-a42d-c58dad4e2ae3\",\n"
              "  \"installedReported\": false\n"
              "}");
}

// Draws 200 GUIDs from the fake random source; each must match the normal form, and the set must
// reach exactly 200 entries, so no value repeats.
TEST(Guid, NormalFormIsARandomVersionFourGuid) {
    testing::FakeCrypto crypto;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string g = generateGUID(crypto);
        EXPECT_TRUE(std::regex_match(g, kNormalGuid)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// With the random source failing, the GUID becomes a hex timestamp in nanoseconds, then the hex
// process id, then the fixed tail 4000-8000-12345678; neither variable group has a leading zero.
TEST(Guid, FallbackFormWhenTheRandomSourceFails) {
    testing::FakeCrypto crypto;
    crypto.fail = true;
    const std::string g = generateGUID(crypto);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(g, m, std::regex("([1-9a-f][0-9a-f]*)-([1-9a-f][0-9a-f]*)-4000-8000-12345678"))) << g;
    EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), currentProcessId());
    const auto ns = std::stoull(m[1].str(), nullptr, 16);
    const auto now = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The subtraction is unsigned, so a timestamp later than now would wrap to a huge value and
    // fail just like one older than 60 seconds.
    EXPECT_LE(now - ns, 60ull * 1000000000ull);
}

// Every test gets a fresh TestAgent with its own folders; file() is the settings file in the app
// folder and detected() is the download folder loadConfig should pick under the fake documents
// folder.
class LoadConfigTest : public ::testing::Test {
protected:
    TestAgent t;
    std::filesystem::path file() const { return t.appDir() / "config.json"; }
    std::string detected() const { return (t.dir.path() / "docs/StarCraft/Maps/Download").string(); }
    // Copies the record while holding the shared lock, so it never sees a record that a saver is
    // changing under the unique lock.
    Config current() {
        std::shared_lock<std::shared_mutex> lock(t.agent.configLock);
        return t.agent.config;
    }
};

// No settings file exists yet: loadConfig must create a normal GUID, detect and create the
// download folder, write exactly encodeConfig's text, and switch auto-start on once with the
// executable path.
TEST_F(LoadConfigTest, FirstRunWritesDefaultsWithANewIdentifierAndSetsAutoStart) {
    loadConfig(t.agent);
    const Config c = current();
    EXPECT_TRUE(std::regex_match(c.InstanceID, kNormalGuid));
    EXPECT_EQ(c.DownloadPath, detected());
    EXPECT_TRUE(std::filesystem::is_directory(detected()));
    EXPECT_EQ(testing::readFile(file()), encodeConfig(c));
    // The ordered JSON type keeps document order, so the written key order can be compared with
    // the field order.
    const auto keys = parseJsonStrict(testing::readFile(file()));
    std::vector<std::string> order;
    for (const auto& [k, v] : keys.items()) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"downloadPath", "autoStart", "showNotifications", "enableLadderSync",
                                               "enableMapSync", "initialMapSync", "serverPort", "instanceId",
                                               "installedReported"}));
    EXPECT_EQ(t.autoStart.recorded(), (std::vector<std::pair<bool, std::string>>{{true, "/opt/zenmara/ZenmaraAgent"}}));
}

TEST_F(LoadConfigTest, AnExistingIdentifierIsKeptAndTheFileIsNotRewritten) {
    // The text starts with a UTF-8 byte order mark, which loadConfig must skip before decoding.
    const std::string text = "\xEF\xBB\xBF" R"({"downloadPath":"","autoStart":false,"serverPort":0,"instanceId":"keep-me"})";
    testing::writeFile(file(), text);
    loadConfig(t.agent);
    const Config c = current();
    EXPECT_EQ(c.InstanceID, "keep-me");
    EXPECT_FALSE(c.AutoStart);
    EXPECT_TRUE(c.EnableMapSync);       // absent key: default
    EXPECT_EQ(c.ServerPort, 53128);      // 0 corrected in memory only
    EXPECT_EQ(c.DownloadPath, detected());  // empty: detected and created
    EXPECT_TRUE(std::filesystem::is_directory(detected()));
    // The port 0 and the empty path are corrected only in memory; a file with a usable identifier
    // is left byte-for-byte as it was.
    EXPECT_EQ(testing::readFile(file()), text);
    EXPECT_EQ(t.autoStart.recorded(), (std::vector<std::pair<bool, std::string>>{{false, "/opt/zenmara/ZenmaraAgent"}}));
}

// An unparseable file, or an identifier that is not a non-empty string, gives a new GUID and a
// rewritten file, while keys that did decode, such as autoStart false, carry over into it.
TEST_F(LoadConfigTest, AnUnusableFileGivesDefaultsAndIsReplaced) {
    struct Case {
        std::string text;
        bool autoStartAfter;
    } cases[] = {
        {"not json at all", true},
        {R"({"autoStart":false,"instanceId":5})", false},  // wrongly typed id: new id, other keys kept
        {R"({"autoStart":false,"instanceId":""})", false},
    };
    for (const auto& c : cases) {
        // A new agent per case, so no case sees the file left by the one before.
        TestAgent fresh;
        const auto path = fresh.appDir() / "config.json";
        testing::writeFile(path, c.text);
        loadConfig(fresh.agent);
        std::shared_lock<std::shared_mutex> lock(fresh.agent.configLock);
        EXPECT_TRUE(std::regex_match(fresh.agent.config.InstanceID, kNormalGuid)) << c.text;
        EXPECT_EQ(fresh.agent.config.AutoStart, c.autoStartAfter) << c.text;
        EXPECT_EQ(testing::readFile(path), encodeConfig(fresh.agent.config)) << c.text;
    }
}

// A directory at the settings path makes reading and writing both fail; loadConfig must still put
// settings with a new identifier in force and leave the directory in place.
TEST_F(LoadConfigTest, AnUnwritableSettingsFileLeavesTheSettingsInForce) {
    std::filesystem::create_directories(file());  // neither readable nor replaceable as a file
    loadConfig(t.agent);
    const Config c = current();
    EXPECT_TRUE(std::regex_match(c.InstanceID, kNormalGuid));
    EXPECT_TRUE(std::filesystem::is_directory(file()));
    EXPECT_EQ(t.autoStart.recorded().size(), 1u);  // the Run entry is applied all the same
}

// Four threads each change ShowNotifications under the unique lock and save 25 times while a
// reader keeps reading the file; every read must decode as well formed and carry the loaded
// identifier, so no reader may see a partial write.
TEST_F(LoadConfigTest, ConcurrentSavesNeverTearTheFileOrLoseTheIdentifier) {
    loadConfig(t.agent);
    const std::string id = current().InstanceID;
    std::atomic<bool> done{false};
    std::vector<std::thread> savers;
    for (int i = 0; i < 4; ++i) {
        savers.emplace_back([&, i] {
            for (int k = 0; k < 25; ++k) {
                {
                    std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
                    // (k + i) % 2 flips each thread's value on every round and offsets the threads
                    // from one another, so the saved contents keep changing.
                    t.agent.config.ShowNotifications = (k + i) % 2 == 0;
                }
                saveConfig(t.agent);
            }
        });
    }
    // Loops until the savers have joined; a failed decode returns from this lambda through ASSERT,
    // ending the loop early.
    std::thread reader([&] {
        while (!done) {
            Config seen;
            const std::string text = testing::readFile(file());
            ASSERT_TRUE(decodeConfigInto(text, seen)) << text;
            EXPECT_EQ(seen.InstanceID, id);
        }
    });
    for (auto& s : savers) s.join();
    done = true;
    reader.join();
    // The last save wrote what memory holds now.
    EXPECT_EQ(testing::readFile(file()), encodeConfig(current()));
}

// Load switches auto-start once and each save switches it again even with nothing changed, so one
// load and two saves give three calls, the last two with false.
TEST_F(LoadConfigTest, SaveAppliesTheAutoStartSwitchEveryTime) {
    loadConfig(t.agent);
    {
        std::unique_lock<std::shared_mutex> lock(t.agent.configLock);
        t.agent.config.AutoStart = false;
    }
    saveConfig(t.agent);
    saveConfig(t.agent);
    const auto calls = t.autoStart.recorded();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[1].first);
    EXPECT_FALSE(calls[2].first);
}

// An empty executable path makes loadConfig skip the auto-start switch altogether.
TEST_F(LoadConfigTest, NoExecutablePathMeansNoAutoStartChange) {
    t.folders.exe = "";
    loadConfig(t.agent);
    EXPECT_TRUE(t.autoStart.recorded().empty());
}

}  // namespace
}  // namespace zen
