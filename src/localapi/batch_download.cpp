/*
 * Serves a local POST request that downloads a list of maps into the maps folder.
 * handleBatchDownload checks the method and the JSON, resolves the folder with prepareMapsFolder,
 * starts runBatch as a logged task and replies at once with the entry count. runBatch fetches the
 * entries one at a time through fetchInto with a 30 s client and shows tray balloons at the start,
 * on progress and at the end. It then sends telemetry from another task.
 */
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/error_report.h"
#include "core/path_text.h"
#include "core/run_log.h"
#include "core/paths.h"
#include "localapi/download.h"
#include "service/telemetry.h"
#include "ui/tray.h"

namespace zen {
namespace {

namespace fs = std::filesystem;

struct BatchEntry {
    std::string url;
    std::string filename;
    std::string title;
};

// False when `maps` is missing, empty or of the wrong shape.
bool decodeBatch(const std::string& body, std::vector<BatchEntry>& entries) {
    const OrderedJson j = decodeJsonBodyLenient(body);
    const OrderedJson* maps = findKeyIgnoringCase(j, "maps");
    if (!maps || !maps->is_array() || maps->empty()) return false;
    for (const auto& m : *maps) {
        BatchEntry e;
        // A null element becomes an entry with all three fields empty instead of failing the
        // batch.
        if (m.is_null()) {
            entries.push_back(e);
            continue;
        }
        // Any other non-object element, or a present non-null field that is not a string, rejects
        // the whole request.
        if (!m.is_object()) return false;
        for (auto [key, field] : {std::pair{"url", &e.url}, std::pair{"filename", &e.filename}, std::pair{"title", &e.title}}) {
            const OrderedJson* v = findKeyIgnoringCase(m, key);
            if (!v || v->is_null()) continue;
            if (!v->is_string()) return false;
            *field = v->get<std::string>();
        }
        entries.push_back(e);
    }
    return true;
}

// Fetches one map into a temporary file and renames it over the target, so a
// transfer that breaks off leaves no partial file and keeps an earlier one.
// Returns the status of the fetch (0 when nothing answered) and whether it was saved.
std::pair<int, bool> fetchInto(Agent& agent, const HttpClient& client, const BatchEntry& entry, const std::string& folder,
                               const std::string& name) {
    TempFile temp = createDownloadTempFile(agent, folder);
    int status = 0;
    bool writeFailed = false;
    HttpRequest get;
    get.url = entry.url;
    get.onHead = [&](int s, const HttpHeaders&) { status = s; };
    get.onBody = [&](std::string_view chunk) {
        // Returning false stops the body, so a non-200 answer or a missing temp file transfers
        // nothing.
        if (status != 200 || !temp.file) return false;  // without a file only the status matters
        if (!temp.file->write(chunk)) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    const HttpResult r = client.send(std::move(get));
    bool saved = false;
    if (temp.file) {
        const bool closed = temp.file->close();
        temp.file.reset();
        std::string error;
        // Saving needs a 200 answer, every chunk written, a clean close and a successful rename;
        // otherwise the temp file is deleted.
        saved = r.ok() && r.response->status == 200 && !writeFailed && closed &&
                renameReplacing(temp.path, pathtext::join({folder, name}, pathtext::nativeSeparator()), error);
        if (!saved) {
            std::error_code ec;
            fs::remove(u8path(temp.path), ec);
        }
    }
    // The status is reported whenever a response head exists, independently of whether the file
    // was saved.
    return {r.response ? r.response->status : 0, saved};
}

void runBatch(Agent& agent, std::vector<BatchEntry> entries, std::string folder) {
    const int total = static_cast<int>(entries.size());
    showBalloonTip(agent, "맵 일괄 다운로드 시작", "총 " + std::to_string(total) + "개의 맵을 다운로드합니다.");
    const HttpClient client(agent.transport(), std::chrono::seconds(30));
    int saved = 0;
    for (int p = 1; p <= total; ++p) {
        const BatchEntry& entry = entries[static_cast<std::size_t>(p - 1)];
        // The file name is the sanitized filename field, or the title when filename is empty.
        const std::string name = sanitizeFileName(!entry.filename.empty() ? entry.filename : entry.title);
        const auto [status, ok] = fetchInto(agent, client, entry, folder, name);
        if (status != 200) continue;  // skipped silently: no notification, no pause
        if (ok) ++saved;
        // Only entries answered with 200 reach this point. E.g. with 12 entries that all answer,
        // balloons appear after 5, 10 and 12.
        if (p % 5 == 0 || p == total) {
            showBalloonTip(agent, "맵 일괄 다운로드 진행중",
                           "[" + std::to_string(p) + " / " + std::to_string(total) + "] 맵 다운로드 완료");
        }
        // Waits 100 ms between entries; when sleepFor returns false the batch ends with no
        // completion balloon and no telemetry.
        if (!agent.clock->sleepFor(std::chrono::milliseconds(100))) return;
    }
    showBalloonTip(agent, "맵 일괄 다운로드 완료",
                   "총 " + std::to_string(total) + "개 중 " + std::to_string(saved) + "개 맵이 저장되었습니다.");
    const Json details = {{"batch", true}, {"total", total}, {"success", saved}};
    // details is copied into the task, which outlives this frame, while agent is taken by
    // reference.
    agent.tasks.spawn([&agent, details] { sendTelemetry(agent, "map_download", details); });
}

}  // namespace

void handleBatchDownload(Agent& agent, const LocalRequest& request, LocalReply& reply) {
    if (request.method != "POST") return replyError(reply, 405, "Method not allowed");
    std::vector<BatchEntry> entries;
    if (!decodeBatch(request.body, entries)) return replyError(reply, 400, "maps array is required");
    const auto folder = prepareMapsFolder(agent);
    if (!folder) return replyError(reply, 500, kNoMapsFolderMessage);
    // The count is taken before entries is moved into the task below, which leaves it unusable
    // here.
    const std::size_t count = entries.size();
    spawnLoggedTask(agent, "Batch download",
                    [entries = std::move(entries), folder = *folder](Agent& a) { runBatch(a, entries, folder); });
    replyJson(reply, {{"ok", true}, {"message", "Batch download started"}, {"count", count}});
}

}  // namespace zen
