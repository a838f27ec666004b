#include "ui/icon.h"
#include "ui/ui_win.h"
#include "platform/wide_win.h"

namespace zen {

HICON loadCustomIcon(Agent& agent) {
    // Size 0 with LR_DEFAULTSIZE: the system's icon size, picked from the file's images.
    HANDLE icon = LoadImageW(nullptr, win::wide(getIconPath(agent)).c_str(), IMAGE_ICON, 0, 0,
                             LR_LOADFROMFILE | LR_DEFAULTSIZE);
    if (icon) return static_cast<HICON>(icon);
    return LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace zen
