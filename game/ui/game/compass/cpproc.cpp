// The compass frame: one CompassCore in the frame's instance slot, made on
// create; paint lays the disc out and makes the pieces; the pre-render
// broadcast moves it; measure keeps it 1.1 times as tall as wide; party
// members' drawings, pings and calls reach its pings and paths; the left
// button drags a path across the disc.
#include <cmath>

#include "game/char/charhero.h"
#include "game/char/charsrv.h"
#include "game/party/partycli.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

const CompassWorld* s_compassProcWorld;

// The mouse flag that makes the frame a drop target.
constexpr uint32_t kCompassProcDropTarget = 8;
// The compass's own message: a line of world points {count, points}.
constexpr uint32_t COMPASS_PROC_MSG_LINE = FRAME_MSG_EX + 3;

struct CompassProcLine {
    uint32_t count;
    const MathVec2* points;
};

// The records of a hero's flag and of the flag of all heroes.
struct CompassProcHeroFlag {
    uint32_t agent;
    float x, y;
};
struct CompassProcFlagPoint {
    float x, y;
    uint32_t plane, reserved;
};

void CompassProcSetFlag(CompassCore* core, uint32_t flag, float x, float y, uint32_t plane) {
    const bool highlighted = core->Markers() && core->Markers()->Near({x, y}) != 0;
    core->Pings()->SetFlag(flag, x, y, plane, highlighted);
}

// The quest notices the pointer follows.
constexpr uint32_t COMPASS_PROC_QUEST_CODES[] = {CHAR_MSG_QUEST,        CHAR_MSG_QUEST_LIST,
                                                 CHAR_MSG_QUEST_MOVED,  CHAR_MSG_QUEST_REMOVED,
                                                 CHAR_MSG_QUEST_ACTIVE, CHAR_MSG_QUEST_MARKER};

// A quest's notice {quest id, x, y, ...}: while another quest is the active
// one, nothing; a finite point moves the pointer there with the arrival
// effect; an infinite one clears it.
void CompassProcQuestNotice(CompassCore* core, const CharQuestNotice* notice) {
    uint32_t active = 0;
    const CompassWorld* world = core->GameWorld();
    const CompassTargetWorld* target = world->pieces ? world->pieces->target : nullptr;
    if (target && target->activeQuest && target->activeQuest(&active) && active != notice->questId)
        return;
    if (std::isfinite(notice->x) || std::isfinite(notice->y))
        core->Target()->SetQuest(notice->questId, {notice->x, notice->y}, true);
    else
        core->Target()->ClearQuest();
}

// The world point under a mouse message's frame point; false for an
// infinite point or without a player to measure from.
bool CompassProcMouseWorld(const CompassCore* core, const void* param, MathVec2* world) {
    const auto* mouse = static_cast<const FrameMsgMouse*>(param);
    if (!mouse || !std::isfinite(mouse->x) || !std::isfinite(mouse->y))
        return false;
    return core->CompassToWorld({mouse->x, mouse->y}, world);
}

}  // namespace

void CompassSetWorld(const CompassWorld* world) {
    s_compassProcWorld = world;
}

int CompassProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The class messages (4, 5 and 6) come without a frame or a slot.
    if (!hdr->param)
        return FrameDefProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        if (s_compassProcWorld) {
            *hdr->param = new CompassCore(s_compassProcWorld);
            CompassSetFrame(hdr->frameId);
            FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_PRE_RENDER);
            FrameRegisterBroadcast(hdr->frameId, COMPASS_UI_EXPLORED);
            FrameRegisterBroadcast(hdr->frameId, COMPASS_UI_MARKER);
            FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_MINIMAP_STROKE);
            FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_MINIMAP_POINT);
            FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_HERO_FLAG);
            FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_OBJECTIVE_POINT);
            for (uint32_t code : COMPASS_PROC_QUEST_CODES)
                FrameRegisterBroadcast(hdr->frameId, code);
            FrameRegisterBroadcast(hdr->frameId, PARTY_MSG_CALL);
            FrameSetMouseFlags(hdr->frameId, kCompassProcDropTarget, 0);
        }
        return FrameDefProc(hdr, param, out);
    }
    auto* core = static_cast<CompassCore*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete core;
        *hdr->param = nullptr;
        if (CompassFrame() == hdr->frameId)
            CompassSetFrame(0);
        return FrameDefProc(hdr, param, out);
    }
    if (!core)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        core->Paint(paint->clientWidth, paint->clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize size = {measure->availWidth, measure->availHeight};
        CompassMeasure(&size.width, &size.height);
        *measure->size = size;
        return 1;
    }
    case FRAME_MSG_PRE_RENDER:
        core->PreRender(static_cast<const FrameMsgPreRender*>(param)->seconds);
        break;
    case FRAME_MSG_HIT_TEST_CLIENT: {
        const auto* hit = static_cast<const FrameMsgHitTest*>(param);
        *hit->result = core->HitTest({hit->x, hit->y}) ? 1 : 0;
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // The left button inside the disc starts a drawn path.
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        MathVec2 world{};
        if (core->Paths() && mouse && mouse->button == 0 && CompassProcMouseWorld(core, param, &world) &&
            CompassPointInDisc(core->Layout().disc, {mouse->x, mouse->y}))
            core->Paths()->Press(world);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP: {
        MathVec2 world{};
        if (core->Paths() && core->Paths()->Drawing() && CompassProcMouseWorld(core, param, &world)) {
            if (hdr->msgId == FRAME_MSG_MOUSE_MOVE)
                core->Paths()->Move(world);
            else
                core->Paths()->Release(world);
        }
        break;
    }
    case COMPASS_PROC_MSG_LINE:
        if (const auto* line = static_cast<const CompassProcLine*>(param); line && core->Paths())
            core->Paths()->SetLine(line->points ? line->count : 0, line->points);
        break;
    case COMPASS_UI_EXPLORED:
    case COMPASS_UI_MARKER:
        core->UiCode(hdr->msgId, reinterpret_cast<uintptr_t>(param));
        break;
    case CHAR_MSG_MINIMAP_STROKE:
        // A party member's drawing (from the server): the knots as they
        // came, at most the message's count.
        if (const auto* stroke = static_cast<const CharMsgStroke*>(param); stroke && core->Paths()) {
            std::vector<CompassKnot> knots;
            for (uint32_t i = 0; stroke->knots && i < stroke->knotCount; ++i)
                knots.push_back({stroke->knots[i].x, stroke->knots[i].y});
            core->Paths()->Receive(stroke->player, stroke->value, (uint32_t)knots.size(), knots.data());
        }
        break;
    case CHAR_MSG_MINIMAP_POINT:
        if (const auto* point = static_cast<const int32_t*>(param); point && core->Pings()) {
            const MathVec2 at = {(float)point[0] * COMPASS_KNOT_UNITS, (float)point[1] * COMPASS_KNOT_UNITS};
            core->Pings()->Add(at, static_cast<uint32_t>(point[2]));
        }
        break;
    case CHAR_MSG_HERO_FLAG:
        // {hero agent, x, y}: the mark of that hero's flag (a hero past the
        // seventh has none), highlighted over a marker.
        if (const auto* flag = static_cast<const CompassProcHeroFlag*>(param); flag && core->Pings()) {
            const uint32_t n = core->HeroIndex(flag->agent);
            if (n != 0)
                CompassProcSetFlag(core, n, flag->x, flag->y, 0);
        }
        break;
    case CHAR_MSG_OBJECTIVE_POINT:
        // {x, y, plane, -}: the mark of the flag of all heroes.
        if (const auto* point = static_cast<const CompassProcFlagPoint*>(param); point && core->Pings())
            CompassProcSetFlag(core, 0, point->x, point->y, point->plane);
        break;
    case CHAR_MSG_QUEST:
    case CHAR_MSG_QUEST_MOVED:
    case CHAR_MSG_QUEST_ACTIVE:
    case CHAR_MSG_QUEST_MARKER:
        if (const auto* notice = static_cast<const CharQuestNotice*>(param); notice && core->Target())
            CompassProcQuestNotice(core, notice);
        break;
    case CHAR_MSG_QUEST_LIST:
        if (core->Target())
            core->Target()->ClearQuest();
        break;
    case CHAR_MSG_QUEST_REMOVED:
        if (const auto* quest = static_cast<const uint32_t*>(param);
            quest && core->Target() && core->Target()->QuestId() == *quest)
            core->Target()->ClearQuest();
        break;
    case PARTY_MSG_CALL:
        // {player, called target, 0}: a ping that follows the target.
        if (const auto* call = static_cast<const uint32_t*>(param); call && core->Pings())
            core->Pings()->AddAgent(call[1]);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
