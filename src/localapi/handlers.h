#pragma once
// The endpoints of the local web API.
#include "localapi/local_request.h"

namespace zen {

void handleHealth(Agent& agent, const LocalRequest& request, LocalReply& reply);
void handleOpenFolder(Agent& agent, const LocalRequest& request, LocalReply& reply);
void handleLatestReplay(Agent& agent, const LocalRequest& request, LocalReply& reply);
void handleTestError(Agent& agent, const LocalRequest& request, LocalReply& reply);

}  // namespace zen
