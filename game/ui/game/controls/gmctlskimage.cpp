// The skill image's shared icon texture cache and its users' count.
#include "game/ui/game/controls/gmctlskimage.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/controls/gmctltexturecache.h"

namespace {

GmCtlTextureCache* s_iconTextureCache;
uint32_t s_iconTextureCacheReferenceCount;

GmCtlTextureCache* SkillImageCacheOrFail() {
    ASSERT_TEXT(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    return s_iconTextureCache;
}

}  // namespace

void SkillImageCacheAcquire() {
    if (!s_iconTextureCacheReferenceCount) {
        ASSERT_TEXT(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
        s_iconTextureCache = GmCtlTextureCacheCreate();
    }
    ++s_iconTextureCacheReferenceCount;
}

void SkillImageCacheRelease() {
    ASSERT_TEXT(s_iconTextureCacheReferenceCount, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    if (--s_iconTextureCacheReferenceCount)
        return;
    GmCtlTextureCacheDestroy(s_iconTextureCache);
    s_iconTextureCache = nullptr;
}

void SkillImageCacheTrim() {
    GmCtlTextureCacheTrim(SkillImageCacheOrFail(), SKILL_IMAGE_ICONS_KEPT);
}

void SkillImagePrefetchIcons(uint32_t count, const uint32_t* iconFileIdFirst) {
    GmCtlTextureCache* cache = SkillImageCacheOrFail();
    if (!count)
        return;
    ASSERT_TEXT(iconFileIdFirst, "iconFileIdFirst");
    for (uint32_t i = 0; i < count; ++i) {
        if (!iconFileIdFirst[i]) {
            LogMsgA(LOG_WARNING, "SkillImage: icon prefetch entry %u names no file; skipped", i);
            continue;
        }
        GmCtlTextureCacheFind(cache, iconFileIdFirst[i]);
    }
}

GmCtlTextureCache* SkillImageIconCache() {
    return s_iconTextureCache;
}
