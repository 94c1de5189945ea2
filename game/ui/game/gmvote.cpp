// The vote dialog.
#include "game/ui/game/gmvote.h"

#include <algorithm>
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"

namespace {

// Runs a dialog that picks a reason and sends a vote against a named character. Frame messages
// enter at VoteProc, which sees to the class messages and passes everything on to GmVote, the
// object behind a dialog. Clicking a reason writes it to the preference, and Refresh reads it back
// to set the checked button and the description; Send goes by that checked button, not by the
// preference. Measuring and layout both gather child sizes through Measured and leave the
// arithmetic to two functions that touch no frames. The image list is shared and lives from class
// registration to unregistration.
constexpr uint32_t GM_VOTE_CLASS_FLAGS = 0x30;
constexpr uint32_t GM_VOTE_STYLES_TEXT = 0x300;
constexpr uint32_t GM_VOTE_STYLES_REASON = 0x40300;
constexpr uint32_t GM_VOTE_STYLES_CANCEL = 0x22300;
constexpr uint32_t GM_VOTE_STYLES_SEND = 0x20300;
constexpr uint32_t GM_VOTE_TEXT_HEADING = 77607;
constexpr uint32_t GM_VOTE_TEXT_SEND = 77606;
constexpr uint32_t GM_VOTE_TEXT_CANCEL = 24;
constexpr uint32_t GM_VOTE_TEXT_LEECH_DISABLED = 77612;
constexpr uint32_t GM_VOTE_NAME_CHUNK = 128;
constexpr uint32_t GM_VOTE_IMAGE_SHOWN = 1;
constexpr uint32_t GM_VOTE_IMAGES = 3;
constexpr uint32_t GM_VOTE_REASON_DEFAULT = 2;  // shown when the leech reason is stored but disabled
constexpr float GM_VOTE_IMAGE_SIDE = 56.0f;
// Applies before the image side and half a text height are added, so with a text height of 16 the
// dialog asks for at least 450 + 8 + 56 = 514.
constexpr float GM_VOTE_MIN_WIDTH = 450.0f;
constexpr float GM_VOTE_MIN_DESCRIPTION = 80.0f;

// A row's position in the table is the button's child code and its place from top to bottom, which
// differs from the reason number sent to the server. The label and description are text ids.
struct GmVoteReasonRow {
    uint32_t reason;
    uint32_t label;
    uint32_t description;
};
// By button child code.
constexpr GmVoteReasonRow s_gmVoteReasons[GM_VOTE_REASON_BUTTONS] = {
    {2, 77613, 77614}, {1, 77610, 77611}, {4, 77617, 77618},
    {0, 77608, 77609}, {5, 83740, 83741}, {3, 77615, 77616},
};
// The table holds reasons 0 to 5 once each, so with equal counts a reason below CHAR_VOTES has
// exactly one button.
static_assert(uint32_t(GM_VOTE_REASON_BUTTONS) == uint32_t(CHAR_VOTES));

// Null until the class is registered, and also when the art could not be loaded; the dialog then
// works without its picture.
HFrameImageList s_gmVoteImages;

// The inverse of the table: reason 4 gives button 2, reason 0 gives button 3. The reason must be
// below CHAR_VOTES.
uint32_t GmVoteButtonOfReason(uint32_t reason) {
    for (uint32_t code = 0; code < GM_VOTE_REASON_BUTTONS; ++code) {
        if (s_gmVoteReasons[code].reason == reason)
            return code;
    }
    ASSERT_TEXT(false, "reason < CHAR_VOTES");
    return 0;
}

class GmVote : public UiCtlInstance {
public:
    TArray<wchar_t> name;
    uint32_t checked = 0;  // the child code of the checked reason button

    void OnCreate(void* data) override {
        const auto* const* create = static_cast<const GmVoteParam* const*>(data);
        ASSERT_TEXT(create && *create, "msg.createParam");
        const GmVoteParam& param = **create;
        ASSERT_TEXT(param.name, "create.name");
        name.SetChunkSize(GM_VOTE_NAME_CHUNK);
        // The terminator is copied too, so name.Ptr() is a complete string even for an empty name.
        // The copy is needed until Send is clicked, long after the create parameter was read.
        for (const wchar_t* c = param.name;; ++c) {
            name.Add(*c);
            if (!*c)
                break;
        }

        const uint32_t image = FrameCreate(frameId, 0, GM_VOTE_CHILD_IMAGE, CtlImageListProc, nullptr, L"Image");
        if (image && s_gmVoteImages)
            CtlImageListSetImage(image, s_gmVoteImages, GM_VOTE_IMAGE_SHOWN);
        const uint32_t heading =
            FrameCreate(frameId, GM_VOTE_STYLES_TEXT, GM_VOTE_CHILD_HEADING, CtlTextMlProc, nullptr, L"Heading");
        CtlTextMlSetCodedText(heading, TextEncode(GM_VOTE_TEXT_HEADING, {{TEXT_PARAM_STR1, name.Ptr()}}));
        // The loop index serves as child code and table row at once, which lets OnNotify index the
        // table directly with the child code it receives.
        for (uint32_t code = 0; code < GM_VOTE_REASON_BUTTONS; ++code) {
            const uint32_t button =
                FrameCreate(frameId, GM_VOTE_STYLES_REASON, code, UiCtlBtnProc, nullptr, L"Reason");
            CtlBtnSetCodedText(button, TextEncodeId(s_gmVoteReasons[code].label));
        }
        if (!param.leechAllowed) {
            const uint32_t leech = FrameGetChild(frameId, GmVoteButtonOfReason(CHAR_VOTE_LEECH));
            FrameEnable(leech, 0);
            const CodedString* tip = TextEncodeId(GM_VOTE_TEXT_LEECH_DISABLED);
            // The size is in bytes and includes the terminator.
            FrameSetTip(leech, 0, UiTipProc, tip, (uint32_t)((wcslen(tip) + 1) * sizeof(wchar_t)));
            FrameSetTipPlacement(leech, 10, 5, FramePoint{0.0f, 0.0f});
        }
        FrameCreate(frameId, GM_VOTE_STYLES_TEXT, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, L"Description");
        // Must come after the leech button was disabled and the description child created, because
        // Refresh tests the one and fills the other.
        Refresh();
        const uint32_t cancel =
            FrameCreate(frameId, GM_VOTE_STYLES_CANCEL, GM_VOTE_CHILD_CANCEL, UiCtlBtnProc, nullptr, L"Cancel");
        CtlBtnSetCodedText(cancel, TextEncodeId(GM_VOTE_TEXT_CANCEL));
        const uint32_t send =
            FrameCreate(frameId, GM_VOTE_STYLES_SEND, GM_VOTE_CHILD_SEND, UiCtlBtnProc, nullptr, L"Send");
        CtlBtnSetCodedText(send, TextEncodeId(GM_VOTE_TEXT_SEND));
    }

    // The stored reason's button is checked; when it is disabled (only the
    // leech reason can be) the button of reason 2 stands in for it, and the
    // vote sent is the checked button's.
    void Refresh() {
        uint32_t code = GmVoteButtonOfReason(GmVoteStoredReason());
        if (!FrameIsEnabled(FrameGetChild(frameId, code))) {
            ASSERT_TEXT(s_gmVoteReasons[code].reason == CHAR_VOTE_LEECH, "reason == CHAR_VOTE_LEECH");
            code = GmVoteButtonOfReason(GM_VOTE_REASON_DEFAULT);
        }
        // Only the checked button changes here. A stored leech reason stays in the preference, so
        // it is picked again in a dialog that allows it.
        checked = code;
        for (uint32_t i = 0; i < GM_VOTE_REASON_BUTTONS; ++i)
            CtlBtnSetChecked(FrameGetChild(frameId, i), i == code ? 1 : 0);
        CtlTextMlSetCodedText(FrameGetChild(frameId, GM_VOTE_CHILD_DESCRIPTION),
                              TextEncodeId(s_gmVoteReasons[code].description));
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode < GM_VOTE_REASON_BUTTONS) {
            // The choice is stored at the click, so it is kept even if the dialog is then
            // cancelled. Refresh follows because it takes the reason from the preference.
            PrefSetValue(PREF_VALUE_VOTE, s_gmVoteReasons[notify.childCode].reason);
            Refresh();
        } else if (notify.childCode == GM_VOTE_CHILD_CANCEL) {
            FrameDestroy(frameId);
        } else if (notify.childCode == GM_VOTE_CHILD_SEND) {
            // The vote goes out before the frame is destroyed, since the name belongs to this
            // dialog.
            CharCliVote(name.Ptr(), s_gmVoteReasons[checked].reason);
            FrameDestroy(frameId);
        }
    }

    // The width is what the heading, reasons and description may use; Send and Cancel are measured
    // without regard to it.
    GmVoteLayoutInput Measured(float width) const {
        GmVoteLayoutInput in = {};
        in.textHeight = FrameGetTextHeight(frameId);
        const FrameSize avail = {width, 0.0f};
        in.heading = FrameMeasure(FrameGetChild(frameId, GM_VOTE_CHILD_HEADING), avail);
        for (uint32_t i = 0; i < GM_VOTE_REASON_BUTTONS; ++i)
            in.buttons[i] = FrameMeasure(FrameGetChild(frameId, i), avail);
        in.description = FrameMeasure(FrameGetChild(frameId, GM_VOTE_CHILD_DESCRIPTION), avail);
        in.send = FrameMeasure(FrameGetChild(frameId, GM_VOTE_CHILD_SEND), FrameSize{0.0f, 0.0f});
        in.cancel = FrameMeasure(FrameGetChild(frameId, GM_VOTE_CHILD_CANCEL), FrameSize{0.0f, 0.0f});
        return in;
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float h = FrameGetTextHeight(frameId);
        // Must match the text column of GmVoteComputeLayout, which starts at the image side plus
        // h, or the heights would be measured for another width. A client 514 wide with h = 16
        // leaves 442; a very narrow one gives 0 instead of a negative width.
        const float contentWidth = std::max(0.0f, layout->clientWidth - GM_VOTE_IMAGE_SIDE - h);
        const GmVoteLayout place = GmVoteComputeLayout(Measured(contentWidth), layout->clientWidth,
                                                       layout->clientHeight);
        Place(GM_VOTE_CHILD_IMAGE, place.image);
        Place(GM_VOTE_CHILD_HEADING, place.heading);
        for (uint32_t i = 0; i < GM_VOTE_REASON_BUTTONS; ++i)
            Place(i, place.buttons[i]);
        Place(GM_VOTE_CHILD_DESCRIPTION, place.description);
        Place(GM_VOTE_CHILD_SEND, place.send);
        Place(GM_VOTE_CHILD_CANCEL, place.cancel);
    }
    // Turns a corner rectangle into the position and size a frame takes; a child that does not
    // exist is skipped.
    void Place(uint32_t code, const FrameRect& r) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child)
            FrameSetRect(child, FramePoint{r.x0, r.y0}, FrameSize{r.x1 - r.x0, r.y1 - r.y0});
    }

    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        *measure->size = GmVoteComputeSize(Measured(0.0f));
    }
};

int GmVoteRun(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<GmVote>(hdr, param, out);
}

}  // namespace

uint32_t GmVoteButtonReason(uint32_t childCode) {
    ASSERT_TEXT(childCode < GM_VOTE_REASON_BUTTONS, "childCode < arrsize(s_reasons)");
    return s_gmVoteReasons[childCode].reason;
}
uint32_t GmVoteButtonLabel(uint32_t childCode) {
    ASSERT_TEXT(childCode < GM_VOTE_REASON_BUTTONS, "childCode < arrsize(s_reasons)");
    return s_gmVoteReasons[childCode].label;
}
uint32_t GmVoteButtonDescription(uint32_t childCode) {
    ASSERT_TEXT(childCode < GM_VOTE_REASON_BUTTONS, "childCode < arrsize(s_reasons)");
    return s_gmVoteReasons[childCode].description;
}

uint32_t GmVoteStoredReason() {
    const uint32_t stored = PrefGetValue(PREF_VALUE_VOTE);
    // With six reasons, 5 passes and 6 is read as 0. The preference itself is left as it is until
    // a reason is clicked.
    if (stored < CHAR_VOTES)
        return stored;
    LogMsgA(LOG_WARNING, "Vote: the stored reason %u names no reason; reason 0 is shown", stored);
    return 0;
}

// The y axis points up, so the heading hangs from the top edge and the rest is stacked downwards,
// while Send and Cancel stand on the bottom edge.
GmVoteLayout GmVoteComputeLayout(const GmVoteLayoutInput& in, float clientWidth, float clientHeight) {
    const float h = in.textHeight;
    const float g = h / 2.0f;
    GmVoteLayout out = {};
    const float imageY = (clientHeight - GM_VOTE_IMAGE_SIDE) / 2.0f;
    out.image = FrameRect{0.0f, imageY, GM_VOTE_IMAGE_SIDE, imageY + GM_VOTE_IMAGE_SIDE};
    const float left = GM_VOTE_IMAGE_SIDE + h;
    out.heading = FrameRect{left, clientHeight - in.heading.height, clientWidth, clientHeight};
    // The top edge of the next item. With h = 16, a client height of 312 and a heading 20 high,
    // the first button's top is 292 - 16 = 276; if it is 18 high, the next starts at 258 - 8 =
    // 250.
    float top = out.heading.y0 - 2.0f * g;
    for (uint32_t i = 0; i < GM_VOTE_REASON_BUTTONS; ++i) {
        out.buttons[i] = FrameRect{left, top - in.buttons[i].height, left + in.buttons[i].width, top};
        top = out.buttons[i].y0 - g;
    }
    const float descriptionHeight = std::max(GM_VOTE_MIN_DESCRIPTION, in.description.height);
    out.description = FrameRect{left, top - descriptionHeight, clientWidth, top};
    out.cancel = FrameRect{clientWidth - in.cancel.width, 0.0f, clientWidth, in.cancel.height};
    // Placed from the right, after Cancel: in a width of 514 with g = 8, a Cancel 60 wide starts
    // at 454, and a Send 70 wide spans 376 to 446.
    out.send = FrameRect{out.cancel.x0 - g - in.send.width, 0.0f, out.cancel.x0 - g, in.send.height};
    return out;
}

// Must reserve the gaps that GmVoteComputeLayout spends, so a change to one spacing belongs in
// both.
FrameSize GmVoteComputeSize(const GmVoteLayoutInput& in) {
    const float h = in.textHeight;
    const float g = h / 2.0f;
    float width = std::max(GM_VOTE_MIN_WIDTH, in.send.width + in.cancel.width + g);
    float height = in.heading.height + g;
    for (const FrameSize& button : in.buttons) {
        width = std::max(width, button.width + 2.0f * h);
        height += g + button.height;
    }
    // The 2g keeps the description clear of the bottom buttons. With h = 16, a heading of 20, six
    // buttons of 18, the minimum description of 80 and a Send of 24, the height is 28 + 156 + 128
    // = 312.
    height += g + std::max(GM_VOTE_MIN_DESCRIPTION, in.description.height) + 2.0f * g + in.send.height;
    return FrameSize{width + g + GM_VOTE_IMAGE_SIDE, height};
}

int VoteProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->baseFlags |= GM_VOTE_CLASS_FLAGS;
        *info->baseCreateParam = nullptr;
        break;
    }
    case FRAME_MSG_CLASS_REGISTER: {
        // The list must be empty here, which is why unregistering sets it back to null after
        // closing it.
        ASSERT_TEXT(!s_gmVoteImages, "!s_voteImages");
        wchar_t path[3];
        if (FileIdToPath(GM_VOTE_ART_FILE, path))
            s_gmVoteImages = FrameImageListLoad(2, 7, 0, FrameDims{64, 64}, FrameDims{256, 64}, path, GM_VOTE_IMAGES);
        if (!s_gmVoteImages)
            LogMsgA(LOG_WARNING, "Vote: no images from file %u", GM_VOTE_ART_FILE);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_gmVoteImages) {
            HandleClose(s_gmVoteImages);
            s_gmVoteImages = nullptr;
        }
        break;
    default:
        break;
    }
    return GmVoteRun(hdr, param, out);
}
