// A recording fake of what the agent views ask of the modules around them
// (game/agentview/avenv.h): agents whose point, direction and velocity the
// test sets, a flat map with a scripted altitude and terrain hit, every
// occupied partition cell visible, token models and rings, and a record of
// the calls ("ModelSetPosition m1", "AgentUpdate 16", ...) and of the UI
// broadcasts. While the object lives it is the agent views' seam; the
// destructor restores the default. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/agentview/avenv.h"

namespace vhtest {

class AvFakeEnv {
public:
    struct Agent {
        AgentPoint point{{0, 0}, 0, 0};
        MathVec2 direction{1, 0};
        MathVec2 velocity{0, 0};
        bool valid = true;
        uint32_t allegiance = 3;
    };
    struct Broadcast {
        uint32_t msgId;
        std::vector<uint32_t> words;  // the payload's 32-bit words (none by value)
        uintptr_t value;
    };

    AvFakeEnv();
    ~AvFakeEnv();
    AvFakeEnv(const AvFakeEnv&) = delete;
    AvFakeEnv& operator=(const AvFakeEnv&) = delete;

    // The agents by id.
    std::map<uint32_t, Agent> agents;
    // The map rectangle, the altitude every query answers (false when
    // altitudeFails) and the terrain hit distance of picking rays (none when
    // negative).
    float mapRect[4] = {-6144, -6144, 6144, 6144};
    float altitude = 0;
    bool altitudeFails = false;
    float terrainHit = -1;
    // What the unprojection gives for any screen point: the near and far
    // points of the pick ray.
    MathVec3 rayNear{0, 0, 0}, rayFar{1, 0, 0};
    // The model effect flags every model reports, and the size pairs.
    uint32_t effectFlags = 0;
    float size[3][2] = {{10, 20}, {30, 100}, {5, 6}};
    // The ray hit distance of a drawn model (no hit when absent).
    std::map<HGrModel, float> modelHits;
    // The markers the character client knows: x, y and the plane word.
    std::map<uint32_t, std::vector<float>> markers;
    bool observer = false;
    uint32_t ownPlayer = 0;
    // Whether the visibility query marks the cells visible.
    bool allVisible = true;
    // The selection's view of the world: each agent's character class flag
    // word (0 when absent), the map kind and id, and the target pairs sent
    // to the game server (also recorded as "SendSelection 7 0").
    std::map<uint32_t, uint32_t> classFlags;
    uint32_t mapKind = 1;
    uint32_t mapId = 0;
    std::vector<std::pair<uint32_t, uint32_t>> selections;
    // Textures are tokens "t1", ... ("TextureLoad t1 9089 32", "TextureClose
    // t1"); overlays "o1", ... ("OverlayCreate o1 12 2 t1 t1 6 6",
    // "OverlayParam o1 0 3 0.25").
    int texturesOpen = 0;

    // Character views: class records by class id (none for others); the
    // scale a composite reports by class id (1 for others); whether a
    // composite yields a model token; the water level and kind; the
    // mission's own player id; the agents the party counts as members.
    // Composites are recorded ("Composite 7 0x20000001 0 1", "CompositeClose
    // c1") and models drawn ("ModelDraw m1").
    std::map<uint32_t, AvCharClass> classes;
    std::map<uint32_t, float> classScale;
    bool charModels = false;
    float waterLevel = -1000000.0f;
    uint32_t waterKind = 1;
    uint32_t missionPlayer = 0;
    std::vector<uint32_t> partyAgents;
    int compositesOpen = 0;
    // The items in each agent's hands (slot 0 and 1).
    std::map<uint32_t, std::array<uint32_t, 2>> weapons;

    // A model token ("m1", "m2", ... by creation) and a drawn-model token
    // ("g1", ...); both live as long as the object.
    HModel NewModel();
    HGrModel NewGrModel();
    std::string Name(const void* token) const;

    // The calls since the last Clear, and the broadcasts.
    std::vector<std::string> calls;
    std::vector<Broadcast> broadcasts;
    void Clear();
    // The number of recorded calls that start with prefix.
    size_t Count(const std::string& prefix) const;
    // The open references of drawn-model tokens (duplicates minus closes).
    std::map<HGrModel, int> grRefs;
    // The rings made and not yet closed.
    int ringsOpen = 0;

private:
    std::vector<std::unique_ptr<int>> m_tokens;
    std::map<const void*, std::string> m_names;
    uint32_t m_composites = 0;
    uint32_t m_models = 0, m_grModels = 0, m_rings = 0, m_textures = 0, m_overlays = 0;
    friend struct AvFakeEnvAccess;
};

}  // namespace vhtest
