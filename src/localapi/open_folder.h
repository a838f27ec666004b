#pragma once

namespace zen {

class Agent;

// Opens the configured maps folder in Explorer (UI thread).
void openDownloadFolder(Agent& agent);

}  // namespace zen
