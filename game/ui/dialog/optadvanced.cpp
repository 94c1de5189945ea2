// The advanced graphics panel: a drop list per quality setting, the
// frame-rate limit, the gamma slider, five switches and auto-detect. Each
// change is applied to the device, the map and the agent views at once and
// stored in the preferences; the panel then tells its parent, whose quality
// slider follows.
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlslider.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/uiapi.h"

namespace {

// Builds a settings panel that keeps no copy of the settings themselves: Refresh reads the device,
// map, agent view and preferences into the controls, and Apply reads the controls and writes the
// values back. UiOptAdvancedProc receives the frame's messages and hands the panel to these
// functions. A user change runs from OptAdvancedOnNotify, which marks some settings in the changed
// field, to Apply, which clears the marks and notifies the parent. AutoDetect fills the controls
// first and then takes the same path. The children must exist and the lists be filled before
// Refresh, since values are selected by searching the items.
constexpr uint32_t OPT_ADVANCED_MODE_FULL = 0;
constexpr uint32_t OPT_ADVANCED_MODE_WINDOWED = 2;
constexpr uint32_t METRIC_GAMMA = 4;
constexpr uint32_t OPT_ADVANCED_METRIC_SHADER = 9;
constexpr uint32_t OPT_ADVANCED_METRIC_FILTERING = 12;
constexpr uint32_t OPT_ADVANCED_METRIC_TEXTURE = 13;
constexpr uint32_t METRIC_VSYNC = 15;
constexpr uint32_t OPT_ADVANCED_FLAG_PLAYER_RES = 82;
constexpr uint32_t LABEL_COLOR = 0xffffeab8;

// Marks for the four settings that Apply writes only on request, so that an unrelated change does
// not rewrite them. A handler sets its bit before calling Apply, which clears the whole word at
// its end.
enum : uint32_t {
    CHANGED_GAMMA = 1,
    CHANGED_SHADER = 2,
    CHANGED_TEXTURE = 4,
    CHANGED_VSYNC = 8,
    CHANGED_ALL = 0xffffffffu,
};

// One line of a drop list: the text id to show and the value the setting takes. Selection goes by
// value, so a table's order can follow the display.
struct Item {
    uint32_t text;
    uint32_t value;
};
struct ListDesc {
    uint32_t code;
    const wchar_t* name;
    const Item* items;
    uint32_t count;
};

const Item TERRAIN[] = {{1389, 1}, {1390, 2}, {1391, 3}};
const Item REFLECTIONS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// Values run downward here, so position and value differ: a stored 2 selects item 0 and a stored 0
// selects item 2.
const Item TEXTURE[] = {{1407, 2}, {1408, 1}, {1409, 0}};
const Item SHADOWS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
// No item has the value 0, so a metric of 0 matches nothing and SelectValue leaves the list as it
// was.
const Item SHADER[] = {{44169, 1}, {44170, 2}, {44171, 3}};
const Item FPS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// N is deduced from the array, so a line added to a table also raises the count that
// OptAdvancedOnCreate loops over. The descriptor keeps a pointer to the table, which must
// therefore live as long as the program, as the tables above do.
template <uint32_t N>
constexpr ListDesc List(uint32_t code, const wchar_t* name, const Item (&items)[N]) {
    return {code, name, items, N};
}
const ListDesc LISTS[] = {
    List(UI_OPT_ADV_CHILD_TERRAIN, L"CboTerrainQlty", TERRAIN),
    List(UI_OPT_ADV_CHILD_REFLECTIONS, L"CboReflectQlty", REFLECTIONS),
    List(UI_OPT_ADV_CHILD_TEXTURE, L"CboTextureQlty", TEXTURE),
    List(UI_OPT_ADV_CHILD_SHADOWS, L"CboShadowQlty", SHADOWS),
    List(UI_OPT_ADV_CHILD_SHADER, L"CboShaderQlty", SHADER),
    List(UI_OPT_ADV_CHILD_FPS, L"CboFpsLimit", FPS),
};

struct Label {
    uint32_t code;
    uint32_t text;
    const wchar_t* name;
};
// The codes 1 to 7 are repeated as literals in the rows of OptAdvancedBuildLayout, so a new label
// needs a row there as well.
const Label LABELS[] = {
    {1, 1388, L"TxtTerrainQlty"}, {2, 1383, L"TxtReflectQlty"}, {3, 1406, L"TxtTextureQlty"},
    {4, 1400, L"TxtShadowQlty"},  {5, 44168, L"TxtShaderQlty"}, {6, 78865, L"TxtFps"},
    {7, 1368, L"TxtGamma"},
};
const Label CHECKS[] = {
    {UI_OPT_ADV_CHILD_FILTERING, 73189, L"ChkForceFiltering"},
    {UI_OPT_ADV_CHILD_POSTPROC, 1365, L"ChkPostProcess"},
    {UI_OPT_ADV_CHILD_VSYNC, 1369, L"ChkVsync"},
    {UI_OPT_ADV_CHILD_PLAYER_RES, 94122, L"ChkPlayerResolution"},
    {UI_OPT_ADV_CHILD_NO_LOD, 78869, L"ChkNoLod"},
};

// State of one panel, allocated in OptAdvancedOnCreate and reached through the frame's param slot
// until FRAME_MSG_DESTROY frees it. It is value-initialised, so it starts with no marks and no
// relayout pending.
struct Panel {
    uint32_t frameId;
    Ui::CLayout layout;
    // Measured once at creation. When it is 0, Refresh disables the switch and Apply leaves both
    // the chain and its stored preference alone.
    uint32_t postProcAvailable;
    uint32_t changed;
    // Set while a zero-delay timer is under way, so that a burst of size notifications leads to
    // one relayout.
    uint32_t relayoutPending;
};

// Gives null when the frame has no param slot or when the destroy handler has emptied it; the
// message handlers test for that before they use the panel.
Panel* PanelOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<Panel*>(*hdr->param) : nullptr;
}

uint32_t OptAdvancedChild(const Panel& p, uint32_t code) {
    return FrameGetChild(p.frameId, code);
}

// The selected item's value; 0 without a selection.
uint32_t Selected(const Panel& p, uint32_t code) {
    const uint32_t list = OptAdvancedChild(p, code);
    const uint32_t index = CtlDropListGetSelection(list);
    // The bound is tested before the item is read, so an empty list gives 0 and not a read past
    // its end.
    return index < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, index) : 0;
}

// Searches the items for a value and selects the first match by position. When no item holds the
// value, the old selection stays.
void SelectValue(const Panel& p, uint32_t code, uint32_t value) {
    const uint32_t list = OptAdvancedChild(p, code);
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return;
        }
    }
}

bool Checked(const Panel& p, uint32_t code) {
    return CtlBtnIsChecked(OptAdvancedChild(p, code)) != 0;
}

// Writes one metric to both display modes, so that the setting holds across a switch between
// window and full screen. This is also why Refresh can read the full-screen mode alone.
void OptAdvancedSetModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, metric, value);
}

// Whether this device can run post-processing: the chain is made once to
// see, and taken down again unless it was already running.
uint32_t PostProcAvailable() {
    // A running chain is only queried, since creating and destroying one here would turn off what
    // is in use.
    if (PostProcIsEnabled())
        return PostProcGetValues().enabled != 0;
    PostProcCreate();
    // Read before PostProcDestroy, while the chain still exists.
    const uint32_t available = PostProcGetValues().enabled != 0;
    PostProcDestroy();
    return available;
}

// Copies the current state into the controls and calls no setter of the device, map or
// preferences. Most values come from the live objects; the frame limit and the player-resolution
// and no-LOD switches come from the preferences.
void Refresh(Panel* p) {
    SelectValue(*p, UI_OPT_ADV_CHILD_TERRAIN, (uint32_t)MapGetPref(MAP_PREF_TERRAIN_QUALITY));
    SelectValue(*p, UI_OPT_ADV_CHILD_REFLECTIONS, (uint32_t)MapGetPref(MAP_PREF_REFLECTIONS));
    SelectValue(*p, UI_OPT_ADV_CHILD_TEXTURE, GrDeviceGetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, OPT_ADVANCED_METRIC_TEXTURE));
    SelectValue(*p, UI_OPT_ADV_CHILD_SHADOWS, AvGetShadowPref(0));
    SelectValue(*p, UI_OPT_ADV_CHILD_SHADER, GrDeviceGetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, OPT_ADVANCED_METRIC_SHADER));
    int32_t fps = PrefGetEnum(PREF_ENUM_FPS_LIMIT);
    // Clamped to the values in the FPS table, so that a stored number outside it still selects an
    // item: -1 shows item 0 and 7 shows item 3.
    SelectValue(*p, UI_OPT_ADV_CHILD_FPS, (uint32_t)(fps < 0 ? 0 : fps > 3 ? 3 : fps));
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_FILTERING),
                     GrDeviceGetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, OPT_ADVANCED_METRIC_FILTERING) != 0);
    // Without the chain on this device the switch shows off and cannot be used.
    const uint32_t postProc = OptAdvancedChild(*p, UI_OPT_ADV_CHILD_POSTPROC);
    CtlBtnSetChecked(postProc, p->postProcAvailable && PostProcIsEnabled());
    FrameEnable(postProc, p->postProcAvailable != 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_PLAYER_RES), PrefGetFlag(OPT_ADVANCED_FLAG_PLAYER_RES) != 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_VSYNC), GrDeviceGetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, METRIC_VSYNC) != 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_NO_LOD), PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
    // Gamma is held in 16.16 fixed point, where 65536 means 1.0. A metric of 0 is taken as unset
    // and shown as 1.0.
    const uint32_t fixed = GrDeviceGetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, METRIC_GAMMA);
    const double g = fixed ? fixed / 65536.0 : 1.0;
    // Maps gamma 0.5 to 3.5 onto slider positions 0 to 1000. Gamma 1.0 gives 0.5 / 3 * 1000 =
    // 166.67, floored to 166; values outside the range are held at the ends by the next line.
    double pos = std::floor((g - 0.5) / 3.0 * 1000.0);
    pos = pos < 0 ? 0 : pos > 1000 ? 1000 : pos;
    // The position travels inside the pointer argument itself, not as an address to read from.
    FrameSendMessage(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
                     reinterpret_cast<void*>((intptr_t)pos), nullptr);
}

// Writes the panel's controls to the live objects and to the preferences, whichever control was
// touched. Shader, texture, vertical sync and gamma are the exceptions and need their mark in the
// changed field. The parent is told last, because its slider position is worked out from the map
// and agent view values set here.
void Apply(Panel* p) {
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, (int32_t)Selected(*p, UI_OPT_ADV_CHILD_FPS));
    UiSetFrameRate(0);
    // Without the mark, a shader metric that matches no item could be replaced by the 0 that
    // Selected returns for an empty selection, merely because another control changed.
    if (p->changed & CHANGED_SHADER) {
        const uint32_t shader = Selected(*p, UI_OPT_ADV_CHILD_SHADER);
        OptAdvancedSetModes(OPT_ADVANCED_METRIC_SHADER, shader);
        PrefSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)shader);
    }
    const uint32_t shadows = Selected(*p, UI_OPT_ADV_CHILD_SHADOWS);
    AvSetShadowPref(0, shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)shadows);
    const uint32_t terrain = Selected(*p, UI_OPT_ADV_CHILD_TERRAIN);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, (int32_t)terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, (int32_t)terrain);
    const uint32_t reflections = Selected(*p, UI_OPT_ADV_CHILD_REFLECTIONS);
    MapSetPref(MAP_PREF_REFLECTIONS, (int32_t)reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, (int32_t)reflections);
    const uint32_t noLod = Checked(*p, UI_OPT_ADV_CHILD_NO_LOD);
    MapSetPref(MAP_PREF_NO_LOD, (int32_t)noLod);
    PrefSetFlag(PREF_FLAG_NO_LOD, noLod);
    if (p->changed & CHANGED_TEXTURE) {
        const uint32_t lod = Selected(*p, UI_OPT_ADV_CHILD_TEXTURE);
        OptAdvancedSetModes(OPT_ADVANCED_METRIC_TEXTURE, lod);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, lod);
    }
    const uint32_t filtering = Checked(*p, UI_OPT_ADV_CHILD_FILTERING);
    OptAdvancedSetModes(OPT_ADVANCED_METRIC_FILTERING, filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
    // Where the chain cannot run, the switch was forced off by Refresh. Storing it then would
    // overwrite the user's preference with a value they never chose.
    if (p->postProcAvailable) {
        const bool on = Checked(*p, UI_OPT_ADV_CHILD_POSTPROC);
        // The chain is created or destroyed only when the switch and the running state differ, so
        // repeated calls to Apply do not create it twice.
        if (on && !PostProcIsEnabled())
            PostProcCreate();
        else if (!on && PostProcIsEnabled())
            PostProcDestroy();
        PrefSetFlag(PREF_FLAG_POST_PROCESS, on);
    }
    // One call after the terrain, reflection and no-LOD values have been set, so that the map
    // takes them together.
    MapApplyPrefs();
    if (p->changed & CHANGED_VSYNC) {
        const uint32_t vsync = Checked(*p, UI_OPT_ADV_CHILD_VSYNC);
        GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, METRIC_VSYNC, vsync);
        GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_WINDOWED, METRIC_VSYNC, vsync);
        PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync);
    }
    // The slider is coarser than the stored gamma, so writing it back unasked would shift the
    // value: 1.0 shows as 166, which converts to 0.166 * 3 + 0.5 = 0.998, stored as 65404 and not
    // 65536.
    if (p->changed & CHANGED_GAMMA) {
        int32_t pos = 0;
        FrameSendMessage(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &pos);
        const double g = pos / 1000.0 * 3.0 + 0.5;
        const uint32_t fixed = (uint32_t)std::floor(g * 65536.0);
        GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_FULL, METRIC_GAMMA, fixed);
        GrDeviceSetModeMetric(nullptr, OPT_ADVANCED_MODE_WINDOWED, METRIC_GAMMA, fixed);
        PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, fixed);
    }
    PrefSetFlag(OPT_ADVANCED_FLAG_PLAYER_RES, Checked(*p, UI_OPT_ADV_CHILD_PLAYER_RES));
    // Cleared before the parent is notified, so that an Apply started from there would not see old
    // marks.
    p->changed = 0;
    FrameNotifyParent(p->frameId, UI_OPT_ADV_NOTIFY_CHANGED, nullptr, nullptr);
}

// Puts the recommended values into the controls and lets Apply carry them out, so that detection
// and manual changes share one path. Shader quality and the frame limit are not part of the
// recommendation and keep their present selection. A recommended value that is in no table leaves
// its list unchanged.
void AutoDetect(Panel* p) {
    // The positions are fixed: 0 filtering, 1 post-processing, 2 reflections, 3 shadows, 4
    // terrain, 5 texture.
    uint32_t s[6] = {};
    PrefGetRecommendedSettings(1, s);
    SelectValue(*p, UI_OPT_ADV_CHILD_SHADOWS, s[3]);
    SelectValue(*p, UI_OPT_ADV_CHILD_TERRAIN, s[4]);
    SelectValue(*p, UI_OPT_ADV_CHILD_REFLECTIONS, s[2]);
    SelectValue(*p, UI_OPT_ADV_CHILD_TEXTURE, s[5]);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_FILTERING), s[0] != 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_POSTPROC), s[1] != 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_VSYNC), 1);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_PLAYER_RES), 0);
    CtlBtnSetChecked(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_NO_LOD), 0);
    // Position 166 is where Refresh places gamma 1.0.
    FrameSendMessage(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
                     reinterpret_cast<void*>((intptr_t)166), nullptr);
    // The controls were set from code, so the marks are set here by hand; otherwise Apply would
    // pass over texture, vertical sync and gamma.
    p->changed = CHANGED_ALL;
    Apply(p);
}

uint32_t OptAdvancedMakeText(uint32_t parent, uint32_t code, uint32_t textId, const wchar_t* name) {
    const uint32_t text = FrameCreate(parent, 0, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(text, TextEncodeId(textId));
    return text;
}

// Rebuilds the whole arrangement from nothing, so it can run again after a language or size
// change. It measures the labels, and therefore must run after they have been created. Each
// BeginColumn or BeginRow needs its End, or later frames would land in the wrong group.
void OptAdvancedBuildLayout(Panel* p) {
    Ui::CLayout& l = p->layout;
    l.Clear();
    float labelWidth = 0;
    for (const Label& label : LABELS) {
        const FrameSize size = FrameMeasure(OptAdvancedChild(*p, label.code), {0, 0});
        labelWidth = size.width > labelWidth ? size.width : labelWidth;
    }
    // The widest label plus 25 sets the width of the label column, up to 300: a widest label of
    // 180 gives 205, and one of 290 gives 300. A common width makes the controls start at the same
    // edge.
    labelWidth += 25;
    labelWidth = labelWidth > 300 ? 300 : labelWidth;
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.AddSpacer(3, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP);
    l.AddFrame(0, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true)->SetMargins({5, 5, 5, 5});
    const uint32_t rows[][2] = {{1, 15}, {2, 16}, {3, 17}, {4, 18}, {5, 19}, {6, 20}, {7, 21}};
    for (const auto& row : rows) {
        l.BeginRow(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        l.AddFrame(row[0], Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
            ->SetDims({labelWidth, 0}, Ui::CLayout::DIMS_FIXED);
        l.AddFrame(row[1], Ui::CLayout::H_FILL, Ui::CLayout::V_CENTER, true);
        l.End();
    }
    for (uint32_t code : {10u, 9u, 8u, 12u, 11u, 14u}) {
        l.AddFrame(code, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
        l.AddSpacer(3, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP);
    }
    l.End();
    // This child exists only when the device runs on Direct3D, so it is looked up before it is
    // placed.
    if (OptAdvancedChild(*p, UI_OPT_ADV_CHILD_INTERFACE))
        l.AddFrame(UI_OPT_ADV_CHILD_INTERFACE, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.End();
}

// Allocates the panel, creates the children, then loads their values and arranges them. The param
// slot is filled before the first child is created, so a notification sent during creation already
// finds the panel. Availability of post-processing is settled before Refresh, which relies on it.
void OptAdvancedOnCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    auto* p = new (MEM_ALLOC(sizeof(Panel), 0)) Panel{};
    *hdr->param = p;
    p->frameId = id;
    p->layout.SetFrame(id);
    p->postProcAvailable = PostProcAvailable();
    FrameSetTitle(id, TextEncodeId(1349));
    const uint32_t header = FrameCreate(id, 0, 0, UiCtlTextProc, nullptr, L"TxtHeader");
    CtlTextSetCodedText(header, TextEncodeId(1366));
    FrameSetTextStyle(header, 8);
    for (const Label& label : LABELS) {
        const uint32_t text = OptAdvancedMakeText(id, label.code, label.text, label.name);
        const uint32_t color = LABEL_COLOR;
        CtlTextSetColor(text, &color);
    }
    for (const ListDesc& desc : LISTS) {
        const uint32_t list = FrameCreate(id, 0, desc.code, UiCtlDropListProc, nullptr, desc.name);
        for (uint32_t i = 0; i < desc.count; ++i)
            CtlDropListAddItem(list, TextEncodeId(desc.items[i].text), desc.items[i].value);
    }
    // A frame rate given as a program parameter locks the list. Refresh still fills it from the
    // preference, and Apply writes that selection back.
    if (ParamGetValue(PARAM_VALUE_FPS))
        FrameEnable(OptAdvancedChild(*p, UI_OPT_ADV_CHILD_FPS), 0);
    const uint32_t slider = FrameCreate(id, 0, UI_OPT_ADV_CHILD_GAMMA, UiCtlSliderProc, nullptr, L"SliderGamma");
    const CtlSliderRange range = {0, 1000};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&range), nullptr);
    for (const Label& check : CHECKS) {
        const uint32_t box = FrameCreate(id, CTL_BTN_STYLE_CHECK, check.code, UiCtlBtnProc, nullptr, check.name);
        CtlBtnSetCodedText(box, TextEncodeId(check.text));
    }
    const uint32_t button = FrameCreate(id, 0x220000, UI_OPT_ADV_CHILD_AUTO_DETECT, UiCtlBtnProc, nullptr,
                                        L"BtnAutoDetect");
    CtlBtnSetCodedText(button, TextEncodeId(1367));
    if (GrDeviceGetInterface(nullptr) == GR_INTERFACE_DIRECT3D) {
        // Kept in a variable because TextEncode receives only a pointer to its characters, which
        // must stay valid during the call.
        std::wstring inner = TextEncodeId(1372);
        const uint32_t text = FrameCreate(id, 0, UI_OPT_ADV_CHILD_INTERFACE, UiCtlKeyTextProc, nullptr,
                                          L"TxtInterface");
        CtlTextSetCodedText(text, TextEncode(1370, {{TEXT_PARAM_CODED1, inner.c_str()}}));
    }
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
    Refresh(p);
    OptAdvancedBuildLayout(p);
}

// Turns child notifications into marks and a call to Apply. Size notifications are handled first,
// because they can come from any child and must not reach the per-control cases.
void OptAdvancedOnNotify(Panel* p, const FrameMsgNotify* n) {
    const uint32_t code = n->childCode;
    if (n->notifyId == FRAME_NOTIFY_SIZE) {
        // Children with codes below 15 cause a relayout; the lists and slider placed at 15 to 21
        // do not. The delay lets further notifications arrive before the layout is rebuilt once.
        if (code < 15 && !p->relayoutPending) {
            p->relayoutPending = 1;
            FrameSetTimer(p->frameId, 0, 0.0f);
        }
        return;
    }
    switch (code) {
    case UI_OPT_ADV_CHILD_TERRAIN:
    case UI_OPT_ADV_CHILD_REFLECTIONS:
    case UI_OPT_ADV_CHILD_SHADOWS:
    case UI_OPT_ADV_CHILD_FPS:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            Apply(p);
        break;
    case UI_OPT_ADV_CHILD_TEXTURE:
    case UI_OPT_ADV_CHILD_SHADER:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            // The mark must be in place before Apply runs, which would otherwise skip both of
            // these settings.
            p->changed |= code == UI_OPT_ADV_CHILD_TEXTURE ? CHANGED_TEXTURE : CHANGED_SHADER;
            Apply(p);
        }
        break;
    case UI_OPT_ADV_CHILD_GAMMA:
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
            p->changed |= CHANGED_GAMMA;
            Apply(p);
        }
        break;
    case UI_OPT_ADV_CHILD_FILTERING:
    case UI_OPT_ADV_CHILD_POSTPROC:
    case UI_OPT_ADV_CHILD_VSYNC:
    case UI_OPT_ADV_CHILD_PLAYER_RES:
    case UI_OPT_ADV_CHILD_NO_LOD:
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            if (code == UI_OPT_ADV_CHILD_VSYNC)
                p->changed |= CHANGED_VSYNC;
            Apply(p);
        }
        break;
    case UI_OPT_ADV_CHILD_AUTO_DETECT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            AutoDetect(p);
        break;
    default:
        break;
    }
}

}  // namespace

// Routes the frame's messages to the panel. Cases that break go on to FrameDefProc, so the default
// handling of destroy, language and layout still runs after the panel's own.
int UiOptAdvancedProc(const FrameMsgHdr* hdr, void* param, void* out) {
    Panel* p = PanelOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptAdvancedOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The panel was built with placement new in memory from MEM_ALLOC, so its destructor
            // is called by hand before the memory is released. The slot is then emptied, which
            // makes PanelOf return null for later messages.
            p->~Panel();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p)
            OptAdvancedOnNotify(p, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_TIMER:
        if (p) {
            // Cleared before the rebuild, so that a size change caused by it can start a new
            // timer.
            p->relayoutPending = 0;
            OptAdvancedBuildLayout(p);
            FrameInvalidateLayout(p->frameId);
        }
        return 0;
    case FRAME_MSG_LANGUAGE:
        if (p)
            OptAdvancedBuildLayout(p);
        break;
    case UI_OPT_ADV_MSG_REFRESH:
        if (p)
            Refresh(p);
        return 1;
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        // The default answer is made first, so the layout has the last word on the size.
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
