// The agent sounds before they come: each call is recorded ("SoundHit ...",
// "SoundFootstep ...") and plays nothing; the weapon stance follows its
// table.
#include "game/agentview/avcharint.h"

// The model and the point are left out of the record. For class 3, materials 0x6, full volume and
// priority alone the line reads "SoundHit 3 0x6 1 0 0 1".
void AvSoundPlayHit(HModel, uint32_t weaponClass, uint32_t materials, const MathVec3*, float volume, bool flagA,
                    bool flagB, bool priority) {
    AvCharStandInRecord("SoundHit %u 0x%X %g %d %d %d", weaponClass, materials, (double)volume, flagA ? 1 : 0,
                        flagB ? 1 : 0, priority ? 1 : 0);
}

void AvSoundPlayFootstep(HModel, uint32_t foot, uint32_t stepKind, uint32_t tileType, const MathVec3*,
                         bool priority) {
    // The numbers are recorded as the caller gave them: a step kind of 0 stays 0 here.
    AvCharStandInRecord("SoundFootstep %u %u %u %d", foot, stepKind, tileType, priority ? 1 : 0);
}

void AvSoundPlayBody(uint32_t bodyKind, uint32_t characterFlags, const MathVec3*, bool priority) {
    AvCharStandInRecord("SoundBody %u 0x%X %d", bodyKind, characterFlags, priority ? 1 : 0);
}

void AvSoundPlayProjectile(float time, const MathVec3*, const MathVec3*, bool priority) {
    AvCharStandInRecord("SoundProjectile %.3g %d", (double)time, priority ? 1 : 0);
}

HSound__* AvSoundPlayModelSound(HModel, uint32_t index, const MathVec3*, bool priority) {
    AvCharStandInRecord("SoundModel %u %d", index, priority ? 1 : 0);
    // Null is also what callers get when a sound did play, so they can't depend on a handle.
    return nullptr;
}

// Types 7 and 13 share class 10; any type not listed gets class 3.
uint32_t AvSoundGetWeaponStance(uint32_t weaponType) {
    switch (weaponType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}
