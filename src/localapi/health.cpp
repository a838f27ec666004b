/*
 * Answers the health check with a JSON status: identity and version, a copy of the download and
 * ladder settings taken under the config lock, whether the game runs, and the ladder sync counters
 * read under the ladder sync lock, each lock held only for its own block.
 */
#include <mutex>
#include <shared_mutex>

#include "core/agent.h"
#include "core/time_text.h"
#include "game/game_client.h"
#include "localapi/handlers.h"

namespace zen {

void handleHealth(Agent& agent, const LocalRequest&, LocalReply& reply) {
    Json body = {{"ok", true}, {"agent", "ZenmaraAgent"}, {"version", agentVersion}};
    {
        std::shared_lock<std::shared_mutex> lock(agent.configLock);
        body["downloadPath"] = agent.config.DownloadPath;
        body["instanceId"] = agent.config.InstanceID;
        body["enableLadderSync"] = agent.config.EnableLadderSync;
    }
    {
        // Held while the game process is looked up, so a ladder writer waits for it.
        std::shared_lock<std::shared_mutex> lock(agent.ladderSyncLock);
        body["starCraftRunning"] = getStarCraftPID(agent) > 0;
        body["ladderSyncChunks"] = agent.ladderSyncChunks;
        body["ladderSyncEntries"] = agent.ladderSyncEntries;
        // The empty text when no ladder sync has happened yet.
        body["ladderSyncLastTime"] = agent.ladderSyncLastTime ? localDateTimeText(*agent.ladderSyncLastTime) : "";
        body["ladderSyncLastStatus"] = agent.ladderSyncLastStatus;
    }
    replyJson(reply, body);
}

}  // namespace zen
