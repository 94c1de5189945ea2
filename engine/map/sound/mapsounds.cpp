// The map's sound sources and layers (mapsounds.h).
#include "engine/map/sound/mapsounds.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/map/mapchunk.h"

namespace {

// Plays a map's sounds around a moving listener. MapSoundsImport reads circular sources and
// default names from the stripped chunk; MapSoundsUpdate then weighs the sources by squared ground
// distance and feeds two layers, one mixing all sources in reach and one following a single chosen
// source. LayerSet marks an entry with the current frame and LayerUpdate drops unmarked ones, so
// the frame must advance first and the sets must come before the update. Names live in one table
// shared by all maps and are counted, so each one taken needs one release.
constexpr uint32_t SOUND_MAGIC = 0x6D736E64;
constexpr uint32_t SOUND_VERSION = 2;
constexpr unsigned SOURCE_RECORD_BYTES = 24;
constexpr uint16_t NO_NAME = 0xFFFF;
constexpr uint32_t BLEND_FLAGS = 0;
constexpr uint32_t ZONE_FLAGS = 3;
constexpr uint32_t DROP_FADE_MS = 1000;
constexpr uint32_t DISABLE_FADE_MS = 500;
// Cannot clash with a source's key, which is its index and so not negative.
constexpr int32_t DEFAULT_KEY = -1;

// --- The program-wide name table.

struct SoundName {
    std::wstring text;
    std::atomic<int32_t> refs{0};
};

// Folds only a to z, so other letters must match exactly. The loop stops at the shorter text, and
// the final test requires that both have ended.
bool SameName(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'a' && x <= L'z')
            x = (wchar_t)(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z')
            y = (wchar_t)(y - L'a' + L'A');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

// Keyed by hash with duplicates allowed, as different names can share one. Being a local static,
// it is built on first use.
std::unordered_multimap<uint32_t, SoundName*>& NameTable() {
    static std::unordered_multimap<uint32_t, SoundName*> s_table;
    return s_table;
}

SoundName* FindName(const wchar_t* text, uint32_t hash) {
    auto range = NameTable().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (SameName(it->second->text, text))
            return it->second;
    return nullptr;
}

// Returns the shared entry with one more reference, which the caller owes to ReleaseName. The
// first spelling is the one stored and played.
SoundName* TakeName(const wchar_t* text) {
    const uint32_t hash = StrHashI(text);
    SoundName* name = FindName(text, hash);
    if (!name) {
        name = new SoundName();
        name->text = text;
        NameTable().emplace(hash, name);
    }
    name->refs.fetch_add(1);
    return name;
}

void ReleaseName(SoundName* released) {
    if (!released)
        return;
    const uint32_t hash = StrHashI(released->text.c_str());
    SoundName* name = FindName(released->text.c_str(), hash);
    ASSERT_TEXT(name, "obj");
    // fetch_sub returns the count from before, so 1 means this was the last reference.
    const int32_t prevCount = name->refs.fetch_sub(1);
    ASSERT_TEXT(prevCount > 0, "prevCount");
    if (prevCount != 1)
        return;
    // Erases by iterator: erasing by hash would also remove other names that share it.
    auto range = NameTable().equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == name) {
            NameTable().erase(it);
            break;
        }
    }
    delete name;
}

// --- The sound calls.

void CloseSound(HSound sound) {
    HandleCloseSafe(sound);
}

const MapSoundCalls s_defaultCalls = {SndPlay, SndStop, SndSetVolume, CloseSound};
// One set of calls for the whole program, not one per map.
const MapSoundCalls* s_mapsoundsCalls = &s_defaultCalls;

struct Source {
    SoundName* blendName;
    SoundName* zoneName;
    float x, y;
    // Squared radii, so the update compares squared distances without a square root. ReadChunk
    // ensures 0 < inner2 <= middle2 <= outer2.
    float inner2, middle2, outer2;
};

struct LayerEntry {
    // Keeps a sound that would not start from being tried on each update; it is forgotten when the
    // entry is dropped.
    bool startFailed;
    uint32_t frame;
    int32_t key;
    // Borrowed: the reference belongs to the Source or to the MapSounds defaults.
    SoundName* name;
    HSound sound;
    float volume;
};

struct Layer {
    bool enabled = true;
    uint32_t frame = 0;
    std::vector<LayerEntry> entries;
};

// Sets the volume wanted for a key this frame; a second set in the same frame adds to the first.
// An entry from an earlier frame is renewed with its sound kept, so playback goes on unbroken. New
// entries start in LayerUpdate.
void LayerSet(Layer* layer, int32_t key, SoundName* name, float volume) {
    if (!layer->enabled)
        return;
    for (LayerEntry& entry : layer->entries) {
        if (entry.key != key)
            continue;
        if (entry.frame == layer->frame) {
            entry.volume += volume;
        } else {
            entry.frame = layer->frame;
            entry.volume = volume;
        }
        return;
    }
    layer->entries.push_back(LayerEntry{false, layer->frame, key, name, nullptr, volume});
}

// Lets the sound fade out, then gives up the handle and clears it so that it is not closed twice.
void StopEntry(LayerEntry* entry, uint32_t fadeMs) {
    if (!entry->sound)
        return;
    s_mapsoundsCalls->stop(entry->sound, fadeMs);
    s_mapsoundsCalls->close(entry->sound);
    entry->sound = nullptr;
}

void LayerUpdate(Layer* layer, uint32_t flags) {
    if (!layer->enabled || layer->entries.empty())
        return;
    std::vector<LayerEntry>& entries = layer->entries;
    std::stable_sort(entries.begin(), entries.end(), [](const LayerEntry& a, const LayerEntry& b) {
        // The signed difference keeps the order when the counter wraps: 0xFFFFFFFF minus 1 reads
        // as -2, so that frame still counts as older than frame 1.
        if (a.frame != b.frame)
            return (int32_t)(a.frame - b.frame) < 0;
        return a.volume > b.volume;
    });
    float total = 0.0f;
    size_t position = 0;
    while (position < entries.size()) {
        LayerEntry& entry = entries[position];
        if (entry.frame != layer->frame || position >= MAP_SOUND_LAYER_VOICES) {
            StopEntry(&entry, DROP_FADE_MS);
            // The last entry fills the gap and position stays, so the moved entry gets its own
            // test.
            entry = entries.back();
            entries.pop_back();
            continue;
        }
        total += entry.volume;
        if (!entry.sound && !entry.startFailed) {
            entry.sound = s_mapsoundsCalls->play(entry.name->text.c_str(), flags);
            if (!entry.sound)
                entry.startFailed = true;
        }
        ++position;
    }
    // Scales down only when the sum exceeds 1: volumes 1 and 0.5 become 0.67 and 0.33, while a
    // lone 0.4 stays as it is.
    const float divisor = std::max(total, 1.0f);
    for (LayerEntry& entry : entries)
        if (entry.sound)
            s_mapsoundsCalls->setVolume(entry.sound, entry.volume / divisor);
}

// Clearing the entries means that a layer enabled again starts its sounds afresh.
void LayerDisable(Layer* layer) {
    layer->enabled = false;
    for (LayerEntry& entry : layer->entries)
        StopEntry(&entry, DISABLE_FADE_MS);
    layer->entries.clear();
}

// Closes the handles without calling stop, unlike StopEntry.
void LayerClose(Layer* layer) {
    for (LayerEntry& entry : layer->entries) {
        if (entry.sound)
            s_mapsoundsCalls->close(entry.sound);
        entry.sound = nullptr;
    }
    layer->entries.clear();
}

}  // namespace

struct MapSounds {
    SoundName* blendDefault = nullptr;
    SoundName* zoneDefault = nullptr;
    std::vector<Source> sources;
    Layer blend, zone;
};

namespace {

// The names of the chunk's file-name list.
std::vector<const wchar_t*> NameList(const wchar_t* deps) {
    std::vector<const wchar_t*> names;
    if (!deps)
        return names;
    // The list ends at an empty string: a, b and then an empty one give two names. The pointers
    // refer into deps, which must outlive them.
    while (*deps) {
        names.push_back(deps);
        deps += std::wcslen(deps) + 1;
    }
    return names;
}

// A name index of a record: false for an index past the list.
bool ResolveName(const std::vector<const wchar_t*>& names, uint16_t index, SoundName** name) {
    *name = nullptr;
    // No name is a valid answer, with *name left null. It is null on failure too, so callers can
    // pass it to ReleaseName.
    if (index == NO_NAME)
        return true;
    if (index >= names.size())
        return false;
    *name = TakeName(names[index]);
    return true;
}

uint32_t MapsoundsReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t ReadU16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// May fail with some names already taken; they stay in sounds for the caller to release through
// MapSoundsDestroy.
bool ReadChunk(MapSounds* sounds, const uint8_t* cursor, const uint8_t* end,
               const std::vector<const wchar_t*>& names) {
    uint32_t magic, version;
    if (!MapChunkReadU32(&cursor, end, &magic) || magic != SOUND_MAGIC ||
        !MapChunkReadU32(&cursor, end, &version) || version != SOUND_VERSION)
        return false;
    uint16_t blendIndex, zoneIndex;
    if (!MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) || !MapChunkReadU16(&cursor, end, &blendIndex) ||
        !MapChunkReadU16(&cursor, end, &zoneIndex))
        return false;
    if (!ResolveName(names, blendIndex, &sounds->blendDefault) ||
        !ResolveName(names, zoneIndex, &sounds->zoneDefault))
        return false;
    uint16_t count;
    const uint8_t* records;
    if (!MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 1, nullptr) || !MapChunkReadU16(&cursor, end, &count) ||
        !MapChunkReadArray(&cursor, end, count, SOURCE_RECORD_BYTES, &records))
        return false;
    sounds->sources.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = records + i * SOURCE_RECORD_BYTES;
        // The outer radius is stored ahead of the middle one.
        const uint32_t inner = MapsoundsReadU32(r + 12), outer = MapsoundsReadU32(r + 16), middle = MapsoundsReadU32(r + 20);
        // Skips unusable radii before any name is taken, so no reference is left behind.
        if (inner == 0 || !(inner <= middle && middle <= outer))
            continue;
        Source source{};
        source.x = (float)(int32_t)MapsoundsReadU32(r + 4);
        source.y = (float)(int32_t)MapsoundsReadU32(r + 8);
        source.inner2 = (float)inner * (float)inner;
        source.middle2 = (float)middle * (float)middle;
        source.outer2 = (float)outer * (float)outer;
        const bool resolved = ResolveName(names, ReadU16(r), &source.blendName);
        if (!resolved || !ResolveName(names, ReadU16(r + 2), &source.zoneName)) {
            // The source is not in the list yet, so MapSoundsDestroy would miss this reference.
            ReleaseName(source.blendName);
            return false;
        }
        sounds->sources.push_back(source);
    }
    return MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr);
}

// Whether source c at squared distance d2 takes the zone from candidate b at D.
bool ZoneWins(const Source& b, float D, const Source& c, float d2) {
    // The deeper the listener is inside candidate b, the harder it is to displace. Beyond b's
    // middle radius, c wins by being within its own middle or no farther; between inner and middle
    // it must be within its middle and also within its inner or no farther; inside b's inner it
    // must be within its inner and no farther. Equal distances favour the later source.
    if (D > b.middle2)
        return d2 <= c.middle2 || d2 <= D;
    if (D > b.inner2)
        return d2 <= c.middle2 && (d2 <= c.inner2 || d2 <= D);
    return d2 <= c.inner2 && d2 <= D;
}

}  // namespace

MapSounds* MapSoundsCreate(const MapParams*, Environment*) {
    return new MapSounds();
}

MapSounds* MapSoundsImport(unsigned bytes, const void* data, const wchar_t* deps) {
    MapSounds* sounds = new MapSounds();
    // A map that stores only the kind's file names has no sources.
    if (!data || !bytes)
        return sounds;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    // The names are copied into the table, so deps is needed only during this call.
    if (!ReadChunk(sounds, cursor, cursor + bytes, NameList(deps))) {
        MapSoundsDestroy(sounds);
        return nullptr;
    }
    return sounds;
}

void MapSoundsDestroy(MapSounds* sounds) {
    if (!sounds)
        return;
    ReleaseName(sounds->blendDefault);
    ReleaseName(sounds->zoneDefault);
    for (Source& source : sounds->sources) {
        ReleaseName(source.blendName);
        ReleaseName(source.zoneName);
    }
    // The entries may point to names deleted just above; LayerClose does not read them.
    LayerClose(&sounds->blend);
    LayerClose(&sounds->zone);
    delete sounds;
}

void MapSoundsUpdate(MapSounds* sounds, const MathVec3& listener) {
    // From here the entries of the last update count as old until LayerSet renews them.
    ++sounds->blend.frame;
    ++sounds->zone.frame;
    float blendSum = 0.0f;
    int32_t candidate = -1;
    float candidateD = 0.0f;
    for (size_t i = 0; i < sounds->sources.size(); ++i) {
        const Source& source = sounds->sources[i];
        const float dx = listener.x - source.x, dy = listener.y - source.y;
        // The weight below falls linearly in squared distance: with radii 10 and 20, a listener 15
        // away gets (400 - 225) / 300 = 0.58.
        const float d2 = dx * dx + dy * dy;
        if (d2 > source.outer2)
            continue;
        // A source whose inner and outer radii are equal has weight 0 on its rim.
        const float w = d2 < source.inner2 ? 1.0f
                        : source.outer2 > source.inner2 ? (source.outer2 - d2) / (source.outer2 - source.inner2)
                                                        : 0.0f;
        if (source.blendName) {
            LayerSet(&sounds->blend, (int32_t)i, source.blendName, w);
            blendSum += w;
        }
        if (source.zoneName &&
            (candidate < 0 || ZoneWins(sounds->sources[candidate], candidateD, source, d2))) {
            candidate = (int32_t)i;
            candidateD = d2;
        }
    }
    // The default fills what the sources leave: a sum of 0.3 gives it 0.7.
    if (blendSum < 1.0f && sounds->blendDefault)
        LayerSet(&sounds->blend, DEFAULT_KEY, sounds->blendDefault, 1.0f - blendSum);
    if (candidate >= 0) {
        const Source& b = sounds->sources[candidate];
        const float D = candidateD;
        // Past the middle radius only the default is heard, rising to full at the outer one. With
        // squares 400 and 900, a D of 650 gives 0.5. D lies above middle2 and within outer2, so
        // the divisor is positive.
        if (D > b.middle2) {
            if (sounds->zoneDefault)
                LayerSet(&sounds->zone, DEFAULT_KEY, sounds->zoneDefault,
                         (D - b.middle2) / (b.outer2 - b.middle2));
        } else {
            // Full inside the inner radius, then down to 0 at the middle one, where the default
            // takes over. The division is reached only with inner2 < D <= middle2, so it cannot
            // divide by zero.
            const float w = D <= b.inner2 ? 1.0f : (b.middle2 - D) / (b.middle2 - b.inner2);
            LayerSet(&sounds->zone, candidate, b.zoneName, w);
        }
    } else if (sounds->zoneDefault) {
        LayerSet(&sounds->zone, DEFAULT_KEY, sounds->zoneDefault, 1.0f);
    }
    LayerUpdate(&sounds->blend, BLEND_FLAGS);
    LayerUpdate(&sounds->zone, ZONE_FLAGS);
}

// Enabling only sets the flag, and sounds start with the next update; disabling fades them out at
// once.
void MapSoundsSetEnabled(MapSounds* sounds, bool zoneLayer, bool blendLayer) {
    if (zoneLayer)
        sounds->zone.enabled = true;
    else
        LayerDisable(&sounds->zone);
    if (blendLayer)
        sounds->blend.enabled = true;
    else
        LayerDisable(&sounds->blend);
}

// Keeps the pointer, so the table must outlive its use; null brings back the defaults. Sounds
// already playing will be stopped and closed through the new calls.
void MapSoundsSetCalls(const MapSoundCalls* calls) {
    s_mapsoundsCalls = calls ? calls : &s_defaultCalls;
}

uint32_t MapSoundsSourceCount(const MapSounds* sounds) {
    return (uint32_t)sounds->sources.size();
}

// Counts distinct names over all maps, not references.
uint32_t MapSoundNameCount() {
    return (uint32_t)NameTable().size();
}
