#pragma once

namespace zen {

class Agent;

// Looks for a newer agent; interactive when the user asked from the tray.
void checkUpdate(Agent& agent, bool interactive);

}  // namespace zen
