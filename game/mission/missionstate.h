// The mission client's files and their formats: the mission state store
// (archive file 5: the version each mission's content had when it was last
// fetched, and which of them are known to be current), the map manifests'
// id lists, and the reconnect record (archive file 11) that lets a restarted
// client return to its last instance within ten minutes. Every reader takes
// its bytes as outside input: a bad file becomes an empty store or no record.
#pragma once

#include <cstdint>
#include <vector>

#include "game/const/constmission.h"

enum : uint32_t {
    MISSION_STORE_FILE_ID = 5,
    MISSION_RECONNECT_FILE_ID = 11,
    MISSION_STORE_RIFF_TYPE = 4,
    MISSION_RECONNECT_BYTES = 73,
    MISSION_RECONNECT_VERSION = 1,
    MISSION_RECONNECT_MAX_MINUTES = 10,
};
// The mask's size: one bit per mission.
constexpr uint32_t MISSION_STORE_MASK_BYTES = 112;
// A mask older than a day (FILETIME units) is forgotten on load.
constexpr uint64_t MISSION_STORE_MASK_LIFETIME = 864000000000ull;

// Store flags.
enum : uint32_t {
    MISSION_STORE_DIRTY = 0x2,
    MISSION_STORE_LOADED = 0x4,
};

struct MissionStore {
    uint32_t values[MISSIONS];
    uint8_t mask[MISSION_STORE_MASK_BYTES];
    uint32_t flags;
    uint64_t stamp;  // FILETIME of the mask's last reset
};

// What the store and the record read, write and ask the clock. The product
// uses the default archive, TimeGetMinutes, the system clock and the
// program's build; tests replace slots (null slots keep the default; null
// restores every default).
struct MissionFileIo {
    // The whole file; false when it is missing or unreadable.
    bool (*read)(uint32_t fileId, std::vector<uint8_t>* out);
    // False when the file cannot be opened or written.
    bool (*write)(uint32_t fileId, const void* data, uint32_t bytes);
    void (*remove)(uint32_t fileId);
    uint64_t (*nowFiletime)();
    int32_t (*nowMinutes)();
    uint32_t (*build)();
};
void MissionSetFileIo(const MissionFileIo* io);
// The build's own (missionstateio.cpp, or missionstatehost.cpp where there
// is no archive).
const MissionFileIo* IMissionDefaultFileIo();
const MissionFileIo& IMissionFileIo();

// 877 versions 0, mask 0, stamp 0, flags dirty.
void MissionStoreReset(MissionStore* store);
// Takes a store image (a chunked file of type 4 with the stamp, mask and
// versions chunks); false, with the store reset, for anything else. A stamp
// at most a day older than now keeps the mask and leaves the store clean;
// an older one clears the mask, stamps now and marks the store dirty.
bool MissionStoreReadImage(MissionStore* store, uint32_t bytes, const void* data, uint64_t now);
// Appends the store image.
void MissionStoreBuildImage(const MissionStore& store, std::vector<uint8_t>* out);
// Reads file 5 once (a failed read leaves an empty dirty store); always
// leaves the store loaded.
void MissionStoreLoad(MissionStore* store);
// Writes a loaded, dirty store; it stays dirty when the write fails. 0 only
// for a failed write, else 1 (also with nothing to write).
int MissionStoreSave(MissionStore* store);
// Marks a mission current at a version (loading first when needed);
// mission below MISSIONS (the caller checks server values).
void MissionStoreSetValue(MissionStore* store, uint32_t mission, uint32_t version);
bool MissionStoreIsCurrent(const MissionStore& store, uint32_t mission);

// A manifest's id list: u16 count, u32 first value, then deltas (a byte
// b < 254 adds b + 1; 254 then u16 w adds w + 255; 255 then u32 d adds d),
// every running value an entry. Empty data and count 0 are an empty list.
// False, with out cleared, for data that ends inside a field.
bool MissionManifestDecode(uint32_t bytes, const void* data, std::vector<uint32_t>* out);

// The game connect a reconnect record returns to.
struct MissionConnectRecord {
    uint32_t value;
    uint32_t map;
    uint32_t mapFlag;
    uint32_t server[6];  // the auth server's six-word server record, passed through
    uint32_t word;
    uint32_t guildMark;
    uint32_t secondWord;
};

// The 73-byte record: version 1, build, value, map, map flag, the server
// record, the connect words, the character id, the minute of writing and
// the CRC-32 of the bytes before it.
void MissionReconnectBuild(const MissionConnectRecord& record, const uint8_t id[16], uint32_t build,
                           int32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]);
// True for a record of exactly 73 bytes, version 1, the given build, a good
// CRC and written 0 to 10 minutes before now; else out and id are zeroed.
bool MissionReconnectParse(uint32_t bytes, const void* data, uint32_t build, int32_t nowMinutes,
                           MissionConnectRecord* out, uint8_t id[16]);
// File 11: written (deleted instead when keep is false), read, deleted.
void MissionReconnectWrite(const MissionConnectRecord& record, const uint8_t id[16], bool keep);
bool MissionReconnectRead(MissionConnectRecord* out, uint8_t id[16]);
void MissionReconnectDelete();
