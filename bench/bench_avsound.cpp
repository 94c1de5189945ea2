// The agent sounds and the situation music: the danger measurement over 200
// hostile and 8 party character views (AvMusicUpdate measuring every call)
// beside a plain loop over the same levels, flags and points; and a burst of
// 50 hits in one frame through AvSoundPlayHit into the null sound device
// beside SndPlay3d of the same files with the same flags. The world around
// the views is the benchmark's own (the views' seam).
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "engine/sound/snd.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avmusic.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avsound_int.h"

namespace {

// Runs two measurements over an invented world: the danger level against a plain loop, then a
// burst of hit sounds against direct playback. The table s_avsbChars ties the first together,
// since the views are built from it, the hooks answer from it and the plain loop sums it. It sits
// at namespace level because the hooks are lambdas without captures. Each measurement fills or
// empties the table, installs the hooks before AvInit and removes them after AvShutdown.
constexpr uint32_t AVSB_HOSTILES = 200;
constexpr uint32_t AVSB_PARTY = 8;
constexpr uint32_t AVSB_HITS = 50;
constexpr uint32_t AVSB_HOSTILE_KIND = 129032;
constexpr uint32_t AVSB_PARTY_KIND = 129409;

struct AvsbChar {
    float x, y;
    uint8_t level;
    uint32_t flags;
    bool hostile;
};
std::vector<AvsbChar> s_avsbChars;  // agent n at index n - 1

// Agent 0 and numbers past the table give null. With 208 records, agent 208 is index 207. The
// pointer holds only until the table next changes.
const AvsbChar* AvsbFind(uint32_t agent) {
    return agent && agent <= s_avsbChars.size() ? &s_avsbChars[agent - 1] : nullptr;
}

class AvsbView : public CAgentChar {
public:
    // The record is copied into the view here, so a later change to the table would reach the
    // hooks but not the view. The values 3 and 1 match what the agentAllegiance hook answers.
    AvsbView(uint32_t agent, const AvsbChar& c) : CAgentChar(agent, 0x20000001, c.hostile ? 3 : 1, 0), m_hostile(c.hostile) {
        m_position = {c.x, c.y, 0};
        m_dataVisible.level = c.level;
        m_charFlags |= c.flags;
    }
    // A view answers yes to exactly one kind, chosen by its hostility. The priority is optional
    // and is set to 0 even when the answer is no.
    bool Query(uint32_t kind, uint32_t* priority) override {
        if (priority)
            *priority = 0;
        return kind == (m_hostile ? AVSB_HOSTILE_KIND : AVSB_PARTY_KIND);
    }
    bool m_hostile;
};

// Old hooks are cleared first, so the copy starts from the defaults and entries not replaced below
// keep them. Both callers hold the returned copy in a local until the hooks are cleared again.
AvTestHooks AvsbEnv() {
    AvSetTestHooks(nullptr);
    AvTestHooks env = *IAvHooks();
    env.agentUpdate = [](uint32_t) {};
    env.agentClear = [](uint32_t) {};
    env.agentIsValid = [](uint32_t agent) { return AvsbFind(agent) != nullptr; };
    env.agentGetPoint = [](uint32_t agent) {
        const AvsbChar* c = AvsbFind(agent);
        return c ? AgentPoint{{c->x, c->y}, 0, 0} : AgentPoint{{0, 0}, 0, 0};
    };
    env.agentGetDirection = [](uint32_t) { return MathVec2{1, 0}; };
    env.agentGetVelocity = [](uint32_t) { return MathVec2{0, 0}; };
    // A square reaching 4992 each way, wide enough for the hostiles, which are placed within 3000
    // of the centre.
    env.mapGetRect = [](float out[4]) {
        out[0] = out[1] = -4992;
        out[2] = out[3] = 4992;
    };
    // The ground is flat at altitude 0 and its normal points along negative z, the side on which
    // the eye is placed.
    env.mapQueryAltitude = [](float, float, uint32_t, float, float* altitude, MathVec3* normal) {
        *altitude = 0;
        if (normal)
            *normal = {0, 0, -1};
        return true;
    };
    env.mapGetAltitude = [](float, float, uint32_t) { return 0.0f; };
    env.modelSetPosition = [](HModel, const MathVec3&, const MathVec3&, const MathVec3&) {};
    env.modelAddEffect = [](HModel, uint32_t) {};
    env.modelRemoveEffect = [](HModel, uint32_t) {};
    env.modelClose = [](HModel) {};
    env.broadcast = [](uint32_t, const void*, unsigned, uintptr_t) {};
    env.ringCreate = [](float, uint32_t) -> AvRing { return nullptr; };
    env.ringClose = [](AvRing) {};
    env.markerGetPoint = [](uint32_t, float*, float*, uint32_t*) { return false; };
    env.isObserver = [] { return false; };
    env.ownPlayerAgent = [] { return 0u; };
    env.agentAllegiance = [](uint32_t agent) {
        const AvsbChar* c = AvsbFind(agent);
        return c && c->hostile ? 3u : 1u;
    };
    env.sendSelection = [](uint32_t, uint32_t) {};
    env.charClassFlags = [](uint32_t) { return 0u; };
    env.mapKind = [] { return 1u; };
    env.mapId = [] { return 0xFFFFFFFFu; };
    env.textureLoad = [](uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    env.textureClose = [](HGrTexture) {};
    env.compositeFlush = [] {};
    env.charClass = [](uint32_t, AvCharClass*) { return false; };
    // The outputs are filled in even though no composite is returned, so the caller does not read
    // unset values.
    env.charCreateComposite = [](uint32_t, uint32_t, uint32_t, uint32_t, const float*, HModel* model,
                                 float* scale) -> HComposite {
        *model = nullptr;
        *scale = 1.0f;
        return nullptr;
    };
    env.compositeClose = [](HComposite) {};
    env.compositeGetModel = [](HComposite) -> HModel { return nullptr; };
    env.waterLevel = [] { return -1.0e6f; };
    env.waterKind = [] { return 0u; };
    env.missionPlayerId = [] { return 0u; };
    env.partyHas = [](uint32_t, uint32_t, uint32_t) { return false; };
    env.fullDetail = [] { return false; };
    env.weaponSlot = [](uint32_t, uint32_t) { return 0u; };
    env.modelDraw = [](HModel, float, TArray<HGrModel>*) {};
    return env;
}

// The danger as a plain loop computes it from the same records.
float AvsbPlainDanger(const MathVec3& eye) {
    uint32_t strength = 0, threat = 0;
    for (const AvsbChar& c : s_avsbChars) {
        // Party levels count at any distance; the range tests below apply to hostiles only.
        if (!c.hostile) {
            if (c.flags & AV_CHAR_PARTY)
                strength += c.level;
            continue;
        }
        // Characters stand at z = 0, so the eye's height is part of the distance. From 800 up, the
        // 2400 limit reaches about 2263 along the ground and the 1200 limit about 894.
        const float dx = c.x - eye.x, dy = c.y - eye.y, dz = -eye.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d > 2400)
            continue;
        // The order matters because the division drops the remainder: a glowing level 10 at
        // distance 2000 gives 40 / 3 = 13, while dividing first would give 12.
        uint32_t v = c.level;
        if (c.flags & AV_CHAR_GLOW)
            v *= 4;
        if (d > 1200)
            v /= 3;
        threat += v;
    }
    // A strength of 0 or 1 divides as 1, which avoids a division by zero. The party here sums to
    // 148, so a threat of 74 would give 0.5.
    return (float)threat / (float)(strength < 2 ? 1 : strength);
}

void AvsbDanger() {
    s_avsbChars.clear();
    // The fixed seed places the same hostiles on every run.
    uint32_t seed = 2024;
    for (uint32_t i = 0; i < AVSB_PARTY; ++i)
        s_avsbChars.push_back({-50.0f * (float)i, 20, (uint8_t)(15 + i), AV_CHAR_PARTY, false});
    for (uint32_t i = 0; i < AVSB_HOSTILES; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Whole positions from -3000 to 2999, so some hostiles fall in each distance band and some
        // beyond it.
        const float x = (float)((seed >> 8) % 6000) - 3000.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = (float)((seed >> 8) % 6000) - 3000.0f;
        // Levels run from 1 to 30, and roughly one hostile in twenty glows.
        s_avsbChars.push_back({x, y, (uint8_t)(1 + (seed >> 4) % 30), (seed >> 12) % 20 ? 0u : (uint32_t)AV_CHAR_GLOW, true});
    }
    const AvTestHooks env = AvsbEnv();
    AvSetTestHooks(&env);
    AvInit();
    // Agent numbers start at 1 to agree with AvsbFind. The views are handed to the manager and not
    // deleted here.
    for (uint32_t agent = 1; agent <= s_avsbChars.size(); ++agent)
        AvManagerAddView(new AvsbView(agent, s_avsbChars[agent - 1]));
    const MathVec3 eye = {0, 0, -800}, target = {100, 0, 0};
    AvSetViewRay(&eye, &target);

    float plain = 0;
    // The check needs a danger above zero, so an empty measurement cannot pass, and allows a
    // relative difference of one millionth for float rounding.
    BenchCompare("AvMusicUpdate measuring, 200 hostile and 8 party views", "plain loop over the same levels",
                 BenchPerItem("us/measure", 1, 1e6), [] { AvMusicUpdate(1.0f); },
                 [&] { plain = AvsbPlainDanger(eye); BenchKeep(plain); },
                 [&] { return plain > 0 && std::fabs(AvMusicGetDanger() - plain) <= 1e-6f * plain; });
    // The hooks stay installed until the shutdown is done, so calls made during it still reach the
    // bench's functions.
    AvShutdown();
    AvSetTestHooks(nullptr);
}

void AvsbHits() {
    // With the table empty, the agentIsValid hook refuses every agent; the hits are played at a
    // fixed point instead.
    s_avsbChars.clear();
    const AvTestHooks env = AvsbEnv();
    AvSetTestHooks(&env);
    // The device kind is chosen before SndInit starts the sound engine.
    SndSetDeviceKind(SND_DEVICE_NULL);
    SndInit(1);
    AvInit();
    AvSoundSeedRandom(7);
    // Class 2 on one material bit each: the file is the table's, so the
    // reference plays the very same files.
    const uint32_t files[10] = {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354};
    wchar_t paths[10][3];
    // Paths are worked out once, outside the timing, so the reference pays for playback alone.
    for (uint32_t bit = 0; bit < 10; ++bit)
        FileIdToPath(files[bit], paths[bit]);
    const MathVec3 at = {100, 200, -30};
    const float position[3] = {at.x, at.y, at.z};
    double clock = 0;
    uint32_t burstTotal = 0;
    BenchCompare("50 hits in one frame, AvSoundPlayHit into the null device", "SndPlay3d of the same files",
                 BenchPerItem("us/burst", 1, 1e6),
                 [&] {
                     // A frame later each time: the window moves on as in play.
                     AvTriggerUpdate(1.0f / 60);
                     clock += 1.0 / 60;
                     // The 50 hits go through the ten bits five times while the two flags vary
                     // with k. For k = 13 the mask is 1 << 3, the file is 78343, the first flag is
                     // set and the second is not.
                     for (uint32_t k = 0; k < AVSB_HITS; ++k)
                         AvSoundPlayHit(nullptr, 2, 1u << (k % 10), &at, 0.8f, k & 1, k & 2, false);
                     // Read straight after the burst, before the next update moves the window; the
                     // check asks for at least this burst's 50 hits.
                     burstTotal = AvSoundHitWindowTotal();
                 },
                 [&] {
                     for (uint32_t k = 0; k < AVSB_HITS; ++k) {
                         HSound sound = SndPlay3d(paths[k % 10], 0x1, position, 0.0f);
                         SndSetVolume(sound, 0.8f);
                         // The sound is detached while its handle is still open; the handle is
                         // then closed, so none pile up over the runs.
                         SndDetach(sound);
                         HandleClose(sound);
                     }
                 },
                 [&] { return burstTotal >= AVSB_HITS && clock > 0; });
    // Shutdown runs in the reverse order of the setup: views, sound, then hooks.
    AvShutdown();
    SndShutdown();
    AvSetTestHooks(nullptr);
}

}  // namespace

// Each part sets up and tears down its own world, so neither relies on the other having run.
BENCH(agentview_sound) {
    AvsbDanger();
    AvsbHits();
}
