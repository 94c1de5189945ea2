// The summary line's frame: the team lines or the single white line as the
// record asks, the pulse of a side whose text changed, and the layout of
// the single line under the two team halves.
#include <algorithm>

#include "engine/controls/ctl.h"
#include "game/char/charsrv.h"
#include "game/const/constcolor.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/score/scorecore.h"

namespace {

// Turns score records into child text frames and pulses. A record arrives at creation or by
// SCORE_MSG_UPDATE, is read into a ScoreSummaryInput and goes through ScoreSummaryApply, whose
// plan says which lines stay and which side pulses. The ScoreSummaryFrame in the frame's param
// slot carries the previous texts and the last line rectangles from one message to the next.
// Layout fills those rectangles and a later update places its pulses by them. Side B's children
// take side A's code plus one, so code 3 is B's pulse.
enum : uint32_t {
    kScoreSummaryLineA = 0,
    kScoreSummaryLineB = 1,
    kScoreSummaryPulseA = 2,
    kScoreSummaryLineSingle = 4,
};

// One per summary frame: allocated on create, reached through *hdr->param and deleted on destroy.
struct ScoreSummaryFrame {
    uint32_t frameId;
    ScoreSummaryState state;
    FrameRect lineRect[2];  // the team lines as last laid out
};

// The result borrows the record's texts, so it is good only while the record lives;
// ScoreSummaryApply copies what must last. A null record reads as single mode without text.
ScoreSummaryInput ScoreSummaryInputOf(const void* param) {
    const auto* record = static_cast<const CharMsgValues158*>(param);
    if (!record)
        return {0, nullptr, 0, nullptr};
    return {record->value[0], record->text, record->value[1], record->text2};
}

// The styles count only when the line is created; a line that already exists keeps the ones it
// has.
uint32_t ScoreSummaryEnsureLine(uint32_t frameId, uint32_t code, uint32_t styles) {
    uint32_t child = FrameGetChild(frameId, code);
    if (!child)
        child = FrameCreate(frameId, styles, code, CtlTextProc, nullptr, nullptr);
    return child;
}

void ScoreSummaryDestroyChild(uint32_t frameId, uint32_t code) {
    if (const uint32_t child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

void ScoreSummaryApplyLines(ScoreSummaryFrame* summary, const ScoreSummaryInput& record,
                            const ScoreSummaryPlan& plan) {
    const uint32_t frameId = summary->frameId;
    if (plan.twoTeam) {
        const uint32_t styles[2] = {0xA2300, 0xA8300};
        const uint32_t teams[2] = {record.teamA, record.teamB};
        const wchar_t* texts[2] = {record.textA, record.textB};
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t line = ScoreSummaryEnsureLine(frameId, kScoreSummaryLineA + side, styles[side]);
            // A null text means the record gives none, so the line goes on showing its former
            // text.
            if (texts[side])
                CtlTextSetCodedText(line, texts[side]);
            // Colour id 0 is no team: the line keeps its colour.
            if (teams[side]) {
                const GrColor color = {ConstColorGetTeamColorAlt(teams[side])};
                CtlTextSetColor(line, &color);
            }
            FrameSetTextStyle(line, 10);
        }
    } else {
        // A child that does not exist is skipped, so this also works for a first record.
        ScoreSummaryDestroyChild(frameId, kScoreSummaryLineA);
        ScoreSummaryDestroyChild(frameId, kScoreSummaryLineB);
        const uint32_t line = ScoreSummaryEnsureLine(frameId, kScoreSummaryLineSingle, 0xA4300);
        if (record.textA)
            CtlTextSetCodedText(line, record.textA);
        const GrColor white = {0xFFFFFFFF};
        CtlTextSetColor(line, &white);
        FrameSetTextStyle(line, 8);
    }
    // The flag is set only in two-team mode, so the single line made just above is not removed
    // again.
    if (plan.removeSingleLine)
        ScoreSummaryDestroyChild(frameId, kScoreSummaryLineSingle);
}

// Uses the rectangle of the last layout, as the new text has not been laid out yet. For side B at
// x 200 to 400, y 10 to 40, the pulse is centred at 388, 25 with size 60.
void ScoreSummaryFlash(ScoreSummaryFrame* summary, uint32_t side) {
    const FrameRect& rect = summary->lineRect[side];
    float x, y, size;
    ScoreSummaryPulsePlace(side, rect.x0, rect.y0, rect.x1 - rect.x0,
                           rect.y1 - rect.y0, &x, &y, &size);
    // Removing a pulse that is still there frees its child code and lets the effect start from the
    // beginning when the text changes again.
    ScoreSummaryDestroyChild(summary->frameId, kScoreSummaryPulseA + side);
    const uint32_t pulse =
        FrameCreate(summary->frameId, 0x20, kScoreSummaryPulseA + side, CompassQuestEffectProc, &size, nullptr);
    FrameSetSize(pulse, {1, 1});
    FrameMove(pulse, {x, y});
}

// A missing line counts as height 0, so callers can add up both modes without asking which one is
// active.
float ScoreSummaryMeasureChild(uint32_t frameId, uint32_t code, FrameSize available) {
    const uint32_t child = FrameGetChild(frameId, code);
    return child ? FrameMeasure(child, available).height : 0;
}

}  // namespace

int ScoreSummaryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Without a slot there is nowhere to keep the state, so the default handler takes the message.
    if (!hdr->param)
        return FrameDefProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* summary = new ScoreSummaryFrame{hdr->frameId, {}, {}};
        *hdr->param = summary;
        // On create, param points to the pointer given to FrameCreate, hence the extra
        // dereference. SCORE_MSG_UPDATE passes the record itself.
        const void* created = param ? *static_cast<void* const*>(param) : nullptr;
        const ScoreSummaryInput record = ScoreSummaryInputOf(created);
        // The plan's pulses need no look here: a first record never sets them, and no line has a
        // rectangle yet.
        ScoreSummaryApplyLines(summary, record, ScoreSummaryApply(&summary->state, record));
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        return FrameDefProc(hdr, param, out);
    }
    auto* summary = static_cast<ScoreSummaryFrame*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        // The slot is cleared after the delete, so a message that still arrives meets the null
        // check below instead of freed memory.
        delete summary;
        *hdr->param = nullptr;
        return FrameDefProc(hdr, param, out);
    }
    if (!summary)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case SCORE_MSG_UPDATE: {
        const ScoreSummaryInput record = ScoreSummaryInputOf(param);
        // Must run once per record: it compares with the kept texts and then overwrites them, so a
        // second call would find no change.
        const ScoreSummaryPlan plan = ScoreSummaryApply(&summary->state, record);
        ScoreSummaryApplyLines(summary, record, plan);
        for (uint32_t side = 0; side < 2; ++side) {
            if (plan.pulse[side])
                ScoreSummaryFlash(summary, side);
        }
        // New texts or another mode can change the line heights, so the rectangles have to be
        // worked out again.
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const float w = layout->clientWidth, h = layout->clientHeight;
        const uint32_t frameId = hdr->frameId;
        const float single = ScoreSummaryMeasureChild(frameId, kScoreSummaryLineSingle, {w, h});
        if (const uint32_t line = FrameGetChild(frameId, kScoreSummaryLineSingle))
            FrameSetRect(line, {0, 0}, {w, single});
        // The taller team line sets the height of both halves, which keeps the two sides level.
        const float team = std::max(ScoreSummaryMeasureChild(frameId, kScoreSummaryLineA, {w, h}),
                                    ScoreSummaryMeasureChild(frameId, kScoreSummaryLineB, {w, h}));
        for (uint32_t side = 0; side < 2; ++side) {
            const float x = side ? w / 2 : 0;
            // Stored as corners, while FrameSetRect below takes origin and size. With w 400,
            // single 0 and team 30, side B is kept as 200, 0, 400, 30.
            summary->lineRect[side] = {x, single, x + w / 2, single + team};
            if (const uint32_t line = FrameGetChild(frameId, kScoreSummaryLineA + side))
                FrameSetRect(line, {x, single}, {w / 2, team});
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const FrameSize avail = {measure->availWidth, measure->availHeight};
        const uint32_t frameId = hdr->frameId;
        // The same sum as in the layout, single line plus the taller team line, so the height
        // asked for fits what is placed later.
        const float height = ScoreSummaryMeasureChild(frameId, kScoreSummaryLineSingle, avail) +
                             std::max(ScoreSummaryMeasureChild(frameId, kScoreSummaryLineA, avail),
                                      ScoreSummaryMeasureChild(frameId, kScoreSummaryLineB, avail));
        *measure->size = {measure->availWidth, height};
        // The size has been written, so the message ends here and does not reach the default
        // handler.
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
