#pragma once
#include <cstdint>
#include <string>

namespace zen {

// Prepares a listening socket before bind. Windows: SO_EXCLUSIVEADDRUSE, so no
// other socket can bind the same port (SO_REUSEADDR would let one take it over).
// Host: SO_REUSEADDR, which on Linux only allows a restart past TIME_WAIT.
// Returns an error text, empty on success.
std::string prepareListeningSocket(std::uintptr_t nativeSocket);

// The system's text for a socket error code, as UTF-8 (Windows: FormatMessageW,
// so a Korean system message is not mangled by the ANSI code page).
std::string socketErrorText(int code);

}  // namespace zen
