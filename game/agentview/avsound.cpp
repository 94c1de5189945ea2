// The agent sounds: the hit, crowd, body, footstep and model sound tables
// and the hit window.
#include "game/agentview/avsound.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avsound_int.h"

namespace {

// Play flags: a one-shot without handle, and the scripted sounds (which
// keep a handle for their parameters); priority adds "important".
constexpr uint32_t AV_SOUND_FLAGS_ONESHOT = 0x41;
constexpr uint32_t AV_SOUND_FLAGS_SCRIPTED = 0x1;
constexpr uint32_t AV_SOUND_FLAG_PRIORITY = 0x2000;

constexpr uint32_t AvSoundOneShot(bool priority) {
    return priority ? AV_SOUND_FLAGS_ONESHOT | AV_SOUND_FLAG_PRIORITY : AV_SOUND_FLAGS_ONESHOT;
}
constexpr uint32_t AvSoundScripted(bool priority) {
    return priority ? AV_SOUND_FLAGS_SCRIPTED | AV_SOUND_FLAG_PRIORITY : AV_SOUND_FLAGS_SCRIPTED;
}
static_assert(AvSoundOneShot(true) == 0x2041 && AvSoundScripted(true) == 0x2001);

// Script parameters.
constexpr uint32_t AV_SOUND_KEY_HIT_A = 0xD2064289;
constexpr uint32_t AV_SOUND_KEY_HIT_B = 0xD204D98E;
constexpr uint32_t AV_SOUND_KEY_PROJECTILE_MS = 0xF604410C;
constexpr uint32_t AV_SOUND_KEY_SKILL_A = 0x590BA63D;
constexpr uint32_t AV_SOUND_KEY_SKILL_C = 0x590BC47E;
constexpr uint32_t AV_SOUND_KEY_SKILL_B_BIT = 0x590BC668;

// Other files.
constexpr uint32_t AV_SOUND_FILE_PROJECTILE = 301114;
constexpr uint32_t AV_SOUND_FILE_SKILL = 276806;
constexpr uint32_t AV_SOUND_FILE_EFFECT0 = 230194;

// --- Hits.
constexpr uint32_t AV_SOUND_HIT_CLASSES = 7;     // weapon classes 1..7 have material rows
constexpr uint32_t AV_SOUND_MATERIALS = 10;      // material bits 1 .. 512
constexpr uint32_t AV_SOUND_SINGLE_CLASSES = 15;  // classes 8..14 have a single hit sound

struct AvSoundHitRow {
    uint32_t weaponClass;
    uint32_t materialBit;
    uint32_t fileId;
};

// The hit sounds by weapon class and material bit.
constexpr AvSoundHitRow s_hitRows[] = {
    {1, 1, 79815}, {1, 2, 87269}, {1, 4, 79822}, {1, 8, 79828}, {1, 16, 175198},
    {1, 32, 89729}, {1, 64, 79839}, {1, 128, 79840}, {1, 256, 175204}, {1, 512, 79839},
    {2, 1, 78310}, {2, 2, 111855}, {2, 4, 78332}, {2, 8, 78343}, {2, 16, 175210},
    {2, 32, 111855}, {2, 64, 78354}, {2, 128, 78522}, {2, 256, 175214}, {2, 512, 78354},
    {3, 1, 78959}, {3, 2, 78970}, {3, 4, 78981}, {3, 8, 78986}, {3, 16, 175220},
    {3, 32, 111856}, {3, 64, 79008}, {3, 128, 79019}, {3, 256, 175221}, {3, 512, 79008},
    {4, 1, 175238}, {4, 2, 175249}, {4, 4, 175260}, {4, 8, 175271}, {4, 16, 175272},
    {4, 32, 175283}, {4, 64, 175294}, {4, 128, 175300}, {4, 256, 175311}, {4, 512, 175294},
    {5, 1, 205556}, {5, 2, 205567}, {5, 4, 205578}, {5, 8, 205589}, {5, 16, 205590},
    {5, 32, 205601}, {5, 64, 205612}, {5, 128, 205623}, {5, 256, 205634}, {5, 512, 205612},
    {6, 1, 205645}, {6, 2, 205656}, {6, 4, 205667}, {6, 8, 205678}, {6, 16, 205679},
    {6, 32, 205690}, {6, 64, 205701}, {6, 128, 205712}, {6, 256, 205723}, {6, 512, 205701},
    {7, 1, 80405}, {7, 2, 79041}, {7, 4, 79050}, {7, 8, 79504}, {7, 16, 175316},
    {7, 32, 111857}, {7, 64, 79085}, {7, 128, 79096}, {7, 256, 175320}, {7, 512, 79085},
};
static_assert(sizeof(s_hitRows) / sizeof(s_hitRows[0]) == 70);
static_assert(sizeof(s_hitRows) / sizeof(s_hitRows[0]) == AV_SOUND_HIT_CLASSES * AV_SOUND_MATERIALS);

// The crowd layer by weapon class (0: none).
constexpr uint32_t s_crowdSounds[AV_SOUND_HIT_CLASSES + 1] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
static_assert(sizeof(s_crowdSounds) / sizeof(s_crowdSounds[0]) == 8);

// The single hit sound of classes 8..14 (0: none).
constexpr uint32_t s_singleHitSounds[AV_SOUND_SINGLE_CLASSES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860};
static_assert(sizeof(s_singleHitSounds) / sizeof(s_singleHitSounds[0]) == 15);

// Class 0: the hitting model's sequences to try for each material bit
// position, then the general one, then class 3's table row.
constexpr uint32_t s_materialSequences[AV_SOUND_MATERIALS][2] = {
    {806578638, 826983065},  {884784963, 869891175},   {805475742, 826983065},   {855172141, 1276035755},
    {926079853, 855172141},  {869891175, 884784963},   {1276035755, 855172141},  {826983065, 806578638},
    {806311401, 826983065},  {1276035755, 855172141},
};
static_assert(sizeof(s_materialSequences) / sizeof(s_materialSequences[0]) == 10);
constexpr uint32_t AV_SOUND_SEQ_HIT_ANY = 924021974;
constexpr uint32_t AV_SOUND_CLASS0_FALLBACK_CLASS = 3;

// The hit window: four buckets of 1.5 s.
constexpr unsigned AV_SOUND_BUCKETS = 4;
constexpr double AV_SOUND_BUCKET_SECONDS = 1.5;
constexpr unsigned AV_SOUND_QUIET_BUCKETS = 8;  // this long without a hit empties the window
constexpr uint32_t AV_SOUND_CROWD_ABOVE = 15;
constexpr uint32_t AV_SOUND_CROWD_CHANCE = 6;

// --- Body sounds: the first matching flag of each body kind.
struct AvSoundBodyRow {
    uint32_t flag;
    uint32_t fileId[2];  // body kind 0, body kind 1
};
constexpr AvSoundBodyRow s_bodySounds[] = {
    {0x20, {230139, 230128}},
    {0x2, {230040, 230029}},
    {0x200, {230106, 230095}},
    {0x40, {230073, 230062}},
};
static_assert(sizeof(s_bodySounds) / sizeof(s_bodySounds[0]) == 4);

// --- Footsteps: (tile type - 1) x 20 + (step kind - 1) x 2 + foot.
constexpr uint32_t AV_SOUND_FOOTSTEPS = 240;
constexpr uint32_t s_footstepSequences[] = {
#include "game/agentview/avsound_footsteps.inc"
};
static_assert(sizeof(s_footstepSequences) / sizeof(s_footstepSequences[0]) == AV_SOUND_FOOTSTEPS);

// --- The model sound sequences of AvSoundPlayModelSound.
constexpr uint32_t s_modelSoundSequences[] = {806292136, 3230871893, 2636384936, 1336243650, 2140786525, 847390831};
constexpr uint32_t AV_SOUND_MODEL_SOUNDS = 6;
static_assert(sizeof(s_modelSoundSequences) / sizeof(s_modelSoundSequences[0]) == AV_SOUND_MODEL_SOUNDS);

// --- Weapon stances: weapon type -> sound class (others 3).
struct AvSoundStanceRow {
    uint32_t weaponType;
    uint32_t soundClass;
};
constexpr AvSoundStanceRow s_weaponStances[] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {13, 10}, {8, 14}, {11, 11}};
constexpr uint32_t AV_SOUND_STANCE_DEFAULT = 3;

struct AvSoundState {
    // The hit table by class 1..7 and material bit position (0: none).
    uint32_t hitTable[AV_SOUND_HIT_CLASSES + 1][AV_SOUND_MATERIALS] = {};
    // The hit window: the start of the oldest bucket (trigger clock seconds),
    // the index of the oldest bucket, the hits in each and their total.
    double windowStart = 0;
    unsigned oldest = 0;
    uint32_t buckets[AV_SOUND_BUCKETS] = {};
    uint32_t total = 0;
    double bucketLength = AV_SOUND_BUCKET_SECONDS;
    double bucketInverse = 1.0 / AV_SOUND_BUCKET_SECONDS;
    // The files of a model's sequence while one is chosen (empty between
    // calls).
    TArray<const wchar_t*> reusableFiles;
    CRandom random;
    // A footstep on tile type 0 was logged on this map.
    bool loggedTileZero = false;
};

AvSoundState s_avSound;
const AvSoundTestHooks* s_avSoundHooks;

uint32_t AvSoundRandom() {
    return s_avSound.random.Next();
}

void AvSoundSequenceFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files) {
    if (s_avSoundHooks)
        s_avSoundHooks->sequenceFiles(model, key, files);
    else
        ModelGetSequenceFiles(model, key, files);
}

void AvSoundPosition(const MathVec3* p, float out[3]) {
    out[0] = p->x;
    out[1] = p->y;
    out[2] = p->z;
}

// Plays a path once at p (no handle).
void AvSoundPlayPathOnce(const wchar_t* path, const MathVec3* p, bool priority) {
    float at[3];
    AvSoundPosition(p, at);
    SndPlay3d(path, AvSoundOneShot(priority), at, 0.0f);
}

HSound AvSoundPlayFileOnce(uint32_t fileId, const MathVec3* p, bool priority) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    float at[3];
    AvSoundPosition(p, at);
    return SndPlay3d(path, AvSoundOneShot(priority), at, 0.0f);
}

// Starts a scripted sound: the caller sets its parameters and lets it go
// (AvSoundLetGo). Null when nothing plays.
HSound AvSoundStartScripted(const wchar_t* path, const MathVec3* p, bool priority) {
    float at[3];
    AvSoundPosition(p, at);
    return SndPlay3d(path, AvSoundScripted(priority), at, 0.0f);
}

HSound AvSoundStartScriptedFile(uint32_t fileId, const MathVec3* p, bool priority) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    return AvSoundStartScripted(path, p, priority);
}

// The sound plays to its end without its handle.
void AvSoundLetGo(HSound sound) {
    SndDetach(sound);
    HandleClose(sound);
}

// Moves the hit window on to now; returns the bucket of now.
unsigned AvSoundAdvanceWindow(double now) {
    AvSoundState& s = s_avSound;
    const double since = now - s.windowStart;
    // A clock that went back (a new map restarts it) or a long quiet time
    // starts the window afresh.
    if (since < 0 || since >= AV_SOUND_QUIET_BUCKETS * s.bucketLength) {
        for (uint32_t& bucket : s.buckets)
            bucket = 0;
        s.total = 0;
        s.oldest = 0;
        s.windowStart = now;
        return 0;
    }
    while (now - s.windowStart >= AV_SOUND_BUCKETS * s.bucketLength) {
        s.total -= s.buckets[s.oldest];
        s.buckets[s.oldest] = 0;
        s.windowStart += s.bucketLength;
        s.oldest = (s.oldest + 1) % AV_SOUND_BUCKETS;
    }
    unsigned offset = (unsigned)((now - s.windowStart) * s.bucketInverse);
    if (offset >= AV_SOUND_BUCKETS)
        offset = AV_SOUND_BUCKETS - 1;  // rounding at the window's end
    return (s.oldest + offset) % AV_SOUND_BUCKETS;
}

// One of the set bits of materials (not 0), chosen at random when several
// are set.
uint32_t AvSoundChooseMaterial(uint32_t materials) {
    const unsigned bits = (unsigned)std::popcount(materials);
    if (bits > 1) {
        for (uint32_t clears = AvSoundRandom() % bits; clears; --clears)
            materials &= materials - 1;
    }
    return materials & (0u - materials);
}

uint32_t AvSoundTableFile(uint32_t weaponClass, uint32_t bitPosition) {
    if (weaponClass < 1 || weaponClass > AV_SOUND_HIT_CLASSES || bitPosition >= AV_SOUND_MATERIALS)
        return 0;
    return s_avSound.hitTable[weaponClass][bitPosition];
}

}  // namespace

// ---------------------------------------------------------------------------

void AvSoundSetTestHooks(const AvSoundTestHooks* hooks) {
    s_avSoundHooks = hooks;
}

namespace {

void (*s_avSoundRecorder)(const char* line);

// True when a test recorder took the call.
bool AvSoundRecorded(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool AvSoundRecorded(const char* format, ...) {
    if (!s_avSoundRecorder)
        return false;
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_avSoundRecorder(line);
    return true;
}

}  // namespace

void AvSoundSetRecorder(void (*record)(const char* line)) {
    s_avSoundRecorder = record;
}

void AvSoundSeedRandom(uint32_t seed) {
    s_avSound.random.Seed(seed);
}

uint32_t AvSoundHitWindowTotal() {
    return s_avSound.total;
}

void AvSoundInit() {
    AvSoundState& s = s_avSound;
    for (auto& row : s.hitTable)
        for (uint32_t& file : row)
            file = 0;
    for (const AvSoundHitRow& row : s_hitRows) {
        ASSERT(row.weaponClass >= 1 && row.weaponClass <= AV_SOUND_HIT_CLASSES);
        ASSERT(std::has_single_bit(row.materialBit));
        const unsigned position = (unsigned)std::countr_zero(row.materialBit);
        ASSERT(position < AV_SOUND_MATERIALS);
        s.hitTable[row.weaponClass][position] = row.fileId;
    }
    for (uint32_t& bucket : s.buckets)
        bucket = 0;
    s.total = 0;
    s.oldest = 0;
    s.windowStart = 0;
    s.bucketLength = AV_SOUND_BUCKET_SECONDS;
    s.bucketInverse = 1.0 / AV_SOUND_BUCKET_SECONDS;
    s.loggedTileZero = false;
    s.random.Seed(RandomUnsigned());
}

void AvSoundShutdown() {
    s_avSound.reusableFiles.SetAlloc(0, 0);
}

const wchar_t* AvSoundPickSequenceFile(HModel model, uint32_t sequenceId) {
    TArray<const wchar_t*>& files = s_avSound.reusableFiles;
    ASSERT_TEXT(!files.Count(), "!s_reusableFileArray.Count()");
    if (!model)
        return nullptr;
    AvSoundSequenceFiles(model, sequenceId, &files);
    const wchar_t* file = nullptr;
    if (files.Count() == 1)
        file = files[0];
    else if (files.Count() > 1)
        file = files[AvSoundRandom() % files.Count()];
    files.Truncate(0);
    return file;
}

void AvSoundPlayHit(HModel model, uint32_t weaponClass, uint32_t materials, const MathVec3* p, float volume,
                    bool flagA, bool flagB, bool priority) {
    if (AvSoundRecorded("SoundHit %u 0x%X %g %d %d %d", weaponClass, materials, (double)volume, flagA ? 1 : 0,
                        flagB ? 1 : 0, priority ? 1 : 0))
        return;
    AvSoundState& s = s_avSound;
    const unsigned bucket = AvSoundAdvanceWindow(AvTriggerGetClock());
    ++s.buckets[bucket];
    ++s.total;
    if (s.total > AV_SOUND_CROWD_ABOVE && weaponClass <= AV_SOUND_HIT_CLASSES && s_crowdSounds[weaponClass] &&
        AvSoundRandom() % AV_SOUND_CROWD_CHANCE == 0)
        AvSoundPlayFileOnce(s_crowdSounds[weaponClass], p, priority);

    ASSERT_TEXT(materials, "targets");
    const uint32_t bit = AvSoundChooseMaterial(materials);
    const unsigned position = (unsigned)std::countr_zero(bit);

    const wchar_t* modelFile = nullptr;
    uint32_t fileId = 0;
    if (weaponClass) {
        fileId = AvSoundTableFile(weaponClass, position);
        if (!fileId && weaponClass < AV_SOUND_SINGLE_CLASSES)
            fileId = s_singleHitSounds[weaponClass];
    } else {
        if (model && position < AV_SOUND_MATERIALS) {
            modelFile = AvSoundPickSequenceFile(model, s_materialSequences[position][0]);
            if (!modelFile)
                modelFile = AvSoundPickSequenceFile(model, s_materialSequences[position][1]);
        }
        if (model && !modelFile)
            modelFile = AvSoundPickSequenceFile(model, AV_SOUND_SEQ_HIT_ANY);
        if (!modelFile)
            fileId = AvSoundTableFile(AV_SOUND_CLASS0_FALLBACK_CLASS, position);
    }
    HSound sound = nullptr;
    if (modelFile)
        sound = AvSoundStartScripted(modelFile, p, priority);
    else if (fileId)
        sound = AvSoundStartScriptedFile(fileId, p, priority);
    if (!sound)
        return;
    // The caller's volume is a fraction; anything else plays at full volume.
    SndSetVolume(sound, volume >= 0.0f && volume <= 1.0f ? volume : volume < 0.0f ? 0.0f : 1.0f);
    if (flagA)
        SndSetScriptParam(sound, AV_SOUND_KEY_HIT_A, 1);
    if (flagB)
        SndSetScriptParam(sound, AV_SOUND_KEY_HIT_B, 1);
    AvSoundLetGo(sound);
}

void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType, const MathVec3* p,
                         bool priority) {
    if (AvSoundRecorded("SoundFootstep %u %u %u %d", foot, stepKind, tileType, priority ? 1 : 0))
        return;
    // The tile type is the map's surface / 4: map data, which may hold 0.
    if (!tileType) {
        if (!s_avSound.loggedTileZero) {
            s_avSound.loggedTileZero = true;
            LogMsgA(LOG_DIAGNOSTIC, "AvSoundPlayFootstep: tile type 0 has no footsteps (logged once a map)");
        }
        return;
    }
    if (!stepKind)
        stepKind = 2;
    const uint64_t index = ((uint64_t)tileType - 1) * 20 + ((uint64_t)stepKind - 1) * 2 + foot;
    if (index >= AV_SOUND_FOOTSTEPS || !model)
        return;
    if (const wchar_t* file = AvSoundPickSequenceFile(model, s_footstepSequences[index]))
        AvSoundPlayPathOnce(file, p, priority);
}

void AvSoundPlayBody(uint32_t bodyKind, uint32_t characterFlags, const MathVec3* p, bool priority) {
    if (AvSoundRecorded("SoundBody %u 0x%X %d", bodyKind, characterFlags, priority ? 1 : 0))
        return;
    const uint32_t deviceKind = SndGetDeviceKind();
    if (deviceKind == 0 || (!priority && deviceKind < 2))
        return;
    if (bodyKind > 1)
        return;
    for (const AvSoundBodyRow& row : s_bodySounds) {
        if (characterFlags & row.flag) {
            AvSoundPlayFileOnce(row.fileId[bodyKind], p, priority);
            return;
        }
    }
}

void AvSoundPlayProjectile(float time, const MathVec3* from, const MathVec3* to, bool priority) {
    if (AvSoundRecorded("SoundProjectile %.3g %d", (double)time, priority ? 1 : 0))
        return;
    const MathVec3 at = {from->x + 0.9f * (to->x - from->x), from->y + 0.9f * (to->y - from->y),
                         from->z + 0.9f * (to->z - from->z)};
    HSound sound = AvSoundStartScriptedFile(AV_SOUND_FILE_PROJECTILE, &at, priority);
    if (!sound)
        return;
    // The swoosh's length in milliseconds, at least 100 (a flight time that
    // is no number counts as the floor).
    const float ms = (time - 0.22f) * 1000.0f;
    const int32_t length = ms > 100.0f ? (ms < (float)INT_MAX ? (int32_t)ms : INT_MAX) : 100;
    SndSetScriptParam(sound, AV_SOUND_KEY_PROJECTILE_MS, length);
    AvSoundLetGo(sound);
}

HSound AvSoundPlayAt(uint32_t fileId, const MathVec3* p, bool priority) {
    return AvSoundPlayFileOnce(fileId, p, priority);
}

void AvSoundPlayEffect(uint32_t effect, const MathVec3* p, bool priority) {
    ASSERT_TEXT(effect < SOUND_EFFECTS, "effect < SOUND_EFFECTS");
    AvSoundPlayFileOnce(AV_SOUND_FILE_EFFECT0, p, priority);
}

HSound AvSoundPlayModelSound(HModel model, uint32_t index, const MathVec3* p, bool priority) {
    if (AvSoundRecorded("SoundModel %u %d", index, priority ? 1 : 0))
        return nullptr;
    if (!model || index >= AV_SOUND_MODEL_SOUNDS)
        return nullptr;
    const wchar_t* file = AvSoundPickSequenceFile(model, s_modelSoundSequences[index]);
    if (!file)
        return nullptr;
    float at[3];
    AvSoundPosition(p, at);
    return SndPlay3d(file, AvSoundOneShot(priority), at, 0.0f);
}

void AvSoundPlaySkill(uint32_t a, uint32_t b, uint32_t c, const MathVec3* p, bool priority) {
    HSound sound = AvSoundStartScriptedFile(AV_SOUND_FILE_SKILL, p, priority);
    if (!sound)
        return;
    SndSetScriptParam(sound, AV_SOUND_KEY_SKILL_A, (int32_t)a);
    SndSetScriptParam(sound, AV_SOUND_KEY_SKILL_C, (int32_t)c);
    SndSetScriptParam(sound, AV_SOUND_KEY_SKILL_B_BIT, (int32_t)MathHighBitPos(b));
    AvSoundLetGo(sound);
}

uint32_t AvSoundGetWeaponStance(uint32_t weaponType) {
    for (const AvSoundStanceRow& row : s_weaponStances)
        if (row.weaponType == weaponType)
            return row.soundClass;
    return AV_SOUND_STANCE_DEFAULT;
}
