/*
 * Holds the out-of-line parts of the test support: random bytes for FakeCrypto, creating and
 * removing the temporary folder, and wiring TestAgent's fakes into its Agent. It also has the
 * whole-file read and write helpers and the free-port finder.
 */
#include "support/fake_platform.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace zen::testing {

bool FakeCrypto::randomBytes(std::uint8_t* out, std::size_t n) {
    if (fail) return false;
    // Each thread gets its own generator, seeded once from random_device, so concurrent callers
    // never share generator state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(rng());
    return true;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zen-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder, which is
    // why tmpl must be a writable buffer.
    path_ = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are restored on the top folder first so it can still be emptied if a test
    // removed them. Errors are swallowed through ec so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// The Agent is built from the fake members declared before it. When port is 0, a free loopback
// port is chosen.
TestAgent::TestAgent(std::string serviceBaseURL, int port)
    : agent(BuildSettings{std::move(serviceBaseURL), "zenmara.com", "Zenmara"},
            Platform{env, folders, tools, desktop, crypto, instanceLock, autoStart, shell}, makeSystemHttpTransport(),
            port == 0 ? freeLoopbackPort() : port) {
    // LOCALAPPDATA points into the temporary folder, which places the agent's data folder where
    // appDir expects it.
    env.vars["LOCALAPPDATA"] = (dir.path() / "local").string();
    folders.docs = {(dir.path() / "docs").string(), ""};
    folders.exe = "/opt/zenmara/ZenmaraAgent";
    folders.homeFolder = (dir.path() / "home").string();
}

// Reads the file as raw bytes with no newline translation.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
    // Parent folders are created first, so tests can write into a data folder the agent has not
    // made yet.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname reads back which one. The socket is
    // closed before returning so the caller can bind that port.
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace zen::testing
