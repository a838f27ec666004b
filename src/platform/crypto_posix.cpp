/*
 * Fills the buffer from getrandom, looping because a call may return fewer bytes than asked. An
 * interrupted call is retried; any other error returns false. A zero-length request returns true
 * without a call.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/crypto.h"

namespace zen {
namespace {

class PosixCrypto final : public Crypto {
public:
    bool randomBytes(std::uint8_t* out, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = getrandom(out + done, n - done, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Crypto> makeSystemCrypto() { return std::make_unique<PosixCrypto>(); }

}  // namespace zen
