#pragma once
// What every Wine test needs: the exe under test, its prefix, and a clean end.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/process.h"

namespace zen::e2e {

inline std::string envOr(const char* name, const std::string& fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

class WineTest : public ::testing::Test {
protected:
    const std::filesystem::path exeDir = envOr("ZEN_E2E_EXE_DIR");
    const std::filesystem::path prefix = envOr("WINEPREFIX");
    const std::string exe = (exeDir / "ZenmaraAgent.exe").string();
    const std::string helperExe = (exeDir / "zen_e2e_helper.exe").string();

    void SetUp() override {
        ASSERT_FALSE(prefix.empty()) << "run through tests/e2e/run_wine_e2e.sh";
        ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    }
    void TearDown() override {
        run({"wineserver", "-k"}, std::chrono::seconds(20));  // ends every process of this prefix
        run({"wineserver", "-w"}, std::chrono::seconds(20));
    }

    std::filesystem::path appData() const {
        const passwd* pw = getpwuid(getuid());
        const std::string user = envOr("USER", pw ? pw->pw_name : "root");
        return prefix / "drive_c" / "users" / user / "AppData" / "Local" / "ZenmaraAgent";
    }
    // The exe's path as Windows sees it (Z: maps the Unix root).
    std::string windowsExePath() const {
        std::string p = "Z:" + std::filesystem::absolute(exe).lexically_normal().string();
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
};

}  // namespace zen::e2e
