#pragma once
// File operations whose guarantees matter: append-and-flush for the run log,
// atomic replacement for the settings and ledger files. Paths are UTF-8.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zen {

class AppendFile {
public:
    virtual ~AppendFile() = default;
    // One write of the whole text at the end of the file, then a flush to
    // stable storage. False on any failure.
    virtual bool appendAndSync(std::string_view text) = 0;
};

// Opens (creating with mode 0644) for appending; other processes may append too.
std::unique_ptr<AppendFile> openAppendFile(const std::string& path);

// Writes the text to a new temporary file beside the target, flushes it to
// stable storage and renames it over the target, so readers and crashes only
// ever see the old or the new content. Returns an error text, empty on success.
std::string replaceFileAtomically(const std::string& path, std::string_view content);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace zen
