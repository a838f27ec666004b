/*
 * Reads variables with std::getenv, returning nullopt when unset and a copy of the bytes,
 * unconverted, otherwise.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace zen {
namespace {

class PosixEnvironment final : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }
};

}  // namespace

std::unique_ptr<Environment> makeSystemEnvironment() { return std::make_unique<PosixEnvironment>(); }

}  // namespace zen
