// The store model's seam: the account values, the text language, the
// content download, archive files and the frame system's broadcast that the
// cart and the file cache use. The product's hooks are the real calls
// (storeservices.cpp); the native build's answer nothing
// (storeserviceshost.cpp); tests set their own.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"

struct StoreTestHooks {
    uint64_t (*accessMask)();                 // the account's access bits (GcApiGetAccessMask(0))
    uint64_t (*featureMask)();                // its feature bits (GcApiGetFeatureMask(0))
    uint32_t (*productValue)(uint32_t id);    // its owned value of a product value id, 0 when none
    uint32_t (*accountTerritory)();           // its home territory
    uint32_t (*textLanguage)();               // the current text language
    // Asks the content download for files (DownloadRequestFiles).
    int32_t (*requestFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    HFile (*openFile)(uint32_t fileId);       // FileHandleOpenId(id, FILE_OPEN_READ); 0 on failure
    bool (*isFileLoaded)(HFile file);         // FileHandleIsLoaded
    void (*closeFile)(HFile file);            // HandleClose
    void (*broadcast)(uint32_t msgId, void* param);  // FrameBroadcastMessage(msgId, param, null)
};

// Every slot must be set; null restores the defaults.
void StoreSetTestHooks(const StoreTestHooks* hooks);
// The defaults of this build.
const StoreTestHooks* IStoreDefaultHooks();
// The hooks in use.
const StoreTestHooks& IStoreHooks();

// Lets tests offer products (StoreCartIsOffered); nothing is offered after
// IStoreCartSetOffered(nullptr).
void IStoreCartSetOffered(bool (*offered)(uint32_t product));

// StoreCartGetStatus without its full-cart answer: the status by the rules
// alone (what the cart's cascade after a removal asks).
uint32_t IStoreCartGetRuleStatus(const struct StoreCart* cart, uint32_t product);
