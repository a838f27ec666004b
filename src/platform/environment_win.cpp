/*
 * Reads a variable through the wide API in two calls, the first for the size including the
 * terminating zero and the second to fill a buffer of that size, then converts it to UTF-8.
 */
#include <windows.h>

#include "platform/environment.h"
#include "platform/wide_win.h"

namespace zen {
namespace {

class WinEnvironment final : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        const std::wstring wname = win::wide(name);
        SetLastError(0);
        const DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
        if (size == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            // A zero size with any other last error is taken as a set but empty value.
            return std::string();
        }
        std::wstring value(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), size);
        // got counts units without the zero: a 5-unit value gives size 6 and got 5; got reaching
        // size means the value grew between the calls.
        if (got >= size) return std::nullopt;  // changed under us; treat as unset
        value.resize(got);
        return win::narrow(value);
    }
};

}  // namespace

std::unique_ptr<Environment> makeSystemEnvironment() { return std::make_unique<WinEnvironment>(); }

}  // namespace zen
