// A recording fake of what the character views' fighting, status and
// attachments ask of the models, sounds, map and rule tables
// (game/agentview/avcharenv.h). Models made from files are tokens of the
// agent views' fake ("m3"), named by their file in the record
// ("ModelCreate m3 0x1D4C1 2", "ModelLink m1 0x8EBF m3 2"); sounds are
// tokens "s1", ... While the object lives it is the seam; the destructor
// restores the default. Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/agentview/avcharenv.h"
#include "testsupport/avfakeenv.h"

namespace vhtest {

class AvCharFakeEnv {
public:
    explicit AvCharFakeEnv(AvFakeEnv* env);
    ~AvCharFakeEnv();
    AvCharFakeEnv(const AvCharFakeEnv&) = delete;
    AvCharFakeEnv& operator=(const AvCharFakeEnv&) = delete;

    // What a model file answers, by archive file id: not ready yet (until
    // removed from the set), its default link key, class flags, effect
    // flags and fade-out time. Every model answers the base scale, the
    // current scale and the action points by key.
    std::set<uint32_t> notReady;
    std::map<uint32_t, uint32_t> linkKeys, classFlags, effectFlags;
    std::map<uint32_t, float> fadeOut;
    float baseScale = 1.0f;
    float currentScale = 1.0f;
    std::map<uint32_t, MathVec3> actionPoints;
    // The models made and not yet closed.
    int modelsOpen = 0;

    // Sounds: which tokens still play, and the level they report.
    std::set<std::string> playing;
    float soundLevel = 0.5f;
    int soundsOpen = 0;

    // The map's surface and the map id; skill rows, effect model files
    // (effect id to file id) and items (id to {file id, type}); the class
    // flags of composite items.
    uint32_t surface = 4;
    uint32_t mapId = 0;
    std::map<uint32_t, AvCharSkill> skills;
    std::map<uint32_t, uint32_t> effectFiles;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> items;
    uint32_t compositeClassFlags = 0;

    // The file id a model token was made from (0 for the character's).
    uint32_t FileOf(HModel model) const;
    // A sound token by name ("s1"), null when unknown.
    HSound Sound(const std::string& name) const;

private:
    AvFakeEnv* m_env;
    std::map<const void*, uint32_t> m_files;
    std::vector<std::unique_ptr<int>> m_sounds;
    std::map<const void*, std::string> m_soundNames;
    friend struct AvCharFakeAccess;
};

}  // namespace vhtest
