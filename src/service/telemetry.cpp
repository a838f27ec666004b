#include "service/telemetry.h"

namespace zen {

void startTelemetryWorker(Agent&) {}  // not built yet

}  // namespace zen
