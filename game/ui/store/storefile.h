// The store file cache: the store's pictures (product pictures and skill
// icons) are archive files that may not be here yet. The first ask for a
// file requests its download and keeps a handle open on it until its data
// is loaded; the ask that finds it loaded broadcasts STORE_MSG_FILE_READY
// with its id, once per file. A process-wide table of the store, UI thread
// only; the store frame fills it for whole categories and releases it when
// it goes.
#pragma once

#include <cstdint>

#include "game/const/constaccount.h"

constexpr uint32_t STORE_FILE_DOWNLOAD_FLAGS = 0x10;

// Asks for the file (id 0: none) and answers 1 when its data is loaded;
// closeWhenReady 1 closes the handle once the file is ready.
uint32_t StoreFileIsReady(uint32_t fileId, uint32_t closeWhenReady);
// Asks, without answering or closing, for the four pictures of every row of
// the category list that belongs to the current regional variant.
void StoreFileRequestCategory(const StoreCategory& category);
// Closes every handle and forgets every file.
void StoreFileReleaseAll();
// Files the cache knows (tests).
uint32_t IStoreFileGetCount();
