// The file front end of the native build: files live in memory, by path
// (compared exactly), so that a test or a fuzz target gives a parser the
// files it names without touching the disk. The calls of base/rtl/file.h
// keep their contracts; the text decoding follows them (UTF-16 with its
// mark, byte-swapped UTF-16, else the code page: Latin-1 here).
#pragma once

#include <cstddef>

// Makes path a file holding bytes (replacing any earlier content).
void HostFileSet(const wchar_t* path, const void* data, size_t bytes);

// Removes every file.
void HostFileClearAll();
