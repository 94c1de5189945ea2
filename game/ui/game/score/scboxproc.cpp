// The score box frames: the container places one box per record along its
// edge; a box shows its headline, its value line or clock and its icon, and
// flashes when an update changes the value line.
#include <algorithm>
#include <string>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/score/scorecore.h"

namespace {

// Runs the score display as two frame procedures. ScoreBoxesProc receives the score broadcasts and
// keeps one child per box id, creating it on the first record and sending it SCORE_BOX_MSG_UPDATE
// afterwards. ScoreBoxProc turns a record into child frames found again by the codes below, so a
// child's existence is itself the state that measuring and layout read. Clock values, clock text,
// icons and the tooltip come through a shared hook table. Each procedure keeps its own state
// object in the frame's parameter slot from create to destroy.
enum : uint32_t {
    kScoreBoxFlash = 0,
    kScoreBoxIcon = 1,
    kScoreBoxClock = 2,
    kScoreBoxTextB = 3,
    kScoreBoxTextA = 4,
};
constexpr float kScoreBoxIconSize = 52;
constexpr float kScoreBoxClockStep = 0.5f;

// Borrowed, not owned: the table must outlive the boxes that use it. It is null until
// ScoreBoxesSetHooks runs, so each use checks the table and then the hook.
const ScoreBoxHooks* s_scoreBoxHooks;

struct ScoreBoxFrame {
    uint32_t frameId;
    uint32_t tipIndex;  // the pushed tooltip class, 0 when none
    uint32_t boxId;
    // The whole seconds last put on the clock, compared on each timer tick so the text is
    // rewritten only when it changes.
    uint32_t seconds;
};

struct ScoreBoxesFrame {
    uint32_t frameId;
    // Starts at 0 (left, upper, wide) and is replaced when a placement yields a different code.
    uint32_t corner;
};

// The record's eight words.
struct ScoreBoxWords {
    uint32_t flags, limit;
    const wchar_t* textA;
    uint32_t colorA;
    const wchar_t* textB;
    uint32_t colorB, icon, iconColor;
};

// Reads eight words without a length check, so the record must hold at least that many. The text
// pointers still point at the sender's strings and are used only while the message is being
// handled.
ScoreBoxWords ScoreBoxWordsOf(const uintptr_t* record) {
    return {static_cast<uint32_t>(record[0]), static_cast<uint32_t>(record[1]),
            reinterpret_cast<const wchar_t*>(record[2]), static_cast<uint32_t>(record[3]),
            reinterpret_cast<const wchar_t*>(record[4]), static_cast<uint32_t>(record[5]),
            static_cast<uint32_t>(record[6]), static_cast<uint32_t>(record[7])};
}

// Without a clock hook the time is 0, so the clock stands at zero seconds.
uint32_t ScoreBoxClockMs(uint32_t boxId) {
    if (s_scoreBoxHooks && s_scoreBoxHooks->clockMs)
        return s_scoreBoxHooks->clockMs(boxId);
    return 0;
}

// Finds the child by code or creates it. Styles and proc matter only on creation; an existing
// child keeps the ones it has. The created flag is optional and lets ScoreBoxSetText tell a new
// line from one that already had text.
uint32_t ScoreBoxChild(uint32_t frameId, uint32_t code, uint32_t styles, FrameProc proc, bool* created) {
    uint32_t child = FrameGetChild(frameId, code);
    if (created)
        *created = !child;
    if (!child)
        child = FrameCreate(frameId, styles, code, proc, nullptr, nullptr);
    return child;
}

void ScoreBoxDrop(uint32_t frameId, uint32_t code) {
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

// Does nothing when the box has no clock child or no formatter is set, so the timer can call it
// without checking first.
void ScoreBoxShowClock(ScoreBoxFrame* box) {
    const uint32_t clock = FrameGetChild(box->frameId, kScoreBoxClock);
    if (clock && s_scoreBoxHooks && s_scoreBoxHooks->formatClock)
        CtlTextSetText(clock, s_scoreBoxHooks->formatClock(box->seconds));
}

bool ScoreBoxTextIsEmpty(const wchar_t* text) {
    return !text || !*text;
}

// An empty text B removes the line instead of leaving a blank one, because ScoreBoxRowItem picks
// the clock only when no text B child exists.
void ScoreBoxSetText(ScoreBoxFrame* box, const ScoreBoxWords& words, bool isUpdate) {
    const uint32_t frameId = box->frameId;
    if (ScoreBoxTextIsEmpty(words.textB)) {
        ScoreBoxDrop(frameId, kScoreBoxTextB);
        return;
    }
    bool created = false;
    const uint32_t line = ScoreBoxChild(frameId, kScoreBoxTextB, 0x20300, CtlTextProc, &created);
    std::wstring old;
    // The old text has to be read before the new one is set, or the comparison below would always
    // see equal strings.
    if (!created) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(line, &coded);
        if (coded.Count())
            old = coded.Ptr();
    }
    const bool flash = ScoreBoxTextBFlashes(isUpdate, !created, old, words.textB);
    CtlTextSetCodedText(line, words.textB);
    const GrColor color = {words.colorB};
    CtlTextSetColor(line, &color);
    FrameSetTextStyle(line, (words.flags & SCORE_BOX_FLAG_TEXT_STYLE) ? 10 : 0);
    if (!flash)
        return;
    // Any earlier pulse is destroyed first, since the new one takes the same child code and a
    // repeated change should start a fresh flash.
    ScoreBoxDrop(frameId, kScoreBoxFlash);
    float size = 2 * FrameMeasure(line, {SCORE_BOX_WIDTH, SCORE_BOX_SLOT_HEIGHT}).height;
    const uint32_t pulse =
        FrameCreate(frameId, 0x100, kScoreBoxFlash, CompassQuestEffectProc, &size, nullptr);
    FrameSetLayer(pulse, 1);
}

// Icon values that show no image remove the child, so layout stops reserving room for it. A colour
// of 0 is passed on as 0, meaning no tint.
void ScoreBoxSetIcon(ScoreBoxFrame* box, const ScoreBoxWords& words) {
    if (!ScoreBoxIconShown(words.icon)) {
        ScoreBoxDrop(box->frameId, kScoreBoxIcon);
        return;
    }
    const uint32_t icon = ScoreBoxChild(box->frameId, kScoreBoxIcon, 0x300, CtlImgProc, nullptr);
    if (s_scoreBoxHooks && s_scoreBoxHooks->setIcon)
        s_scoreBoxHooks->setIcon(icon, words.icon, ScoreBoxIconTinted(words.iconColor) ? words.iconColor : 0);
}

// Applies a whole record, for both the first display and later updates. Each part is created or
// dropped to match the record, so nothing from the previous record lingers; isUpdate only affects
// whether text B may flash.
void ScoreBoxUpdate(ScoreBoxFrame* box, const uintptr_t* record, bool isUpdate) {
    const ScoreBoxWords words = ScoreBoxWordsOf(record);
    const uint32_t frameId = box->frameId;
    const FrameProc tipProc = s_scoreBoxHooks ? s_scoreBoxHooks->tipProc : nullptr;
    // A nonzero tipIndex means the tooltip class is already pushed, which keeps repeated updates
    // from pushing it again. The index is kept because removing the class needs it.
    if ((words.flags & SCORE_BOX_FLAG_TIP) && !box->tipIndex && tipProc) {
        box->tipIndex = FrameSubclass(frameId, tipProc, 0);
        FrameInvalidateLayout(frameId);
    } else if (!(words.flags & SCORE_BOX_FLAG_TIP) && box->tipIndex) {
        FrameUnsubclass(frameId, box->tipIndex);
        box->tipIndex = 0;
        FrameInvalidateLayout(frameId);
    }
    // Stopped before the flag is looked at, so a record that no longer wants a clock also ends the
    // ticking.
    FrameKillTimer(frameId, 0);
    if (words.flags & SCORE_BOX_FLAG_CLOCK) {
        ScoreBoxChild(frameId, kScoreBoxClock, 0x80300, CtlTextProc, nullptr);
        // Integer division drops the fraction: 61999 ms shows as 61 seconds. The value is stored
        // before ScoreBoxShowClock, which formats box->seconds.
        box->seconds = ScoreBoxClockMs(box->boxId) / 1000;
        ScoreBoxShowClock(box);
        FrameSetTimer(frameId, 0, kScoreBoxClockStep);
    } else {
        ScoreBoxDrop(frameId, kScoreBoxClock);
    }
    ScoreBoxSetText(box, words, isUpdate);
    ScoreBoxSetIcon(box, words);
    if (ScoreBoxTextIsEmpty(words.textA)) {
        ScoreBoxDrop(frameId, kScoreBoxTextA);
    } else {
        const uint32_t line = ScoreBoxChild(frameId, kScoreBoxTextA, 0x4300, CtlTextProc, nullptr);
        CtlTextSetCodedText(line, words.textA);
        const GrColor color = {words.colorA};
        CtlTextSetColor(line, &color);
        FrameSetTextStyle(line, 8);
    }
}

// The row item: text B, or the clock without it.
uint32_t ScoreBoxRowItem(uint32_t frameId) {
    const uint32_t text = FrameGetChild(frameId, kScoreBoxTextB);
    return text ? text : FrameGetChild(frameId, kScoreBoxClock);
}

// Adds up the same parts ScoreBoxLayout stacks, including the gap of 4 under text A, so the two
// must change together. With text A 20 high and an 18-high item beside an icon, the result is 20 +
// 4 + 52 = 76.
float ScoreBoxMeasureHeight(uint32_t frameId, float width) {
    float height = 0;
    if (const uint32_t a = FrameGetChild(frameId, kScoreBoxTextA))
        height += FrameMeasure(a, {width, SCORE_BOX_SLOT_HEIGHT}).height + 4;
    const uint32_t item = ScoreBoxRowItem(frameId);
    const bool icon = FrameGetChild(frameId, kScoreBoxIcon) != 0;
    if (item && icon)
        height += std::max(kScoreBoxIconSize,
                           FrameMeasure(item, {width - kScoreBoxIconSize, SCORE_BOX_SLOT_HEIGHT}).height);
    else if (item)
        height += FrameMeasure(item, {width, SCORE_BOX_SLOT_HEIGHT}).height;
    else if (icon)
        height += kScoreBoxIconSize;
    return height;
}

void ScoreBoxLayout(const ScoreBoxFrame* box, float w, float h) {
    const uint32_t frameId = box->frameId;
    // top is the upper edge of the space still free and moves down as parts are placed. With h =
    // 76 and text A 20 high, text A sits at y = 56 and the row starts below 52.
    float top = h;  // the vertical axis grows upward
    if (const uint32_t a = FrameGetChild(frameId, kScoreBoxTextA)) {
        const float ha = FrameMeasure(a, {w, h}).height;
        FrameSetRect(a, {0, top - ha}, {w, ha});
        top -= ha + 4;
    }
    const uint32_t item = ScoreBoxRowItem(frameId);
    const uint32_t icon = FrameGetChild(frameId, kScoreBoxIcon);
    FrameRect itemRect = {0, 0, 0, 0};
    if (item && icon) {
        const FrameSize size = FrameMeasure(item, {box->tipIndex ? w - kScoreBoxIconSize : w, h});
        // With a tooltip the item and icon are centred as a pair, otherwise the item alone is
        // centred and the icon hangs on its right. For w = 150 and an item 40 wide, left is 55;
        // with a tooltip it becomes 29, the icon starts at 69 and the pair ends at 121.
        float left = (w - size.width) / 2;
        if (box->tipIndex)
            left -= kScoreBoxIconSize / 2;
        FrameSetRect(item, {left, top - size.height}, size);
        FrameSetRect(icon, {left + size.width, top - kScoreBoxIconSize}, {kScoreBoxIconSize, kScoreBoxIconSize});
        itemRect = {left, top - size.height, left + size.width, top};
    } else if (item) {
        const FrameSize size = FrameMeasure(item, {w, h});
        const float left = (w - size.width) / 2;
        FrameSetRect(item, {left, top - size.height}, size);
        itemRect = {left, top - size.height, left + size.width, top};
    } else if (icon) {
        FrameSetRect(icon, {(w - kScoreBoxIconSize) / 2, top - kScoreBoxIconSize},
                     {kScoreBoxIconSize, kScoreBoxIconSize});
    }
    // The pulse covers the text or clock but not the icon. With neither item present its rectangle
    // is empty.
    if (const uint32_t flash = FrameGetChild(frameId, kScoreBoxFlash))
        FrameSetRect(flash, {itemRect.x0, itemRect.y0}, {itemRect.x1 - itemRect.x0, itemRect.y1 - itemRect.y0});
}

// Folds a missing message and a missing record into one null result, so callers need a single
// test.
const MissionScoreMsg* ScoreBoxMsgOf(const void* param) {
    const auto* msg = static_cast<const MissionScoreMsg*>(param);
    return msg && msg->record ? msg : nullptr;
}

}  // namespace

void ScoreBoxesSetHooks(const ScoreBoxHooks* hooks) {
    s_scoreBoxHooks = hooks;
}

int ScoreBoxProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // On create, param points to the creation argument rather than being it, hence the extra
        // dereference; the argument is the message ScoreBoxesProc passed to FrameCreate.
        const void* created = param ? *static_cast<void* const*>(param) : nullptr;
        auto* box = new ScoreBoxFrame{hdr->frameId, 0, 0, 0};
        *hdr->param = box;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        if (const MissionScoreMsg* msg = ScoreBoxMsgOf(created)) {
            // The id must be set before the update, which uses it to ask for the clock time.
            // Passing false keeps the first display from flashing.
            box->boxId = msg->id;
            ScoreBoxUpdate(box, msg->record, false);
        }
        return FrameDefProc(hdr, param, out);
    }
    auto* box = static_cast<ScoreBoxFrame*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        // The slot is cleared after the delete so that a later message meets the null check below
        // instead of a freed box.
        delete box;
        *hdr->param = nullptr;
        return FrameDefProc(hdr, param, out);
    }
    if (!box)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case SCORE_BOX_MSG_UPDATE:
        if (const MissionScoreMsg* msg = ScoreBoxMsgOf(param)) {
            box->boxId = msg->id;
            ScoreBoxUpdate(box, msg->record, true);
            FrameInvalidateLayout(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(param);
        // Timer 0 is the clock's; other codes go on to the default procedure.
        if (!timer || timer->code != 0)
            break;
        // Polling twice a second keeps the display within about half a second of the mission
        // clock, and most ticks then find the same second and leave the text alone.
        const uint32_t seconds = ScoreBoxClockMs(box->boxId) / 1000;
        if (seconds != box->seconds) {
            box->seconds = seconds;
            ScoreBoxShowClock(box);
        }
        // Armed again on each tick so that polling continues until ScoreBoxUpdate kills the timer.
        FrameSetTimer(hdr->frameId, 0, kScoreBoxClockStep);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {measure->availWidth, ScoreBoxMeasureHeight(hdr->frameId, measure->availWidth)};
        // The box takes the full width offered and answers the message itself, so the default
        // procedure does not run.
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        ScoreBoxLayout(box, layout->clientWidth, layout->clientHeight);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ScoreBoxesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = new ScoreBoxesFrame{hdr->frameId, 0};
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        // Records reach the container as broadcasts, which it must register for; the boxes
        // themselves are only told through it.
        FrameRegisterBroadcast(hdr->frameId, MISSION_MSG_SCORE);
        FrameRegisterBroadcast(hdr->frameId, MISSION_MSG_SCORE_REMOVED);
        return FrameDefProc(hdr, param, out);
    }
    auto* boxes = static_cast<ScoreBoxesFrame*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete boxes;
        *hdr->param = nullptr;
        return FrameDefProc(hdr, param, out);
    }
    if (!boxes)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case MISSION_MSG_SCORE: {
        const MissionScoreMsg* msg = ScoreBoxMsgOf(param);
        if (!msg) {
            LogMsg(LOG_WARNING, L"ScoreBoxes: a score record without its words is ignored");
            return 0;
        }
        // The box id doubles as the child code, so a second record for the same id updates the
        // existing box instead of adding another. Both paths hand over the same message, and only
        // the update path can flash.
        if (const uint32_t child = FrameGetChild(hdr->frameId, msg->id))
            FrameSendMessage(child, SCORE_BOX_MSG_UPDATE, const_cast<MissionScoreMsg*>(msg), nullptr);
        else
            FrameCreate(hdr->frameId, 0x100, msg->id, ScoreBoxProc, const_cast<MissionScoreMsg*>(msg), nullptr);
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case MISSION_MSG_SCORE_REMOVED: {
        if (!param)
            return 0;
        // Here param points to a bare box id, not to a MissionScoreMsg. Removing a box that does
        // not exist changes nothing and asks for no layout.
        if (const uint32_t child = FrameGetChild(hdr->frameId, *static_cast<const uint32_t*>(param))) {
            FrameDestroy(child);
            FrameInvalidateLayout(hdr->frameId);
        }
        return 0;
    }
    case FRAME_MSG_PLACED: {
        // The nearest screen edge: where the container's centre lies on
        // the root, and whether it is taller than wide.
        const auto* placed = static_cast<const FrameMsgPlaced*>(param);
        if (!placed)
            break;
        // Mapping to frame 0 puts the centre in root coordinates, so it can be compared with the
        // screen size. A wide container centred at 900, 700 on a 1000 by 800 screen gets code 1.
        const FramePoint centre = FrameMapPoint(hdr->frameId, {placed->width / 2, placed->height / 2}, 0);
        const FrameSize screen = FrameGetScreenSize();
        const uint32_t corner =
            ScoreBoxesCornerCode(centre.x, centre.y, placed->width, placed->height, screen.width, screen.height);
        // Layout is requested only when the code changes, so a move within the same quarter of the
        // screen costs no new layout.
        if (corner != boxes->corner) {
            boxes->corner = corner;
            FrameInvalidateLayout(hdr->frameId);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize size;
        ScoreBoxesMeasure(measure->availWidth, measure->availHeight, &size.width, &size.height);
        *measure->size = size;
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        for (uint32_t id = 0; id < SCORE_BOX_COUNT; ++id) {
            const uint32_t child = FrameGetChild(hdr->frameId, id);
            if (!child)
                continue;
            // The height is capped at one slot so a tall box cannot run into the next row or
            // column entry. ScoreBoxesSlot needs the final height, because it lifts a shorter box
            // to the top of its slot: one 60 high in a bottom row gets y = 40.
            const float height = std::min(SCORE_BOX_SLOT_HEIGHT,
                                          FrameMeasure(child, {SCORE_BOX_WIDTH, SCORE_BOX_SLOT_HEIGHT}).height);
            float x, y;
            if (ScoreBoxesSlot(boxes->corner, id, layout->clientWidth, layout->clientHeight, height, &x, &y))
                FrameSetRect(child, {x, y}, {SCORE_BOX_WIDTH, height});
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
