// Game masters' tuning dialogs: the 3-D sound distances with the sound
// classes' rows ("DlgDevSound"), and the text styles and markup colours
// shown as they draw ("DevText").
#include "game/ui/dialog/dlgdev.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlslider.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/ui/controls/uictl.h"

namespace {

// --- Sound tuning ------------------------------------------------------------

struct SoundClass {
    const wchar_t* name;
    uint32_t key;
    // Kept between -4000 and 0, the range of the class sliders.
    int32_t value;
};

int32_t s_rolloff = 100;   // x100
// A share of s_defDist, as is s_maxDist: 30 percent of 90 feet is 27 feet.
int32_t s_minDist = 30;    // percent
int32_t s_maxDist = 1200;  // percent
int32_t s_defDist = 90;    // feet; the sound system gets it x 12
SoundClass s_classes[DLG_DEV_SOUND_CLASSES] = {
    {L"default", 0, 0}, {L"fires", 1, 0},   {L"watfall", 2, 0},  {L"shrine", 3, 0},   {L"skillb", 4, 0},
    {L"skills", 5, 0},  {L"skillw", 6, 0},  {L"axehit", 7, 0},   {L"hamhit", 8, 0},   {L"swohit", 9, 0},
    {L"arrhit", 10, 0}, {L"maghit", 11, 0}, {L"woosh", 12, 0},   {L"plyvoc", 13, 0},  {L"monvoc", 14, 0},
    {L"ambloop", 15, 0}, {L"ambone", 16, 0}, {L"feet", 17, 0},   {L"chamhit", 18, 0}, {L"caxehit", 19, 0},
    {L"cmaghit", 20, 0}, {L"carrhit", 21, 0}, {L"speech", 22, 0},
};
// Counts open sound dialogs; the tuning values are shared statics, so only one may exist at a
// time.
uint32_t s_dlgDevInstance;

// One slider row. The value pointer is where the slider's number is stored, and ShowDistance also
// compares it to pick the unit.
struct Distance {
    uint32_t name;  // the slider is name + 1, its value text name + 2
    const wchar_t* label;
    int32_t min, max;
    int32_t* value;
};
// The names go up in threes because each row takes three child codes: label, slider, value text.
const Distance DISTANCES[] = {
    {0, L"FallOff", 0, 1000, &s_rolloff},
    {3, L"MinDist", 0, 100, &s_minDist},
    {6, L"MaxDist", 1, 10000, &s_maxDist},
    {9, L"DefDist", 1, 500, &s_defDist},
};

constexpr float ROW = 24;
constexpr float WIDTH = 404;

// Wraps a plain string as the parameter of a coded text, since text controls accept only coded
// text here.
void SetLiteral(uint32_t text, const wchar_t* literal) {
    CtlTextSetCodedText(text, TextEncode(8, {{TEXT_PARAM_STR1, literal}}));
}

uint32_t DlgDevMakeText(uint32_t parent, uint32_t code, const wchar_t* literal, uint32_t styles = 0) {
    const uint32_t text = FrameCreate(parent, styles | 0x300, code, CtlTextProc, nullptr, nullptr);
    SetLiteral(text, literal);
    return text;
}

void MakeSlider(uint32_t parent, uint32_t code, int32_t min, int32_t max, int32_t value) {
    const uint32_t slider = FrameCreate(parent, 0x300, code, UiCtlSliderProc, nullptr, nullptr);
    const CtlSliderRange range = {min, max};
    // The range goes first, so the value reaches a slider that already has its limits.
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&range), nullptr);
    // Going through intptr_t keeps the sign, which the class rows need for values down to -4000.
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<void*>((intptr_t)value), nullptr);
}

std::wstring Format(const wchar_t* format, double value) {
    wchar_t buffer[64];
    swprintf(buffer, 64, format, value);
    return buffer;
}

void ShowDistance(uint32_t id, const Distance& d) {
    wchar_t buffer[64];
    const int32_t v = *d.value;
    // Rolloff 100 shows as 1.00, the default distance 90 as 90' and the maximum 1200 as 1200%.
    if (d.value == &s_rolloff)
        swprintf(buffer, 64, L"%.2f", v / 100.0);
    else if (d.value == &s_defDist)
        swprintf(buffer, 64, L"%u'", (unsigned)v);
    else
        swprintf(buffer, 64, L"%u%%", (unsigned)v);
    SetLiteral(FrameGetChild(id, d.name + 2), buffer);
}

// Turns the two percentages into feet: at the starting values 30 * 90 / 100 gives 27.00' and 1200
// * 90 / 100 gives 1080.00'. Both depend on s_defDist, so both are redone whenever any distance
// changes.
void ShowDerived(uint32_t id) {
    SetLiteral(FrameGetChild(id, DLG_DEV_SOUND_CHILD_DEF_MIN),
               Format(L"DefMinDist: %.2f'", s_minDist * (double)s_defDist / 100.0).c_str());
    SetLiteral(FrameGetChild(id, DLG_DEV_SOUND_CHILD_DEF_MAX),
               Format(L"DefMaxDist: %.2f'", s_maxDist * (double)s_defDist / 100.0).c_str());
}

void ShowClass(uint32_t id, uint32_t k) {
    wchar_t buffer[16];
    swprintf(buffer, 16, L"%d", (int)s_classes[k].value);
    // The third code of the class's row; for k = 2 that is the base code + 8.
    SetLiteral(FrameGetChild(id, DLG_DEV_SOUND_CHILD_CLASS + 3 * k + 2), buffer);
}

void ApplyDistances() {
    // The starting values go out as 1.0, 0.3, 12.0 and 90 * 12 = 1080.
    SndSetRolloff(s_rolloff / 100.0f, s_minDist / 100.0f, s_maxDist / 100.0f, s_defDist * 12.0f);
}

// Each text has to be created before the Show call that fills it, because those find it by its
// child code. Opening the dialog sends nothing to the sound system; only a slider change does.
void OnSoundCreate(uint32_t id) {
    ASSERT_TEXT(!s_dlgDevInstance++, "!s_instance++");
    FrameSetTitle(id, TextEncode(8, {{TEXT_PARAM_STR1, L"DlgDevSound"}}));
    for (const Distance& d : DISTANCES) {
        DlgDevMakeText(id, d.name, d.label, d.name == 0 ? 0xa0000 : 0);
        // Starts from the stored value, so the distances set earlier in the session are still
        // there when the dialog is reopened.
        MakeSlider(id, d.name + 1, d.min, d.max, *d.value);
        DlgDevMakeText(id, d.name + 2, L"");
        ShowDistance(id, d);
    }
    DlgDevMakeText(id, DLG_DEV_SOUND_CHILD_DEF_MIN, L"");
    DlgDevMakeText(id, DLG_DEV_SOUND_CHILD_DEF_MAX, L"");
    ShowDerived(id);
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CLASSES; ++k) {
        const uint32_t code = DLG_DEV_SOUND_CHILD_CLASS + 3 * k;
        // Unlike the distances, the class rows go back to 0 at each opening.
        int32_t value = 0;
        value = value < -4000 ? -4000 : value > 0 ? 0 : value;
        s_classes[k].value = value;
        DlgDevMakeText(id, code, s_classes[k].name);
        MakeSlider(id, code + 1, -4000, 0, value);
        DlgDevMakeText(id, code + 2, L"");
        ShowClass(id, k);
    }
    // One row per slider from 24 units down, the derived texts a row each.
    const uint32_t rows = 4 + 2 + DLG_DEV_SOUND_CLASSES;
    // 29 rows of 24 units plus 48 make 744: the 24 left free above the first row and as much again
    // below the last.
    FrameSetSize(id, {WIDTH, rows * ROW + 48});
}

// Top counts down from the upper edge while frame positions count up from the lower one. In a
// height of 744 the first row, at top 24, lies at y = 744 - 24 - 24 = 696.
void PlaceRow(uint32_t id, uint32_t code, float top, float height) {
    const float y = height - top - ROW;
    FrameSetRect(FrameGetChild(id, code), {0, y}, {64, ROW});
    FrameSetRect(FrameGetChild(id, code + 1), {64, y}, {256, ROW});
    FrameSetRect(FrameGetChild(id, code + 2), {320, y}, {64, ROW});
}

// Walks the rows in the order OnSoundCreate made them, each moving top by one ROW. The derived
// texts start at 120 and the class rows at 168. It works from the height in the message, so the
// rows hang from the upper edge at any size.
void OnSoundLayout(uint32_t id, const FrameMsgLayout& msg) {
    float top = ROW;
    for (const Distance& d : DISTANCES) {
        PlaceRow(id, d.name, top, msg.clientHeight);
        top += ROW;
    }
    for (uint32_t code : {DLG_DEV_SOUND_CHILD_DEF_MIN, DLG_DEV_SOUND_CHILD_DEF_MAX}) {
        FrameSetRect(FrameGetChild(id, code), {20, msg.clientHeight - top - ROW}, {192, ROW});
        top += ROW;
    }
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CLASSES; ++k) {
        PlaceRow(id, DLG_DEV_SOUND_CHILD_CLASS + 3 * k, top, msg.clientHeight);
        top += ROW;
    }
}

void OnSoundNotify(uint32_t id, const FrameMsgNotify& n) {
    if (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED)
        return;
    // Read back as signed, the reverse of the cast in MakeSlider.
    const int32_t value = (int32_t)reinterpret_cast<intptr_t>(n.param);
    for (const Distance& d : DISTANCES) {
        // Only the middle code of a row is a slider.
        if (n.childCode != d.name + 1)
            continue;
        *d.value = value < d.min ? d.min : value > d.max ? d.max : value;
        // The clamped value is stored before these calls, since all three read the statics and not
        // the notice.
        ShowDistance(id, d);
        ShowDerived(id);
        ApplyDistances();
        return;
    }
    // A smaller code would wrap around in the unsigned subtraction below.
    if (n.childCode < DLG_DEV_SOUND_CHILD_CLASS)
        return;
    const uint32_t offset = n.childCode - DLG_DEV_SOUND_CHILD_CLASS;
    // A remainder of 1 is the slider: offset 7 belongs to k = 2, "watfall", while 6 and 8 are that
    // row's label and value text. The second test stops codes past the last class.
    if (offset % 3 != 1 || offset / 3 >= DLG_DEV_SOUND_CLASSES)
        return;
    // The rows are kept for the tuner to read off; nothing else in the
    // client plays by them.
    const uint32_t k = offset / 3;
    s_classes[k].value = value < -4000 ? -4000 : value > 0 ? 0 : value;
    ShowClass(id, k);
}

// --- Text styles ---------------------------------------------------------------

const wchar_t* const STYLE_NAMES[] = {L"BODY",     L"BODY_EMPHASIS", L"BODY_DEEMPHASIS", L"CONTROL",
                                      L"CONTROL_DISABLED", L"CONTROL_HIGHLIGHT", L"TITLEBAR", L"HEADER_1",
                                      L"HEADER_2", L"BANNER_SUB", L"BANNER",   L"CINECAPTION"};
// Indexed by the font index of a style row, so the order matters.
const wchar_t* const FONT_NAMES[] = {L"BODY",     L"BODY_EMPHASIS", L"TITLEBAR", L"HEADER_1",
                                     L"HEADER_2", L"CINECAPTION",   L"BANNER_SUB", L"BANNER"};
// Indexed by bit number, bit 0 being Bold. The loop in IDlgDevEffectText runs over exactly these
// nine, and its limit must change along with the list.
const wchar_t* const EFFECT_NAMES[] = {L"Bold",   L"Hotkey",         L"Inverse",     L"Outline",   L"Shadow",
                                       L"Shadow Inverse", L"Shadow Soft", L"Strikeout", L"Underline"};
// Each name is used twice in DlgDevTextProc, as the colour in the markup and as the text drawn in
// it.
const wchar_t* const COLOR_NAMES[] = {L"@CinName",     L"@ItemCommon",   L"@ItemEnhance", L"@ItemUncommon",
                                      L"@ItemRare",    L"@ItemUnique",   L"@ItemDull",    L"@ItemBasic",
                                      L"@ItemBonus",   L"@ItemAssign",   L"@ItemCustom",  L"@ItemRestrict",
                                      L"@Label",       L"@Quest",        L"@Warning"};
constexpr uint32_t DESCRIPTION_COLOR = 0xffc7f0fe;

// The array's length comes from its type, so no call can pass a wrong one. A negative or too large
// index gives "?"; the sign is tested before the cast, which would make a negative number huge.
template <size_t N>
const wchar_t* NameOf(const wchar_t* const (&names)[N], int32_t index) {
    return index >= 0 && (size_t)index < N ? names[index] : L"?";
}

}  // namespace

// With no bits set the text ends after the number. 0x11 gives "0x11 (Bold, Shadow)", from bits 0
// and 4.
std::wstring IDlgDevEffectText(uint32_t effects) {
    wchar_t buffer[32];
    swprintf(buffer, 32, L"    * Effects: %#x", effects);
    std::wstring text = buffer;
    if (!effects)
        return text;
    text += L" (";
    uint32_t rest = effects;
    // Each name is held back until another is known to follow, so a comma is written only between
    // two entries.
    std::wstring last;
    for (uint32_t bit = 0; bit < 9; ++bit) {
        if (!(rest & 1u << bit))
            continue;
        // Known bits are taken out as they are named; whatever remains after the loop has no name.
        rest &= ~(1u << bit);
        if (!last.empty())
            text += last + L", ";
        last = EFFECT_NAMES[bit];
    }
    // Unknown bits share a single "?": 0x201 ends in "(Bold, ?)".
    if (rest) {
        if (!last.empty())
            text += last + L", ";
        text += L"?)";
    } else {
        text += last + L")";
    }
    return text;
}

std::wstring IDlgDevStyleText(uint32_t style) {
    // The row is used without a test, so the style must be one the table has; DlgDevTextProc
    // passes only those below CONST_TEXT_STYLES.
    const ConstTxtStyleRow* row = ConstTxtStyleGet(style);
    wchar_t buffer[256];
    swprintf(buffer, 256, L"    * Style: %ls (%d)\n    * Font: %ls (%d)\n", NameOf(STYLE_NAMES, (int32_t)style),
             (int)style, NameOf(FONT_NAMES, row->fontIndex), (int)row->fontIndex);
    std::wstring text = buffer;
    text += IDlgDevEffectText(row->renderFlags);
    text += L"\n";
    // The shifts bind before the masks, and the top byte is ignored: 0xffc7f0fe would give 199,
    // 240 and 254.
    const uint32_t r = row->color >> 16 & 0xff, g = row->color >> 8 & 0xff, b = row->color & 0xff;
    swprintf(buffer, 256, L"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", r, g, b, r, g, b);
    text += buffer;
    swprintf(buffer, 256, L"    * Height: %.1f\n\n", (double)FrameGetTextStyleHeight(style));
    text += buffer;
    return text;
}

int DlgDevSoundProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlTipProc;
        *info->styles |= 0x20;
        return 0;
    }
    case FRAME_MSG_CREATE:
        OnSoundCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_DESTROY:
        // Brings the count back to 0, so the next opening passes the assert in OnSoundCreate.
        ASSERT_TEXT(!--s_dlgDevInstance, "!--s_instance");
        break;
    case FRAME_MSG_NOTIFY:
        OnSoundNotify(hdr->frameId, *static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        OnSoundLayout(hdr->frameId, *static_cast<const FrameMsgLayout*>(param));
        // Goes on to FrameDefProc after placing the rows, so the base still gets its layout
        // message.
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int DlgDevTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->styles |= 0x20;
        return 0;
    case FRAME_MSG_CREATE: {
        FrameSubclass(id, UiCtlDlgProc, 89);
        FrameSetTitle(id, TextEncode(8, {{TEXT_PARAM_STR1, L"DlgDevText"}}));
        CtlViewFrameDesc desc = {0, CtlFrameListProc, nullptr};
        // The view takes child code 0, which the measure message uses to find it.
        const uint32_t view = FrameCreate(id, 0x20380, 0, UiCtlViewProc, &desc, nullptr);
        const uint32_t list = CtlViewGetPage(view);
        // Carried on from the styles to the colours, so no two items in the list share a code.
        // Style 3 has its sample at 6 and its description at 7.
        uint32_t code = 0;
        for (uint32_t style = 0; style < CONST_TEXT_STYLES; ++style) {
            const uint32_t sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
            CtlTextSetCodedText(sample, TextEncodeId(41));
            // Only the sample is drawn in the style it shows; the description keeps the default
            // one and sets its own colour, so it stays readable under every style.
            FrameSetTextStyle(sample, (int32_t)style);
            const uint32_t description = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
            SetLiteral(description, IDlgDevStyleText(style).c_str());
            const GrColor color = {DESCRIPTION_COLOR};
            FrameSendMessage(description, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
        }
        for (const wchar_t* name : COLOR_NAMES) {
            const uint32_t item = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, nullptr);
            const std::wstring markup = std::wstring(L"<c=") + name + L">" + name + L"</c>";
            CtlTextMlSetCodedText(item, TextEncode(8, {{TEXT_PARAM_STR1, markup.c_str()}}));
            FrameSetTextStyle(item, 9);
        }
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        // The default handling runs first because its size is then replaced by the view's; its
        // result is still what the caller gets.
        const int result = FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (const uint32_t view = FrameGetChild(id, 0))
            *measure->size = FrameMeasure(view, {measure->availWidth, measure->availHeight});
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The child code tells whether the dialog is open, so no separate flag can get out of step with
// it. Destroying the frame brings s_dlgDevInstance down, which lets the next call create it again.
void DlgDevSoundToggle(uint32_t parent) {
    if (const uint32_t open = FrameGetChild(parent, DLG_DEV_SOUND_CHILD_CODE)) {
        FrameDestroy(open);
        return;
    }
    const uint32_t dialog =
        FrameCreate(parent, 0x20, DLG_DEV_SOUND_CHILD_CODE, DlgDevSoundProc, nullptr, L"DlgDevSound");
    FrameSubclass(dialog, UiCtlDlgProc, 65);
}

void DlgDevTextToggle(uint32_t parent) {
    if (const uint32_t open = FrameGetChild(parent, DLG_DEV_TEXT_CHILD_CODE)) {
        FrameDestroy(open);
        return;
    }
    FrameCreate(parent, 0, DLG_DEV_TEXT_CHILD_CODE, DlgDevTextProc, nullptr, L"DevText");
    // Applied to the parent once the dialog exists as its child.
    FrameApplyForm(parent, L"GmView-Dialog");
}

// Gives the last value a class slider was moved to, or 0 if it hasn't been moved since the dialog
// was last opened.
int32_t IDlgDevSoundClassValue(uint32_t k) {
    ASSERT_TEXT(k < DLG_DEV_SOUND_CLASSES, "k < DLG_DEV_SOUND_CLASSES");
    return s_classes[k].value;
}
