#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace zen {

// MD5 of a stream, fed piece by piece (Windows: BCrypt; host: OpenSSL).
class Md5 {
public:
    virtual ~Md5() = default;
    virtual void update(std::string_view data) = 0;
    // 32 lower-case hexadecimal digits; the object is spent afterwards.
    virtual std::string hexDigest() = 0;
};

std::unique_ptr<Md5> makeMd5();

}  // namespace zen
