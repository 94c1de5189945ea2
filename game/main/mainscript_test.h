// A player's script for whole runs of the client: once enough frames are on
// the screen, BtnExit of the root frame tells the root it was clicked, as a
// click on it does, and the run ends through the root's own handling.
#pragma once

#include <cstdint>

namespace vhmain {

// Called on the game thread after each drawn frame (the count of frames
// drawn so far) until it answers true; then the click follows.
using ScriptReady = bool (*)(uint32_t framesDrawn);
// What the screen held at the click.
struct ScriptScene {
    bool root;     // the UI's root frame "Root" (UiRootProc) exists
    bool btnExit;  // with its BtnExit (no click without it)
};
// Called once, just before the click.
using ScriptClick = void (*)(const ScriptScene& scene);

// Hooks the frame system's start (its event handlers) so that the script
// runs after every frame it draws; install before the run starts.
void ScriptExitInstall(ScriptReady ready, ScriptClick click);
// Back to the frame system's own start.
void ScriptExitRemove();
// Whether the click was made since the install.
bool ScriptExitClicked();

}  // namespace vhmain
