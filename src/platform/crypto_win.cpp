/*
 * Fills the buffer with one BCryptGenRandom call on the system-preferred generator, returning true
 * only when the call succeeds.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/crypto.h"

namespace zen {
namespace {

class WinCrypto final : public Crypto {
public:
    bool randomBytes(std::uint8_t* out, std::size_t n) override {
        return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    }
};

}  // namespace

std::unique_ptr<Crypto> makeSystemCrypto() { return std::make_unique<WinCrypto>(); }

}  // namespace zen
