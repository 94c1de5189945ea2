// Map manifests: the game server names the content files an instance needs
// (messages 407 and 405 carry two id lists, 406 starts the download), and
// the mission client has them downloaded into the archive, one manifest at a
// time by priority. A completed mission manifest records the mission's
// version in the state store; a game map's manifest tells the UI which skill
// files it brought (0x10000111).
#pragma once

#include <cstdint>

enum : uint32_t {
    MANIFEST_TYPES = 4,          // also: no manifest under download
    MANIFEST_PHASE_NONE = 2,
    MISSION_MSG_SKILL_FILES = 0x10000111,  // MissionSkillFiles
};
// The record of MISSION_MSG_SKILL_FILES: the skill icon files a game map's
// manifest brought, valid while the message is handled.
struct MissionSkillFiles {
    uint32_t count;
    const uint32_t* ids;
};
// What one phase's manifest data may grow to before the manifest is dropped.
constexpr uint32_t MISSION_MANIFEST_DATA_MAX = 1u << 20;

// The download and composite calls the manifests make. The product binds
// the download client and the composites (missionstateio.cpp); tests and
// the native build replace slots (null keeps the default; null restores all).
struct MissionManifestServices {
    int32_t (*requestFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    uint32_t (*deferCall)(uint32_t (*fn)(), bool whenIdle);
    void (*deferCancel)(uint32_t (*fn)());
    void (*cancelAll)();
    bool (*loadingActive)();
    uint32_t (*compositeFiles)(uint32_t count, const uint32_t* partIds, uint32_t* out, uint32_t capacity);
    uint32_t (*compositeAllFiles)(uint32_t* out, uint32_t capacity);
};
const MissionManifestServices* IMissionDefaultManifestServices();
void MissionSetManifestServices(const MissionManifestServices* services);

// Cancels a running manifest download and forgets it, then saves and resets
// the mission state store (the game connection closed).
void MissionCliManifestReset();
// Fills the skill file set (the skills' icon files) once per context.
void MissionCliBuildSkillFileSet();
// Manifest messages 405, 406 and 407 (unpacked); 1 (the connection stays).
int IMissionOnManifest(uint32_t id, const void* message);
// The completion of the manifest under download (what the download client
// calls when its files are in).
uint32_t IMissionManifestComplete();
