// Push, check and radio buttons.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/services/charclass.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Runs push, check and radio buttons as one frame procedure. CtlBtnProc takes each message,
// fetches the frame's BtnInstance and hands both to the helpers above it. A plain text is shown at
// once, while a coded text is stored, sent off to be decoded and shown when FRAME_MSG_TEXT brings
// the result. Keys, mouse buttons and click messages meet in Click, which changes the check state
// and notifies the parent. A notification may destroy the button, so after Click returns false
// neither the instance nor the message may be used again.
constexpr float UNBOUNDED = 1.0e6f;

// Bits of BtnInstance::state. Checked and pushed change through SetState, which repaints the whole
// button; the hidden bit is flipped directly, because a blink needs just the text layer redrawn.
enum : uint32_t {
    STATE_CHECKED = 0x1,
    STATE_TEXT_HIDDEN = 0x2,  // the blink's dark phase
    STATE_PUSHED = 0x4,       // held down under the pointer
};

// A key has to be unregistered with the same flags it was registered with, so the hotkey functions
// use the plain and the Alt set as a pair.
enum : uint32_t {
    KEY_FLAGS_PLAIN = 0,
    KEY_FLAGS_PRIORITY = FRAME_KEY_PRIORITY,
    KEY_FLAGS_ALT = FRAME_KEY_PRIORITY | FRAME_KEY_ALT,
};

constexpr uint32_t BLINK_TIMER = 0;

constexpr uint32_t COLOR_FACE = 0xff404040;
// Hover gives way to the down colour, which serves for pushed and for checked buttons alike.
constexpr uint32_t COLOR_FACE_HOVER = 0xff808080;
constexpr uint32_t COLOR_FACE_DOWN = 0xff8080ff;
constexpr uint32_t COLOR_TEXT = 0xffdcdcdc;
constexpr uint32_t COLOR_TEXT_HOVER = 0xffffffff;
constexpr uint32_t COLOR_TEXT_DISABLED = 0xff808080;

// Per-button data, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. With the coded text
// "AB" decoded to "XYZ", text holds A B 0 X Y Z 0 and decoded is 3.
struct BtnInstance {
    BtnInstance() { text.SetChunkSize(128); }
    uint32_t state = 0;
    // The coded text with its 0 and, once decoded, the decoded text with its
    // 0 after it; a plain text alone.
    TArray<wchar_t> text;
    int32_t decoded = -1;  // start of the displayed text; -1 none, 0 plain text
    // A handle of the button's own, duplicated when set and closed on replacement or destruction.
    HFrameImageList imageList = nullptr;
    uint32_t imageIndex = 0;
    // Time between two flips of the text; 0 when the button does not blink.
    float blinkPeriod = 0;
    uint32_t hotkey = 0;  // the registered hotkey's code, 0 when none
};

BtnInstance* Instance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<BtnInstance>(hdr);
}

bool HasBox(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO)) && !(styles & CTL_BTN_STYLE_NO_BOX);
}

// Least width as a multiple of the height: with 0x200000 a text 20 high asks for at least 4.5 x 20
// = 90.
float MinWidthFactor(uint32_t styles) {
    switch (styles & CTL_BTN_STYLE_MIN_WIDTH_MASK) {
    case 0x100000:
        return 3.0f;
    case 0x200000:
        return 4.5f;
    case 0x300000:
        return 6.0f;
    default:
        return 1.0f;
    }
}

// Null both while a decode is awaited and for an empty text, so callers need one test. The pointer
// leads into the array and holds until the text is next changed.
const wchar_t* Displayed(BtnInstance* inst) {
    if (inst->decoded < 0 || !inst->text.Count())
        return nullptr;
    const wchar_t* text = inst->text.Ptr() + inst->decoded;
    return *text ? text : nullptr;
}

// Copies the closing 0 as well, so an empty text still adds one element and Count() afterwards is
// where a following text would start.
void Store(TArray<wchar_t>* array, const wchar_t* text) {
    do
        array->Add(*text);
    while (*text++);
}

// Works from the stored code and not from the text, so it is correct whatever the text has become.
void UnregisterHotkey(uint32_t id, BtnInstance* inst) {
    if (!inst->hotkey)
        return;
    FrameUnregisterKey(id, inst->hotkey, KEY_FLAGS_PLAIN);
    FrameUnregisterKey(id, inst->hotkey, KEY_FLAGS_ALT);
    inst->hotkey = 0;
}

// The character after the first '_' of the displayed text, when it is a
// letter or a digit: its upper-case code is its key code.
void RegisterHotkey(uint32_t id, BtnInstance* inst) {
    // The old hotkey goes first, so that a new text without a mark leaves none behind.
    UnregisterHotkey(id, inst);
    const wchar_t* text = Displayed(inst);
    if (!text)
        return;
    const wchar_t* mark = text;
    while (*mark && *mark != L'_')
        ++mark;
    // No mark, or a mark that ends the text: no hotkey.
    if (!*mark || !mark[1])
        return;
    // "Save _as" gives 'A', code 0x41. The first mark alone counts: when a space follows it, a
    // later mark is not tried.
    const wchar_t ch = CharToUpperAscii(mark[1]);
    const bool digit = ch >= L'0' && ch <= L'9';
    if (!digit && !(ch >= L'A' && ch <= L'Z' && CharIsLetter(ch)))
        return;
    inst->hotkey = ch;
    FrameRegisterKey(id, inst->hotkey, KEY_FLAGS_PLAIN);
    FrameRegisterKey(id, inst->hotkey, KEY_FLAGS_ALT);
}

// Whichever key is registered here, its FRAME_MSG_KEY_DOWN ends in the same Click. A default
// button takes Enter with priority but Space without it.
void RegisterStyleKeys(uint32_t id, uint32_t styles) {
    if (styles & CTL_BTN_STYLE_ENTER) {
        FrameRegisterKey(id, CTL_KEY_ENTER, KEY_FLAGS_PLAIN);
        FrameRegisterKey(id, CTL_KEY_NUMPAD_ENTER, KEY_FLAGS_PLAIN);
        FrameRegisterKey(id, CTL_KEY_SPACE, KEY_FLAGS_PLAIN);
    }
    if (styles & CTL_BTN_STYLE_DEFAULT) {
        FrameRegisterKey(id, CTL_KEY_ENTER, KEY_FLAGS_PRIORITY);
        FrameRegisterKey(id, CTL_KEY_NUMPAD_ENTER, KEY_FLAGS_PRIORITY);
        FrameRegisterKey(id, CTL_KEY_SPACE, KEY_FLAGS_PLAIN);
    }
    if (styles & CTL_BTN_STYLE_CANCEL)
        FrameRegisterKey(id, CTL_KEY_ESCAPE, KEY_FLAGS_PRIORITY);
}

void Repaint(uint32_t id) {
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
}

// Returns early when nothing changes, so the stream of mouse moves during a press causes no
// repaints. It does not notify the parent; that is left to Click.
void SetState(uint32_t id, BtnInstance* inst, uint32_t bit, bool on) {
    const uint32_t state = on ? inst->state | bit : inst->state & ~bit;
    if (state == inst->state)
        return;
    inst->state = state;
    Repaint(id);
}

// Notifies the parent; false when that destroyed the button.
bool Notify(uint32_t id, uint32_t notifyId) {
    FrameNotifyParent(id, notifyId, nullptr, nullptr);
    return FrameIsValid(id);
}

// Clears the other radio buttons of the group. A group begins at a button with the GROUP style and
// runs to the next such button or to a frame of another class. Among A (GROUP), B, C, D (GROUP), a
// click on C unchecks B and A, and stops before D.
void UncheckGroup(uint32_t id, uint32_t styles) {
    const uint32_t parent = FrameGetParent(id);
    // Push and check buttons inside the group are passed over without ending it.
    auto uncheck = [](uint32_t sibling) {
        if (FrameTestStyles(sibling, CTL_BTN_STYLE_RADIO))
            CtlBtnSetChecked(sibling, 0);
    };
    // A button that starts a group has no members before it.
    if (!(styles & CTL_BTN_STYLE_GROUP)) {
        for (uint32_t s = FrameGetRelative(parent, FRAME_REL_PREV_CHILD, id); s;
             s = FrameGetRelative(parent, FRAME_REL_PREV_CHILD, s)) {
            if (!FrameHasClass(s, CtlBtnProc))
                break;
            uncheck(s);
            // Tested after the uncheck, since the button that starts the group belongs to it;
            // going forward the same style marks the next group and is tested before.
            if (FrameTestStyles(s, CTL_BTN_STYLE_GROUP))
                break;
        }
    }
    for (uint32_t s = FrameGetRelative(parent, FRAME_REL_NEXT_CHILD, id); s;
         s = FrameGetRelative(parent, FRAME_REL_NEXT_CHILD, s)) {
        if (!FrameHasClass(s, CtlBtnProc) || FrameTestStyles(s, CTL_BTN_STYLE_GROUP))
            break;
        uncheck(s);
    }
}

// A click. False when a notification destroyed the button.
bool Click(uint32_t id, BtnInstance* inst) {
    // A disabled button ignores the click but still exists, hence true.
    if (!FrameIsEnabled(id))
        return true;
    const uint32_t styles = FrameTestStyles(id, ~0u);
    if (styles & CTL_BTN_STYLE_CHECK) {
        // The state changes before the notification, so a parent that asks for it while handling
        // the message gets the new value.
        const bool was = (inst->state & STATE_CHECKED) != 0;
        SetState(id, inst, STATE_CHECKED, !was);
        if (!Notify(id, was ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED))
            return false;
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // A click on a radio button already checked sends no second "checked", yet still goes on
        // to the "clicked" below.
        if (!(inst->state & STATE_CHECKED)) {
            SetState(id, inst, STATE_CHECKED, true);
            if (!Notify(id, CTL_BTN_NOTIFY_CHECKED))
                return false;
        }
        UncheckGroup(id, styles);
        // Unchecking the siblings runs other frames' code, so the button's existence is checked
        // again.
        if (!FrameIsValid(id))
            return false;
    }
    return Notify(id, CTL_BTN_NOTIFY_CLICKED);
}

// Where the image or the box goes: at the left edge, centred vertically.
FrameRect ImageRect(const BtnInstance* inst, bool hasBox, const CtlBtnBoxMetrics& metrics, float height) {
    float w = 0, h = 0;
    // An image takes the place of the box when both are possible.
    if (inst->imageList) {
        const FrameSize dims = FrameImageListGetImageDims(inst->imageList);
        w = dims.width;
        h = dims.height;
    } else if (hasBox) {
        w = metrics.boxWidth;
        h = metrics.boxHeight;
    } else {
        // The empty rectangle makes Paint start the text at the left edge.
        return {0, 0, 0, 0};
    }
    // A box 16 high in a button 30 high runs from 7 to 23.
    const float y0 = (height - h) / 2;
    return {0, y0, w, y0 + h};
}

CtlBtnBoxMetrics BoxMetrics(uint32_t id) {
    // The zeros stand when nothing answers the message, which makes the box empty.
    CtlBtnBoxMetrics metrics = {0, 0, 0};
    FrameSendMessage(id, CTL_BTN_MSG_GET_BOX_METRICS, nullptr, &metrics);
    return metrics;
}

// Adds just the layers asked for. The box and the text go out as requests to the frame itself; the
// default text drawing comes back through CTL_BTN_MSG_DRAW_TEXT to DrawText.
void Paint(uint32_t id, uint32_t styles, BtnInstance* inst, const FrameMsgPaint& paint) {
    const bool hasBox = HasBox(styles);
    const CtlBtnBoxMetrics metrics = BoxMetrics(id);
    const FrameRect r = ImageRect(inst, hasBox, metrics, paint.clientHeight);
    if (paint.layers & CTL_LAYER_BIT_BOX) {
        if (inst->imageList) {
            FrameAddImage(id, r, inst->imageList, inst->imageIndex, CTL_LAYER_BOX, nullptr);
        } else if (hasBox && r.x1 > r.x0 && r.y1 > r.y0) {
            // An empty box (no skin gave its size) is not asked for: the
            // root procedure would draw it on the layer of its kind.
            FrameAddLayerRect(id, CTL_PART_BOX, 0, r, CTL_LAYER_BOX, nullptr);
        }
    }
    const wchar_t* text = Displayed(inst);
    if ((paint.layers & CTL_LAYER_BIT_TEXT) && text) {
        // With a box 16 wide, a gap of 4 and a client width of 100 the text gets 20 to 100. The
        // gap belongs to the box style: an image on a button without a box adds its width alone.
        const FrameRect rect = {r.x1 + (hasBox ? metrics.gap : 0), 0, paint.clientWidth, paint.clientHeight};
        const uint32_t layout = hasBox ? (uint32_t)FRAME_TEXT_VCENTRE : (uint32_t)(FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE);
        FrameSendTextMessage(id, CTL_BTN_MSG_DRAW_TEXT, text, -1, &rect, layout, 2,
                             (inst->state & STATE_TEXT_HIDDEN) ? 1 : 0, nullptr, nullptr);
    }
}

void DrawText(uint32_t id, const FrameTextRecord& record) {
    // A record with this field set draws no text.
    if (record.spare)
        return;
    // Disabled outranks hover, so a disabled button under the pointer keeps the grey text.
    uint32_t color = COLOR_TEXT;
    if (!FrameIsEnabled(id))
        color = COLOR_TEXT_DISABLED;
    else if (FrameIsMouseOver(id))
        color = COLOR_TEXT_HOVER;
    FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags, FRAME_TEXT_STYLE_DEFAULT, 2,
                 {color}, nullptr, nullptr, CTL_LAYER_TEXT);
}

// The default face, in the layer and out model the record names.
void DrawFace(uint32_t id, const FrameMsgLayerRect& record) {
    uint32_t color = COLOR_FACE;
    if (CtlBtnIsChecked(id) || CtlBtnIsPushed(id))
        color = COLOR_FACE_DOWN;
    else if (FrameIsMouseOver(id))
        color = COLOR_FACE_HOVER;
    // One unit is left free on each side: a button of 80 x 40 gets a face of 78 x 38.
    const FrameRect rect = {record.rect.x0 + 1, record.rect.y0 + 1, record.rect.x1 - 1, record.rect.y1 - 1};
    // Cleared before the early return below, so the caller finds null there when no face is drawn.
    if (record.outModel)
        *record.outModel = nullptr;
    // Nothing is left of a frame two units wide or less: 5 to 7 becomes 6 to 6.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
    HandleClose(material);
}

// Works out the size of the content first, then the least width, then adds the box.
FrameSize Measure(uint32_t id, uint32_t styles, BtnInstance* inst, const FrameMsgMeasure& measure) {
    const bool hasBox = HasBox(styles);
    const CtlBtnBoxMetrics metrics = hasBox ? BoxMetrics(id) : CtlBtnBoxMetrics{0, 0, 0};
    const float textX = hasBox ? metrics.gap + metrics.boxWidth : 0;
    FrameSize size;
    if (const wchar_t* text = Displayed(inst)) {
        // An available size of 0 or less means no limit.
        const float width = measure.availWidth > 0 ? measure.availWidth : UNBOUNDED;
        const float height = measure.availHeight > 0 ? measure.availHeight : UNBOUNDED;
        // Beside a box the text may wrap, so it is measured from textX: with 20 for box and gap
        // and 100 available, 80 remain for a line. Without a box it stays on one line.
        size = FrameMeasureText(id, text, -1, {textX, 0, width, height}, hasBox ? 0u : (uint32_t)FRAME_TEXT_SINGLE_LINE,
                                FRAME_TEXT_STYLE_DEFAULT, nullptr);
    } else if (inst->imageList) {
        size = FrameImageListGetImageDims(inst->imageList);
    } else {
        // With neither text nor image, as while a decode is awaited, the button is a square one
        // text line high.
        const float h = FrameGetTextHeight(id);
        size = {h, h};
    }
    // Applied before the box is added: a text of 50 x 20 with factor 4.5 becomes 90 wide, and a
    // box of 16 with a gap of 4 then makes 110.
    size.width = std::max(size.width, size.height * MinWidthFactor(styles));
    if (hasBox) {
        size.width += metrics.gap + metrics.boxWidth;
        size.height = std::max(size.height, metrics.boxHeight);
    }
    return size;
}

// Starts over with a new coded text. Nothing is displayed and no hotkey is held until the decoded
// text arrives.
void SetCodedText(uint32_t id, BtnInstance* inst, const wchar_t* codedText) {
    UnregisterHotkey(id, inst);
    inst->text.Truncate(0);
    Store(&inst->text, codedText);
    inst->decoded = -1;
    FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
    FrameInvalidateSize(id);
    // Asked for last, so that the answer finds the array holding just the coded text and decoded
    // at -1.
    FrameRequestText(id, codedText, 0);
}

// A null period stops the blink.
void SetBlink(uint32_t id, BtnInstance* inst, const float* period) {
    const float seconds = period ? *period : 0.0f;
    // Just the start from rest sets a timer. A new period given during a blink is merely stored,
    // and is used when the running timer fires and is set again.
    if (inst->blinkPeriod == 0 && seconds > 0) {
        inst->state ^= STATE_TEXT_HIDDEN;
        FrameSetTimer(id, BLINK_TIMER, seconds);
    } else if (inst->blinkPeriod > 0 && !period) {
        // The text ends shown, whichever phase the blink was in.
        inst->state &= ~STATE_TEXT_HIDDEN;
        FrameKillTimer(id, BLINK_TIMER);
    }
    inst->blinkPeriod = seconds;
    FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
}

// Keys that only ever take part in combinations, and Tab, which moves the
// focus, do not click a focused button.
bool KeyClicks(uint32_t key) {
    return key != CTL_KEY_TAB && key != CTL_KEY_ALT && key != CTL_KEY_CTRL && key != CTL_KEY_SHIFT;
}

}  // namespace

// Returning 1 ends the message here, while a break passes it on to FrameDefProc. When Click
// reports the button destroyed the message must end at once, as its frame is gone.
int CtlBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer != CTL_PART_BACKGROUND)
            break;
        DrawFace(id, *record);
        return 1;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, Instance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        BtnInstance* inst = CtlInstanceCreate<BtnInstance>(hdr);
        // The creation parameter points to a text pointer, which may be null for a button without
        // text.
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param))
            SetCodedText(id, inst, coded);
        // Needed for FRAME_MSG_LANGUAGE to reach the button and have its coded text decoded again.
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        RegisterStyleKeys(id, hdr->styles);
        break;
    }
    case FRAME_MSG_DESTROY:
        // There may be no instance to read the list from. The list is closed first, because its
        // handle is lost with the instance.
        if (*hdr->param)
            HandleCloseSafe(Instance(hdr)->imageList);
        CtlInstanceDestroy<BtnInstance>(hdr);
        break;
    // These change the colours but not the size, so no new measuring is asked for.
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_SHOW:
        FrameInvalidate(id);
        break;
    case 15: {
        const auto* fields = static_cast<const uint32_t*>(param);
        if (fields && fields[1] == 1) {
            // Filled in before the click, which may destroy the button.
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            if (!Click(id, Instance(hdr)))
                return 1;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {4, 4, 4, 4};
        return 1;
    case FRAME_MSG_KEY_DOWN:
        if (KeyClicks(static_cast<const FrameMsgKey*>(param)->key) && !Click(id, Instance(hdr)))
            return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0) {
            BtnInstance* inst = Instance(hdr);
            // A disabled button does not look pressed.
            if (FrameIsEnabled(id))
                SetState(id, inst, STATE_PUSHED, true);
            // With this style the press is the click, and the release below skips its own.
            if ((hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS) && !Click(id, inst))
                return 1;
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // While the left button is held, the pushed look follows the pointer: it lifts when the
        // pointer leaves and returns when it comes back.
        if (mouse->buttonState & 1)
            SetState(id, Instance(hdr), STATE_PUSHED, mouse->over && FrameIsEnabled(id));
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button != 0)
            break;
        BtnInstance* inst = Instance(hdr);
        // Lifted before the click, so the parent is notified with the button already up, and
        // because the instance may be gone afterwards.
        SetState(id, inst, STATE_PUSHED, false);
        // Releasing outside the button cancels the click.
        if (mouse->over && !(hdr->styles & CTL_BTN_STYLE_CLICK_ON_PRESS) && !Click(id, inst))
            return 1;
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = Measure(id, hdr->styles, Instance(hdr), *measure);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(id, CTL_LAYER_BIT_BOX | CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        BtnInstance* inst = Instance(hdr);
        // A decode asked for before a plain text replaced the coded one.
        if (inst->decoded == 0)
            return 1;
        UnregisterHotkey(id, inst);
        // Taken before Store appends, so it is the index just past the coded text's 0.
        inst->decoded = (int32_t)inst->text.Count();
        Store(&inst->text, static_cast<const FrameMsgText*>(param)->text);
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        // Has to follow the change of decoded, through which RegisterHotkey finds the text.
        RegisterHotkey(id, inst);
        return 1;
    }
    case FRAME_MSG_TIMER: {
        BtnInstance* inst = Instance(hdr);
        if (static_cast<const FrameMsgTimer*>(param)->code != BLINK_TIMER || inst->blinkPeriod <= 0)
            break;
        inst->state ^= STATE_TEXT_HIDDEN;
        // Set again at each flip with the current period, which is how a changed period takes
        // effect.
        FrameSetTimer(id, BLINK_TIMER, inst->blinkPeriod);
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        BtnInstance* inst = Instance(hdr);
        // A plain text does not depend on the language and stays.
        if (!inst->text.Count() || inst->decoded == 0)
            break;
        UnregisterHotkey(id, inst);
        // Cuts off the old decoded text: A B 0 X Y Z 0 with decoded 3 leaves A B 0, ready to be
        // sent again.
        if (inst->decoded > 0)
            inst->text.Truncate((unsigned)inst->decoded);
        inst->decoded = -1;
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        FrameRequestText(id, inst->text.Ptr(), 0);
        break;
    }
    case CTL_BTN_MSG_CLICK: {
        BtnInstance* inst = Instance(hdr);
        // Ignored while the pointer holds the button down, since the mouse will finish that press
        // itself.
        if (!(inst->state & STATE_PUSHED))
            Click(id, inst);
        return 1;
    }
    case CTL_BTN_MSG_SET_CHECKED:
        // Any non-null parameter checks the button. The parent is not notified, unlike after a
        // click.
        SetState(id, Instance(hdr), STATE_CHECKED, param != nullptr);
        return 1;
    case CTL_BTN_MSG_GET_CHECKED:
        ASSERT_TEXT(out, "checked");
        *static_cast<uint32_t*>(out) = (Instance(hdr)->state & STATE_CHECKED) ? 1 : 0;
        return 1;
    case CTL_BTN_MSG_GET_PUSHED:
        ASSERT_TEXT(out, "pushed");
        *static_cast<uint32_t*>(out) = (Instance(hdr)->state & STATE_PUSHED) ? 1 : 0;
        return 1;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        // The index travels in the pointer's value and is not an address.
        Instance(hdr)->imageIndex = (uint32_t)reinterpret_cast<uintptr_t>(param);
        FrameInvalidateLayers(id, CTL_LAYER_BIT_BOX);
        return 1;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        BtnInstance* inst = Instance(hdr);
        HFrameImageList list = static_cast<HFrameImageList>(param);
        // Duplicated before the old handle is closed, so setting the list the button already has
        // works too. Null removes the image.
        if (list)
            list = HandleDuplicate(list);
        HandleCloseSafe(inst->imageList);
        inst->imageList = list;
        FrameInvalidateLayers(id, CTL_LAYER_BIT_BOX);
        FrameInvalidateSize(id);
        return 1;
    }
    case CTL_BTN_MSG_SET_CODED_TEXT:
        ASSERT_TEXT(param, "codedText");
        SetCodedText(id, Instance(hdr), static_cast<const wchar_t*>(param));
        return 1;
    case CTL_BTN_MSG_SET_BLINK:
        SetBlink(id, Instance(hdr), static_cast<const float*>(param));
        return 1;
    case CTL_BTN_MSG_SET_TEXT: {
        ASSERT_TEXT(param, "text");
        BtnInstance* inst = Instance(hdr);
        UnregisterHotkey(id, inst);
        inst->text.Truncate(0);
        Store(&inst->text, static_cast<const wchar_t*>(param));
        // Marks the text as plain: it is displayed at once, and a decode still under way is
        // dropped when it arrives.
        inst->decoded = 0;
        FrameInvalidateLayers(id, CTL_LAYER_BIT_TEXT);
        FrameInvalidateSize(id);
        RegisterHotkey(id, inst);
        return 1;
    }
    case CTL_BTN_MSG_DRAW_TEXT:
        DrawText(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void CtlBtnSetCodedText(uint32_t frameId, const wchar_t* codedText) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(codedText, "codedText");
    // The cast just fits the message's parameter type; the handler copies the characters and does
    // not write to them.
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_CODED_TEXT, const_cast<wchar_t*>(codedText), nullptr);
}

// The text is shown as given, without decoding, but a '_' in it still names a hotkey.
void CtlBtnSetText(uint32_t frameId, const wchar_t* text) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
}
