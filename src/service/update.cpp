#include "service/update.h"

namespace zen {

void checkUpdate(Agent&, bool) {}  // not built yet

}  // namespace zen
