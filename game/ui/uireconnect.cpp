// The reconnect offer's countdown.
#include "game/ui/uireconnect.h"

#include <cmath>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "game/ui/controls/uictl.h"

namespace {

// Runs the reconnect dialog from creation to the player's choice. Creation allocates one instance
// per dialog, holding the countdown and the layout, and stores it in the frame's parameter slot,
// where the tick, layout, measure and destroy messages find it again. Each tick advances the
// countdown, and the result decides whether the timer's text changes or the accept button opens
// up. Clicks on the two buttons leave as notifications to the parent. The icon's image list is
// shared by the dialogs and lives from class registration to unregistration.
int32_t WholeSeconds(float seconds) {
    // Floor keeps the count negative until the time really reaches 0: -0.5 gives -1. A bare cast
    // would give 0 and end the countdown almost a second early.
    return (int32_t)std::floor(seconds);
}

}  // namespace

void UiReconnectCountdownStart(UiReconnectCountdown* countdown) {
    countdown->seconds = UI_RECONNECT_COUNTDOWN_START;
    countdown->changed = false;
}

UiReconnectTickResult UiReconnectCountdownTick(UiReconnectCountdown* countdown, float elapsed) {
    // The negated comparison is also true for NaN. Infinity needs the second test, since casting
    // an infinite sum to int32_t would be undefined.
    if (!(elapsed > 0.0f) || !std::isfinite(elapsed))
        elapsed = 0.0f;
    int32_t before = WholeSeconds(countdown->seconds);
    // Starting at -3.0, a step of 0.25 gives -2.75, whose floor is still -3, so the text stays.
    // The fourth such step reaches -2.0 and changes the whole second.
    countdown->seconds += elapsed;
    int32_t after = WholeSeconds(countdown->seconds);
    countdown->changed = after != before;
    // Tested before the change flag, so the last tick asks to enable although the whole second
    // changed too. A single step of 5 from -3 gives 2 and ends the countdown at once.
    if (after >= 0)
        return UI_RECONNECT_TICK_ENABLE;
    return countdown->changed ? UI_RECONNECT_TICK_TEXT : UI_RECONNECT_TICK_WAIT;
}

const CodedString* UiReconnectCountdownText(const UiReconnectCountdown& countdown) {
    int32_t whole = WholeSeconds(countdown.seconds);
    // While the time is negative the floor's magnitude is the time left rounded up: -125.5 becomes
    // 126, shown as 02 and 06.
    int32_t left = whole < 0 ? -whole : whole;
    wchar_t minutes[16];
    wchar_t seconds[16];
    swprintf(minutes, 16, L"%02i", (int)(left / 60));
    swprintf(seconds, 16, L"%02i", (int)(left % 60));
    return TextEncode(UI_RECONNECT_TEXT_TIMER, {{TEXT_PARAM_STR1, minutes}, {TEXT_PARAM_STR1 + 1, seconds}});
}

namespace {

constexpr uint32_t STYLES_YES = 0x224000;
constexpr uint32_t STYLES_NO = 0x222000;
constexpr uint32_t STYLES_MESSAGE = 0x20000;
constexpr uint32_t STYLES_TIMER = 0x28000;

// The message boxes' images: three 64 x 64 cells of a 256 x 64 sheet; the
// dialog shows cell 1.
constexpr uint32_t ICON_FILE_ID = 144535;
constexpr FrameDims ICON_DIMS = {64, 64};
constexpr FrameDims ICON_SHEET_DIMS = {256, 64};
constexpr uint32_t ICON_COUNT = 3;
constexpr uint32_t ICON_CELL = 1;
constexpr uint32_t ICON_TEXTURE_OP = 2;

// Null before registration, after unregistration and when the file has no path; MakeIcon copes
// with that.
HFrameImageList s_imageList;

void LoadImageList() {
    // A second load without an unregistration between would overwrite the handle and lose the
    // first list.
    ASSERT_TEXT(!s_imageList, "!s_imageList");
    wchar_t path[3];
    if (FileIdToPath(ICON_FILE_ID, path))
        s_imageList = FrameImageListLoad(GR_FORMAT_ARGB8888, ICON_TEXTURE_OP, 0, ICON_DIMS,
                                         ICON_SHEET_DIMS, path, ICON_COUNT);
}

void MakeIcon(uint32_t id) {
    CtlImageListRecord image = {s_imageList, ICON_CELL};
    // Without an image list the icon frame is still created, with a null parameter instead of a
    // record holding a null handle.
    FrameCreate(id, 0, UI_RECONNECT_CHILD_ICON, CtlImageListProc, s_imageList ? &image : nullptr, L"ImgIcon");
}

// Used both across, between neighbours in a row, and down, between the first row and the timer.
constexpr float RECONNECT_GAP = 10;

struct UiReconnectInstance {
    UiReconnectCountdown countdown;
    // Bound to the dialog; it lays the children out (51) and gives the
    // dialog's size (52) from what they measure.
    Ui::CLayout layout;
};

// The icon with the message beside it, the timer under them (while the
// countdown runs: a missing child takes no room), and the two buttons side
// by side at the bottom.
void BuildReconnectLayout(Ui::CLayout* layout) {
    using L = Ui::CLayout;
    // The order of the calls below is the order on screen, and each Begin needs its End: one
    // column holding two rows.
    layout->Clear();
    layout->BeginColumn(L::H_FILL, L::V_FILL, true);
    layout->BeginRow(L::H_FILL, L::V_TOP, true);
    layout->AddFrame(UI_RECONNECT_CHILD_ICON, L::H_LEFT, L::V_TOP, true);
    layout->AddSpacer(RECONNECT_GAP, L::H_LEFT, L::V_TOP);
    layout->AddFrame(UI_RECONNECT_CHILD_MESSAGE, L::H_FILL, L::V_TOP, true);
    // Ends the first row, so that the gap and the timer go into the column beneath it.
    layout->End();
    layout->AddSpacer(RECONNECT_GAP, L::H_LEFT, L::V_TOP);
    layout->AddFrame(UI_RECONNECT_CHILD_TIMER, L::H_CENTER, L::V_TOP, true);
    layout->BeginRow(L::H_CENTER, L::V_BOTTOM, true);
    layout->AddFrame(UI_RECONNECT_CHILD_YES, L::H_LEFT, L::V_BOTTOM, true);
    layout->AddSpacer(RECONNECT_GAP, L::H_LEFT, L::V_TOP);
    layout->AddFrame(UI_RECONNECT_CHILD_NO, L::H_LEFT, L::V_BOTTOM, true);
    layout->End();
    layout->End();
}

// Destroy sets the slot to null, so callers test the result before they use it.
UiReconnectInstance* UiReconnectGetInstance(const FrameMsgHdr* hdr) {
    return static_cast<UiReconnectInstance*>(*hdr->param);
}

uint32_t MakeMessage(uint32_t id, const CodedString* text) {
    // The text scrolls in a game view; the view passes the text's messages
    // on to its page.
    CtlViewFrameDesc page = {0, CtlTextMlProc, nullptr};
    const uint32_t child =
        FrameCreate(id, STYLES_MESSAGE, UI_RECONNECT_CHILD_MESSAGE, UiCtlViewProc, &page, L"TxtMessage");
    if (text)
        CtlTextMlSetCodedText(child, text);
    return child;
}

uint32_t UiReconnectMakeButton(uint32_t id, uint32_t code, uint32_t styles, const wchar_t* name,
                    uint32_t textId) {
    // The child code given here comes back as notify.childCode, which is how UiReconnectProc tells
    // the two buttons apart.
    const uint32_t child = FrameCreate(id, styles, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCodedText(child, TextEncodeId(textId));
    return child;
}

void UiReconnectOnCreate(const FrameMsgHdr* hdr, const UiReconnectCreate* create) {
    ASSERT_TEXT(create, "msg.createParam");
    const uint32_t id = hdr->frameId;
    // Built by placement new in memory from MEM_ALLOC, so it must end with an explicit destructor
    // call and MemFree, not with delete.
    auto* instance = new (MEM_ALLOC(sizeof(UiReconnectInstance), 0)) UiReconnectInstance{};
    *hdr->param = instance;
    instance->layout.SetFrame(id);
    BuildReconnectLayout(&instance->layout);
    FrameSubclass(id, UiCtlDlgProc, 0);
    UiReconnectMakeButton(id, UI_RECONNECT_CHILD_YES, STYLES_YES, L"BtnYes", UI_RECONNECT_TEXT_ACCEPT);
    UiReconnectMakeButton(id, UI_RECONNECT_CHILD_NO, STYLES_NO, L"BtnNo", UI_RECONNECT_TEXT_DECLINE);
    // Without a message the text stays empty (an empty coded string is no
    // text).
    MakeMessage(id, create->message);
    MakeIcon(id);
    if (create->countdown) {
        // Must come before the timer is created: the first text is made from these seconds, and
        // the zeroed instance would read 00:00 instead of 00:03.
        UiReconnectCountdownStart(&instance->countdown);
        FrameEnable(FrameGetChild(id, UI_RECONNECT_CHILD_YES), 0);
        FrameCreate(id, STYLES_TIMER, UI_RECONNECT_CHILD_TIMER, CtlTextProc,
                    const_cast<CodedString*>(UiReconnectCountdownText(instance->countdown)), L"TxtTimer");
        // Registered only with a countdown, so a dialog without one gets no ticks from here and
        // its accept button stays as created.
        FrameRegisterBroadcast(id, FRAME_MSG_TICK);
    }
    FrameApplyForm(id, L"DlgReconnect");
}

void UiReconnectOnTick(uint32_t id, UiReconnectInstance* instance, const FrameMsgTick& tick) {
    switch (UiReconnectCountdownTick(&instance->countdown, tick.elapsed)) {
    case UI_RECONNECT_TICK_ENABLE:
        if (const uint32_t timer = FrameGetChild(id, UI_RECONNECT_CHILD_TIMER))
            FrameDestroy(timer);
        FrameEnable(FrameGetChild(id, UI_RECONNECT_CHILD_YES), 1);
        // The count stays at or above 0 from now on, so every further tick would ask to enable the
        // button again.
        FrameUnregisterBroadcast(id, FRAME_MSG_TICK);
        break;
    case UI_RECONNECT_TICK_TEXT:
        if (const uint32_t timer = FrameGetChild(id, UI_RECONNECT_CHILD_TIMER))
            CtlTextSetCodedText(timer, UiReconnectCountdownText(instance->countdown));
        break;
    case UI_RECONNECT_TICK_WAIT:
        break;
    }
}

}  // namespace

int UiReconnectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // A modal dialog.
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->styles |= FRAME_STYLE_DIM_SCREEN;
        break;
    }
    case FRAME_MSG_CLASS_REGISTER:
        LoadImageList();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        // The handle is null here if loading failed. Clearing it afterwards lets the next
        // registration pass the assertion in LoadImageList.
        HandleCloseSafe(s_imageList);
        s_imageList = nullptr;
        break;
    case FRAME_MSG_CREATE:
        // The message parameter points to the create pointer, hence the double indirection. A
        // missing parameter becomes null and is caught by the assertion in UiReconnectOnCreate.
        UiReconnectOnCreate(hdr, param ? *static_cast<const UiReconnectCreate* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (UiReconnectInstance* instance = UiReconnectGetInstance(hdr)) {
            instance->~UiReconnectInstance();
            MemFree(instance);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LAYOUT:
        if (UiReconnectInstance* instance = UiReconnectGetInstance(hdr)) {
            instance->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        }
        break;
    case FRAME_MSG_MEASURE: {
        // The default answer comes first and the layout answers after it, so the layout has the
        // last word on the size, while the default's result is returned.
        const int result = FrameDefProc(hdr, param, out);
        if (UiReconnectInstance* instance = UiReconnectGetInstance(hdr)) {
            instance->layout.AnswerMeasure(*static_cast<const FrameMsgMeasure*>(param));
        }
        return result;
    }
    case FRAME_MSG_TICK:
        if (UiReconnectInstance* instance = UiReconnectGetInstance(hdr))
            UiReconnectOnTick(id, instance, *static_cast<const FrameMsgTick*>(param));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Only clicks on the two buttons are consumed. Other notifications go on to the default
        // handler.
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            if (notify.childCode == UI_RECONNECT_CHILD_YES) {
                FrameNotifyParent(id, UI_RECONNECT_NOTIFY_ACCEPT, nullptr, nullptr);
                return 1;
            }
            if (notify.childCode == UI_RECONNECT_CHILD_NO) {
                FrameNotifyParent(id, UI_RECONNECT_NOTIFY_DECLINE, nullptr, nullptr);
                return 1;
            }
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
