/*
 * Computes MD5 through OpenSSL's EVP digest interface, with one context per object from
 * construction to hexDigest.
 */
#include <openssl/evp.h>

#include <cstdio>

#include "platform/md5.h"

namespace zen {
namespace {

class OpenSslMd5 final : public Md5 {
public:
    OpenSslMd5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~OpenSslMd5() override { EVP_MD_CTX_free(ctx_); }
    void update(std::string_view data) override { EVP_DigestUpdate(ctx_, data.data(), data.size()); }
    std::string hexDigest() override {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        // Finalising ends the digest, which is why the object is spent after this call; len is 16
        // for MD5, giving 32 hex digits.
        EVP_DigestFinal_ex(ctx_, digest, &len);
        std::string hex;
        // Room for two hex digits plus the terminating null.
        char buf[3];
        for (unsigned i = 0; i < len; ++i) {
            std::snprintf(buf, sizeof(buf), "%02x", digest[i]);
            hex += buf;
        }
        return hex;
    }

private:
    EVP_MD_CTX* ctx_;
};

}  // namespace

std::unique_ptr<Md5> makeMd5() { return std::make_unique<OpenSslMd5>(); }

}  // namespace zen
