// Reverb environments and occlusion: the listener's reverb blended from the
// environments that ambient sounds announce, and each voiced sound's room
// and occlusion levels from line-of-sight queries against the world map.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/services/profile.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"

namespace {

// One entry for each four-byte slot of SndEnvironment, whose size the header asserts as 23 x 4.
constexpr unsigned ENV_VALUES = 23;
constexpr unsigned MAX_BLENDED = 4;
// Occlusion: the listener's ear height, the nearest distance checked
// (squared), the distance of the strongest muffling (squared), the clear
// fraction below which a sound is occluded, and the checks one update
// makes beyond each sound's first.
constexpr float EAR_DROP = 120.0f;
// The square of 240 units; comparing squares spares a square root.
constexpr float NEAR_SQ = 57600.0f;
constexpr float FAR_SQ = 35942400.0f;
constexpr float CLEAR_FRACTION = 0.75f;
constexpr uint32_t MAX_CHECKS = 2;
constexpr uint32_t SIGHT_FLAGS = 0x1c;
constexpr uint32_t CHECK_MS = 1500;
constexpr uint32_t CHECK_SPREAD_MS = 499;

// One value of the environment record: its key, index within the key (the
// pans), whether it is an integer, default, minimum and maximum.
struct EnvKey {
    const wchar_t* key;
    unsigned index;
    bool integer;
    float def;
    float min;
    float max;
};

// Row i describes slot i of SndEnvironment, so the rows must keep the order of its fields, and the
// integer flag must match the field's type because the accessors below copy raw bytes. A pan takes
// three rows with one key and the indices 0 to 2.
const EnvKey kKeys[ENV_VALUES] = {
    {L"RoomEffect", 0, true, -1000, -10000, 0},
    {L"RoomEffectHF", 0, true, -100, -10000, 0},
    {L"RoomEffectLF", 0, true, 0, -10000, 0},
    {L"RoomRolloffFactor", 0, false, 0.0f, 0.0f, 10.0f},
    {L"DecayTime", 0, false, 1.49f, 0.1f, 20.1f},
    {L"DecayHFRatio", 0, false, 0.83f, 0.1f, 2.0f},
    {L"DecayLFRatio", 0, false, 1.0f, 0.1f, 2.0f},
    {L"Reflections", 0, true, -2602, -10000, 1000},
    {L"ReflectionsDelay", 0, false, 0.007f, 0.0f, 0.3f},
    {L"ReflectionsPan", 0, false, 0, -1, 1},
    {L"ReflectionsPan", 1, false, 0, -1, 1},
    {L"ReflectionsPan", 2, false, 0, -1, 1},
    {L"EchoTime", 0, false, 0.25f, 0.075f, 0.25f},
    {L"EchoDepth", 0, false, 0.0f, 0.0f, 1.0f},
    {L"ModulationTime", 0, false, 0.25f, 0.04f, 4.0f},
    {L"ModulationDepth", 0, false, 0.0f, 0.0f, 1.0f},
    {L"Reverb", 0, true, 200, -10000, 2000},
    {L"ReverbDelay", 0, false, 0.011f, 0.0f, 1.0f},
    {L"ReverbPan", 0, false, 1, -1, 1},
    {L"ReverbPan", 1, false, 0, -1, 1},
    {L"ReverbPan", 2, false, 0, -1, 1},
    {L"EnvironmentDiffusion", 0, false, 0.0f, 0.0f, 1.0f},
    {L"AirAbsorptionHF", 0, false, -5.0f, -100.0f, 0.0f},
};

// The record as 23 four-byte slots.
int32_t GetInt(const SndEnvironment& env, unsigned i) {
    int32_t value;
    // Copying the bytes reads the slot without breaking the aliasing rules. The index is not
    // checked here; callers stay below ENV_VALUES.
    memcpy(&value, reinterpret_cast<const uint8_t*>(&env) + 4 * i, 4);
    return value;
}
float GetFloat(const SndEnvironment& env, unsigned i) {
    float value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(&env) + 4 * i, 4);
    return value;
}
void SetInt(SndEnvironment* env, unsigned i, int32_t value) {
    memcpy(reinterpret_cast<uint8_t*>(env) + 4 * i, &value, 4);
}
void SetFloat(SndEnvironment* env, unsigned i, float value) {
    memcpy(reinterpret_cast<uint8_t*>(env) + 4 * i, &value, 4);
}

// Builds a record from the table: the minima as the base of a blend, or the defaults.
SndEnvironment Make(bool minimum) {
    SndEnvironment env{};
    for (unsigned i = 0; i < ENV_VALUES; ++i) {
        const float v = minimum ? kKeys[i].min : kKeys[i].def;
        if (kKeys[i].integer)
            SetInt(&env, i, (int32_t)v);
        else
            SetFloat(&env, i, v);
    }
    return env;
}

// A weighted sum of several environments can leave the range of a value, so the blend passes
// through here before it is compared or sent.
void Clamp(SndEnvironment* env) {
    for (unsigned i = 0; i < ENV_VALUES; ++i) {
        const EnvKey& k = kKeys[i];
        if (k.integer) {
            const int32_t v = GetInt(*env, i);
            SetInt(env, i, v < (int32_t)k.min ? (int32_t)k.min : v > (int32_t)k.max ? (int32_t)k.max : v);
        } else {
            const float v = GetFloat(*env, i);
            SetFloat(env, i, v < k.min ? k.min : v > k.max ? k.max : v);
        }
    }
}

// In the order of the profile's sections; script data names an environment by its index here, so
// reordering sections changes what the scripts get.
std::vector<SndEnvironment> s_environments;
// The last blend or reset record, kept to skip device calls when nothing changed.
SndEnvironment s_sndenvironCurrent = Make(false);
// The sounds that announce an environment. The blend takes the first four with a valid index, so
// list order matters.
LIST_DECLARE(CSoundImp, m_environLink) s_envSounds;
SndTypeScale s_scale = {1.0f, 1.0f, 1.0f, 0, 0, 0, false};
uint32_t s_checks;
// Both stay null until SndSetMapQueries; a null callback counts as no map and as no obstacle.
SndMapIsCreatedProc s_mapIsCreated;
SndMapQuerySightProc s_querySight;

void StartScaleRamp(float scale, uint32_t ms) {
    const uint32_t now = SndNow();
    s_scale.master = 1.0f;
    // Starts from the level reached so far, turned from millibels into a linear factor (0 gives
    // 1.0, -2000 gives 0.1), so a ramp begun during another does not jump back.
    s_scale.startScale = std::pow(10.0f, (float)s_scale.result / 2000.0f);
    s_scale.targetScale = scale < 0.0f ? 0.0f : scale > 1.0f ? 1.0f : scale;
    s_scale.startMs = now;
    s_scale.endMs = now + ms;
    s_scale.active = true;
    SndTypeScaleStep(&s_scale, now);
}

bool MapLoaded() {
    return s_mapIsCreated && s_mapIsCreated();
}

bool QuerySight(const float from[3], const float to[3], float* fraction) {
    return s_querySight && s_querySight(from, to, SIGHT_FLAGS, fraction, 0.0f);
}

// A sound's occlusion target from a sight check: 1.0 clear, down to 0.2 far
// behind a wall.
float CheckTarget(CSoundImp* sound, const float position[3], bool first) {
    float listener[3], front[3];
    ISndGetListener(listener, front);
    // The up vector is (0, 0, -1), so subtracting from z raises the point.
    listener[2] -= EAR_DROP;
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = position[i] - listener[i];
        d2 += d * d;
    }
    // Returns before here or at the quality test leave m_nextOcclusionMs alone. A sound whose
    // value is still 0 therefore counts as first on the next update too and is tested again.
    if (!MapLoaded() || !SndGetEax() || d2 <= NEAR_SQ)
        return 1.0f;
    if (SndGetQuality() <= 2)
        return 1.0f;
    // Repeat checks stop once s_checks is 3. A sound's first check is let through regardless but
    // still counts.
    if (s_checks > MAX_CHECKS && !first)
        return 1.0f;
    float fraction = 1.0f;
    const bool occluded = QuerySight(listener, position, &fraction) && fraction < CLEAR_FRACTION;
    // The random part spreads the sounds' next checks so that those started together do not all
    // query the map in the same update.
    sound->m_nextOcclusionMs = SndNow() + CHECK_MS + SndGetRandom()->Range(0, CHECK_SPREAD_MS);
    ++s_checks;
    if (!occluded)
        return 1.0f;
    // The muffling grows with the squared distance: just beyond 240 units the target is about 0.4,
    // at half of FAR_SQ it is 0.3, and from FAR_SQ on it is 0.2.
    float t = d2 / FAR_SQ;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return 0.4f - 0.2f * t;
}

}  // namespace

bool SndEnvironmentsLoad(const wchar_t* path) {
    // Runs before the path test, so the scale returns to 1.0 even when no file is given.
    StartScaleRamp(1.0f, 0);
    if (!path)
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        FileRef ref;
        FileRefInit(&ref, path);
        LogMsg(LOG_DIAGNOSTIC, L"Sound: Failed to load eax init file %s", ref.Str());
        HandleClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        SndEnvironment env{};
        for (unsigned i = 0; i < ENV_VALUES; ++i) {
            const EnvKey& k = kKeys[i];
            if (k.integer)
                SetInt(&env, i, ProfileGetInt(profile, section, k.key, (int)k.def, k.index));
            else
                SetFloat(&env, i, ProfileGetFloat(profile, section, k.key, k.def, k.index));
        }
        // Values are stored as read, without clamping. Loading again appends, so the earlier
        // indices hold until SndEnvironmentsFree.
        s_environments.push_back(env);
    }
    HandleClose(sections);
    HandleClose(profile);
    // A file that opens but adds no section to an empty list counts as a failure.
    return !s_environments.empty();
}

// Puts the room level at silence and sends the record whether or not EAX is on, unlike
// SndUpdateEnvironment.
void SndResetEnvironment() {
    s_sndenvironCurrent = Make(false);
    s_sndenvironCurrent.roomEffect = -10000;
    s_sndenvironCurrent.roomEffectHF = 0;
    s_sndenvironCurrent.roomEffectLF = 0;
    SndGetDevice()->SetEnvironment(&s_sndenvironCurrent);
}

void SndUpdateEnvironment() {
    // With no announcing sound the last environment simply stays in force.
    if (s_environments.empty() || !s_envSounds.Head())
        return;
    const SndEnvironment minimum = Make(true);
    // The blend starts at the minima and adds each sound's weighted distance above them, so a
    // quiet sound contributes little and a silent one almost nothing.
    SndEnvironment blend = minimum;
    unsigned taken = 0;
    CSoundImp* sound = s_envSounds.Head();
    while (sound && taken < MAX_BLENDED) {
        // Fetched before the sound may be unlinked below, which would lose its place in the list.
        CSoundImp* next = s_envSounds.Next(sound);
        const int32_t index =
            SndScriptGetEnvironment(static_cast<const SndScriptContext*>(sound->GetContext()));
        if (index < 0 || (size_t)index >= s_environments.size()) {
            // Script data names an environment the profile does not have:
            // the sound is left out of the blend.
            LogMsg(LOG_DIAGNOSTIC, L"Sound: Environment %d is not loaded (%u loaded)", (int)index,
                   (unsigned)s_environments.size());
            // Unlinking also keeps the log line from repeating on each update. The sound does not
            // use up one of the four places.
            s_envSounds.Unlink(sound);
            sound = next;
            continue;
        }
        ++taken;
        const SndEnvironment& env = s_environments[(size_t)index];
        // Volume in millibels as a linear weight: 0 gives 1.0. One such sound with RoomEffect
        // -1000 adds 9000 to the minimum of -10000 and yields -1000; a second one brings it to
        // 8000, which Clamp cuts to 0.
        const float w = std::pow(10.0f, (float)sound->GetVolume() / 2000.0f);
        for (unsigned i = 0; i < ENV_VALUES; ++i) {
            if (kKeys[i].integer) {
                const float term = w * (float)(GetInt(env, i) - GetInt(minimum, i));
                SetInt(&blend, i, GetInt(blend, i) + (int32_t)term);
            } else {
                SetFloat(&blend, i, GetFloat(blend, i) + w * (GetFloat(env, i) - GetFloat(minimum, i)));
            }
        }
        sound = next;
    }
    if (!taken)
        return;
    Clamp(&blend);
    // Comparing bytes works because the record is 23 four-byte values with no padding.
    if (!memcmp(&blend, &s_sndenvironCurrent, sizeof(blend)))
        return;
    s_sndenvironCurrent = blend;
    if (SndGetEax())
        SndGetDevice()->SetEnvironment(&s_sndenvironCurrent);
}

void SndEnvironmentsFree() {
    s_environments.clear();
    s_environments.shrink_to_fit();
    // Only empties the list; the sounds themselves are not freed.
    s_envSounds.UnlinkAll();
}

void SndEnvironmentSoundListAdd(CSoundImp* sound) {
    s_envSounds.Link(sound, LIST_LINK_BEFORE, nullptr);
}

// Belongs before the SndUpdateOcclusion calls of an update: it brings the scale they are capped by
// up to date and renews their budget of sight checks.
void SndEnvironmentBeginUpdate() {
    if (s_scale.active)
        SndTypeScaleStep(&s_scale, SndNow());
    s_checks = 0;
}

void SndSetEnvironmentScale(float scale, uint32_t ms) {
    StartScaleRamp(scale, ms);
}

void SndSetMapQueries(SndMapIsCreatedProc isCreated, SndMapQuerySightProc querySight) {
    s_mapIsCreated = isCreated;
    s_querySight = querySight;
}

void SndUpdateOcclusion(CSoundImp* sound, const float position[3], int32_t effects) {
    SndBufferEnvironment& env = sound->m_environment;
    const bool eax = SndGetEax();
    env.room = eax ? effects : -10000;
    env.roomHF = eax ? effects : -10000;
    // The linear level left by the previous update, cap included, from which the glide below
    // continues.
    const float cur = std::pow(10.0f, (float)env.occlusion / 2000.0f);
    // Zero marks a sound that has had no sight check. This must be read before CheckTarget, which
    // sets the time.
    const bool first = sound->m_nextOcclusionMs == 0;
    const uint32_t now = SndNow();
    // The signed difference keeps the comparison right when the millisecond clock wraps past zero.
    if (first || (int32_t)(now - sound->m_nextOcclusionMs) > 0)
        sound->m_occlusion = CheckTarget(sound, position, first);
    const float target = sound->m_occlusion;
    float result = target;
    if (!first) {
        // Half of the full range per second: 20 ms allow a step of 0.01, so going from 1.0 to 0.4
        // takes 1.2 seconds. A first check skips this and starts at its target, so a sound
        // beginning behind a wall is muffled at once.
        const float step = 0.5f * (float)SndElapsedMs() / 1000.0f;
        result = target > cur ? (target - cur > step ? cur + step : target)
                              : (cur - target > step ? cur - step : target);
    }
    int32_t level = SndVolumeToMillibels(result);
    // The scale is a ceiling: the lower of the two levels wins, so fading it down muffles clear
    // sounds too.
    if (level > s_scale.result)
        level = s_scale.result;
    env.occlusion = level;
    auto clampInt = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    auto clampFloat = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Brings the record into range; occlusionRoomRatio is left out, as no device reads it. Nothing
    // is sent from here, so the caller has to hand the record to the device.
    env.direct = clampInt(env.direct, -10000, 1000);
    env.directHF = clampInt(env.directHF, -10000, 0);
    env.room = clampInt(env.room, -10000, 1000);
    env.roomHF = clampInt(env.roomHF, -10000, 0);
    env.roomRolloffFactor = clampFloat(env.roomRolloffFactor, 0.0f, 10.0f);
    env.obstruction = clampInt(env.obstruction, -10000, 0);
    env.obstructionLFRatio = clampFloat(env.obstructionLFRatio, 0.0f, 1.0f);
    env.occlusion = clampInt(env.occlusion, -10000, 0);
    env.occlusionLFRatio = clampFloat(env.occlusionLFRatio, 0.0f, 1.0f);
    env.exclusion = clampInt(env.exclusion, -10000, 0);
    env.exclusionLFRatio = clampFloat(env.exclusionLFRatio, 0.0f, 1.0f);
}

uint32_t ISndEnvironmentCount() {
    return (uint32_t)s_environments.size();
}

// An index past the end gives a record of zeros, not the defaults of the table.
SndEnvironment ISndEnvironmentGet(uint32_t index) {
    return index < s_environments.size() ? s_environments[index] : SndEnvironment{};
}

SndEnvironment ISndEnvironmentCurrent() {
    return s_sndenvironCurrent;
}

uint32_t ISndOcclusionChecks() {
    return s_checks;
}
