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

// A file being written from a stream (a download).
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool write(std::string_view data) = 0;
    // Flushes and closes; false when anything written was lost.
    virtual bool close() = 0;
};

enum class OpenResult { Opened, Exists, Failed };

// Creates a new file; never opens one that exists (mode 0666 before umask).
std::unique_ptr<OutputFile> createNewFile(const std::string& path, OpenResult& result, std::string& error);

// Renames within one volume without ever replacing an existing target.
// Returns Exists when the target is taken, Failed with the error otherwise.
OpenResult renameNoReplace(const std::string& from, const std::string& to, std::string& error);
// Renames over an existing target.
bool renameReplacing(const std::string& from, const std::string& to, std::string& error);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace zen
