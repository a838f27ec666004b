/*
 * Saves a map the website asks for into the configured maps folder. handleDownload checks the JSON
 * body, turns the wished name into a safe one with sanitizeFileName, streams the GET body into an
 * exclusively created temporary file, then either keeps an existing file with the same MD5 or
 * renames the temporary file to a name nobody holds, with getUniqueFilePath supplying new names.
 * Each failure after the temporary file exists removes it, reports the error and answers with a
 * JSON error. A finished download is recorded in the map sync ledger, shown as a balloon tip and
 * counted in telemetry, the last two on spawned tasks.
 */
#include "localapi/download.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/error_report.h"
#include "core/path_text.h"
#include "core/paths.h"
#include "core/time_text.h"
#include "mapsync/ledger.h"
#include "platform/crypto.h"
#include "platform/md5.h"
#include "platform/utf.h"
#include "service/telemetry.h"
#include "ui/tray.h"

namespace zen {
namespace {

namespace fs = std::filesystem;

// The whitespace code points that sanitizeFileName trims from both ends of a name; inside a name
// only the ASCII space is collapsed.
bool isUnicodeSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Stem and extension, the extension from the last "." (empty without one).
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// The first `limit` bytes, backed off so no UTF-8 character is split.
std::string cutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string lowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "Nothing exists there": only a clean not-found counts as free.
bool pathIsFree(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as taken; any error
    // other than not-found, such as access denied, also counts as taken.
    const auto st = fs::symlink_status(u8path(path), ec);
    if (ec) return ec == std::errc::no_such_file_or_directory;
    return st.type() == fs::file_type::not_found;
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(u8path(path), ec);
}

void reportDownloadError(Agent& agent, const std::string& message, Json context) {
    reportError(agent, "MAP_DOWNLOAD_ERROR", message, "", context);
}

void notifyAndCount(Agent& agent, std::string balloonText, Json details) {
    // Both tasks hold copies of their text and JSON; only the agent is held by reference, so it
    // has to outlive the tasks.
    agent.tasks.spawn([&agent, balloonText] { showBalloonTip(agent, "맵 다운로드 완료", balloonText); });
    agent.tasks.spawn([&agent, details] { sendTelemetry(agent, "map_download", details); });
}

std::string textField(const OrderedJson& body, std::string_view key, bool& typeOk) {
    // The key matches regardless of case. Missing or null gives the empty text and leaves typeOk
    // alone; any other non-string value, such as a number or an object, clears typeOk.
    const OrderedJson* v = findKeyIgnoringCase(body, key);
    if (!v || v->is_null()) return "";
    if (!v->is_string()) {
        typeOk = false;
        return "";
    }
    return v->get<std::string>();
}

}  // namespace

std::string sanitizeFileName(const std::string& name) {
    std::u32string text = utf::toUtf32(name);
    auto trimSpace = [](std::u32string& t) {
        while (!t.empty() && isUnicodeSpace(t.front())) t.erase(t.begin());
        while (!t.empty() && isUnicodeSpace(t.back())) t.pop_back();
    };
    std::u32string probe = text;
    trimSpace(probe);
    if (probe.empty()) return "map.scx";

    std::u32string out;
    bool inSpaceRun = false;
    for (char32_t c : text) {
        // C0 and C1 control characters are dropped, which also removes tabs and newlines.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
        if (c == ':') c = '-';
        // Characters Windows does not allow in file names are removed; ':' has already been turned
        // into '-'.
        if (std::u32string_view(U"<>\"/\\|?*").find(c) != std::u32string_view::npos) continue;
        // Runs of ASCII spaces shrink to one. Example: "  My:  Map?.SCM " becomes " My- Map.SCM "
        // in this loop and "My- Map.SCM" after trimming.
        if (c == ' ') {
            if (!inSpaceRun) out += ' ';
            inSpaceRun = true;
            continue;
        }
        inSpaceRun = false;
        out += c;
    }
    // Whitespace is trimmed first, then leading and trailing dots and spaces, so a name such as
    // "..." ends up empty.
    trimSpace(out);
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();

    std::string result = utf::fromUtf32(out);
    // Over 150 bytes the stem is cut to 140 bytes on a character boundary and the extension is
    // kept whole.
    if (result.size() > 150) {
        auto [stem, ext] = splitExtension(result);
        result = cutUtf8(stem, 140) + ext;
    }
    if (result.empty()) return "map.scx";
    // The extension is compared without regard to case: "My- Map.SCM" is returned as is,
    // "notes.txt" becomes "notes.txt.scx" and "map" becomes "map.scx".
    const std::string ext = lowerAscii(splitExtension(result).second);
    if (ext == ".scx" || ext == ".scm") return result;
    return result + ".scx";
}

UniquePath getUniqueFilePath(const std::string& folder, const std::string& name) {
    const char sep = pathtext::nativeSeparator();
    const std::string first = pathtext::join({folder, name}, sep);
    // The name itself is tried first. A name without a dot gets the number at the end: "map" is
    // followed by "map (1)".
    if (pathIsFree(first)) return {first, name, ""};
    const auto [stem, ext] = splitExtension(name);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        const std::string path = pathtext::join({folder, candidate}, sep);
        if (pathIsFree(path)) return {path, candidate, ""};
    }
    // Path and name are empty here; callers must check error before using either.
    return {"", "", "no free file name for " + name + " after " + std::to_string(kMaxNameTries) + " tries"};
}

Digest calculateMD5(const std::string& path) {
    std::ifstream in(u8path(path), std::ios::binary);
    if (!in) return {"", "open " + path + ": cannot read file"};
    auto md5 = makeMd5();
    std::string buf(64 * 1024, '\0');
    // The last short read sets eof and fail, but gcount still counts its bytes, so they are hashed
    // before the loop ends; bad() separates a read error from the end of the file.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0) md5->update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return {"", "read " + path + ": I/O error"};
    return {md5->hexDigest(), ""};
}

std::optional<std::string> prepareMapsFolder(Agent& agent) {
    std::string folder;
    {
        // The setting is copied under the shared lock so directory creation runs without holding
        // it.
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        folder = agent.config.DownloadPath;
    }
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(u8path(folder), ec);  // a failure shows when the file is created
    return folder;
}

TempFile createDownloadTempFile(Agent& agent, const std::string& folder) {
    TempFile temp;
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        std::uint32_t n = 0;
        // The number comes from the platform's random source; when that fails the attempt index is
        // used, so names still differ between attempts.
        if (!agent.os.crypto.randomBytes(reinterpret_cast<std::uint8_t*>(&n), sizeof(n))) n = static_cast<std::uint32_t>(attempt);
        temp.path = pathtext::join({folder, ".tarvo_download_" + std::to_string(n) + ".tmp"}, pathtext::nativeSeparator());
        OpenResult result = OpenResult::Failed;
        // Opened returns the file; Failed stops at once; any other result tries another number, up
        // to kMaxNameTries.
        temp.file = createNewFile(temp.path, result, temp.error);
        if (result == OpenResult::Opened) {
            temp.error.clear();
            return temp;
        }
        if (result == OpenResult::Failed) break;
    }
    // After the loop the file is null, which is what the caller tests, and error keeps the last
    // message from createNewFile.
    temp.file.reset();
    return temp;
}

void handleDownload(Agent& agent, const LocalRequest& request, LocalReply& reply) {
    if (request.method != "POST") return replyError(reply, 405, "Method not allowed");
    const OrderedJson body = decodeJsonBodyLenient(request.body);
    // A body that is not a JSON object, including the discarded value of a malformed body, fails
    // like a non-string field.
    bool typesOk = body.is_object();
    const std::string url = textField(body, "url", typesOk);
    const std::string filename = textField(body, "filename", typesOk);
    const std::string title = textField(body, "title", typesOk);
    if (!typesOk || url.empty()) return replyError(reply, 400, "url is required");

    // filename wins over title; when both are empty sanitizeFileName yields "map.scx".
    const std::string wished = !filename.empty() ? filename : title;
    const auto prepared = prepareMapsFolder(agent);
    if (!prepared) return replyError(reply, 500, kNoMapsFolderMessage);
    const std::string& folder = *prepared;
    const std::string safeName = sanitizeFileName(wished);

    TempFile temp = createDownloadTempFile(agent, folder);
    if (!temp.file) {
        reportDownloadError(agent, "CreateTemp failed: " + temp.error,
                            Json{{"targetDir", folder}, {"url", url}, {"filename", wished}});
        return replyError(reply, 500, temp.error);
    }

    // The body goes straight into the temporary file, a piece at a time.
    int status = 0;
    bool writeFailed = false;
    std::uint64_t written = 0;
    HttpRequest get;
    get.url = url;
    // The status is kept so onBody can refuse the body of any non-200 reply; such a body is never
    // written.
    get.onHead = [&](int s, const HttpHeaders&) { status = s; };
    get.onBody = [&](std::string_view chunk) {
        if (status != 200) return false;
        // A failed write sets writeFailed, so the later check reports it as a write error rather
        // than a fetch error.
        if (!temp.file->write(chunk)) {
            writeFailed = true;
            return false;
        }
        written += chunk.size();
        return true;
    };
    const HttpResult fetched = HttpClient(agent.transport(), std::chrono::seconds(100)).send(std::move(get));
    if (!fetched.response || fetched.response->status != 200) {
        temp.file.reset();
        removeQuietly(temp.path);
        // The reason is the status code when a response arrived, otherwise the client's error
        // text.
        const std::string why = fetched.response ? "HTTP status " + std::to_string(fetched.response->status) : fetched.error;
        reportDownloadError(agent, "Map download GET failed: " + why, Json{{"url", url}, {"filename", wished}});
        return replyError(reply, 502, "Download request failed");
    }
    // Closing before the checks lets a failing close count as a write failure, and the handle is
    // released before the temporary file is removed or renamed.
    const bool closed = temp.file->close();
    temp.file.reset();
    if (writeFailed || !fetched.error.empty() || !closed) {
        removeQuietly(temp.path);
        const std::string why = !fetched.error.empty() ? fetched.error : "write " + temp.path + " failed";
        reportDownloadError(agent, "Failed to write map stream: " + why, Json{{"url", url}, {"filename", wished}});
        return replyError(reply, 500, "Failed to save stream");
    }

    const char sep = pathtext::nativeSeparator();
    const std::string target = pathtext::join({folder, safeName}, sep);
    std::string finalPath = target;
    std::string finalName = safeName;
    std::error_code statEc;
    const auto targetStatus = fs::status(u8path(target), statEc);
    // fs::status follows links; the target counts as a file when it exists and is not a directory.
    // A stat error counts as no file, leaving the move loop to try the name.
    const bool targetIsFile = !statEc && fs::exists(targetStatus) && !fs::is_directory(targetStatus);
    if (targetIsFile) {
        const Digest mine = calculateMD5(temp.path);
        const Digest theirs = calculateMD5(target);
        // Both hashes must succeed and match; a hashing error falls through to saving under a new
        // name. Example: the same map downloaded twice keeps the first file, drops the new copy
        // and reports cached in telemetry.
        if (mine.error.empty() && theirs.error.empty() && mine.hex == theirs.hex) {
            removeQuietly(temp.path);
            std::error_code sizeEc;
            // The reply carries the size of the kept file, or 0 when it cannot be read.
            const auto existingSize = fs::file_size(u8path(target), sizeEc);
            notifyAndCount(agent, safeName + "\n(기존 동일 맵이 유지되었습니다)",
                           Json{{"filename", safeName}, {"title", title}, {"cached", true}});
            return replyJson(reply, {{"ok", true},
                                     {"fileName", safeName},
                                     {"filePath", target},
                                     {"fileSize", sizeEc ? 0 : existingSize}});
        }
    }

    // The move never replaces a file: when another download took the name
    // meanwhile, the next free name is taken.
    bool moved = false;
    bool noFreeName = false;
    std::string moveError;
    for (int attempt = 0; attempt < kMaxNameTries && !moved; ++attempt) {
        // The first try uses the sanitized name unless a file holds it; after that, or once a
        // rename did not go through, getUniqueFilePath supplies the next free name.
        if (targetIsFile || attempt > 0) {
            const UniquePath unique = getUniqueFilePath(folder, safeName);
            if (!unique.error.empty()) {
                moveError = unique.error;
                noFreeName = true;
                break;
            }
            finalPath = unique.path;
            finalName = unique.name;
        }
        // Opened means moved; Failed stops the loop; any other result repeats with a fresh name,
        // up to kMaxNameTries attempts.
        const OpenResult r = renameNoReplace(temp.path, finalPath, moveError);
        if (r == OpenResult::Opened) moved = true;
        if (r == OpenResult::Failed) break;
    }
    if (!moved) {
        removeQuietly(temp.path);
        reportDownloadError(agent, "Failed to move map file: " + moveError,
                            Json{{"destination", finalPath}, {"url", url}, {"filename", finalName}});
        // noFreeName chooses between the too-many-names message and the message pointing at folder
        // permissions.
        return replyError(reply, 500, noFreeName ? "같은 이름의 맵 파일이 너무 많아 새 파일 이름을 정하지 못했습니다."
                                                 : "맵 파일을 저장하지 못했습니다. 저장 폴더 권한을 확인하세요.");
    }

    std::error_code infoEc;
    const auto size = fs::file_size(u8path(finalPath), infoEc);
    // The time is read only when the size was; either error skips the ledger entry while the reply
    // still reports success.
    const auto mtime = infoEc ? fs::file_time_type{} : fs::last_write_time(u8path(finalPath), infoEc);
    if (!infoEc) {
        MapSyncItem item;
        item.RelPath = finalName;
        item.FileName = finalName;
        item.FileSize = static_cast<std::int64_t>(size);
        // File clock to system clock, then whole seconds since the epoch.
        item.ModTime = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(mtime).time_since_epoch()).count();
        item.Status = "duplicate";
        item.Message = "Zenmara 다운로드 맵";
        item.SyncedAt = rfc3339LocalText(std::chrono::system_clock::now());
        // The file is recorded by its bare name, used as both relative path and file name.
        storeMapSyncItem(agent, item, false);
    }
    notifyAndCount(agent, finalName + "\nStarCraft 맵 폴더에 저장되었습니다.", Json{{"filename", finalName}, {"title", title}});
    // fileSize is the number of bytes written from the stream, not a fresh stat of the saved file.
    replyJson(reply, {{"ok", true}, {"fileName", finalName}, {"filePath", finalPath}, {"fileSize", written}});
}

}  // namespace zen
