/*
 * Converts UTF-8 balloon and tray tip texts to UTF-16, cutting each one to its own unit limit so
 * it fits the fixed-size notification fields.
 */
#include "platform/desktop.h"

#include "platform/utf.h"

namespace zen {

BalloonFields balloonFields(const std::string& title, const std::string& text) {
    return {std::u16string(utf::cutUtf16(utf::toUtf16(title), kBalloonTitleUnits)),
            std::u16string(utf::cutUtf16(utf::toUtf16(text), kBalloonTextUnits))};
}

std::u16string trayTipField(const std::string& tip) {
    return std::u16string(utf::cutUtf16(utf::toUtf16(tip), kTrayTipUnits));
}

}  // namespace zen
