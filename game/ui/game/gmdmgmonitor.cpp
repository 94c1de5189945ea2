// The damage monitor's entries (gmdmgmonitor.h): a hit set into an entry,
// and the entry's children laid out on its side of the screen.
#include "game/ui/game/gmdmgmonitor.h"

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmfloater.h"
#include "game/ui/game/gmtip.h"

namespace {

// Puts a skill hit into one entry of the damage monitor and arranges that entry's icon, count and
// name. Set stores the hit, replaces the icon so that its pop-in plays from the start, and writes
// the two texts. Layout places the children from the icon inwards and gives the name whatever
// width is left. Both use the same side test to decide whether to mirror. The icon is made here,
// but the text children must already exist when Set runs, or their texts are not written.
constexpr uint32_t GM_DMG_MONITOR_TEXT_COUNT = 55319;
constexpr uint32_t GM_DMG_MONITOR_FLOATER_STYLES = 0x100;
constexpr float GM_DMG_MONITOR_FADE_SECONDS = 0.25f;
constexpr float GM_DMG_MONITOR_RIGHT_SHARE = 0.75f;
constexpr float GM_DMG_MONITOR_ICON = 32.0f;
constexpr float GM_DMG_MONITOR_COUNT_MIN_WIDTH = 25.0f;
constexpr float GM_DMG_MONITOR_NAME_MIN_WIDTH = 100.0f;
constexpr float GM_DMG_MONITOR_TIP_OFFSET = 32.0f;
constexpr uint32_t GM_DMG_MONITOR_FLOATER_MOUSE = FRAME_MOUSE_HOVER;

// The icon's pop-in: up 8 units at the centre of its 32 x 32 place, 48
// units 0.05 s later, then 32 units; the offset keys hold the centre and
// make the animation last 2.25 s.
const GmFloaterKey s_gmDmgMonitorOpacity[] = {{0.0f, 0, {1.0f, 0.0f}}};
const GmFloaterKey s_gmDmgMonitorOffset[] = {
    {0.00f, 2, {16, 16}}, {0.05f, 2, {16, 16}}, {0.10f, 2, {16, 16}}, {0.15f, 2, {16, 16}}, {0.20f, 2, {16, 16}},
    {0.25f, 2, {16, 16}}, {0.30f, 2, {16, 16}}, {0.35f, 2, {16, 16}}, {0.40f, 2, {16, 16}}, {0.45f, 2, {16, 16}},
};
const GmFloaterKey s_gmDmgMonitorScale[] = {{0.0f, 0, {8.0f, 0}}, {0.05f, 2, {48.0f, 0}}, {0.1f, 2, {32.0f, 0}}};

// The icon model of the skill: the skill icon painter and the quad model
// of the skill image are not reachable from here yet (stand-in, logged):
// the floater carries no model.
HGrModel GmDmgMonitorIconModel(GmDmgMonitorEntry* entry) {
    LogMsgA(LOG_VERBOSE, "Stand-in: the damage monitor's icon model (skill %u)", entry->skillId);
    return nullptr;
}

}  // namespace

// Only the parent's left edge and the given width count, not the entry's own offset in the parent.
// On a screen 1024 wide the limit is 768: a parent at 700 with a width of 300 reaches 1000 and is
// on the right, a parent at 0 reaches 300 and is not. Exactly 768 still counts as left.
bool GmDmgMonitorEntryIsRightSide(uint32_t entryFrameId, float width) {
    // The parent's lower-left corner on the screen (frame 0: the root).
    const uint32_t parent = FrameGetParent(entryFrameId);
    const FramePoint corner = parent ? FrameMapPoint(parent, {0, 0}, 0) : FramePoint{0, 0};
    FrameSize screen = {0, 0};
    FrameGetPlacement(0, nullptr, &screen, nullptr, nullptr);
    return width + corner.x > GM_DMG_MONITOR_RIGHT_SHARE * screen.width;
}

void GmDmgMonitorEntrySet(GmDmgMonitorEntry* entry, const GmDmgMonitorHit& hit) {
    const uint32_t frameId = entry->frameId;
    // Going from 1 to 1 replaces a fade-out still under way, so an entry hit while it vanishes is
    // fully visible again.
    FrameFadeOpacity(frameId, 1.0f, 1.0f, GM_DMG_MONITOR_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    entry->age = 0;
    // Overwritten, not added to: the caller passes the new sum. hitCount is not touched here,
    // since separate messages change it.
    entry->amount = hit.amount;
    entry->skillId = hit.skillId;
    const SkillData* data = ConstSkillGet(hit.skillId);
    const CodedString* name = TextEncodeId(data->nameText);

    // Every set replays the pop-in.
    if (const uint32_t old = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_ICON))
        FrameDestroy(old);
    const GmEffectFloaterCreate floater = {
        GmDmgMonitorIconModel(entry),
        {0, 0, 1, 1},
        {1, 1},
        {1, s_gmDmgMonitorOpacity},
        {sizeof(s_gmDmgMonitorOffset) / sizeof(s_gmDmgMonitorOffset[0]), s_gmDmgMonitorOffset},
        {sizeof(s_gmDmgMonitorScale) / sizeof(s_gmDmgMonitorScale[0]), s_gmDmgMonitorScale},
    };
    const uint32_t icon = FrameCreate(frameId, GM_DMG_MONITOR_FLOATER_STYLES, GM_DMG_MONITOR_CHILD_ICON,
                                      GmEffectFloaterProc, const_cast<GmEffectFloaterCreate*>(&floater), nullptr);
    if (const uint32_t nameChild = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_NAME))
        CtlTextSetCodedText(nameChild, name);

    const float width = FrameMeasure(frameId, {0, 0}).width;
    const bool right = GmDmgMonitorEntryIsRightSide(frameId, width);
    // Placement, tooltip and mouse flags belong to the icon frame, which has just been replaced,
    // so every set must apply them again.
    FrameSetTipPlacement(icon, right ? 0xA : 0xC, right ? 0xC : 0xA, {0, 0});
    const TipSkillMsgCreate tip = {hit.skillId, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
    FrameSetTip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
    FrameSetMouseFlags(icon, GM_DMG_MONITOR_FLOATER_MOUSE, ~GM_DMG_MONITOR_FLOATER_MOUSE);
    if (const uint32_t count = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_COUNT))
        CtlTextSetCodedText(count, TextEncode(GM_DMG_MONITOR_TEXT_COUNT, {{TEXT_PARAM_NUM1, entry->hitCount}}));
}

void GmDmgMonitorEntryLayout(GmDmgMonitorEntry* entry, FrameSize size) {
    // Without an area the children keep their last places, and the name stays shown or hidden as
    // it was.
    if (size.width == 0 || size.height == 0)
        return;
    const uint32_t frameId = entry->frameId;
    const bool right = GmDmgMonitorEntryIsRightSide(frameId, size.width);
    const uint32_t side = right ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT;
    if (right)
        FrameSetTipPlacement(frameId, 0xC, 0xC, {-GM_DMG_MONITOR_TIP_OFFSET, 0});
    else
        FrameSetTipPlacement(frameId, 0xA, 0xA, {GM_DMG_MONITOR_TIP_OFFSET, 0});
    FrameRect margins = {0, 0, size.width, size.height};
    const float h = FrameGetTextHeight(frameId) * 0.5f;
    FrameMarginsAdvance(h, FRAME_MARGINS_BOTTOM, &margins);
    FrameMarginsParams icon = {0x9, GM_DMG_MONITOR_ICON, GM_DMG_MONITOR_ICON, 0, 0, 0, 0};
    if (const uint32_t child = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_ICON))
        FrameMarginsPlace(child, side | FRAME_MARGINS_TOP, &margins, &icon);
    // With a text height of 16, h is 8: the count starts 40 units in, takes at least 25, and a gap
    // of 16 follows, so 81 units are used before the name. A width of 181 leaves the name the 100
    // it needs; 180 leaves 99 and hides it.
    FrameMarginsAdvance(h + GM_DMG_MONITOR_ICON, side, &margins);
    FrameMarginsParams count = {0x4, GM_DMG_MONITOR_COUNT_MIN_WIDTH, 0, 0, 0, 0, 0};
    // The advance flag moves the margin past the count, so a wider count leaves less room for the
    // name.
    if (const uint32_t child = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_COUNT))
        FrameMarginsPlace(child, side | FRAME_MARGINS_CENTER | FRAME_MARGINS_ADVANCE_H, &margins, &count);
    FrameMarginsAdvance(2 * h, side, &margins);
    const uint32_t name = FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_NAME);
    if (!name)
        return;
    if (margins.x1 - margins.x0 < GM_DMG_MONITOR_NAME_MIN_WIDTH) {
        FrameShow(name, 0);
        return;
    }
    // An earlier, narrower layout may have hidden the name, so it has to be shown explicitly.
    FrameShow(name, 1);
    FrameMarginsPlace(name, side | FRAME_MARGINS_CENTER, &margins, nullptr);
}
