// The options pages' internals shared with their tests.
#pragma once

#include <cstdint>
#include <vector>

// A row of the graphics page's resolution list.
struct UiOptResolution {
    uint32_t mode;    // 0 full screen, 2 windowed
    uint32_t kind;    // window kind 0-2 (windowed only)
    uint32_t width, height;
    uint32_t firstRate, rateCount;  // into the page's rate table
};
// The page's resolution rows and rate table.
void IUiOptGraphicsGetRecords(uint32_t pageFrameId, std::vector<UiOptResolution>* records,
                              std::vector<uint32_t>* rates);

// In place of EventRequestExit after a failed revert (null: the real one).
void IUiOptGraphicsSetExitProc(void (*proc)());

// The writes of a quality preset, in the order the preset makes them.
struct UiOptPresetOps {
    void (*terrain)(int32_t quality);
    void (*reflections)(int32_t level);
    void (*shader)(uint32_t quality);
    void (*filtering)(uint32_t on);
    void (*shadows)(uint32_t quality);
    void (*textureLod)(uint32_t reduction);
    void (*postProcess)(bool on);
    void (*playerResolution)(uint32_t on);
    void (*apply)();
};
const UiOptPresetOps& IUiOptPresetDeviceOps();
// Step 0-3 (else fatal).
void IUiOptApplyPreset(uint32_t step, const UiOptPresetOps& ops);
// The slider step that the current settings show.
uint32_t IUiOptQualityStep();
