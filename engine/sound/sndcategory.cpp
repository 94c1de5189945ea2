// Sound categories: volume offsets, room levels, default types and above
// all limits on how many sounds of a kind play at once, read from one
// profile file of the archive. The limits breathe between MinSounds and
// MaxSounds with the load of the whole sound system.
#include <cmath>
#include <cstdint>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "engine/sound/sndsound_int.h"

namespace {

using CategoryHash = THash<SndCategory, THashKeyVal<uint32_t>>;

// Owns the categories: SndCategoryGet adds them on first use, and only SndCategoriesDelete unlinks
// and frees them.
CategoryHash s_categories;
// Set when a loaded section asks for solo and cleared in SndCategoriesDelete. While it is set,
// SndCategoryUpdateLimit closes each category that is not solo itself.
bool s_anySolo;
// Remembers a failed load so that SndCategoryGet gives later categories the wider limits. Deleting
// the categories leaves it as it is; the next load resets it.
bool s_loadFailed;

// Sets up the slots on first use. The entry points that touch the table come through here or
// Lookup, so none of them depends on an earlier call.
void TableInit() {
    if (!s_categories.SlotCount())
        s_categories.Init(HASH_LINK_OFFSET(SndCategory, hashLink), 8);
}

SndCategory* Lookup(uint32_t key) {
    TableInit();
    return s_categories.FindMatch(key, [key](const SndCategory* c) { return c->key == key; });
}

struct KeyDefault {
    const wchar_t* name;
    int value;
};

// The keys of a category section, in the order of the record's fields.
enum { KEY_VOLUME, KEY_EFFECTS, KEY_MIN, KEY_MAX, KEY_TYPE, KEY_3D, KEY_SOLO, KEY_MUTE, KEY_COUNT };
// Rows are found by KEY_ index, and the assert below checks only their number, so a new key must
// go into the same place in both lists. Each value serves both as the default for an absent key
// and as the replacement for one out of range.
const KeyDefault s_keys[] = {
    {L"Volume", 0},     {L"Effects", -10000}, {L"MinSounds", 4}, {L"MaxSounds", 8},
    {L"SoundType", 0},  {L"3DMode", 0},       {L"Solo", 0},      {L"Mute", 0},
};
static_assert(sizeof(s_keys) / sizeof(s_keys[0]) == KEY_COUNT);

void LogLoadFailure(const wchar_t* path) {
    FileRef ref;
    FileRefInit(&ref, path);
    LogMsg(LOG_DIAGNOSTIC, L"Sound: Failed to load category init file %s", ref.Str());
}

// A value of the file outside what the sound system can use takes the key's
// default, with a log line.
void CheckRange(const wchar_t* section, int* values, unsigned key, int low, int high) {
    // Both bounds are allowed. MinSounds -3 against 0..INT32_MAX fails and becomes 4, while 0
    // stays.
    if (values[key] >= low && values[key] <= high)
        return;
    // The line prints the rejected value, so it has to come before the overwrite.
    LogMsg(LOG_DIAGNOSTIC, L"Sound: Category '%s' has %s %d outside %d..%d; using %d", section,
           s_keys[key].name, values[key], low, high, s_keys[key].value);
    values[key] = s_keys[key].value;
}

}  // namespace

void SndCategory::DecPlaying() {
    ASSERT_TEXT(playing > 0, "m_category->GetNumPlaying()");
    --playing;
}

// Never returns null: an unknown key gets a new category, which stays in the table.
SndCategory* SndCategoryGet(uint32_t key) {
    if (SndCategory* found = Lookup(key))
        return found;
    SndCategory* category = new SndCategory;
    category->key = key;
    if (s_loadFailed) {
        category->minSounds = 4;
        category->limit = 8;
        category->maxSounds = 12;
    }
    s_categories.Add(category, key);
    return category;
}

// An unknown key adds no category of its own here; at most the default category is created on the
// way.
SndCategory* SndCategoryFind(uint32_t key) {
    if (SndCategory* found = Lookup(key))
        return found;
    return SndGetDefaultCategory();
}

SndCategory* SndGetDefaultCategory() {
    return SndCategoryGet(SND_CATEGORY_DEFAULT);
}

SndCategory* SndGetMusicCategory() {
    return SndCategoryGet(SND_CATEGORY_MUSIC);
}

void SndCategoryUpdateLimit(SndCategory* category) {
    // Mute wins over solo, so a category with both set still gets 0. These cases bypass the dead
    // band below and take effect at once.
    if ((s_anySolo && !category->solo) || category->mute) {
        category->limit = 0;
        return;
    }
    const float wanted = (float)category->minSounds +
                         (float)(category->maxSounds - category->minSounds) * SndGetLoadFactor();
    const int32_t c = (int32_t)std::lround(wanted);
    const int32_t difference = c - category->limit;
    // A change of 1 is ignored so that the limit does not flicker with small load changes. With
    // 4..8 at load 0.5 the wanted limit is 6: a limit of 8 moves to 6, a limit of 5 stays.
    if (difference > 1 || difference < -1)
        category->limit = c;
}

uint32_t SndCategory3dModeFlags(int32_t mode) {
    switch (mode) {
    case 1:
        return SND_FLAG_3D | SND_FLAG_DISTANCE;
    case 2:
        return SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_MOVABLE;
    default:
        return 0;
    }
}

SndCategory* ISndCategoryFirst() {
    TableInit();
    return s_categories.Head();
}

SndCategory* ISndCategoryNext(const SndCategory* category) {
    return s_categories.Next(category);
}

// The interface the front drives.

bool SndCategoriesLoad(const wchar_t* path) {
    s_loadFailed = false;
    // A null or empty path counts as a failed load but logs nothing.
    if (!path || !*path) {
        s_loadFailed = true;
        return false;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        LogLoadFailure(path);
        s_loadFailed = true;
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        const unsigned chars = StrLen(section);
        if (chars > SND_CATEGORY_NAME_CHARS) {
            LogMsg(LOG_DIAGNOSTIC, L"Sound: Category name '%s' is longer than seven characters",
                   section);
            continue;
        }
        int values[KEY_COUNT];
        for (unsigned k = 0; k < KEY_COUNT; ++k)
            values[k] = ProfileGetInt(profile, section, s_keys[k].name, s_keys[k].value, 0);
        // Only these four keys are checked; volume, effects, solo and mute are taken as read.
        CheckRange(section, values, KEY_TYPE, 0, (int)SND_NUM_TYPES - 1);
        CheckRange(section, values, KEY_3D, 0, 2);
        CheckRange(section, values, KEY_MIN, 0, INT32_MAX);
        CheckRange(section, values, KEY_MAX, 0, INT32_MAX);
        // Names are ASCII; anything else cannot be part of a key.
        char name[SND_CATEGORY_NAME_CHARS + 1] = {};
        // The length test above keeps i inside the buffer, and the zero fill leaves the terminator
        // in place.
        for (unsigned i = 0; i < chars; ++i)
            name[i] = section[i] < 0x80 ? (char)section[i] : '?';
        // A category that already exists is filled in again in place, so pointers to it stay good.
        SndCategory* category = SndCategoryGet(SndNameKey(name));
        category->volume = values[KEY_VOLUME];
        category->effects = values[KEY_EFFECTS];
        category->minSounds = values[KEY_MIN];
        category->maxSounds = values[KEY_MAX];
        category->limit = values[KEY_MAX];
        category->soundType = values[KEY_TYPE];
        category->mode3d = values[KEY_3D];
        category->solo = values[KEY_SOLO];
        category->mute = values[KEY_MUTE];
        // Must precede the limit update below, which reads the flag. Sections read before the
        // first solo one keep their limits until SndCategoriesUpdateLimits runs.
        if (category->solo)
            s_anySolo = true;
        for (unsigned i = 0; i <= SND_CATEGORY_NAME_CHARS; ++i)
            category->name[i] = name[i];
        SndCategoryUpdateLimit(category);
    }
    HandleClose(sections);
    HandleClose(profile);
    return true;
}

void SndCategoriesUpdateLimits() {
    TableInit();
    for (SndCategory* c = s_categories.Head(); c; c = s_categories.Next(c))
        SndCategoryUpdateLimit(c);
}

// Pointers from SndCategoryGet or SndCategoryFind dangle after this call.
void SndCategoriesDelete() {
    TableInit();
    while (SndCategory* c = s_categories.Head()) {
        s_categories.Unlink(c);
        delete c;
    }
    s_anySolo = false;
}

int32_t SndCategoryGetVolume(uint32_t key) {
    return SndCategoryFind(key)->volume;
}
