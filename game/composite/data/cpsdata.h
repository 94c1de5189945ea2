// The composite data: the catalogue of every part a character is composed
// from, read from one archive file (COMPOSITE_DATA_FILE_ID). For each race,
// profession and part type it lists composite ids; for each composite id it
// holds a header and up to eleven archive file ids.
//
// The file, all integers little-endian and unpadded:
//   byte      race count N
//   N x 11 x 20 lists (race, then profession, then type innermost): a
//             16-bit count, then that many 16-bit composite ids
//   records   until the end: a 32-bit header, then one 32-bit file id for
//             each set bit of the header's file mask, lowest bit first;
//             1 to 3 bytes left after the last record are ignored
//
// The tables are process-wide, replaced as a whole by each load, and read
// on the game thread only. The file is content from outside: the parser
// checks every count against the bytes that are there and never asserts on
// them. Out-of-range arguments of the accessors are the caller's fault and
// fatal.
#pragma once

#include <cstdint>

constexpr uint32_t COMPOSITE_DATA_FILE_ID = 13290;

constexpr uint32_t COMPOSITE_DATA_PROFESSIONS = 11;
constexpr uint32_t COMPOSITE_DATA_TYPES = 20;
constexpr uint32_t COMPOSITE_DATA_FILE_SLOTS = 11;
// The characters an id path needs with its terminator (FileIdToPath writes
// three).
constexpr uint32_t FILE_ID_MAX_PATH = 4;

// Header bits of an item record.
enum : uint32_t {
    COMPOSITE_HEADER_FILE_MASK = 0x7FF,     // bit i: file slot i is in the record
    COMPOSITE_HEADER_SKIN_DYE = 0x800,      // the skin-layer images are dyeable
    COMPOSITE_HEADER_OVERLAY = 0x4000,      // geometry added on top of the base part
    COMPOSITE_HEADER_DEV = 0x20000,         // development builds only
    COMPOSITE_HEADER_PROFESSION_SHIFT = 18, // bits 18-21
    COMPOSITE_HEADER_PROFESSION_MASK = 0xF,
    COMPOSITE_HEADER_KIND_SHIFT = 22,       // bits 22-31: the part type
    COMPOSITE_HEADER_ITEM_FIRST = 0x3800000,  // kind 14 and up: item composites
};

// File slots of a record: 0 geometry of sex 0; 1-4 its images (armour layer,
// armour dye mask, skin layer, skin dye mask); 5-9 the same for sex 1; 10 a
// stand-alone model for both sexes.
enum : uint32_t {
    COMPOSITE_SLOT_SEX1 = 5,
    COMPOSITE_SLOT_MODEL = 10,
};

struct CompositeDataItem {
    uint32_t header;
    uint32_t file[COMPOSITE_DATA_FILE_SLOTS];  // archive file ids, 0 = absent
};
static_assert(sizeof(CompositeDataItem) == 48, "an item record is a header and 11 file ids");

inline uint32_t CompositeHeaderKind(uint32_t header) {
    return header >> COMPOSITE_HEADER_KIND_SHIFT;
}
inline uint32_t CompositeHeaderProfession(uint32_t header) {
    return (header >> COMPOSITE_HEADER_PROFESSION_SHIFT) & COMPOSITE_HEADER_PROFESSION_MASK;
}

// Frees the tables and reads archive file fileId into them. A file that
// cannot be opened is fatal ("Failed to open composite data file"); a file
// that does not parse is deleted from the archive (so that the next start
// fetches it again), the archive is set to flush at once, and the program
// stops through the fatal report "Failed to parse composite data file
// (corrupt)".
void CompositeDataLoad(uint32_t fileId);

// Replaces the tables by those of the bytes; false (with a log line naming
// the check that failed, and empty tables) when they do not parse. Reads
// nothing outside data[0 .. length).
bool CompositeDataParse(const void* data, uint32_t length);

// Empties the tables.
void CompositeDataFree();

// The list of composite ids of a part type (< 20) for a race and profession
// (< 11), *count of them, or null with *count 0. An empty list falls back to
// the race of the profession's chapter (chapter - 1, or 0 for chapter 0; a
// race the file lacks counts as 0). Asserts "count",
// "profession < arrsize(s_type[0].count)" and
// "type < arrsize(s_type[0].count[0])".
const uint16_t* CompositeDataGetIds(uint32_t type, uint32_t race, uint32_t profession,
                                    uint32_t* count);

// The record of a composite id; asserts "id != 0" and "id < s_items.Count()".
const CompositeDataItem& CompositeDataGetItem(uint32_t id);
// True when id names a record (not 0, within the table).
bool CompositeDataHasItem(uint32_t id);

// The whole item table and its number of records (record 0 included).
const CompositeDataItem* CompositeDataGetItems(uint32_t* count);

// The number of races the file lists.
uint32_t CompositeDataGetRaceCount();

// Whether file slot `file` (< 11, "file < arrsize(s_fileFlags)") holds an
// image, whose half-resolution companion is file id + 1.
bool CompositeDataIsTextureFile(uint32_t file);

// The id path of a file id into path (pathLength characters, at least
// FILE_ID_MAX_PATH). Asserts "fileId", "!(fileId & FILE_ID_RESERVED_BIT)" and
// "pathLength >= FILE_ID_MAX_PATH"; false as FileIdToPath is.
bool CompositeDataFileIdToPath(uint32_t fileId, wchar_t* path, uint32_t pathLength);
