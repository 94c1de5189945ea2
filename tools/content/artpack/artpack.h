// Puts art files into an archive: the placeholder art of tools/content/make_ui_art.py
// for tests, benchmarks and a developer's run of the client without the
// game's content. Game thread or a tool's main thread.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"

// Reads <folder>\art.txt ("<file id> <file name>" a line) and writes each
// named file of the folder as stream 0 of its id into the archive (null: the
// default archive). Returns the files written; a line that cannot be read
// or a file that cannot be stored is logged and skipped (*failed counts
// them when given).
uint32_t ArtPackFolder(HArchive archive, const wchar_t* folder, uint32_t* failed);
