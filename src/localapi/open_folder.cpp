#include "localapi/open_folder.h"

namespace zen {

void openDownloadFolder(Agent&) {}  // not built yet

}  // namespace zen
