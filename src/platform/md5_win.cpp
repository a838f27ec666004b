/*
 * Computes MD5 with the Windows BCrypt API. If opening the provider or creating the hash fails,
 * hash_ stays null, update does nothing and hexDigest returns an empty string.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

#include "platform/md5.h"

namespace zen {
namespace {

class BCryptMd5 final : public Md5 {
public:
    BCryptMd5() {
        if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg_, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
            BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0);
        }
    }
    ~BCryptMd5() override {
        if (hash_) BCryptDestroyHash(hash_);
        // The hash is destroyed first and the provider closed after, the reverse of their
        // creation.
        if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
    }
    void update(std::string_view data) override {
        if (hash_) {
            BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()), 0);
        }
    }
    std::string hexDigest() override {
        // An MD5 digest is 16 bytes, so the result is 32 hex digits.
        unsigned char digest[16] = {0};
        // A failed finish also gives an empty string, never a partial digest.
        if (!hash_ || !BCRYPT_SUCCESS(BCryptFinishHash(hash_, digest, sizeof(digest), 0))) return "";
        std::string hex;
        char buf[3];
        for (unsigned char b : digest) {
            std::snprintf(buf, sizeof(buf), "%02x", b);
            hex += buf;
        }
        return hex;
    }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::unique_ptr<Md5> makeMd5() { return std::make_unique<BCryptMd5>(); }

}  // namespace zen
