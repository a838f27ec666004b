#pragma once
// The agent's icon: an ICO file (16 to 256 px, each image a PNG) carried inside
// the program and written out beside the settings for the tray to load.
#include <string>
#include <string_view>

namespace zen {

class Agent;

// The ICO file's bytes as built into the program.
std::string_view embeddedIcon();

// "icon.ico" in the application data folder, written from embeddedIcon when
// (and only when) no such file exists; a write failure is ignored.
std::string getIconPath(Agent& agent);

}  // namespace zen
