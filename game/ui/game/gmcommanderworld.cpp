// What the hero and pet commanders share: the world's answers, the mode
// image rule, the image lists and the stand-ins of the effects bar and the
// agent status control.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmcommander_int.h"

namespace {

constexpr uint32_t GM_COMMANDER_CHAR_VIEW = 219;

// While this is null, the helpers below ask the agent views and the character client. Once set,
// `target`, `characterKind` and `level` are called unchecked, whereas a null `doll` or `bundle`
// falls back on its own. Only the pointer is kept, so the table must outlive its use.
const GmCommanderWorld* s_gmCommanderWorld;

int GmCommanderAgentStandIn(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_COMMANDER_MSG_AGENT) {
        // The agent id travels in the pointer itself, so `param` is never dereferenced.
        FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t)param);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

}  // namespace

uint32_t GmCommanderModeImage(uint32_t mode, uint32_t currentMode) {
    // Each mode has two neighbouring images, plain then current: with current mode 1, modes 0, 1
    // and 2 give 0, 3 and 4.
    return 2 * mode + (mode == currentMode ? 1 : 0);
}

void GmCommanderSetWorldForTest(const GmCommanderWorld* world) {
    s_gmCommanderWorld = world;
}

FrameProc IGmCommanderDollProc() {
    return s_gmCommanderWorld && s_gmCommanderWorld->doll ? s_gmCommanderWorld->doll : GmAgentDollProc;
}

uint32_t IGmCommanderBundle(uint32_t agent) {
    return s_gmCommanderWorld && s_gmCommanderWorld->bundle ? s_gmCommanderWorld->bundle(agent)
                                                            : CharCliAgentGetBundle(agent);
}

uint32_t IGmCommanderTarget() {
    return s_gmCommanderWorld ? s_gmCommanderWorld->target() : AvGetTarget();
}

// Go by the return value, not by `kind`: a test world may write a kind and still return false.
bool IGmCommanderCharacterKind(uint32_t agent, uint32_t* kind) {
    *kind = 0;
    if (s_gmCommanderWorld)
        return s_gmCommanderWorld->characterKind(agent, kind);
    // The order matters: the type is asked only of a nonzero agent that passed validation.
    if (!agent || !AvValidate(agent) || AvGetType(agent) != GM_COMMANDER_CHAR_VIEW)
        return false;
    *kind = AvGetCharKind(agent);
    return true;
}

bool IGmCommanderIsTargetable(uint32_t agent) {
    uint32_t kind = 0;
    return IGmCommanderCharacterKind(agent, &kind) && (kind == 2 || kind == 3);
}

int32_t IGmCommanderLevel(uint32_t agent) {
    uint32_t kind = 0;
    // The kind is dropped here; the call only makes sure there is a character view to take a level
    // from.
    if (!IGmCommanderCharacterKind(agent, &kind))
        return GM_AGENT_NO_LEVEL;
    return s_gmCommanderWorld ? s_gmCommanderWorld->level(agent) : AvGetCharLevel(agent);
}

HFrameImageList IGmCommanderLoadImages(uint32_t fileId, FrameDims art, uint32_t count) {
    wchar_t path[3];
    HFrameImageList list = nullptr;
    if (FileIdToPath(fileId, path))
        list = FrameImageListLoad(2, 7, 0, FrameDims{32, 32}, art, path, count);
    // A failed path lookup and a failed load both end here with a null list.
    if (!list)
        LogMsgA(LOG_WARNING, "Commanders: no images from file %u", fileId);
    return list;
}

// Clearing the caller's handle makes a second call harmless.
void IGmCommanderFreeImages(HFrameImageList* list) {
    if (*list) {
        HandleClose(*list);
        *list = nullptr;
    }
}

void IGmCommanderPaintButton(uint32_t frameId, const FrameMsgPaint& paint, HFrameImageList list, uint32_t image,
                             HFrameImageList highlight) {
    const float side = 32.0f;
    // A client 48 wide gives x = 8; one narrower than 32 gives a negative x, so the image
    // overhangs evenly.
    const float x = (paint.clientWidth - side) / 2.0f;
    const float y = (paint.clientHeight - side) / 2.0f;
    const FrameRect rect = {x, y, x + side, y + side};
    if (list)
        FrameAddImage(frameId, rect, list, image, 0, nullptr);
    // Added after the button's image, and still added when `list` is null.
    if (highlight && FrameIsMouseOver(frameId))
        FrameAddImage(frameId, rect, highlight, 0, 1, nullptr);
}

int GmEffectsBarStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmCommanderAgentStandIn(hdr, param, out);
}

int GmAgentStatusStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmCommanderAgentStandIn(hdr, param, out);
}
