// The download stand-in's script for tests: which archive files count as
// present, and the requests it got.
#pragma once

#include <cstdint>
#include <vector>

struct DownloadStandInRequest {
    std::vector<uint32_t> fileIds;
    uint32_t flags;
};

// Forgets the script and the requests; files are then present only when the
// archive opened by DownloadSetupArchive holds them.
void DownloadStandInReset();
void DownloadStandInSetPresent(uint32_t fileId, bool present);
uint32_t DownloadStandInRequestCount();
const DownloadStandInRequest& DownloadStandInLastRequest();
