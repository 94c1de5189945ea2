// Shared by the agent texts' tests: fakes of the agent views (agents placed
// at chosen world points, which the graphics fake's identity transforms
// project to (x / z, y / z)), of the game view's size and camera and of the
// flag preferences; and a fixture with the module started over the
// controls' test screen, the game view's root frame being the log parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/math.h"
#include "engine/controls/ctl_test.h"
#include "engine/gr/grtrans.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at_int.h"

namespace attest {

// The agent views: a valid agent at a world point with a height and
// character flags; forgetting one (it loses its view), or all.
void SetAgent(uint32_t agentId, MathVec3 position, float height = 0, uint32_t charFlags = 0, uint8_t charKind = 1);
void DropAgent(uint32_t agentId);
void ClearAgents();
// The game view's size and the camera's eye.
void SetViewSize(FrameSize size);
void SetCameraEye(MathVec3 eye);
// The flag preferences: all clear; PrefSetFlag stores and broadcasts
// PREF_MSG_FLAG when the value changes. Also clears the value preferences,
// the chat filter level and the players' agents.
void PrefReset();
void SetPrefValue(uint32_t pref, uint32_t value);
void SetFilterLevel(uint32_t level);
// The agent of a player (CharCliPlayerGetAgentId; 0 when not set).
void SetPlayerAgent(uint32_t player, uint32_t agent);
// The size the player-name control's fake measures.
constexpr FrameSize AT_FAKE_NAME_SIZE = {40, 12};

// The broadcasts a text made: "click <kind> <agent>", "hover <agent>"; and
// the calls of the game UI's fakes: "skill icon
// <cell> <skill> <flags>", "name player <id>", "name colour 0x<argb>",
// "name flags <flags>".
std::vector<std::string>& Heard();

// The world point of an agent whose anchor (below the feet: z + 2)
// projects to the normalized point (x, y) at depth w.
inline MathVec3 FeetAt(float x, float y, float w = 10) {
    return {x * w, y * w, w - 2};
}

class AtTest : public ctltest::CtlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plate for the agent with a name and an optional description
    // (literal texts), on the game view.
    uint32_t MakePlate(uint32_t agentId, const wchar_t* name, const wchar_t* desc = nullptr, int32_t layer = -3,
                       bool clickable = true, bool background = true);
    // A plain avoiding text with no children whose frame measures (w, h),
    // anchored by the flags (AT_FLAG_ABOVE_HEAD, AT_FLAG_THREE_QUARTER).
    uint32_t MakeBox(uint32_t agentId, float w, float h, uint32_t flags = 0);
    // The text object of a frame.
    static AtBase* Text(uint32_t frameId);
    // The frame's rectangle after the last layout, in screen units.
    static FrameRect Rect(uint32_t frameId);

    std::wstring m_name, m_desc;
};

}  // namespace attest
