// Entry point: wWinMain on Windows, main on the host.
#include <string>
#include <vector>

#include "core/agent.h"
#include "core/startup.h"
#include "platform/autostart.h"
#include "platform/crypto.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/http.h"
#include "platform/instance_lock.h"
#include "platform/known_folders.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/tool_runner.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/wide_win.h"
#endif

namespace {

[[noreturn]] void runAndExit(const std::vector<std::string>& args) {
    // Everything lives until the process ends: workers are detached and are
    // never joined, so nothing here is destroyed while they may still run.
    auto env = zen::makeSystemEnvironment();
    auto folders = zen::makeSystemKnownFolders(*env);
    auto tools = zen::makeSystemToolRunner();
    auto desktop = zen::makeSystemDesktop();
    auto crypto = zen::makeSystemCrypto();
    auto autoStart = zen::makeSystemAutoStart(*tools, *env);
    auto shell = zen::makeSystemShell();

    // Build settings come from compile-time macros, so the service address, website domain and
    // update signer are fixed per build.
    zen::BuildSettings build{ZENMARA_SERVICE_BASE_URL, ZENMARA_WEBSITE_DOMAIN, ZENMARA_UPDATE_SIGNER};

    auto instanceLock = zen::makeSystemInstanceLock();
    // Each platform service is passed by reference, so all of them must outlive the agent; the
    // heap agent is never deleted, so no worker holding it can find it gone.
    auto* agent = new zen::Agent(build, zen::Platform{*env, *folders, *tools, *desktop, *crypto, *instanceLock, *autoStart, *shell},
                                 zen::makeSystemHttpTransport());

    // The args vector still holds the program path as its first element on both platforms.
    zen::runAgent(*agent, args);
    // Exits with code 0 after runAgent returns, so the function never falls back into wWinMain or
    // main.
    zen::exitProcessNow(0);
}

}  // namespace

#ifdef _WIN32
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args;
    int argc = 0;
    // On failure CommandLineToArgvW returns null and args stays empty; the agent still starts,
    // with no arguments.
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 0; i < argc; ++i) args.push_back(zen::win::narrow(argv[i]));
        // The array from CommandLineToArgvW is one LocalAlloc block, so a single LocalFree
        // releases every string in it.
        LocalFree(argv);
    }
    runAndExit(args);
}
#else
int main(int argc, char** argv) {
    runAndExit(std::vector<std::string>(argv, argv + argc));
}
#endif
