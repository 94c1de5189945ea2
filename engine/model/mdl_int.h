// Internals of the model files for their tests: the clock of the unused
// list and what the loader did.
#pragma once

#include <cstdint>

struct ModelTestHooks {
    uint32_t (*nowMs)();  // the millisecond clock of the unused list (null: TimeGetCurrentMs)
};
// Installs hooks (null: the defaults). The table must outlive its use.
void ModelSetTestHooks(const ModelTestHooks* hooks);

// Files the loader has opened (stream 2 or a disk file) since the start.
uint32_t ModelFileGetOpenCount();
// Objects in the cache and on the unused list.
uint32_t ModelFileGetCachedCount();
uint32_t ModelFileGetUnusedCount();
// The name of the file being parsed, for the parsers' messages.
const wchar_t* ModelGetCurrentFileName();
