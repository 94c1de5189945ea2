// The sound options page: the master volume and the five type volumes, the
// sound quality, the sound system's four switches, restore defaults, the
// speaker layout and the music plug-in's status. Every change goes to the
// sound system at once and is stored in the preferences.
#include <cmath>
#include <cwchar>
#include <new>
#include <string>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/uitip.h"

namespace {

// Two frame procedures run the page: UiOptSoundProc keeps an OptSoundPage in its frame's class
// slot, while UiOptMusicStatusProc serves the status child and needs no object of its own.
// Creation makes the children, arranges them in the layout, then has OptSoundRefresh fill in their
// values. A child's notification passes through OptSoundOnNotify to the sound system first and the
// preferences second. Creation, layout, refresh and notification find a control by its child code
// alone, so they must agree on the codes. The status icon list is shared between frames and lives
// until its class is unregistered.
constexpr uint32_t STYLES = 0x300;
constexpr uint32_t FLAG_FOCUS = PREF_FLAG_SOUND_GLOBAL_FOCUS;        // switch A
constexpr uint32_t FLAG_HARDWARE_3D = PREF_FLAG_SOUND_HARDWARE_3D;   // switch B
constexpr uint32_t FLAG_EAX = PREF_FLAG_SOUND_EAX;                   // switch C
constexpr uint32_t FLAG_STEREO = PREF_FLAG_SOUND_OPTIMIZE_STEREO;    // switch D

// A volume slider: its code, its label, the sound type (or master) and the
// value preference.
constexpr uint32_t MASTER = 0xffffffffu;
struct Volume {
    uint32_t code;
    uint32_t text;
    uint32_t type;
    uint32_t pref;
};
// Creation, refresh and notification all walk this table. A slider's label takes the code just
// below its own, and the layout places the pairs 1 and 2 up to 11 and 12, so the slider codes have
// to be the even numbers from 2 to 12.
const Volume VOLUMES[] = {
    {UI_OPT_SND_CHILD_MASTER, 78870, MASTER, PREF_VALUE_VOL_MASTER},
    {UI_OPT_SND_CHILD_MUSIC, 1413, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC},
    {UI_OPT_SND_CHILD_BACKGROUND, 1411, SND_TYPE_BACKGROUND, PREF_VALUE_VOL_BACKGROUND},
    {UI_OPT_SND_CHILD_EFFECT, 1412, SND_TYPE_EFFECT, PREF_VALUE_VOL_EFFECT},
    {UI_OPT_SND_CHILD_DIALOG, 38705, SND_TYPE_DIALOG, PREF_VALUE_VOL_DIALOG},
    {UI_OPT_SND_CHILD_UI, 38706, SND_TYPE_UI, PREF_VALUE_VOL_UI},
};

// Made on FRAME_MSG_CREATE and destroyed on FRAME_MSG_DESTROY. The layout is built once, at
// creation, and then answers the page's layout and measure messages.
struct OptSoundPage {
    uint32_t frameId;
    Ui::CLayout layout;
};

// Gives null when the message carries no class slot or the slot is empty, as it is before creation
// and after destruction, so callers test the result.
OptSoundPage* OptSoundPageOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<OptSoundPage*>(*hdr->param) : nullptr;
}

uint32_t OptSoundChild(const OptSoundPage& p, uint32_t code) {
    return FrameGetChild(p.frameId, code);
}

void SetSlider(uint32_t slider, int32_t value) {
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<void*>((intptr_t)value), nullptr);
}

// Rounds to the nearest whole percent: 0.256 becomes 25.6, then floor(26.1) = 26. The limits are
// applied while the value is still a float, so one far out of range is not converted to an
// integer.
int32_t Percent(float volume) {
    const float v = std::floor(volume * 100.0f + 0.5f);
    return v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
}

// Shows the current state in the controls without writing any preference. It runs at the end of
// creation and after the defaults are restored.
void OptSoundRefresh(OptSoundPage* p) {
    for (const Volume& v : VOLUMES) {
        // The master volume is read from its preference, the type volumes from the sound system,
        // which holds them as fractions of 1.
        const int32_t value = v.type == MASTER ? (int32_t)PrefGetValue(v.pref) : Percent(SndGetTypeVolume(v.type));
        SetSlider(OptSoundChild(*p, v.code), value < 0 ? 0 : value > 100 ? 100 : value);
    }
    // The box has the opposite sense to the setting: a tick means that global focus is off.
    // OptSoundOnNotify inverts it in the same way.
    CtlBtnSetChecked(OptSoundChild(*p, UI_OPT_SND_CHILD_FOCUS), !SndGetGlobalFocus());
    SetSlider(OptSoundChild(*p, UI_OPT_SND_CHILD_QUALITY), SndGetQuality());
    const bool many = SndHasManyVoices();
    const bool hardware = SndGetHardware3d();
    const uint32_t b = OptSoundChild(*p, UI_OPT_SND_CHILD_HARDWARE_3D);
    FrameEnable(b, many);
    // Without many voices the box is both disabled and unticked, even if the sound system reports
    // the hardware setting as on.
    CtlBtnSetChecked(b, hardware && many);
    const uint32_t c = OptSoundChild(*p, UI_OPT_SND_CHILD_EAX);
    // EAX depends on hardware 3-D: with that off, its box is disabled and shown unticked whatever
    // SndGetEax returns.
    FrameEnable(c, hardware && SndHasEax());
    CtlBtnSetChecked(c, hardware && SndGetEax());
    const uint32_t d = OptSoundChild(*p, UI_OPT_SND_CHILD_STEREO);
    FrameEnable(d, 1);
    CtlBtnSetChecked(d, SndGetForceStereo());
}

// The reset has to come first, because the values stored afterwards are read back from the sound
// system. That way the default values are not repeated here, apart from the master volume.
void RestoreDefaults(OptSoundPage* p) {
    SndResetDefaults();
    PrefSetFlag(FLAG_STEREO, SndGetForceStereo());
    PrefSetFlag(FLAG_HARDWARE_3D, SndGetHardware3d());
    PrefSetFlag(FLAG_EAX, SndGetEax());
    PrefSetFlag(FLAG_FOCUS, SndGetGlobalFocus());
    // Must be stored before OptSoundRefresh runs, since the master slider is set from this
    // preference.
    PrefSetValue(PREF_VALUE_VOL_MASTER, 100);
    PrefSetValue(PREF_VALUE_VOL_BACKGROUND, (uint32_t)Percent(SndGetTypeVolume(SND_TYPE_BACKGROUND)));
    PrefSetValue(PREF_VALUE_VOL_DIALOG, (uint32_t)Percent(SndGetTypeVolume(SND_TYPE_DIALOG)));
    PrefSetValue(PREF_VALUE_VOL_EFFECT, (uint32_t)Percent(SndGetTypeVolume(SND_TYPE_EFFECT)));
    PrefSetValue(PREF_VALUE_VOL_MUSIC, (uint32_t)Percent(SndGetTypeVolume(SND_TYPE_MUSIC)));
    PrefSetValue(PREF_VALUE_VOL_UI, (uint32_t)Percent(SndGetTypeVolume(SND_TYPE_UI)));
    PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)SndGetQuality());
    OptSoundRefresh(p);
}

// Volume sliders are handled through the table, and the remaining controls through the switch.
// Codes found in neither are ignored.
void OptSoundOnNotify(OptSoundPage* p, const FrameMsgNotify* n) {
    const uint32_t code = n->childCode;
    const bool on = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
    // True only for the two check box notifications, so that other notifications from a box are
    // not mistaken for switching it off.
    const bool toggled = on || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED;
    for (const Volume& v : VOLUMES) {
        if (v.code != code)
            continue;
        // The code belongs to a volume slider, so nothing in the switch could match it and the
        // search can end here.
        if (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        // The slider passes its position as a number inside the pointer parameter. It is limited
        // to 0..100 and divided for the sound system, while the preference keeps the percent: 40
        // is set as 0.4 and stored as 40.
        int32_t value = (int32_t)reinterpret_cast<intptr_t>(n->param);
        value = value < 0 ? 0 : value > 100 ? 100 : value;
        if (v.type == MASTER)
            SndSetMasterVolume(value / 100.0f);
        else
            SndSetTypeVolume(v.type, value / 100.0f);
        PrefSetValue(v.pref, (uint32_t)value);
        return;
    }
    switch (code) {
    case UI_OPT_SND_CHILD_QUALITY:
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
            const int32_t value = (int32_t)reinterpret_cast<intptr_t>(n->param);
            SndSetQuality(value);
            // Stores what the sound system reports after the change rather than the slider's
            // position, so the preference follows the level actually in force.
            PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)SndGetQuality());
        }
        break;
    case UI_OPT_SND_CHILD_FOCUS:
        if (toggled) {
            SndSetGlobalFocus(!on);
            PrefSetFlag(FLAG_FOCUS, !on);
        }
        break;
    case UI_OPT_SND_CHILD_STEREO:
        if (toggled) {
            SndSetForceStereo(on);
            PrefSetFlag(FLAG_STEREO, on);
        }
        break;
    case UI_OPT_SND_CHILD_HARDWARE_3D:
        if (toggled) {
            SndSetHardware3d(on);
            // The EAX box follows this switch at once. Switching off disables and unticks it;
            // switching on enables it only where EAX is available.
            const uint32_t c = OptSoundChild(*p, UI_OPT_SND_CHILD_EAX);
            if (on) {
                FrameEnable(c, SndHasEax());
            } else {
                FrameEnable(c, 0);
                CtlBtnSetChecked(c, 0);
            }
            PrefSetFlag(FLAG_HARDWARE_3D, on);
        }
        break;
    case UI_OPT_SND_CHILD_EAX:
        if (toggled) {
            SndSetEax(on);
            PrefSetFlag(FLAG_EAX, on);
        }
        break;
    case UI_OPT_SND_CHILD_DEFAULTS:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            RestoreDefaults(p);
        break;
    default:
        break;
    }
}

uint32_t OptSoundMakeText(uint32_t parent, uint32_t code, const wchar_t* coded) {
    const uint32_t text = FrameCreate(parent, STYLES, code, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, coded);
    return text;
}

// Kinds outside 1 to 4, 0 included, share the text 83471.
uint32_t SpeakerText(uint32_t kind) {
    switch (kind) {
    case 1:
        return 83472;
    case 2:
        return 83473;
    case 3:
        return 83474;
    case 4:
        return 83475;
    default:
        return 83471;
    }
}

// Lists the children by code from top to bottom, so a new child needs an entry here as well as in
// OptSoundOnCreate. Each Begin call must be matched by an End.
void OptSoundBuildLayout(OptSoundPage* p) {
    using L = Ui::CLayout;
    Ui::CLayout& l = p->layout;
    l.Clear();
    // Half a text line is the gap between groups, so the spacing scales with the page's font.
    const float g = FrameGetTextHeight(p->frameId) / 2.0f;
    l.BeginColumn(L::H_FILL, L::V_TOP, true);
    l.AddFrame(0, L::H_LEFT, L::V_TOP, true);
    l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    // Six passes, with codes 1, 3, 5, 7, 9 and 11: the label first, then its slider at the next
    // code.
    for (uint32_t code = 1; code <= 12; code += 2) {
        l.AddFrame(code, L::H_LEFT, L::V_TOP, true);
        l.AddFrame(code + 1, L::H_FILL, L::V_TOP, true);
        l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    }
    l.AddFrame(UI_OPT_SND_CHILD_FOCUS, L::H_LEFT, L::V_TOP, true);
    l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    l.AddFrame(14, L::H_LEFT, L::V_TOP, true);
    l.AddFrame(15, L::H_LEFT, L::V_TOP, true);
    l.AddFrame(16, L::H_LEFT, L::V_TOP, true);
    l.AddFrame(UI_OPT_SND_CHILD_QUALITY, L::H_FILL, L::V_TOP, true);
    l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    l.AddFrame(UI_OPT_SND_CHILD_HARDWARE_3D, L::H_LEFT, L::V_TOP, true);
    // The row exists only to indent the EAX box by 20, which places it visibly under the hardware
    // switch it depends on.
    l.BeginRow(L::H_FILL, L::V_TOP, true);
    l.AddSpacer(20, L::H_LEFT, L::V_TOP);
    l.AddFrame(UI_OPT_SND_CHILD_EAX, L::H_LEFT, L::V_TOP, true);
    l.End();
    l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    l.AddFrame(UI_OPT_SND_CHILD_STEREO, L::H_LEFT, L::V_TOP, true);
    l.AddSpacer(g, L::H_LEFT, L::V_TOP);
    l.AddFrame(UI_OPT_SND_CHILD_SPEAKERS, L::H_LEFT, L::V_TOP, true);
    l.AddFrame(UI_OPT_SND_CHILD_DEFAULTS, L::H_LEFT, L::V_TOP, true);
    l.AddFrame(UI_OPT_SND_CHILD_STATUS, L::H_LEFT, L::V_TOP, true);
    l.End();
}

// Order matters: the sliders get their ranges before OptSoundRefresh sets their values, and it
// finds the children by code, so all of them must exist by then.
void OptSoundOnCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    // Placement new into memory from MEM_ALLOC, so destruction has to call the destructor itself
    // and then MemFree. The slot is filled before any child is made, so a message arriving
    // meanwhile already finds the page.
    auto* p = new (MEM_ALLOC(sizeof(OptSoundPage), 0)) OptSoundPage{};
    *hdr->param = p;
    p->frameId = id;
    p->layout.SetFrame(id);
    FrameSetTextStyle(OptSoundMakeText(id, 0, TextEncodeId(1410)), 8);
    const CtlSliderRange percent = {0, 100};
    for (const Volume& v : VOLUMES) {
        OptSoundMakeText(id, v.code - 1, TextEncodeId(v.text));
        const uint32_t slider = FrameCreate(id, STYLES, v.code, UiCtlSliderProc, nullptr, nullptr);
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&percent), nullptr);
    }
    struct Check {
        uint32_t code, text;
    };
    for (const Check& c : {Check{UI_OPT_SND_CHILD_FOCUS, 50543}, Check{UI_OPT_SND_CHILD_HARDWARE_3D, 38707},
                           Check{UI_OPT_SND_CHILD_EAX, 38708}, Check{UI_OPT_SND_CHILD_STEREO, 83476}}) {
        const uint32_t box = FrameCreate(id, STYLES | CTL_BTN_STYLE_CHECK, c.code, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(box, TextEncodeId(c.text));
    }
    OptSoundMakeText(id, 14, TextEncodeId(1414));
    OptSoundMakeText(id, 15, TextEncodeId(50541));
    OptSoundMakeText(id, 16, TextEncodeId(50542));
    const uint32_t quality = FrameCreate(id, STYLES, UI_OPT_SND_CHILD_QUALITY, UiCtlSliderProc, nullptr, nullptr);
    const CtlSliderRange levels = {0, 4};
    FrameSendMessage(quality, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&levels), nullptr);
    // The speaker text is encoded first and then inserted as a parameter into text 83470. The
    // string keeps it alive for that call. The line is made only here, and OptSoundRefresh does
    // not update it.
    std::wstring layout = TextEncodeId(SpeakerText(SndGetSpeakerKind()));
    OptSoundMakeText(id, UI_OPT_SND_CHILD_SPEAKERS, TextEncode(83470, {{TEXT_PARAM_CODED1, layout.c_str()}}));
    const uint32_t button = FrameCreate(id, 0x220300, UI_OPT_SND_CHILD_DEFAULTS, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(22));
    const uint32_t status =
        FrameCreate(id, STYLES, UI_OPT_SND_CHILD_STATUS, UiOptMusicStatusProc, nullptr, L"DirectSongStatus");
    FrameSetLayer(status, 1);
    OptSoundBuildLayout(p);
    OptSoundRefresh(p);
}

// --- The music plug-in's status icon -----------------------------------------

constexpr uint32_t STATUS_ART_FILE = 153578;
// Shared by the status frames: loaded when first needed, and closed on FRAME_MSG_CLASS_UNREGISTER.
HFrameImageList s_statusImages;

// Statuses 1, 2 and 3 choose an icon cell and a tip; status 2, for example, gives cell 3 and tip
// 482. Any other status returns before a picture is made, leaving the frame without a child.
void OnStatusCreate(uint32_t id) {
    uint32_t cell = 0, tip = 0;
    switch (SndGetMusicPluginStatus()) {
    case 1:
        cell = 1, tip = 481;
        break;
    case 2:
        cell = 3, tip = 482;
        break;
    case 3:
        cell = 0, tip = 483;
        break;
    default:
        return;
    }
    wchar_t path[3];
    // If no path is found the list stays null, and the next status frame to be created tries
    // again.
    if (!s_statusImages && FileIdToPath(STATUS_ART_FILE, path))
        s_statusImages = FrameImageListLoad(2, 7, 0, {64, 64}, {128, 128}, path, 4);
    const uint32_t picture = FrameCreate(id, 640, 0, CtlImageListProc, nullptr, nullptr);
    CtlImageListSetImage(picture, s_statusImages, cell);
    FrameSetMouseFlags(picture, 16, 0);
    const wchar_t* coded = TextEncodeId(tip);
    // The tip's size is given in bytes and includes the terminating 0: ten characters make 22
    // bytes where wchar_t has two.
    FrameSetTip(picture, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
}

}  // namespace

int UiOptMusicStatusProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnStatusCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Closed here and not when a frame is destroyed, because other frames may use the list.
        // Clearing the handle lets a later creation load it again.
        if (s_statusImages) {
            HandleClose(s_statusImages);
            s_statusImages = nullptr;
        }
        break;
    case FRAME_MSG_MEASURE: {
        const int result = FrameDefProc(hdr, param, out);
        // Child 0 is missing when the status has no icon, and the default answer then stands.
        // Otherwise the picture's size is written after the default handling, so that it has the
        // last word.
        if (const uint32_t picture = FrameGetChild(hdr->frameId, 0)) {
            const auto* measure = static_cast<const FrameMsgMeasure*>(param);
            *measure->size = FrameMeasure(picture, {measure->availWidth, measure->availHeight});
        }
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiOptSoundProc(const FrameMsgHdr* hdr, void* param, void* out) {
    OptSoundPage* p = OptSoundPageOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptSoundOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        // Emptying the slot after the release makes later messages see no page, so they cannot
        // reach freed memory.
        if (p) {
            p->~OptSoundPage();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p)
            OptSoundOnNotify(p, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        // The default handling runs first, so the layout's answer comes last; its return value is
        // still the one passed back.
        const int result = FrameDefProc(hdr, param, out);
        if (p)
            p->layout.AnswerMeasure(*static_cast<const FrameMsgMeasure*>(param));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
