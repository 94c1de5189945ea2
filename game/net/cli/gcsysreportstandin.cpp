// Stand-in of the platform layer's system description until it exists: the
// record's version (3) and size (92) and nothing else known of the machine
// (every other field 0). The auth connection sends it once per connection.
#include <cstring>

#include "game/net/cli/gcapi_int.h"

void GcApiGetSystemReport(uint8_t report[GC_SYSTEM_REPORT_BYTES]) {
    memset(report, 0, GC_SYSTEM_REPORT_BYTES);
    const uint16_t version = 3;
    const uint16_t size = GC_SYSTEM_REPORT_BYTES;
    memcpy(report, &version, 2);
    memcpy(report + 2, &size, 2);
}
