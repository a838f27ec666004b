#include "localapi/server.h"

namespace zen {

std::string startHTTPServer(Agent&) {
    return "";  // the local web API is not served yet
}

}  // namespace zen
