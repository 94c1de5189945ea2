// The composite data file's reader and its tables.
#include "game/composite/data/cpsdata.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/exe/exearchivefmt.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/const/constchar.h"

namespace {

// One race's lists. Start indexes are kept 32 bits wide: the id pool of a
// large file holds more than 65,535 ids, and 16-bit starts would make later
// lists read earlier ones.
struct CompositeDataRace {
    uint16_t count[COMPOSITE_DATA_PROFESSIONS][COMPOSITE_DATA_TYPES];
    // An index into s_compositeIdPool rather than a pointer, so it holds while the pool still
    // grows.
    uint32_t start[COMPOSITE_DATA_PROFESSIONS][COMPOSITE_DATA_TYPES];
};

// A record's position here is its composite id.
TArray<CompositeDataItem> s_items;
TArray<uint16_t> s_compositeIdPool;
TArray<CompositeDataRace> s_type;

// File slots that hold images: {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}.
const uint8_t s_fileFlags[COMPOSITE_DATA_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

uint16_t CompositeDataReadU16(const uint8_t* at) {
    return (uint16_t)(at[0] | (at[1] << 8));
}

// Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as an int would
// reach the sign bit.
uint32_t CompositeDataReadU32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

// The corrupt-data report: names the check that failed and where.
bool CompositeDataCorrupt(const char* check, uint32_t offset) {
    LogMsgA(LOG_DIAGNOSTIC, "Composite data file: %s at byte %u", check, offset);
    return false;
}

// Appends to the pool and item table, so it needs them empty, and a failure leaves them partly
// filled; CompositeDataParse clears them on both sides. pos never passes length, so length - pos
// cannot wrap.
bool CompositeDataParseTables(const uint8_t* data, uint32_t length) {
    if (length < 1)
        return CompositeDataCorrupt("no race count", 0);
    const uint32_t races = data[0];
    uint32_t pos = 1;
    s_type.SetCount(races, races);
    for (uint32_t race = 0; race < races; ++race) {
        CompositeDataRace& lists = s_type[race];
        for (uint32_t prof = 0; prof < COMPOSITE_DATA_PROFESSIONS; ++prof) {
            for (uint32_t type = 0; type < COMPOSITE_DATA_TYPES; ++type) {
                if (length - pos < 2)
                    return CompositeDataCorrupt("list count past the end", pos);
                const uint32_t count = CompositeDataReadU16(data + pos);
                pos += 2;
                // Compares in ids, not bytes: with 5 bytes left and a count of 3, 5 / 2 = 2 is
                // below 3 and the list is refused.
                if ((length - pos) / 2 < count)
                    return CompositeDataCorrupt("list ids past the end", pos);
                lists.count[prof][type] = (uint16_t)count;
                // Taken before the ids are added, so it is the index of the list's first id. Lists
                // of 2, 0 and 3 ids at the head of the file start at 0, 2 and 2.
                lists.start[prof][type] = s_compositeIdPool.Count();
                for (uint32_t i = 0; i < count; ++i, pos += 2)
                    s_compositeIdPool.Add(CompositeDataReadU16(data + pos));
            }
        }
    }

    bool droppedId = false;
    while (length - pos >= 4) {
        // Zeroed so that slots missing from the mask read as absent.
        CompositeDataItem item = {};
        item.header = CompositeDataReadU32(data + pos);
        pos += 4;
        const uint32_t mask = item.header & COMPOSITE_HEADER_FILE_MASK;
        for (uint32_t slot = 0; slot < COMPOSITE_DATA_FILE_SLOTS; ++slot) {
            // A clear bit takes no bytes in the file. Mask 0x21 is followed by two ids, which go
            // to file[0] and file[5].
            if (!(mask & (1u << slot)))
                continue;
            if (length - pos < 4)
                return CompositeDataCorrupt("file id past the end", pos);
            uint32_t fileId = CompositeDataReadU32(data + pos);
            pos += 4;
            // An id no archive can hold is kept as an absent file, so that it
            // never reaches the archive's path functions.
            if (fileId && ((fileId & FILE_ID_RESERVED_BIT) || fileId > FILE_ID_MAX)) {
                // Logs the first such id of a parse and stays silent on the rest. The record is
                // not in s_items yet, so Count() is the id it is about to get.
                if (!droppedId)
                    LogMsgA(LOG_DIAGNOSTIC,
                            "Composite data file: file id %#x of composite %u is out of range",
                            fileId, s_items.Count());
                droppedId = true;
                fileId = 0;
            }
            item.file[slot] = fileId;
        }
        // Added even when an id was dropped, since leaving a record out would shift the composite
        // ids of those after it.
        s_items.Add(item);
    }
    return true;
}

}  // namespace

void CompositeDataFree() {
    s_items.SetCount(0, 0);
    s_compositeIdPool.SetCount(0, 0);
    s_type.SetCount(0, 0);
}

bool CompositeDataParse(const void* data, uint32_t length) {
    CompositeDataFree();
    if (!CompositeDataParseTables((const uint8_t*)data, length)) {
        CompositeDataFree();
        return false;
    }
    return true;
}

// A race beyond the table gets null without trying the fallback; only an empty list of a known
// race does. Chapter 3 leads to race 2, or to race 0 if the file has just two races.
const uint16_t* CompositeDataGetIds(uint32_t type, uint32_t race, uint32_t profession,
                                    uint32_t* count) {
    ASSERT(count);
    ASSERT_TEXT(profession < COMPOSITE_DATA_PROFESSIONS, "profession < arrsize(s_type[0].count)");
    ASSERT_TEXT(type < COMPOSITE_DATA_TYPES, "type < arrsize(s_type[0].count[0])");
    *count = 0;
    const uint32_t races = s_type.Count();
    if (race >= races)
        return nullptr;
    uint32_t used = race;
    uint32_t found = s_type[race].count[profession][type];
    if (!found) {
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        used = chapter ? chapter - 1 : 0;
        // Race 0 exists here, because race < races has already held.
        if (used >= races)
            used = 0;
        found = s_type[used].count[profession][type];
    }
    if (!found)
        return nullptr;
    *count = found;
    // Points into the pool itself, so it must not be kept across a later parse or
    // CompositeDataFree.
    return s_compositeIdPool.Ptr() + s_type[used].start[profession][type];
}

bool CompositeDataHasItem(uint32_t id) {
    return id && id < s_items.Count();
}

const CompositeDataItem& CompositeDataGetItem(uint32_t id) {
    ASSERT_TEXT(id != 0, "id != 0");
    ASSERT_TEXT(id < s_items.Count(), "id < s_items.Count()");
    return s_items[id];
}

const CompositeDataItem* CompositeDataGetItems(uint32_t* count) {
    ASSERT(count);
    *count = s_items.Count();
    return s_items.Ptr();
}

uint32_t CompositeDataGetRaceCount() {
    return s_type.Count();
}

bool CompositeDataIsTextureFile(uint32_t file) {
    ASSERT_TEXT(file < arrsize(s_fileFlags), "file < arrsize(s_fileFlags)");
    return s_fileFlags[file] & 1;
}

// FileIdToPath is not given pathLength, so the assert is what ties the buffer's size to the path.
bool CompositeDataFileIdToPath(uint32_t fileId, wchar_t* path, uint32_t pathLength) {
    ASSERT(fileId);
    ASSERT(!(fileId & FILE_ID_RESERVED_BIT));
    ASSERT(pathLength >= FILE_ID_MAX_PATH);
    return FileIdToPath(fileId, path);
}
