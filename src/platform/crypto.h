#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zen {

class Crypto {
public:
    virtual ~Crypto() = default;
    // The operating system's cryptographic random source. False on failure.
    virtual bool randomBytes(std::uint8_t* out, std::size_t n) = 0;
};

std::unique_ptr<Crypto> makeSystemCrypto();

}  // namespace zen
