// NPC dialogue balloons (gmagentdialogue.h): the frame-queue item, its
// portrait and its reading time.
#include "game/ui/game/gmagentdialogue.h"

#include <algorithm>
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmhudnote.h"
#include "game/ui/uiframequeue.h"

namespace {

// Runs one balloon from creation to fade-out through the messages its frame receives. Creation
// copies the texts, makes the text children and leaves the frame transparent. The show needs two
// things, an active place in the queue and a non-zero display time, and whichever comes second
// calls NpcDlgShow. That starts the fade-in, the read timer and the chat line; the timer, a newly
// queued balloon or the queue's closing message later starts the fade that destroys the frame. The
// handlers share a heap GmNpcDialogue, kept in the frame's param slot from the create message to
// the destroy message.
constexpr uint32_t GM_NPC_DIALOGUE_TEXT_STYLES = 0x300;
constexpr int32_t GM_NPC_DIALOGUE_NAME_STYLE = 8;
constexpr int32_t GM_NPC_DIALOGUE_WORDS_STYLE = 7;
constexpr uint32_t GM_NPC_DIALOGUE_TEXT_LITERAL = 8;
constexpr uint32_t GM_NPC_DIALOGUE_DOLL_STYLES = 0x8000;
constexpr uint32_t GM_NPC_DIALOGUE_DOLL_MARKED = 0x20000;
constexpr uint32_t GM_NPC_DIALOGUE_DOLL_CAMERA = 3;
constexpr float GM_NPC_DIALOGUE_FADE = 1.0f;

// State of one balloon, allocated in NpcDlgOnCreate and deleted on FRAME_MSG_DESTROY.
struct GmNpcDialogue {
    uint32_t frameId;
    uint32_t shownMs;       // TimeGetCurrentMs when it last showed
    uint32_t speaker;
    // Starts as the requested time or the reading time. NpcDlgShow then adds the fade-in second or
    // cuts it, and NpcDlgOnAdded may replace it with only the time still left.
    float displaySeconds;   // 0: waiting for the words
    bool ticking;           // registered for the tick while a portrait shows
    TArray<wchar_t> name;   // literal, with its 0
    TArray<wchar_t> words;  // coded, with its 0
};

// The slot holds the state only between create and destroy, so handlers for other messages may
// rely on it.
GmNpcDialogue* NpcDlgInstance(const FrameMsgHdr* hdr) {
    return static_cast<GmNpcDialogue*>(*hdr->param);
}

// Appends the terminating 0 too, so Ptr() gives a terminated string: "ab" adds 3 characters, and a
// null text adds a lone 0.
void NpcDlgCopyText(TArray<wchar_t>* to, const wchar_t* text) {
    for (const wchar_t* c = text ? text : L"";; ++c) {
        to->Add(*c);
        if (!*c)
            break;
    }
}

// The answer is preset to 0, so a parent that writes none counts as "no".
uint32_t NpcDlgNotify(uint32_t frameId, uint32_t notifyId) {
    uint32_t answer = 0;
    FrameNotifyParent(frameId, notifyId, nullptr, &answer);
    return answer;
}

void NpcDlgFadeOut(uint32_t frameId, uint32_t flags) {
    FrameFadeOpacity(frameId, 1.0f, 0.0f, GM_NPC_DIALOGUE_FADE, flags);
}

// Reading time over: the balloon fades away and lets the queue move on. A
// dequeued balloon is nobody's to clean up, so the fade destroys it.
void NpcDlgFinish(GmNpcDialogue* d) {
    // NpcDlgOnAdded can get here with the read timer still pending; left running, it would start a
    // second fade and dequeue again.
    FrameKillTimer(d->frameId, GM_NPC_DIALOGUE_TIMER_READ);
    NpcDlgFadeOut(d->frameId, FRAME_FADE_DESTROY);
    NpcDlgNotify(d->frameId, UI_QUEUE_NOTIFY_DEQUEUE_KEEP);
}

// The ticking flag keeps registrations paired, so repeated calls with the same value neither
// register nor unregister twice.
void NpcDlgSetTicking(GmNpcDialogue* d, bool on) {
    if (on == d->ticking)
        return;
    d->ticking = on;
    if (on)
        FrameRegisterBroadcast(d->frameId, FRAME_MSG_TICK);
    else
        FrameUnregisterBroadcast(d->frameId, FRAME_MSG_TICK);
}

// The speaker's portrait, once the agent view has the speaker's model.
void NpcDlgMakePortrait(GmNpcDialogue* d) {
    // Runs at creation and again at the show. The second call matters only when the model was not
    // available the first time.
    if (FrameGetChild(d->frameId, GM_NPC_DIALOGUE_CHILD_PORTRAIT))
        return;
    // This handle is closed further down, once the doll has been set up.
    HComposite composite = AvGetAgentModel(d->speaker);
    if (!composite) {
        NpcDlgSetTicking(d, false);
        return;
    }
    const uint32_t styles =
        AvIsCharMarked(d->speaker) ? GM_NPC_DIALOGUE_DOLL_STYLES | GM_NPC_DIALOGUE_DOLL_MARKED : GM_NPC_DIALOGUE_DOLL_STYLES;
    const uint32_t doll =
        FrameCreate(d->frameId, styles, GM_NPC_DIALOGUE_CHILD_PORTRAIT, GmDollProc, nullptr, L"Portrait");
    FrameSubclass(doll, UiCtlHighlightProc, 0);
    GmDollMouse mouse = {0, 0, DOLL_CAMERA_NONE};
    FrameSendMessage(doll, GM_DOLL_MSG_MOUSE, &mouse, nullptr);
    // An agent with an appearance word is built from that word plus its worn pieces, after a null
    // monster. One without it is shown by its model alone.
    if (const uint32_t appearance = CharCliAgentGetAppearance(d->speaker)) {
        HComposite none = nullptr;
        FrameSendMessage(doll, GM_DOLL_MSG_MONSTER, &none, nullptr);
        FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, reinterpret_cast<void*>(uintptr_t(appearance)), nullptr);
        for (uint32_t piece = 0; piece < CHAR_VISIBLE_PIECES; ++piece) {
            const uint32_t item = CharCliAgentGetEquipItem(d->speaker, piece);
            if (!item)
                continue;
            // The equip word packs two 16-bit halves: 0x00020015 gives 0x15 for the first field
            // and 2 for the second.
            GmDollItemModel model = {item & 0xFFFF, item >> 16, CharCliAgentGetEquipColor(d->speaker, piece)};
            FrameSendMessage(doll, GM_DOLL_MSG_ITEM_MODEL, &model, nullptr);
        }
    } else {
        FrameSendMessage(doll, GM_DOLL_MSG_MONSTER, &composite, nullptr);
    }
    HandleCloseSafe(composite);
    GmDollCamera camera = {GM_NPC_DIALOGUE_DOLL_CAMERA, 1};
    FrameSendMessage(doll, GM_DOLL_MSG_CAMERA, &camera, nullptr);
    // The doll is handed the balloon's present opacity at once; from then on each tick passes on
    // the new value.
    float opacity = FrameGetOpacity(d->frameId);
    FrameSendMessage(doll, GM_DOLL_MSG_FADE, &opacity, nullptr);
    NpcDlgSetTicking(d, true);
}

// Expects a non-zero displaySeconds; both callers make sure the time is known or just computed.
void NpcDlgShow(GmNpcDialogue* d) {
    NpcDlgMakePortrait(d);
    FrameFadeOpacity(d->frameId, 0.0f, 1.0f, GM_NPC_DIALOGUE_FADE, 0);
    // With another balloon waiting, 6.0 s is cut to 4.0. Otherwise the fade-in second is added, so
    // 6.0 s becomes 7.0; a short 3.0 s becomes 4.0 even when another one waits.
    if (NpcDlgNotify(d->frameId, UI_QUEUE_NOTIFY_SIBLING_QUEUED) && d->displaySeconds > GM_NPC_DIALOGUE_WAIT_CUT)
        d->displaySeconds = GM_NPC_DIALOGUE_WAIT_CUT;
    else
        d->displaySeconds += GM_NPC_DIALOGUE_FADE;
    FrameKillTimer(d->frameId, GM_NPC_DIALOGUE_TIMER_READ);
    FrameSetTimer(d->frameId, GM_NPC_DIALOGUE_TIMER_READ, d->displaySeconds);
    GmHudNotePlaySound(GM_NPC_DIALOGUE_SOUND_SHOWN);
    // The line borrows the balloon's own strings, so it is valid only while the state lives.
    CommAgentChatLine line = {GM_NPC_DIALOGUE_CHAT_CHANNEL, d->words.Ptr(), d->name.Ptr(), d->speaker, 1};
    FrameBroadcastMessage(CHAR_MSG_AGENT_MESSAGE, &line, nullptr);
    // NpcDlgOnAdded measures the elapsed time from here.
    d->shownMs = TimeGetCurrentMs();
}

// Another balloon joined the queue of the shown one: it keeps at most 4 s
// from its show, and ends at once when it had them.
void NpcDlgOnAdded(GmNpcDialogue* d) {
    // A balloon still waiting for its turn has no running time to shorten.
    if (!NpcDlgNotify(d->frameId, UI_QUEUE_NOTIFY_IS_ACTIVE))
        return;
    const float elapsed = float(TimeGetCurrentMs() - d->shownMs) / 1000.0f;
    if (elapsed >= GM_NPC_DIALOGUE_WAIT_CUT) {
        NpcDlgFinish(d);
        return;
    }
    // A balloon set to 7.0 s that gets company after 1.5 s has its timer restarted with 2.5 s.
    // When a third joins at 2.0 s, 2.5 is no longer above 4, so the timer is left alone.
    if (d->displaySeconds > GM_NPC_DIALOGUE_WAIT_CUT) {
        d->displaySeconds = GM_NPC_DIALOGUE_WAIT_CUT - elapsed;
        FrameKillTimer(d->frameId, GM_NPC_DIALOGUE_TIMER_READ);
        FrameSetTimer(d->frameId, GM_NPC_DIALOGUE_TIMER_READ, d->displaySeconds);
    }
}

void NpcDlgOnWordsArrived(GmNpcDialogue* d) {
    // A non-zero time was given by the creator or came from an earlier decode, and a later
    // notification must not replace it or show the balloon again.
    if (d->displaySeconds != 0.0f)
        return;
    // The reading time needs the decoded text, which the child holds; d->words is still coded.
    TArray<wchar_t> shown;
    CtlTextMlGetInputText(FrameGetChild(d->frameId, GM_NPC_DIALOGUE_CHILD_WORDS), &shown);
    d->displaySeconds = GmTextGetDisplaySeconds(shown.Count() ? shown.Ptr() : L"");
    // A balloon that is not active yet just keeps the time, and UI_QUEUE_ENTRY_MSG_ACTIVATED shows
    // it later.
    if (NpcDlgNotify(d->frameId, UI_QUEUE_NOTIFY_IS_ACTIVE))
        NpcDlgShow(d);
}

// The texts are given once the balloon exists: a text may arrive at once,
// and its notification must reach the balloon.
uint32_t NpcDlgMakeText(uint32_t frameId, uint32_t code, int32_t style) {
    const uint32_t child = FrameCreate(frameId, GM_NPC_DIALOGUE_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(child, style);
    // The texts give up the mouse so that a double click on them reaches the balloon's own
    // handler.
    FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    return child;
}

void NpcDlgOnCreated(const FrameMsgHdr* hdr) {
    GmNpcDialogue* d = NpcDlgInstance(hdr);
    // The name is literal, so it is wrapped into a coded string first; the words are coded already
    // and go in as they are.
    CtlTextMlSetCodedText(FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_NAME),
                          TextEncode(GM_NPC_DIALOGUE_TEXT_LITERAL, {{TEXT_PARAM_STR1, d->name.Ptr()}}));
    CtlTextMlSetCodedText(FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_WORDS), d->words.Ptr());
}

void NpcDlgOnCreate(const FrameMsgHdr* hdr, void* param) {
    // The message parameter points to the pointer to the create data, so both levels must be
    // non-null.
    ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
    const auto& create = **static_cast<const GmNpcDialogueCreate* const*>(param);
    // Milliseconds become seconds: 2500 gives 2.5. A 0 stays exactly 0, which the later
    // comparisons with 0.0f rely on.
    auto* d = new GmNpcDialogue{hdr->frameId, 0, create.speaker, float(create.displayMs) / 1000.0f, false, {}, {}};
    *hdr->param = d;
    NpcDlgCopyText(&d->name, create.name);
    NpcDlgCopyText(&d->words, create.words);
    NpcDlgMakeText(hdr->frameId, GM_NPC_DIALOGUE_CHILD_NAME, GM_NPC_DIALOGUE_NAME_STYLE);
    NpcDlgMakeText(hdr->frameId, GM_NPC_DIALOGUE_CHILD_WORDS, GM_NPC_DIALOGUE_WORDS_STYLE);
    // Must precede NpcDlgMakePortrait, which reads the frame's opacity and passes it to the doll.
    FrameSetOpacity(hdr->frameId, 0.0f);
    NpcDlgMakePortrait(d);
}

struct NpcDlgMeasured {
    FrameSize name, words;
    float textHeight;
};

// Used by both layout and measure, so the size asked for matches the placement as long as the
// width is the same. The frame's text height serves as the gap between name and words.
NpcDlgMeasured NpcDlgMeasureTexts(uint32_t frameId, float width) {
    const FrameSize avail = {width, 0.0f};
    return {FrameMeasure(FrameGetChild(frameId, GM_NPC_DIALOGUE_CHILD_NAME), avail),
            FrameMeasure(FrameGetChild(frameId, GM_NPC_DIALOGUE_CHILD_WORDS), avail), FrameGetTextHeight(frameId)};
}

// The portrait may not exist, in which case the child is 0 and is skipped. Negative sizes become
// 0.
void NpcDlgPlace(uint32_t child, float x, float y, float width, float height) {
    if (child)
        FrameSetRect(child, {x, y}, {std::max(0.0f, width), std::max(0.0f, height)});
}

// Stacks the parts from h towards 0. With a 300 by 100 client area, the text is 226 wide; it
// starts at x 74, or at 0 when the portrait sits at x 230. A name 14 high lands at y 86; with a
// text height of 12, words 30 high land at y 44.
void NpcDlgOnLayout(const FrameMsgHdr* hdr, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth, h = layout.clientHeight;
    const bool right = (hdr->styles & GM_NPC_DIALOGUE_STYLE_PORTRAIT_RIGHT) != 0;
    const float side = GM_NPC_DIALOGUE_PORTRAIT + GM_NPC_DIALOGUE_GAP;
    const float textX = right ? 0.0f : side;
    const float textWidth = std::max(0.0f, w - side);
    NpcDlgPlace(FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_PORTRAIT), right ? w - GM_NPC_DIALOGUE_PORTRAIT : 0.0f,
          h - GM_NPC_DIALOGUE_PORTRAIT, GM_NPC_DIALOGUE_PORTRAIT, GM_NPC_DIALOGUE_PORTRAIT);
    const NpcDlgMeasured m = NpcDlgMeasureTexts(hdr->frameId, textWidth);
    NpcDlgPlace(FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_NAME), textX, h - m.name.height, textWidth, m.name.height);
    const float wordsTop = h - m.name.height - m.textHeight;
    NpcDlgPlace(FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_WORDS), textX, wordsTop - m.words.height, textWidth,
          m.words.height);
}

// The portrait column of 74 is counted even while there is no portrait, so its late arrival does
// not change the size. Texts 80 and 200 wide give 274, and a text stack of 56 is raised to the
// portrait's 70.
void NpcDlgOnMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    const float side = GM_NPC_DIALOGUE_PORTRAIT + GM_NPC_DIALOGUE_GAP;
    const float avail = measure.availWidth > side ? measure.availWidth - side : 0.0f;
    const NpcDlgMeasured m = NpcDlgMeasureTexts(hdr->frameId, avail);
    *measure.size = {side + std::max(m.name.width, m.words.width),
                     std::max(GM_NPC_DIALOGUE_PORTRAIT, m.name.height + m.textHeight + m.words.height)};
}

}  // namespace

// The preset 0 is what the caller gets if the frame does not answer.
float GmNpcDialogueGetDisplaySeconds(uint32_t frameId) {
    float seconds = 0.0f;
    FrameSendMessage(frameId, GM_NPC_DIALOGUE_MSG_GET_DISPLAY_SECONDS, nullptr, &seconds);
    return seconds;
}

// Cases that break, FRAME_MSG_CREATED among them, go on to FrameDefProc; those that return are
// finished here.
int GmNpcDialogueItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        NpcDlgOnCreate(hdr, param);
        return 1;
    case FRAME_MSG_CREATED:
        NpcDlgOnCreated(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete NpcDlgInstance(hdr);
        *hdr->param = nullptr;
        return 0;
    case UI_QUEUE_ENTRY_MSG_ACTIVATED:
        // With the words still awaited, NpcDlgOnWordsArrived does the show instead.
        if (NpcDlgInstance(hdr)->displaySeconds != 0.0f)
            NpcDlgShow(NpcDlgInstance(hdr));
        return 1;
    case UI_QUEUE_ENTRY_MSG_CLOSING:
        *static_cast<uint32_t*>(out) = 0;
        // The queue itself asks for the closing, so unlike NpcDlgFinish this sends no dequeue
        // notification.
        FrameKillTimer(hdr->frameId, GM_NPC_DIALOGUE_TIMER_READ);
        NpcDlgFadeOut(hdr->frameId, FRAME_FADE_DESTROY);
        return 1;
    case UI_QUEUE_ENTRY_MSG_ADDED:
        NpcDlgOnAdded(NpcDlgInstance(hdr));
        return 1;
    case GM_NPC_DIALOGUE_MSG_GET_DISPLAY_SECONDS:
        *static_cast<float*>(out) = NpcDlgInstance(hdr)->displaySeconds;
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Only the words set the reading time; the name's decoding is left to the default
        // handling.
        if (notify.childCode == GM_NPC_DIALOGUE_CHILD_WORDS && notify.notifyId == CTLTEXTML_NOTIFY_TEXT_DECODED) {
            NpcDlgOnWordsArrived(NpcDlgInstance(hdr));
            return 1;
        }
        break;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == GM_NPC_DIALOGUE_TIMER_READ) {
            NpcDlgFinish(NpcDlgInstance(hdr));
            return 1;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(param);
        // A double click with button 0 destroys the balloon at once, without the fade.
        if (mouse.button == 0 && (mouse.doubleClick & 1) && mouse.buttonState) {
            FrameDestroy(hdr->frameId);
            return 1;
        }
        break;
    }
    case FRAME_MSG_TICK:
        // Passes the frame's opacity on, so the portrait fades together with the balloon.
        if (const uint32_t doll = FrameGetChild(hdr->frameId, GM_NPC_DIALOGUE_CHILD_PORTRAIT)) {
            float opacity = FrameGetOpacity(hdr->frameId);
            FrameSendMessage(doll, GM_DOLL_MSG_FADE, &opacity, nullptr);
        }
        break;
    case FRAME_MSG_LAYOUT:
        NpcDlgOnLayout(hdr, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE:
        NpcDlgOnMeasure(hdr, *static_cast<const FrameMsgMeasure*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
