// The options window: an information line over five tabbed pages (general,
// graphics, sound, key bindings, interface layout), and its general page.
// Every control writes its preference as soon as the player changes it.
#include "game/ui/dialog/optionsdlg.h"

#include <cstring>
#include <new>
#include <string>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/path.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "game/lang/lang.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/optionsdlg_int.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/game/gm.h"
#include "game/ui/uierror.h"
#include "game/ui/uilanguage.h"

namespace {

// --- The window ------------------------------------------------------------

uint32_t s_lastPage;  // survives closing until the program ends

// One tab of the window. The row's index in PAGES is the page code that the tab control, the
// remembered last page and the selected notice all use, so rows can't be moved without moving
// those codes.
struct PageRow {
    uint32_t tabText;
    FrameProc proc;
    bool wrapped;  // in a scroll view over a frame list
    bool inGameOnly;
};
// Only the last two rows depend on a running game, and neither is wrapped, so the null procedure
// that OnWindowCreate substitutes outside the game never ends up inside a scroll view.
const PageRow PAGES[] = {
    {38697, UiOptGeneralProc, true, false},
    {38700, UiOptGraphicsProc, true, false},
    {38701, UiOptSoundProc, true, false},
    {38699, UiOptKeysProc, false, true},
    {38698, UiOptLayoutProc, false, true},
};

// Sends 1 when the layout page is showing and 0 for another page, so each page change both turns
// the placing display on and turns it off again.
void BroadcastPlaceShow(uint32_t page) {
    uint32_t show = page == OPTIONS_DLG_PAGE_LAYOUT ? 1 : 0;
    FrameBroadcastMessage(UI_MSG_PLACE_SHOW, &show, nullptr);
}

// The window keeps two separate places, one for use in the game and one for outside it, chosen by
// its style. Reading and writing both go through here so that they agree on the record.
uint32_t WindowPref(uint32_t frameId) {
    return FrameTestStyles(frameId, OPTIONS_DLG_STYLE_OUTSIDE_GAME) ? OPTIONS_DLG_PREF_WINDOW_OUTSIDE
                                                                    : OPTIONS_DLG_PREF_WINDOW;
}

// Puts the window back where StorePlace left it. StorePlace writes flags of 12 plus the shown bit;
// a record with flags other than 12 or 13 is not applied, and the window keeps the place it was
// created with.
void RestorePlace(uint32_t frameId) {
    PrefWindowRecord record;
    PrefGetWindow(WindowPref(frameId), &record);
    if (record.flags != 12 && record.flags != 13)
        return;
    FramePosition position;
    PrefWindowToPosition(record, &position);
    FrameSetPosition(frameId, position);
}

// Saves the window's edges rather than its origin and size, with the vertical ones measured from
// the opposite side of the parent. In a parent 600 high, a window at y 100 with height 200 is
// stored as pos2 = 600 - 300 = 300 and pos4 = 600 - 100 = 500.
void StorePlace(uint32_t frameId) {
    FramePoint pos;
    FrameSize size, parent;
    FrameGetPlacement(frameId, &pos, &size, &parent, nullptr);
    const uint32_t pref = WindowPref(frameId);
    PrefWindowRecord record;
    // The old record is read first because its shown bit has to survive; the other flag bits are
    // replaced by 12.
    PrefGetWindow(pref, &record);
    record.flags = 12 | (record.flags & PREF_WINDOW_SHOWN);
    record.pos1 = pos.x;
    record.pos2 = parent.height - (pos.y + size.height);
    record.pos3 = pos.x + size.width;
    record.pos4 = parent.height - pos.y;
    PrefSetWindow(pref, record);
}

// Builds the information line and the pages, picks the first page to show, and restores the saved
// place last. The two styles are independent: one says that no game is running, the other that the
// window was opened for the layout page.
void OnWindowCreate(uint32_t id) {
    const bool outside = FrameTestStyles(id, OPTIONS_DLG_STYLE_OUTSIDE_GAME) != 0;
    const bool layout = FrameTestStyles(id, OPTIONS_DLG_STYLE_LAYOUT) != 0;
    const uint32_t info = FrameCreate(id, 0, OPTIONS_DLG_CHILD_INFO, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(info, TextEncode(1346, {{TEXT_PARAM_NUM1, (uint32_t)ProgramGetBuild()},
                                                {TEXT_PARAM_STR1, ProgramGetShortName()}}));
    CtlMsgSend75(info, reinterpret_cast<const void*>(uintptr_t{16}));
    const uint32_t pages = FrameCreate(id, 0x20000, OPTIONS_DLG_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
    for (uint32_t code = 0; code < sizeof(PAGES) / sizeof(PAGES[0]); ++code) {
        const PageRow& row = PAGES[code];
        // A page that needs the game loses its procedure outside it, but its tab is still added
        // below. That keeps the tab row the same in both cases; the tab is only disabled.
        const FrameProc proc = row.inGameOnly && outside ? nullptr : row.proc;
        void* tab = const_cast<CodedString*>(TextEncodeId(row.tabText));
        if (row.wrapped) {
            CtlViewFrameDesc list = {0, CtlFrameListProc, nullptr};
            // A wrapped page is nested three deep: the tab holds a scroll view, the view holds a
            // frame list, and the page itself is the list's item 0. Code that looks for the page
            // frame has to go through both.
            const uint32_t view = CtlPageAddPage(pages, tab, 0, (int32_t)code, UiCtlViewProc, &list);
            CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, proc, nullptr);
        } else {
            CtlPageAddPage(pages, tab, 0, (int32_t)code, proc, nullptr);
        }
        if (!proc)
            FrameSendMessage(pages, CTL_PAGE_MSG_DISABLE_TAB, reinterpret_cast<void*>((uintptr_t)code), nullptr);
    }
    // The layout style overrides the remembered page and leaves it untouched, as the selected
    // notice in OptionsDlgProc also skips storing it for such a window.
    if (layout) {
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)OPTIONS_DLG_PAGE_LAYOUT),
                         nullptr);
        BroadcastPlaceShow(OPTIONS_DLG_PAGE_LAYOUT);
    } else if (CtlPageIsPageEnabled(pages, (int32_t)s_lastPage)) {
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)s_lastPage), nullptr);
        BroadcastPlaceShow(s_lastPage);
    }
    RestorePlace(id);
}

// Places the information line first and gives the pages what is left. FrameMarginsPlace takes the
// margins by address and shrinks them, so the order of the two calls matters: with 400 units of
// height and a line that uses 20, the pages get 380.
void OnWindowLayout(uint32_t id, const FrameMsgLayout& msg) {
    // A client area with no extent leaves nothing to divide, so the children keep their old
    // places.
    if (msg.clientWidth <= 0 || msg.clientHeight <= 0)
        return;
    FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
    FrameMarginsParams params = {};
    FrameMarginsPlace(FrameGetChild(id, OPTIONS_DLG_CHILD_INFO), 261, &margins, &params);
    params = {};
    params.inputMask = 0x8;
    params.height = margins.y1 - margins.y0;
    FrameMarginsPlace(FrameGetChild(id, OPTIONS_DLG_CHILD_PAGES), 261, &margins, &params);
}

// --- The general page --------------------------------------------------------

constexpr uint32_t OPTIONS_DLG_STYLES = 0x300;
// Languages 0 to 10 are asked for their own names. The number sizes General::native, bounds the
// request loop and limits the tags that OnGeneralText accepts.
constexpr uint32_t LANGUAGE_NAMES = 11;
// Value of the audio list's first item, which follows the text language. It is no language, so
// OnAudioLanguage recognises that item by its index and does not use this value.
constexpr uint32_t SAME = 0xffff;
constexpr uint32_t RELAYOUT_TIMER = 1;

// A check box tied to one preference flag. With inverse set, the box shows the opposite of the
// flag, and both OnGeneralCreate and OnGeneralNotify have to apply that.
struct Check {
    uint32_t code, text;
    const wchar_t* name;
    uint32_t flag;
    bool inverse;
};
const Check OPTIONS_DLG_CHECKS[] = {
    {5, 78871, L"CheckCompassLock", 92, false},
    {6, 1392, L"CheckMouseDisableAction", 21, true},
    {7, 1393, L"CheckMouseDisableWalk", 23, true},
    {8, 1394, L"CheckMouseInvertVertical", 22, false},
    {9, 73953, L"CheckShowKoreanRatings", 18, false},
    {10, 76863, L"CheckSkillDescriptionUseConciseText", 50, false},
    {11, 100269, L"CheckIgnoreNonFriendWhispers", 85, false},
    {12, 100271, L"CheckChatTimestamps", 86, false},
    {13, 55297, L"CheckSkillEffectDisableTip", 51, false},
    {14, 55110, L"CheckSkillHotkeyDisableTip", 52, false},
    {15, 100286, L"CheckInventoryCollapseBags", 87, false},
    {16, 100287, L"CheckInventoryShowRarity", 88, false},
    {17, 1476, L"CheckNameplatesShowOther", 89, false},
    {18, 1478, L"CheckNameplatesShowTargets", 90, false},
    {19, 73529, L"CheckTargetEnableAutoForCombat", 57, false},
    {20, 73530, L"CheckTargetEnableAutoForNonCombat", 58, false},
    {21, 1405, L"CheckTargetHighlight", 59, false},
    {22, 78225, L"CheckTargetTagDistanceFadeEnable", 60, true},
    {23, 1415, L"CheckWalkDoubleTap", 66, false},
    {24, 55111, L"CheckWindowDisableClose", 69, false},
    {25, 56289, L"CheckFloaterSkillShowText", 17, false},
};
// Order of the boxes from top to bottom, by child code. Each code of OPTIONS_DLG_CHECKS occurs
// here once, and a new box needs an entry in both tables to be placed. Code 9 comes last; it is
// created only in territory 1.
const uint32_t CHECK_ORDER[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// A label and the control to its right. The label codes 0 to 3 and 26 to 28 fill the gaps around
// the check boxes' 5 to 25, since all are children of the same frame and must differ.
struct Labelled {
    uint32_t label, labelText;
    const wchar_t* labelName;
    uint32_t control;
};
const Labelled ROWS[] = {
    {0, 1377, L"LanguagesText", OPTIONS_GENERAL_CHILD_LANGUAGE},
    {1, 56290, L"LanguagesAudioText", OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE},
    {2, 1378, L"FilterText", OPTIONS_GENERAL_CHILD_FILTER},
    {3, 78873, L"ClockText", OPTIONS_GENERAL_CHILD_CLOCK},
    {26, 31686, L"FloaterScaleLabel", OPTIONS_GENERAL_CHILD_FLOATER_SCALE},
    {27, 100272, L"CameraFovLabel", OPTIONS_GENERAL_CHILD_CAMERA_FOV},
    {28, 100273, L"CameraRotateLabel", OPTIONS_GENERAL_CHILD_CAMERA_ROTATE},
};

// The bounds serve twice: as the range given to the control and as the limits StoreSlider applies
// before it writes the preference.
struct Slider {
    uint32_t code;
    const wchar_t* name;
    int32_t min, max;
    uint32_t pref;
};
const Slider SLIDERS[] = {
    {OPTIONS_GENERAL_CHILD_FLOATER_SCALE, L"FloaterScaleSlider", 0, 100, OPTIONS_PREF_VALUE_FLOATER_SCALE},
    {OPTIONS_GENERAL_CHILD_CAMERA_FOV, L"CameraFovSlider", 50, 100, PREF_VALUE_CAMERA_FOV},
    {OPTIONS_GENERAL_CHILD_CAMERA_ROTATE, L"CameraRotateSlider", 25, 175, PREF_VALUE_CAMERA_ROTATION_SPEED},
};

// State of one general page, owned by its frame: created in OnGeneralCreate, reached through the
// frame's parameter slot, and destroyed with FRAME_MSG_DESTROY.
struct General {
    uint32_t frameId;
    Ui::CLayout layout;
    // Each language's name as written in that language, indexed by language and empty until its
    // answer arrives.
    std::wstring native[LANGUAGE_NAMES];
    // Nonzero while a relayout timer is waiting, so that a burst of size notices sets one timer.
    uint32_t relayoutPending;
};

// Returns null before the page has been created and after it has been destroyed, which is why the
// procedure tests the result before using it.
General* GeneralOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<General*>(*hdr->param) : nullptr;
}

uint32_t OptionsDlgChild(const General& g, uint32_t code) {
    return FrameGetChild(g.frameId, code);
}

// True once all eleven names are there. An empty string counts as not yet arrived.
bool NamesIn(const General& g) {
    for (const std::wstring& name : g.native) {
        if (name.empty())
            return false;
    }
    return true;
}

// A language's item text: its region name, wrapped for the language without
// text of its own, and with its own name beside it when that is known.
std::wstring LanguageText(const General& g, uint32_t language, uint32_t current) {
    std::wstring text = TextEncodeId(MissionCliGetDistrictRegionText(language));
    if (language == 7)
        text = TextEncode(2573, {{TEXT_PARAM_CODED1, text.c_str()}});
    // The current text language gets no second name, as its region name is already in that
    // language. The bound check comes before the index because the language list may hold values
    // beyond the eleven names.
    if (language != current && language < LANGUAGE_NAMES && !g.native[language].empty())
        text = TextEncode(71289, {{TEXT_PARAM_CODED1, text.c_str()}, {TEXT_PARAM_STR1 + 1, g.native[language].c_str()}});
    return text;
}

// Selects the first item that carries the value. If none does, for instance because that language
// is not allowed, the selection stays as it was.
void OptionsDlgSelectValue(uint32_t list, uint32_t value) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return;
        }
    }
}

// Rebuilds both lists from nothing, so it can be called again: at creation, when the last native
// name arrives, and when the language changes. It ends by selecting what is in force, since
// clearing loses the selection.
void OptionsDlgFillLanguages(General* g) {
    const uint32_t text = OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_LANGUAGE);
    const uint32_t audio = OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE);
    FrameSendMessage(text, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    FrameSendMessage(audio, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    const uint32_t currentText = UiGetLanguage(LANGUAGE_USE_TEXT);
    const uint32_t currentAudio = UiGetLanguage(LANGUAGE_USE_AUDIO);
    // Must be added before the languages: index 0 of the audio list means "same as text", both in
    // the selection below and in OnAudioLanguage.
    CtlDropListAddItem(audio, TextEncodeId(56291), SAME);
    for (uint32_t i = 0; i < LangGetEnumCount(); ++i) {
        const uint32_t language = LangGetEnum(i);
        // Applies to both lists, so a language that has audio but is no text language is not
        // offered for audio either.
        if (!LangIsTextLanguage(language))
            continue;
        if (UiIsLanguageAllowed(language, LANGUAGE_USE_TEXT, nullptr))
            CtlDropListAddItem(text, LanguageText(*g, language, currentText).c_str(), language);
        if (LangIsAudioLanguage(language) && UiIsLanguageAllowed(language, LANGUAGE_USE_AUDIO, nullptr))
            CtlDropListAddItem(audio, LanguageText(*g, language, currentText).c_str(), language);
    }
    OptionsDlgSelectValue(text, currentText);
    // While audio follows the text, the first item is shown even though the audio language itself
    // is also in the list.
    if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
        CtlDropListSetSelection(audio, 0);
    else
        OptionsDlgSelectValue(audio, currentAudio);
}

// Kept until IOptionsDlgLastError reads them, which also clears them.
uint32_t s_errorDialog, s_errorText;  // the last language error shown

// Shows a dialog naming the refused language. A reason without a text shows nothing and leaves the
// last remembered error in place.
void ShowLanguageError(uint32_t reason, uint32_t language) {
    const uint32_t textId = IOptionsLanguageErrorText(reason);
    if (!textId)
        return;
    const std::wstring name = TextEncodeId(MissionCliGetDistrictRegionText(language));
    s_errorText = textId;
    s_errorDialog =
        UiErrorCreateDialog(0, 0, TextEncode(textId, {{TEXT_PARAM_CODED1, name.c_str()}}), false, false);
}

// Applies a choice from the text list. Choosing the language already in use does nothing. If the
// change is accepted and audio follows the text, audio is asked to change as well, and a refusal
// of that second step brings up no dialog.
void OnTextLanguage(General* g, uint32_t index) {
    const uint32_t list = OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_LANGUAGE);
    const uint32_t language = CtlDropListGetItemValue(list, index);
    const uint32_t current = UiGetLanguage(LANGUAGE_USE_TEXT);
    if (language == current)
        return;
    uint32_t reason = 0;
    if (UiSetLanguage(language, LANGUAGE_USE_TEXT, &reason)) {
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            UiSetLanguage(language, LANGUAGE_USE_AUDIO, nullptr);
        return;
    }
    // The list already shows the player's choice, so a refusal has to put the old language back
    // before the error appears.
    OptionsDlgSelectValue(list, current);
    ShowLanguageError(reason, language);
}

void OnAudioLanguage(General* g, uint32_t index) {
    const uint32_t list = OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE);
    const uint32_t chosen = CtlDropListGetItemValue(list, index);
    const bool same = index == 0;
    const bool wasSame = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
    if (wasSame && same)
        return;
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, same ? 1 : 0);
    // The first item stands for whatever the text language is now; another item's value is the
    // language itself.
    const uint32_t language = same ? UiGetLanguage(LANGUAGE_USE_TEXT) : chosen;
    const uint32_t current = UiGetLanguage(LANGUAGE_USE_AUDIO);
    // Sometimes the flag is the whole change. If text and audio are both language 2 and the player
    // moves from the first item to language 2, audio stops following the text but the language
    // stays.
    if (language == current)
        return;
    uint32_t reason = 0;
    if (UiSetLanguage(language, LANGUAGE_USE_AUDIO, &reason))
        return;
    if (wasSame) {
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
        CtlDropListSetSelection(list, 0);
    } else {
        OptionsDlgSelectValue(list, current);
    }
    ShowLanguageError(reason, language);
}

// Limits the value, stores it and, for the two camera sliders, passes it on at once. A rotation
// value of 200 is cut to 175, stored as 175 and given to the camera as 1.75. The floater scale is
// only stored.
void StoreSlider(uint32_t code, int32_t value) {
    for (const Slider& s : SLIDERS) {
        if (s.code != code)
            continue;
        value = value < s.min ? s.min : value > s.max ? s.max : value;
        PrefSetValue(s.pref, (uint32_t)value);
        if (s.pref == PREF_VALUE_CAMERA_FOV)
            GmCamSetFov((float)value);
        else if (s.pref == PREF_VALUE_CAMERA_ROTATION_SPEED)
            GmCamSetRotationSpeed(value / 100.0f);
    }
}

// Sorts the children's notices: size changes first, whichever child they come from, then check
// boxes by table, then the remaining controls by code.
void OnGeneralNotify(General* g, const FrameMsgNotify* n) {
    const uint32_t code = n->childCode;
    const intptr_t param = reinterpret_cast<intptr_t>(n->param);
    if (n->notifyId == FRAME_NOTIFY_SIZE) {
        // Codes up to 28 are the row labels and check boxes, whose size follows their text. The
        // rebuild waits for a timer of zero delay instead of running here, so that many texts
        // arriving together cause one rebuild.
        if (code <= 28 && !g->relayoutPending) {
            g->relayoutPending = 1;
            FrameSetTimer(g->frameId, RELAYOUT_TIMER, 0);
        }
        return;
    }
    for (const Check& c : OPTIONS_DLG_CHECKS) {
        if (c.code != code)
            continue;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            const bool checked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
            // Comparing with inverse flips the value only for the inverse boxes: ticking code 6
            // compares true with true and stores 0, while ticking code 5 compares true with false
            // and stores 1.
            PrefSetFlag(c.flag, checked != c.inverse ? 1 : 0);
        }
        return;
    }
    switch (code) {
    case OPTIONS_GENERAL_CHILD_FLOATER_SCALE:
    case OPTIONS_GENERAL_CHILD_CAMERA_FOV:
    case OPTIONS_GENERAL_CHILD_CAMERA_ROTATE:
        // Keyboard steps tell only the change; a drag ends with the release.
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED || n->notifyId == CTL_SLIDER_NOTIFY_RELEASED)
            StoreSlider(code, (int32_t)param);
        break;
    // The selected index is stored directly as the mode. That works because the three items are
    // added in the order of their values, 0 to 2, and the same holds for the chat filter below.
    case OPTIONS_GENERAL_CHILD_CLOCK:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            PrefSetValue(PREF_VALUE_CLOCK_MODE, (uint32_t)param);
        break;
    case OPTIONS_GENERAL_CHILD_FILTER:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            uint32_t level = (uint32_t)param;
            PrefSetChatFilterLevel(level);
            // The preference is written before the broadcast, so a receiver that reads it back
            // gets the new level. The level is passed by the address of a local and must not be
            // kept.
            FrameBroadcastMessage(OPTIONS_MSG_CHAT_FILTER, &level, nullptr);
        }
        break;
    case OPTIONS_GENERAL_CHILD_LANGUAGE:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            OnTextLanguage(g, (uint32_t)param);
        break;
    case OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            OnAudioLanguage(g, (uint32_t)param);
        break;
    default:
        break;
    }
}

// Describes the page as one column: the header, the labelled rows, then the check boxes. It starts
// by clearing the old description, because it runs again whenever a text changes size or the
// language changes.
void BuildGeneralLayout(General* g) {
    using L = Ui::CLayout;
    L& l = g->layout;
    l.Clear();
    float labelWidth = 0;
    for (const Labelled& r : ROWS) {
        // The widest label sets the width for all of them, so the controls start at the same x. If
        // the widest measures 120, each label cell is fixed at 130.
        const FrameSize size = FrameMeasure(OptionsDlgChild(*g, r.label), {0, 0});
        labelWidth = size.width > labelWidth ? size.width : labelWidth;
    }
    labelWidth += 10;
    l.BeginColumn(L::H_FILL, L::V_TOP, true);
    l.AddFrame(OPTIONS_GENERAL_CHILD_HEADER, L::H_LEFT, L::V_TOP, true);
    l.AddSpacer(3, L::H_LEFT, L::V_TOP);
    for (const Labelled& r : ROWS) {
        l.BeginRow(L::H_FILL, L::V_TOP, true);
        l.AddFrame(r.label, L::H_LEFT, L::V_CENTER, true)->SetDims({labelWidth, 0}, L::DIMS_FIXED);
        l.AddFrame(r.control, L::H_FILL, L::V_CENTER, true);
        l.End();
    }
    for (uint32_t code : CHECK_ORDER) {
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.AddFrame(code, L::H_LEFT, L::V_TOP, true);
    }
    l.End();
}

uint32_t MakeLabel(uint32_t parent, uint32_t code, uint32_t textId, const wchar_t* name) {
    const uint32_t text = FrameCreate(parent, OPTIONS_DLG_STYLES, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(text, TextEncodeId(textId));
    return text;
}

uint32_t MakeList(uint32_t parent, uint32_t code, const wchar_t* name) {
    return FrameCreate(parent, OPTIONS_DLG_STYLES, code, UiCtlDropListProc, nullptr, name);
}

// Asks for each region name in its own language by switching the text language around the request.
// The answers come as FRAME_MSG_TEXT, with the language as the tag that tells OnGeneralText where
// to store them.
void RequestNativeNames(General* g) {
    const unsigned saved = TextGetLanguage();
    // The counter is signed so that it can drop below 0 and end the loop.
    for (int language = (int)LANGUAGE_NAMES - 1; language >= 0; --language) {
        TextSetLanguage((unsigned)language);
        FrameRequestText(g->frameId, TextEncodeId(MissionCliGetDistrictRegionText((uint32_t)language)),
                         (uint32_t)language);
    }
    // Without this the text language would stay at 0, the last one requested.
    TextSetLanguage(saved);
}

// Creates the page's state and then its children, each filled from the current preferences. The
// layout is built at the end because it measures the labels created here.
void OnGeneralCreate(const FrameMsgHdr* hdr, const void* param) {
    const uint32_t id = hdr->frameId;
    const bool gotParam = param && *static_cast<void* const*>(param);
    // The braces zero the pending mark and leave the names empty. The pointer goes into the
    // frame's slot before any child exists, so a notice sent while the children are being made
    // already finds the state.
    auto* g = new (MEM_ALLOC(sizeof(General), 0)) General{};
    *hdr->param = g;
    g->frameId = id;
    g->layout.SetFrame(id);
    // The page needs this to hear about language changes, which refill its lists.
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
    FrameSetTextStyle(MakeLabel(id, OPTIONS_GENERAL_CHILD_HEADER, 38702, L"HeaderText"), 8);
    for (const Labelled& r : ROWS)
        MakeLabel(id, r.label, r.labelText, r.labelName);
    // Both language lists start disabled, and OnGeneralText enables them when all native names are
    // in.
    FrameEnable(MakeList(id, OPTIONS_GENERAL_CHILD_LANGUAGE, L"LanguagesDropList"), 0);
    FrameEnable(MakeList(id, OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE, L"LanguagesAudioDropList"), 0);
    const uint32_t filter = MakeList(id, OPTIONS_GENERAL_CHILD_FILTER, L"FilterDropList");
    // The text numbers run in sequence, so the subtraction gives the filter levels: 1379 becomes 0
    // and 1381 becomes 2.
    for (uint32_t text : {1379u, 1380u, 1381u})
        CtlDropListAddItem(filter, TextEncodeId(text), text - 1379);
    CtlDropListSetSelection(filter, PrefGetChatFilterLevel());
    const uint32_t territory = GcApiGetAccountTerritory();
    // The filter still shows its level but can't be changed in territories 5 and 6, or when the
    // page was created with a parameter.
    if (gotParam || territory == 5 || territory == 6)
        FrameEnable(filter, 0);
    const uint32_t clock = MakeList(id, OPTIONS_GENERAL_CHILD_CLOCK, L"ClockDropList");
    for (uint32_t text : {78874u, 78875u, 78876u})
        CtlDropListAddItem(clock, TextEncodeId(text), text - 78874);
    const uint32_t mode = PrefGetValue(PREF_VALUE_CLOCK_MODE);
    // A stored mode above 2 has no item, so the first is shown; the preference itself is not
    // rewritten until the player chooses.
    CtlDropListSetSelection(clock, mode <= 2 ? mode : 0);
    for (const Slider& s : SLIDERS) {
        const uint32_t slider = FrameCreate(id, OPTIONS_DLG_STYLES, s.code, UiCtlSliderProc, nullptr, s.name);
        const CtlSliderRange range = {s.min, s.max};
        // The range goes in before the value, so that the stored value is set against this
        // slider's own bounds.
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&range), nullptr);
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE,
                         reinterpret_cast<void*>((intptr_t)(int32_t)PrefGetValue(s.pref)), nullptr);
    }
    for (const Check& c : OPTIONS_DLG_CHECKS) {
        if (c.code == 9 && territory != 1)
            continue;
        const uint32_t box = FrameCreate(id, OPTIONS_DLG_STYLES | CTL_BTN_STYLE_CHECK, c.code, UiCtlBtnProc, nullptr, c.name);
        CtlBtnSetCodedText(box, TextEncodeId(c.text));
        // The reverse of the step in OnGeneralNotify: for an inverse box a set flag gives an empty
        // box, and a clear flag a ticked one.
        CtlBtnSetChecked(box, (PrefGetFlag(c.flag) != 0) != c.inverse ? 1 : 0);
    }
    // This first filling shows the current choices without native names; a second one adds them
    // once the requests below have been answered.
    OptionsDlgFillLanguages(g);
    RequestNativeNames(g);
    BuildGeneralLayout(g);
}

// Collects one native name per message. The answer that completes the set enables both lists and
// fills them again, now with the names; answers after that are ignored, so this happens once for
// each page.
void OnGeneralText(General* g, const FrameMsgText& msg) {
    ASSERT_TEXT(msg.tag < LANGUAGE_NAMES, "msg.tag < LANGUAGE_NAMES");
    if (NamesIn(*g))
        return;
    g->native[msg.tag] = msg.text ? msg.text : L"";
    if (!NamesIn(*g))
        return;
    FrameEnable(OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_LANGUAGE), 1);
    FrameEnable(OptionsDlgChild(*g, OPTIONS_GENERAL_CHILD_AUDIO_LANGUAGE), 1);
    OptionsDlgFillLanguages(g);
}

}  // namespace

// Turns a refusal into the number of its message. Zero means that there is nothing to show, and
// ShowLanguageError stops on it.
uint32_t IOptionsLanguageErrorText(uint32_t reason) {
    if (reason == UI_LANGUAGE_REFUSED_ACCOUNT)
        return 1382;
    if (reason == UI_LANGUAGE_REFUSED_STATE)
        return 40930;
    return 0;
}

// Hands over the last language error and forgets it, so a second call returns 0 until another
// error is shown. The text number is optional.
uint32_t IOptionsDlgLastError(uint32_t* textId) {
    const uint32_t dialog = s_errorDialog;
    if (textId)
        *textId = s_errorText;
    s_errorDialog = s_errorText = 0;
    return dialog;
}

uint32_t IOptionsDlgGetLastPage() {
    return s_lastPage;
}

// Takes the page as given. OnWindowCreate asks whether the page is enabled before it selects it.
void IOptionsDlgSetLastPage(uint32_t page) {
    s_lastPage = page;
}

int OptionsDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnWindowCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->childCode == OPTIONS_DLG_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            const uint32_t page = (uint32_t) reinterpret_cast<uintptr_t>(n->param);
            // A window opened just for the layout page must not change which page an ordinary one
            // opens on next time.
            if (!FrameTestStyles(hdr->frameId, OPTIONS_DLG_STYLE_LAYOUT))
                s_lastPage = page;
            BroadcastPlaceShow(page);
            return 0;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        OnWindowLayout(hdr->frameId, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    // The place is saved when a move or resize ends, not during it, and the default handling still
    // follows.
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        StorePlace(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Messages that reach the end of the switch also get the default handling, including those this
// page has acted on, such as layout, destroy and language.
int UiOptGeneralProc(const FrameMsgHdr* hdr, void* param, void* out) {
    General* g = GeneralOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnGeneralCreate(hdr, param);
        return 1;
    case FRAME_MSG_DESTROY:
        if (g) {
            // The state was built with placement new in allocated memory, so it needs its
            // destructor called by hand, which releases the names and the layout, before the
            // memory is freed.
            g->~General();
            MemFree(g);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (g)
            OnGeneralNotify(g, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        if (g)
            g->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        // The default measurement runs first, so that the layout's answer is the later of the two.
        const int result = FrameDefProc(hdr, param, out);
        if (g)
            g->layout.AnswerMeasure(*static_cast<const FrameMsgMeasure*>(param));
        return result;
    }
    case FRAME_MSG_TEXT:
        if (g)
            OnGeneralText(g, *static_cast<const FrameMsgText*>(param));
        return 1;
    case FRAME_MSG_TIMER:
        if (g && static_cast<const FrameMsgTimer*>(param)->code == RELAYOUT_TIMER) {
            BuildGeneralLayout(g);
            FrameInvalidateLayout(g->frameId);
            FrameInvalidateSize(g->frameId);
            // Cleared only after the rebuild, so size notices raised while it runs do not set
            // another timer.
            g->relayoutPending = 0;
            return 1;
        }
        break;
    case FRAME_MSG_LANGUAGE:
        if (g) {
            // A new text language changes which item is current and how wide the labels are, so
            // both the lists and the layout are made again.
            OptionsDlgFillLanguages(g);
            BuildGeneralLayout(g);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
