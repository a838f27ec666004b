#pragma once
#include <cstdint>
#include <string>

namespace zen {

// Prepares a listening socket before bind. Windows: SO_EXCLUSIVEADDRUSE, so no
// other socket can bind the same port (SO_REUSEADDR would let one take it over).
// Host: SO_REUSEADDR, which on Linux only allows a restart past TIME_WAIT.
// Returns an error text, empty on success.
std::string prepareListeningSocket(std::uintptr_t nativeSocket);

}  // namespace zen
