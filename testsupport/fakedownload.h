// A recording fake of the file client behind the download API's seam
// (DownloadSetTestHooks, game/download/dnapi.h), for the tests of the
// download API and of the screens that request files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/filecli/fcapi.h"

namespace vhtest {

struct FakeDownloadRequest {
    std::vector<uint32_t> ids;
    uint32_t options;
    uint32_t sequence;
};

struct FakeDownloadClient {
    std::vector<FakeDownloadRequest> requests;
    std::vector<uint32_t> cancels;
    std::map<uint32_t, unsigned> status;  // absent: 2 (in transfer)
    std::vector<uint32_t> modes;
    FcProgress progress = {};
    unsigned state = 2;
    uint32_t now = 1000;
    unsigned ticks = 0, flushes = 0;
    std::vector<bool> autoFlush;
    uint32_t nextSequence = 100;
    std::vector<uint32_t> starts;  // the host-name flags of each start
    unsigned stops = 0;
    // Whether the client runs: as Install leaves it (true: as after the
    // start-up's download step), then as starts and stops leave it.
    bool running = true;
    // Every call but the polls (progress, status, archive ticks, the clock)
    // as text, e.g. "FcRequestFiles(134812; 2)", "FcSetMode(0x1)".
    std::function<void(const std::wstring&)> onCall;

    // Makes this the file client of the download API and forgets the API's
    // lists and flags; Uninstall restores the real client.
    void Install();
    void Uninstall();
};

}  // namespace vhtest
