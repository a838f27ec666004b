#pragma once
#include <memory>
#include <optional>
#include <string>

namespace zen {

// Environment variables as UTF-8 (Windows: read through the W API so that
// Korean user names survive).
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
};

std::unique_ptr<Environment> makeSystemEnvironment();

}  // namespace zen
