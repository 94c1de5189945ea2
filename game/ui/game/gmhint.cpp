// Hints (gmhint.h): the queue item with its picture or skill image beside
// the text, on the side of the screen's middle it stands on.
#include "game/ui/game/gmhint.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/char/charskill.h"
#include "game/ui/controls/uictlhint.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiframequeue.h"

namespace {

// Runs one queue item as a frame procedure: creation builds the child frames and a GmHint kept in
// the frame's param, and later messages drive it from invisible to faded out. A hint created with
// a display time shows as soon as the queue activates it. One without must also have its text
// decoded, so whichever of activation and decoding comes second leads to HintShow. The read timer
// set there ends the hint by fading it to destruction and having the queue let go of it. Measure
// and layout share HintSquare, so both reserve the same room beside the text.
constexpr uint32_t GM_HINT_TEXT_STYLES = 0x300;
constexpr uint32_t GM_HINT_PICTURE_STYLES = 0x8000;
constexpr int32_t GM_HINT_TEXT_STYLE = 7;
constexpr uint32_t GM_HINT_TEXTURE_FLAGS = 16;
constexpr uint32_t GM_HINT_TEXTURE_OP = 7;
constexpr uint32_t GM_HINT_LAYER_FLAGS = 0x12;  // the stage bits of frame art
constexpr uint32_t GM_HINT_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t GM_HINT_MATERIAL_SORT = 0;
constexpr float GM_HINT_FADE = 1.0f;

// Owned by the frame: allocated in HintOnCreate, stored in the frame's param and deleted on
// FRAME_MSG_DESTROY.
struct GmHint {
    uint32_t frameId;
    float displaySeconds;  // 0: waiting for the text
    uint32_t hintId;
    uint32_t side;         // 1: the hint's centre lies in the left half of the screen
    TArray<wchar_t> text;  // coded, with its 0, until the text child has it
};

// The pointer holds from HintOnCreate until FRAME_MSG_DESTROY clears it; callers use it without a
// null check.
GmHint* HintInstance(const FrameMsgHdr* hdr) {
    return static_cast<GmHint*>(*hdr->param);
}

// The answer starts at 0, so a parent that writes nothing counts as "no".
uint32_t HintNotify(uint32_t frameId, uint32_t notifyId) {
    uint32_t answer = 0;
    FrameNotifyParent(frameId, notifyId, nullptr, &answer);
    return answer;
}

// Needs displaySeconds already settled, since the timer is computed from it. The old timer is
// killed first, so showing again restarts the full reading time.
void HintShow(GmHint* h) {
    FrameKillTimer(h->frameId, GM_HINT_TIMER_READ);
    FrameFadeOpacity(h->frameId, 0.0f, 1.0f, GM_HINT_FADE, 0);
    // The fade-in is added on top of the reading time: 5 seconds of reading gives a timer of 6.
    FrameSetTimer(h->frameId, GM_HINT_TIMER_READ, h->displaySeconds + GM_HINT_FADE);
    // Listeners get the address of a local copy, so none of them can change the hint's own id.
    uint32_t hintId = h->hintId;
    FrameBroadcastMessage(GM_HINT_MSG_SHOWN, &hintId, nullptr);
    FrameActivate(h->frameId);
}

// The picture from a server-chosen archive file: a file that gives no
// texture or material shows no picture.
HGrMaterial HintPictureMaterial(uint32_t fileId) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path)) {
        LogMsgA(LOG_WARNING, "Hint: picture file %u has no archive path; no picture", fileId);
        return nullptr;
    }
    HGrTexture texture = GrTextureCreateFromFile(path, GM_HINT_TEXTURE_FLAGS);
    if (!texture) {
        LogMsgA(LOG_WARNING, "Hint: no texture from picture file %u; no picture", fileId);
        return nullptr;
    }
    const uint32_t op = GM_HINT_TEXTURE_OP, layerFlags = GM_HINT_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, GM_HINT_MATERIAL_FLAGS, GM_HINT_MATERIAL_SORT);
    // Closed whether or not a material came out. The material is still used after this, so it does
    // not depend on this handle.
    HandleClose(texture);
    if (!material)
        LogMsgA(LOG_WARNING, "Hint: no material from picture file %u; no picture", fileId);
    return material;
}

void HintOnCreate(const FrameMsgHdr* hdr, void* param) {
    ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
    const auto& create = **static_cast<const GmHintCreate* const*>(param);
    // 2500 ms becomes 2.5. Only 0 ms gives exactly 0.0, the mark for "time not known yet" that
    // later code compares against. The side starts as 0, the right half, until the first
    // placement.
    auto* h = new GmHint{hdr->frameId, float(create.displayMs) / 1000.0f, create.hintId, 0, {}};
    *hdr->param = h;
    FrameSetTextStyle(hdr->frameId, GM_HINT_TEXT_STYLE);
    // Id 8, for example, reads slot 2. An empty slot leaves the hint without a square, and the
    // picture file is not tried in its place.
    if (create.hintId >= GM_HINT_ID_FIRST_SLOT && create.hintId <= GM_HINT_ID_LAST_SLOT) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetSlot(CharCliAgentGetControlled(), create.hintId - GM_HINT_ID_FIRST_SLOT, &skill, &copy);
        if (skill) {
            const uint32_t image = FrameCreate(hdr->frameId, 0, GM_HINT_CHILD_SKILL, GmCtlSkImageProc, nullptr, L"Skill");
            FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
            // The skill id itself travels in the pointer argument; it is not an address.
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        }
    } else if (create.pictureFileId) {
        // On failure no picture child is made, so HintSquare finds nothing and the text gets the
        // whole width.
        if (HGrMaterial material = HintPictureMaterial(create.pictureFileId)) {
            const uint32_t picture =
                FrameCreate(hdr->frameId, GM_HINT_PICTURE_STYLES, GM_HINT_CHILD_PICTURE, CtlImgProc, nullptr, L"Picture");
            const CtlImageRecord image = {material, FramePoint{1, 1}, FramePoint{0, 0},
                                          FrameSize{GM_HINT_PICTURE_SIDE, GM_HINT_PICTURE_SIDE}};
            FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&image), nullptr);
            // The hint keeps no handle of its own once the image child has been given the
            // material.
            HandleClose(material);
        }
    }
    if (create.text) {
        const uint32_t text =
            FrameCreate(hdr->frameId, GM_HINT_TEXT_STYLES, GM_HINT_CHILD_TEXT, CtlTextMlProc, nullptr, L"Text");
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        // Given once the hint exists (FRAME_MSG_CREATED): a text may arrive
        // at once, and its notification must reach the hint.
        for (const wchar_t* c = create.text;; ++c) {
            // The 0 is added before the test, so the copy is terminated and has at least one
            // element even for an empty text.
            h->text.Add(*c);
            if (!*c)
                break;
        }
    }
    // Stays invisible in the queue until HintShow fades it in.
    FrameSetOpacity(hdr->frameId, 0.0f);
}

// The square child (picture or skill) and its side; 0 when there is none.
uint32_t HintSquare(uint32_t frameId, float* side) {
    // HintOnCreate makes at most one of the two children, so the order of these checks decides
    // nothing.
    if (const uint32_t picture = FrameGetChild(frameId, GM_HINT_CHILD_PICTURE)) {
        *side = GM_HINT_PICTURE_SIDE;
        return picture;
    }
    if (const uint32_t skill = FrameGetChild(frameId, GM_HINT_CHILD_SKILL)) {
        *side = GM_HINT_SKILL_SIDE;
        return skill;
    }
    *side = 0.0f;
    return 0;
}

// The square goes to the outer edge and the text beside it, tops aligned because y grows upwards.
// In a 300 by 120 client area a picture takes 96 + 4 = 100: on the left half it stands at x 0 with
// the text from 100, on the right half at x 204 with the text from 0. Its y is 120 - 96 = 24
// either way.
void HintOnLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    float side = 0.0f;
    const uint32_t square = HintSquare(hdr->frameId, &side);
    const bool left = HintInstance(hdr)->side == 1;
    const float taken = square ? side + GM_HINT_GAP : 0.0f;
    if (square)
        FrameSetRect(square, {left ? 0.0f : std::max(0.0f, w - side), h - side}, {side, side});
    if (const uint32_t text = FrameGetChild(hdr->frameId, GM_HINT_CHILD_TEXT)) {
        // The clamp keeps a client area narrower than the square from giving the text a negative
        // width.
        const float width = std::max(0.0f, w - taken);
        const float height = FrameMeasure(text, {width, 0.0f}).height;
        FrameSetRect(text, {left ? taken : 0.0f, h - height}, {width, height});
    }
}

// Must reserve the same width as HintOnLayout, or the text would wrap differently from how it was
// measured. A text of 150 by 40 beside a skill image gives 64 + 4 + 150 = 218 by 64.
void HintOnMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    float side = 0.0f;
    const float taken = HintSquare(hdr->frameId, &side) ? side + GM_HINT_GAP : 0.0f;
    FrameSize text = {0.0f, 0.0f};
    if (const uint32_t child = FrameGetChild(hdr->frameId, GM_HINT_CHILD_TEXT))
        text = FrameMeasure(child, {measure.availWidth > taken ? measure.availWidth - taken : 0.0f, 0.0f});
    *measure.size = {taken + text.width, std::max(side, text.height)};
}

void HintOnPlaced(const FrameMsgHdr* hdr, const FrameMsgPlaced& placed) {
    // The placement is relative to the parent, so the centre is mapped before it is compared with
    // the screen. On a screen 1000 wide, 499 counts as left and 500 as right.
    const FramePoint centre = FrameMapPoint(FrameGetParent(hdr->frameId),
                                            {placed.x + placed.width / 2, placed.y + placed.height / 2}, 0);
    const uint32_t side = centre.x < FrameGetScreenSize().width / 2 ? 1 : 0;
    // A new layout is asked for only when the side changes, so repeated placements on one side
    // cost nothing. The measured size does not depend on the side.
    if (side != HintInstance(hdr)->side) {
        HintInstance(hdr)->side = side;
        FrameInvalidateLayout(hdr->frameId);
    }
}

}  // namespace

// Cases that return end the message here; those that break, such as create, destroy and placed,
// also go on to FrameDefProc.
int GmHintItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlHintProc;
        return 0;
    case FRAME_MSG_CREATE:
        HintOnCreate(hdr, param);
        break;
    case FRAME_MSG_CREATED:
        if (const uint32_t text = FrameGetChild(hdr->frameId, GM_HINT_CHILD_TEXT)) {
            CtlTextMlSetCodedText(text, HintInstance(hdr)->text.Ptr());
        }
        break;
    case FRAME_MSG_DESTROY:
        delete HintInstance(hdr);
        *hdr->param = nullptr;
        break;
    case UI_QUEUE_ENTRY_MSG_ACTIVATED:
        // With no time yet the text is still undecoded; the notification below shows the hint
        // later.
        if (HintInstance(hdr)->displaySeconds != 0.0f)
            HintShow(HintInstance(hdr));
        return 1;
    case UI_QUEUE_ENTRY_MSG_CLOSING:
        *static_cast<uint32_t*>(out) = 0;
        // Otherwise the read timer could run out during the fade and start it over from full
        // opacity.
        FrameKillTimer(hdr->frameId, GM_HINT_TIMER_READ);
        FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, GM_HINT_FADE, FRAME_FADE_DESTROY);
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode == GM_HINT_CHILD_TEXT && notify.notifyId == CTLTEXTML_NOTIFY_TEXT_DECODED) {
            GmHint* h = HintInstance(hdr);
            // Skipped when the creator gave a time or an earlier decoding already set one.
            if (h->displaySeconds == 0.0f) {
                TArray<wchar_t> shown;
                CtlTextMlGetInputText(notify.frameId, &shown);
                h->displaySeconds = GmTextGetDisplaySeconds(shown.Count() ? shown.Ptr() : L"");
                // If the queue has not activated the hint yet, UI_QUEUE_ENTRY_MSG_ACTIVATED shows
                // it later, now that the time is known.
                if (HintNotify(hdr->frameId, UI_QUEUE_NOTIFY_IS_ACTIVE))
                    HintShow(h);
            }
            return 1;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == GM_HINT_TIMER_READ) {
            // A dequeued hint is nobody's to clean up: the fade destroys it.
            FrameKillTimer(hdr->frameId, GM_HINT_TIMER_READ);
            FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, GM_HINT_FADE, FRAME_FADE_DESTROY);
            HintNotify(hdr->frameId, UI_QUEUE_NOTIFY_DEQUEUE_KEEP);
            return 1;
        }
        break;
    case FRAME_MSG_PLACED:
        HintOnPlaced(hdr, *static_cast<const FrameMsgPlaced*>(param));
        break;
    case FRAME_MSG_LAYOUT:
        HintOnLayout(hdr, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE:
        HintOnMeasure(hdr, *static_cast<const FrameMsgMeasure*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
