// The unlock pages' cost controls: the reward points (or what a choice
// costs, and whether it can be paid) and the one line of the account's
// prepaid unlocks; and the filter buttons' background cells.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uiaccountfeaturehelpers.h"

namespace {

// The character stat of the reward points.
constexpr uint32_t VN_REWARD_POINTS_STAT = 11;
constexpr uint32_t VN_REWARD_TEXT_AVAILABLE = 1070;
constexpr uint32_t VN_REWARD_TEXT_NONE = 3;
constexpr uint32_t VN_REWARD_COLOUR_WARN = 0xFFFC423B;
constexpr uint32_t VN_REWARD_COLOUR_PLAIN = 0xFFFFEAB8;
// UI code of a changed character stat (parameter: the stat index).
constexpr uint32_t VN_REWARD_UI_STAT = 0x10000066;
// UI code of changed account data.
constexpr uint32_t VN_REWARD_UI_ACCOUNT = 0x10000001;

// Picks between the two pairs of cost texts in VnRewardPointsText: 1080 and 1081 for these kinds,
// 1074 and 1075 for the others.
bool VnUnlockKindIsSkill(uint32_t kind) {
    return kind == VN_UNLOCK_KIND_SKILL || kind == VN_UNLOCK_KIND_SKILL_FLAGGED;
}

// Wraps a plain string as the parameter of text 8, so that markup can stand between coded texts in
// one buffer.
void VnRewardLiteral(TextWordArray* buffer, const wchar_t* literal) {
    TextBufferAppend(buffer, 8, {{TEXT_PARAM_STR1, literal}});
}

// One entry of the summary: the count and the type's feature text.
void VnSummaryEntry(TextWordArray* entry, uint32_t type, bool highlighted) {
    TextWordArray feature;
    const uint32_t text = UiAccountFeatureGetText(type);
    // A type without a feature text is named by text 3 instead, so the entry still has a valid
    // parameter.
    TextBufferEncodeId(&feature, text ? text : VN_REWARD_TEXT_NONE);
    entry->Truncate(0);
    // The opening tag and the closing one below hang on the same condition and must stay paired.
    if (highlighted)
        VnRewardLiteral(entry, L"<c=@Quest>");
    TextBufferAppend(entry, 1065, {{TEXT_PARAM_NUM1, UiAccountFeatureGetCount(type)}, {TEXT_PARAM_CODED1, feature.Ptr()}});
    if (highlighted)
        VnRewardLiteral(entry, L"</c>");
}

// ---------------------------------------------------------------------------
// The controls.

class VnRewardPoints : public UiCtlInstance {
public:
    // Holds one of two things, depending on the style: the points the account has, or the cost set
    // by message. Code that reads it must check ShowsAvailable first.
    uint32_t value = 0;
    // Stays at none until a kind is set, so a new cost control shows text 3 and counts as not
    // payable.
    uint32_t kind = VN_UNLOCK_KIND_NONE;

    bool ShowsAvailable() const { return FrameTestStyles(frameId, VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL) != 0; }
    void OnCreate(void* data) override {
        (void)data;
        FrameCreate(frameId, 0x380, 0, CtlTextProc, nullptr, nullptr);
        // Both styles listen for stat changes: one to show the new number, the other because its
        // colour depends on the points held.
        FrameRegisterBroadcast(frameId, VN_REWARD_UI_STAT);
        if (ShowsAvailable())
            value = CharCliGetStat(VN_REWARD_POINTS_STAT);
        Redraw();
    }
    void Redraw() const {
        const uint32_t text = FrameGetChild(frameId, 0);
        if (!text)
            return;
        TextWordArray coded;
        VnRewardPointsText(&coded, kind, value, ShowsAvailable());
        CtlTextSetCodedText(text, coded.Ptr());
        // With the warning style the colour follows whether the choice can be paid, or whether
        // there are points at all. A cost of 7 is plain with 7 points and in the warning colour
        // with 6, unless a prepaid unlock covers it.
        if (FrameTestStyles(frameId, VN_REWARD_POINTS_STYLE_WARN)) {
            const bool paid = ShowsAvailable() ? value > 0 : VnRewardPointsCanPay(kind, value);
            const uint32_t colour = paid ? VN_REWARD_COLOUR_PLAIN : VN_REWARD_COLOUR_WARN;
            CtlTextSetColor(text, &colour);
        }
    }
};

class VnFeaturesSummary : public UiCtlInstance {
public:
    uint32_t kind = VN_UNLOCK_KIND_NONE;

    void OnCreate(void* data) override {
        (void)data;
        // The control insists on both styles. VnAccountFeaturesSummaryText takes no style, so it
        // has no other form to offer.
        ASSERT_TEXT(FrameTestStyles(frameId, VN_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS),
                    "ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS");
        ASSERT_TEXT(FrameTestStyles(frameId, VN_FEATURES_SUMMARY_STYLE_INCLUDE_ALL),
                    "ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL");
        FrameCreate(frameId, 0x300, 0, CtlTextMlProc, nullptr, nullptr);
        FrameRegisterBroadcast(frameId, VN_REWARD_UI_ACCOUNT);
        Redraw();
    }
    void Redraw() const {
        TextWordArray coded;
        VnAccountFeaturesSummaryText(&coded, kind);
        if (const uint32_t text = FrameGetChild(frameId, 0))
            CtlTextMlSetCodedText(text, coded.Ptr());
    }
};

}  // namespace

// Maps a kind to the unlock type that would pay for it. UI_UNLOCK_TYPES, one past the last type,
// means that the kind has none.
uint32_t VnUnlockKindGetAccountType(uint32_t kind) {
    switch (kind) {
    case VN_UNLOCK_KIND_ITEM_TYPE_0:
        // The specific type is used up first and type 1 is the fallback. Type 1 is returned even
        // when its count is zero too, so callers still have to check the count.
        return UiAccountFeatureGetCount(0) ? 0u : 1u;
    case VN_UNLOCK_KIND_ITEM_OTHER:
        return UiAccountFeatureGetCount(2) ? 2u : 1u;
    case VN_UNLOCK_KIND_SKILL:
        return 3;
    case VN_UNLOCK_KIND_SKILL_FLAGGED:
        return 4;
    default:
        return UI_UNLOCK_TYPES;
    }
}

bool VnRewardPointsCanPay(uint32_t kind, uint32_t cost) {
    const uint32_t type = VnUnlockKindGetAccountType(kind);
    if (type == UI_UNLOCK_TYPES)
        return false;
    // One prepaid unlock pays whatever the cost is; the points are not looked at.
    if (UiAccountFeatureGetCount(type))
        return true;
    return CharCliGetStat(VN_REWARD_POINTS_STAT) >= cost;
}

// Replaces the buffer with one of four lines: the points available, text 3 for no type, the
// prepaid unlock that would be used, or the cost in points. The order of the tests matters: a
// prepaid unlock hides the cost, in step with VnRewardPointsCanPay.
void VnRewardPointsText(TextWordArray* buffer, uint32_t kind, uint32_t value, bool showAvailable) {
    buffer->Truncate(0);
    if (showAvailable) {
        TextBufferEncode(buffer, VN_REWARD_TEXT_AVAILABLE, {{TEXT_PARAM_NUM1, value}});
        return;
    }
    const uint32_t type = VnUnlockKindGetAccountType(kind);
    if (type == UI_UNLOCK_TYPES) {
        TextBufferEncodeId(buffer, VN_REWARD_TEXT_NONE);
        return;
    }
    const bool skill = VnUnlockKindIsSkill(kind);
    if (UiAccountFeatureGetCount(type)) {
        const uint32_t feature = UiAccountFeatureGetText(type);
        ASSERT_TEXT(feature, "TEXTSTRS != accountUnlockTextStr");
        TextWordArray name;
        TextBufferEncodeId(&name, feature);
        // The number is a fixed 1, the unlock this choice would use, not the count the account
        // holds.
        TextBufferEncode(buffer, skill ? 1080 : 1074, {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_NUM1, 1u}});
        return;
    }
    TextBufferEncode(buffer, skill ? 1081 : 1075, {{TEXT_PARAM_NUM1, value}});
}

void VnAccountFeaturesSummaryText(TextWordArray* buffer, uint32_t highlightedKind) {
    // For a kind without a type this is UI_UNLOCK_TYPES, which the loop below never reaches, so no
    // entry is highlighted.
    const uint32_t highlighted = VnUnlockKindGetAccountType(highlightedKind);
    TextWordArray entries[UI_UNLOCK_TYPES];
    uint32_t count = 0;
    // Runs from the highest type down to 0 and packs the types with a count without gaps. With
    // types 0, 2 and 4 held, entries[0] is type 4, entries[1] type 2 and entries[2] type 0.
    for (uint32_t type = UI_UNLOCK_TYPES; type-- > 0;) {
        if (UiAccountFeatureGetCount(type))
            VnSummaryEntry(&entries[count++], type, type == highlighted);
    }
    TextWordArray body;
    if (count == 0) {
        TextBufferEncodeId(&body, VN_REWARD_TEXT_NONE);
    } else if (count == 1) {
        TextBufferAppendCoded(&body, entries[0].Ptr());
    } else if (count == 2) {
        // Two entries have a joining text of their own and do not go through the nesting below.
        TextBufferEncode(&body, 1067, {{TEXT_PARAM_CODED1, entries[0].Ptr()}, {TEXT_PARAM_CODED1 + 1u, entries[1].Ptr()}});
    } else {
        // From the last entry forwards: A 1068 (B 1069 C).
        TextBufferAppendCoded(&body, entries[count - 1].Ptr());
        // With three entries, k = 1 joins the second and third with 1069, then k = 0 puts the
        // first in front with 1068. The result goes through joined because body is itself a
        // parameter of the text being built.
        for (uint32_t k = count - 1; k-- > 0;) {
            TextWordArray joined;
            TextBufferEncode(&joined, k == count - 2 ? 1069 : 1068,
                             {{TEXT_PARAM_CODED1, entries[k].Ptr()}, {TEXT_PARAM_CODED1 + 1u, body.Ptr()}});
            body.Truncate(0);
            TextBufferAppendCoded(&body, joined.Ptr());
        }
    }
    buffer->Truncate(0);
    // The frame text 1066 is put around the body in every case, also around text 3 when nothing is
    // held.
    TextBufferEncode(buffer, 1066, {{TEXT_PARAM_CODED1, body.Ptr()}});
}

uint32_t VnProfessionImageIndex(uint32_t profession) {
    // Indexed by profession. Entries 0 and 11 share cell 20.
    static const uint32_t indices[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    // The check comes before the table is read, so a profession of 12 or more asserts first.
    ASSERT_TEXT(profession < sizeof(indices) / sizeof(indices[0]), "No valid case for switch variable 'm_profession'");
    return indices[profession];
}

uint32_t VnItemTypeImageIndex(uint32_t itemType) {
    // The position in this list gives the cell, two cells per entry: type 15 stands at position 3
    // and yields 6. Reordering the list changes the pictures.
    static const uint32_t types[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 40, 12, 22};
    for (uint32_t i = 0; i < sizeof(types) / sizeof(types[0]); ++i) {
        if (types[i] == itemType)
            return 2 * i;
    }
    ASSERT_TEXT(false, "ITEM_TYPE_IMAGE_INDICES != itemTypeImageIndex");
    return 0;
}

int VnRewardPointsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The range test relies on the three message ids being consecutive, with CAN_PAY first and
    // SET_KIND last.
    if (hdr->msgId >= VN_REWARD_POINTS_MSG_CAN_PAY && hdr->msgId <= VN_REWARD_POINTS_MSG_SET_KIND) {
        auto* points = static_cast<VnRewardPoints*>(UiCtlInstanceFromMsg(hdr));
        // In the other style value holds the account's points, which a cost set from outside would
        // overwrite.
        ASSERT_TEXT(!points->ShowsAvailable(), "REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL");
        const uint32_t value = (uint32_t)(uintptr_t)param;
        if (hdr->msgId == VN_REWARD_POINTS_MSG_CAN_PAY) {
            ASSERT_TEXT(out, "canBeAfforded");
            *static_cast<uint32_t*>(out) = VnRewardPointsCanPay(points->kind, points->value) ? 1 : 0;
        } else if (hdr->msgId == VN_REWARD_POINTS_MSG_SET_COST && value != points->value) {
            // An equal value falls through without a redraw and the message still counts as
            // handled.
            points->value = value;
            points->Redraw();
        } else if (hdr->msgId == VN_REWARD_POINTS_MSG_SET_KIND && value != points->kind) {
            points->kind = value;
            points->Redraw();
        }
        return 1;
    }
    if (hdr->msgId == VN_REWARD_UI_STAT) {
        auto* points = static_cast<VnRewardPoints*>(UiCtlInstanceFromMsg(hdr));
        // The broadcast carries the stat's index, so changes of other stats are passed over.
        if ((uint32_t)(uintptr_t)param == VN_REWARD_POINTS_STAT) {
            if (points->ShowsAvailable())
                points->value = CharCliGetStat(VN_REWARD_POINTS_STAT);
            // A cost control redraws as well: its value stays, but the new points may change the
            // colour.
            points->Redraw();
        }
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The control is as large as its text. Without the text child the common handler measures
        // instead.
        if (const uint32_t text = FrameGetChild(hdr->frameId, 0)) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(param);
            *measure->size = FrameMeasure(text, {measure->availWidth, measure->availHeight});
            return 1;
        }
    }
    return UiCtlInstanceRun<VnRewardPoints>(hdr, param, out);
}

int VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_FEATURES_SUMMARY_MSG_DEPLETED: {
        ASSERT_TEXT(out, "featuresAreDepleted");
        // Starts as depleted, and a single type with a count clears it.
        uint32_t depleted = 1;
        for (uint32_t type = 0; type < UI_UNLOCK_TYPES; ++type) {
            if (UiAccountFeatureGetCount(type))
                depleted = 0;
        }
        *static_cast<uint32_t*>(out) = depleted;
        return 1;
    }
    case VN_FEATURES_SUMMARY_MSG_SET_KIND: {
        auto* summary = static_cast<VnFeaturesSummary*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t kind = (uint32_t)(uintptr_t)param;
        if (kind != summary->kind) {
            summary->kind = kind;
            summary->Redraw();
        }
        return 1;
    }
    case VN_REWARD_UI_ACCOUNT:
        // Redraws without comparing anything, because the counts changed while the kind did not.
        static_cast<VnFeaturesSummary*>(UiCtlInstanceFromMsg(hdr))->Redraw();
        return 0;
    case FRAME_MSG_MEASURE:
        if (const uint32_t text = FrameGetChild(hdr->frameId, 0)) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(param);
            *measure->size = FrameMeasure(text, {measure->availWidth, measure->availHeight});
            return 1;
        }
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<VnFeaturesSummary>(hdr, param, out);
}
