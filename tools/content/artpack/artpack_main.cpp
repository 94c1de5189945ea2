// artpack <archive> <folder>: writes the art listed in <folder>\art.txt into
// the archive (created when missing), e.g. the placeholder art of
// tools/content/make_ui_art.py for a developer's run of the client. Exit code 1 when
// a file could not be stored.
#include <cstdio>

#include "base/rtl/handle.h"
#include "tools/content/artpack/artpack.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: artpack <archive> <folder>\n");
        return 2;
    }
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(argv[1], FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!archive) {
        std::fprintf(stderr, "artpack: cannot open %ls (error %u)\n", argv[1], error);
        return 1;
    }
    uint32_t failed = 0;
    const uint32_t written = ArtPackFolder(archive, argv[2], &failed);
    HandleClose(archive);
    std::printf("artpack: %u files written, %u failed\n", written, failed);
    return failed ? 1 : 0;
}
