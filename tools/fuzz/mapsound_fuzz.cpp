// The Sound chunk over hostile bytes, with a file-name list from the input
// (u16 byte count, then UTF-16 names ended by an empty one), and a few
// updates of the layers with the sound calls answered here.
//
// Properties: neither the import nor the updates stop the program; a
// refused chunk leaves no name taken; the layers never start more than four
// sounds each at a time; destroying the set releases every name.
#include <cwchar>

#include "engine/map/sound/mapsounds.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

int s_live;
uintptr_t s_next;

HSound Play(const wchar_t* name, uint32_t) {
    FUZZ_CHECK(name && std::wcslen(name) < 0x8000);
    ++s_live;
    return reinterpret_cast<HSound>(++s_next);
}
void Stop(HSound sound, uint32_t) {
    FUZZ_CHECK(sound);
}
void SetVolume(HSound sound, float volume) {
    FUZZ_CHECK(sound && !(volume > 1.0001f));
}
void Close(HSound sound) {
    FUZZ_CHECK(sound);
    --s_live;
}
const MapSoundCalls kCalls = {Play, Stop, SetVolume, Close};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const uint16_t nameBytes = input.U16();
    std::vector<uint8_t> nameData = input.Take(nameBytes);
    std::vector<wchar_t> names(nameData.size() / 2 + 2, 0);  // always ended by an empty name
    for (size_t i = 0; i + 1 < nameData.size(); i += 2)
        names[i / 2] = (wchar_t)(nameData[i] | nameData[i + 1] << 8);
    const std::vector<uint8_t> chunk = input.Rest();
    MapSoundsSetCalls(&kCalls);
    s_live = 0;
    MapSounds* sounds = MapSoundsImport((unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data(),
                                        names.data());
    if (!sounds) {
        FUZZ_CHECK(MapSoundNameCount() == 0);
        MapSoundsSetCalls(nullptr);
        return 0;
    }
    for (int i = 0; i < 6; ++i) {
        MapSoundsUpdate(sounds, MathVec3{(float)(i * 700 - 2000), (float)(i * 300 - 800), 0.0f});
        FUZZ_CHECK(s_live <= 8);
        if (i == 3)
            MapSoundsSetEnabled(sounds, false, true);
    }
    MapSoundsDestroy(sounds);
    FUZZ_CHECK(s_live == 0);
    FUZZ_CHECK(MapSoundNameCount() == 0);
    MapSoundsSetCalls(nullptr);
    return 0;
}
