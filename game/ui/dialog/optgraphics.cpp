// The graphics options page: display mode and size, refresh rate,
// multisampling, text scale and the quality slider, with the advanced panel
// at its foot. A display change goes to the device at once; a new size, rate
// or a switch to full screen must be confirmed within 15 seconds, else the
// accepted choice comes back. A change the device cannot draw with is undone
// and reported; when even the accepted choice fails, the program asks to end.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlslider.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/alert/alert.h"
#include "game/const/const.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgtimeout.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/dialog/optpages_int.h"

namespace {

// Keeps three things in step: the drop lists, the device, and the last accepted choice, which is
// stored as list positions in the user data of three lists. OptGraphicsOnCreate builds the mode
// records, fills the lists and accepts what the device runs with. A display choice goes through
// OnDisplayChosen to ApplyDisplay, whose result decides between Accept, a timed question and
// Revert. The quality slider instead writes a preset through a table of operations and has the
// advanced panel reread its values, while a change in that panel comes back as a notification and
// ends in Synchronise.
constexpr uint32_t MODE_FULL = 0;
constexpr uint32_t OPT_GRAPHICS_MODE_WINDOWED = 2;
constexpr uint32_t METRIC_MS_TIED = 2;
constexpr uint32_t OPT_GRAPHICS_METRIC_MULTISAMPLE = 5;
constexpr uint32_t METRIC_REFRESH = 8;
constexpr uint32_t METRIC_SHADER = 9;
constexpr uint32_t OPT_GRAPHICS_METRIC_WIDTH = 10;
constexpr uint32_t OPT_GRAPHICS_METRIC_HEIGHT = 11;
constexpr uint32_t METRIC_FILTERING = 12;
constexpr uint32_t METRIC_TEXTURE = 13;
constexpr uint32_t METRIC_KIND = 16;
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t FLAG_PLAYER_RES = 82;
constexpr uint32_t CONFIRM_SECONDS = 15;
constexpr uint32_t TEXT_REVERT_FAILED = 60;

// How the page asks the program to end (tests see it in place).
void (*s_requestExit)() = EventRequestExit;

// A multisampling choice: the level given to the device, the capability bit it needs and its text.
// A capability of 0 means the level is offered on any device.
struct MultiSampleRow {
    uint32_t level, capability, text;
};
// Levels double as indexes into multiSampleIndex, so they must stay below its size of 5.
const MultiSampleRow MULTISAMPLE[] = {
    {0, 0, 1360}, {1, 1024, 1361}, {2, 2048, 1362}, {3, 4096, 1363}, {4, 8192, 100268},
};
// Indexed by the kind of a windowed record, so it needs one text for each of the three kinds that
// BuildRecords adds.
const uint32_t WINDOW_KIND_TEXT[] = {1351, 78864, 100267};
const struct {
    uint32_t text;
    int32_t value;
} SCALES[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// State of one page, reached through the frame's param slot from creation to FRAME_MSG_DESTROY.
// The accepted choice is not here but in the user data of the resolution, refresh and
// multisampling lists.
struct Page {
    uint32_t frameId;
    Ui::CLayout layout;
    // Maps a level to its position in the drop list. The two differ when the device lacks a level
    // in between.
    uint32_t multiSampleIndex[5];
    // One pool shared by the records; a record owns the stretch of rateCount entries that starts
    // at firstRate.
    std::vector<uint32_t> rates;
    // The order matches the items of the resolution list, so a list position can be used as an
    // index here.
    std::vector<UiOptResolution> records;
    uint32_t relayoutPending;
};

Page* PageOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<Page*>(*hdr->param) : nullptr;
}

uint32_t OptGraphicsChild(const Page& p, uint32_t code) {
    return FrameGetChild(p.frameId, code);
}

uint32_t Metric(uint32_t mode, uint32_t metric) {
    return GrDeviceGetModeMetric(nullptr, mode, metric);
}

// --- Lists -------------------------------------------------------------------

void BuildRecords(Page* p) {
    // Entry 0 of the pool is the default rate 0, which the three windowed records share.
    p->rates.assign(1, 0);
    p->records.clear();
    for (uint32_t kind = 0; kind < 3; ++kind)
        p->records.push_back({OPT_GRAPHICS_MODE_WINDOWED, kind, 0, 0, 0, 1});
    struct Size {
        uint32_t width, height;
        std::vector<uint32_t> rates;
    };
    std::vector<Size> sizes;
    for (uint32_t mode = 0;; ++mode) {
        uint32_t width = 0, height = 0, bits = 0, rate = 0;
        if (!GrDeviceEnumModes(0, 0, mode, &width, &height, &bits, &rate))
            break;
        // Leaves out modes with fewer than 24 bits per pixel or smaller than 800 x 600.
        if (bits <= 23 || width <= 799 || height <= 599)
            continue;
        auto it = std::find_if(sizes.begin(), sizes.end(),
                               [&](const Size& s) { return s.width == width && s.height == height; });
        if (it == sizes.end()) {
            // A size starts with rate 0, so that sorting puts the default at item 0 of its refresh
            // list.
            sizes.push_back({width, height, {0}});
            // Adding to the vector may move its elements, so the iterator is taken again.
            it = sizes.end() - 1;
        }
        it->rates.push_back(rate);
    }
    for (Size& s : sizes) {
        std::sort(s.rates.begin(), s.rates.end());
        p->records.push_back({MODE_FULL, 0, s.width, s.height, (uint32_t)p->rates.size(), (uint32_t)s.rates.size()});
        p->rates.insert(p->rates.end(), s.rates.begin(), s.rates.end());
    }
    // Sorting begins after the three windowed records, which keep their places at the top. Moving
    // a record does not disturb its rates, since it refers to them by position in the pool.
    std::sort(p->records.begin() + 3, p->records.end(), [](const UiOptResolution& a, const UiOptResolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
}

// Adds one item per record in record order, which is what lets the other functions use a selection
// as a record index. It does not clear the list first and is called once, at creation.
void FillResolutions(Page* p) {
    const uint32_t list = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_RESOLUTION);
    for (uint32_t i = 0; i < p->records.size(); ++i) {
        const UiOptResolution& r = p->records[i];
        if (r.mode == OPT_GRAPHICS_MODE_WINDOWED) {
            CtlDropListAddItem(list, TextEncodeId(WINDOW_KIND_TEXT[r.kind]), i);
            continue;
        }
        // Two 32-bit numbers of up to 10 digits, the three characters between them and the
        // terminator take at most 24 places.
        wchar_t size[32];
        swprintf(size, 32, L"%u x %u", r.width, r.height);
        CtlDropListAddItem(list, TextEncode(1352, {{TEXT_PARAM_STR1, size}}), i);
    }
}

// Refills the refresh list with the rates of one record, in pool order, so that item i is the rate
// at firstRate + i. Clearing drops the selection, so callers must select an item before
// ApplyDisplay runs. For a windowed record the list holds just the default and is disabled.
void FillRefresh(Page* p, uint32_t record) {
    const uint32_t list = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_REFRESH);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    const UiOptResolution& r = p->records[record];
    for (uint32_t i = 0; i < r.rateCount; ++i) {
        const uint32_t rate = p->rates[r.firstRate + i];
        CtlDropListAddItem(list, rate ? TextEncode(1354, {{TEXT_PARAM_NUM1, rate}}) : TextEncodeId(1355), rate);
    }
    FrameEnable(list, r.mode == MODE_FULL);
}

// Selects the device's rate in the refresh list of a record (item 0, the
// default, when the record has no such rate).
void SelectCurrentRate(Page* p, uint32_t record) {
    const UiOptResolution& r = p->records[record];
    // Taken from the full-screen mode even while the program runs in a window, because refresh
    // rates belong to full screen here.
    const uint32_t rate = Metric(MODE_FULL, METRIC_REFRESH);
    uint32_t item = 0;
    for (uint32_t i = 0; i < r.rateCount; ++i) {
        if (p->rates[r.firstRate + i] == rate) {
            item = i;
            break;
        }
    }
    CtlDropListSetSelection(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_REFRESH), item);
}

// Offers the levels the device supports and notes where each one landed. With only the bits 1024
// and 4096 set, levels 0, 1 and 3 go to items 0, 1 and 2, while levels 2 and 4 point to item 0.
void FillMultiSample(Page* p) {
    const uint32_t list = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_MULTISAMPLE);
    const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    uint32_t index = 0;
    for (const MultiSampleRow& row : MULTISAMPLE) {
        p->multiSampleIndex[row.level] = 0;
        if (row.capability && !(caps & row.capability))
            continue;
        CtlDropListAddItem(list, TextEncodeId(row.text), row.level);
        // The position advances only for a level that was added, so it stays equal to the item's
        // place in the list.
        p->multiSampleIndex[row.level] = index++;
    }
}

void SelectMultiSample(Page* p) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    uint32_t level = Metric(mode, OPT_GRAPHICS_METRIC_MULTISAMPLE);
    // A level outside the table would index past multiSampleIndex, so it is shown as level 0.
    level = level < 5 ? level : 0;
    const uint32_t list = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_MULTISAMPLE);
    CtlDropListSetSelection(list, p->multiSampleIndex[level]);
    // When METRIC_MS_TIED is set, ApplyDisplay does not write the full-screen level, so the list
    // is disabled in that mode.
    FrameEnable(list, !(mode == MODE_FULL && Metric(MODE_FULL, METRIC_MS_TIED)));
}

// Selects the current text scale and decides whether the user may change it. It runs again on
// FRAME_MSG_SCREEN_SIZE, because the answer depends on the size.
void RefreshScale(Page* p) {
    const uint32_t list = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_SCALE);
    const int32_t step = FrameGetTextScale();
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if ((int32_t)CtlDropListGetItemValue(list, i) == step)
            CtlDropListSetSelection(list, i);
    const uint32_t mode = GrDeviceGetMode(nullptr);
    // One short side is enough: at 1280 x 600 the list is disabled although the width would allow
    // a choice.
    const bool small = Metric(mode, OPT_GRAPHICS_METRIC_WIDTH) <= 800 || Metric(mode, OPT_GRAPHICS_METRIC_HEIGHT) <= 600;
    FrameEnable(list, !(small || FrameIsTextScaleAuto()));
}

// Stores the current selections as the choice that Revert goes back to. The three are saved
// together because a refresh position has meaning only with its resolution record. It must not run
// while a confirmation is open, or the untested choice would become the one to return to.
void Accept(Page* p) {
    for (uint32_t code : {UI_OPT_GFX_CHILD_RESOLUTION, UI_OPT_GFX_CHILD_REFRESH, UI_OPT_GFX_CHILD_MULTISAMPLE}) {
        const uint32_t list = OptGraphicsChild(*p, code);
        FrameSetUserData(list, CtlDropListGetSelection(list));
    }
}

// Sets the lists and the quality slider from what the device really uses, without changing the
// accepted choice. A windowed record is matched by its kind alone, a full-screen one also by its
// size. When nothing matches, record 0 is shown.
void Synchronise(Page* p) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const uint32_t kind = Metric(mode, METRIC_KIND);
    uint32_t found = 0;
    for (uint32_t i = 0; i < p->records.size(); ++i) {
        const UiOptResolution& r = p->records[i];
        if (r.mode != mode || r.kind != kind)
            continue;
        if (r.mode == MODE_FULL &&
            (r.width != Metric(mode, OPT_GRAPHICS_METRIC_WIDTH) || r.height != Metric(mode, OPT_GRAPHICS_METRIC_HEIGHT)))
            continue;
        found = i;
        break;
    }
    CtlDropListSetSelection(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_RESOLUTION), found);
    // The refresh list depends on the record, so it is filled before a rate is selected in it.
    FillRefresh(p, found);
    SelectCurrentRate(p, found);
    SelectMultiSample(p);
    FrameSendMessage(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_QUALITY), CTL_SLIDER_MSG_SET_VALUE,
                     reinterpret_cast<void*>((intptr_t)IUiOptQualityStep()), nullptr);
}

// --- Applying a display choice ----------------------------------------------

enum class Result { Accepted, Confirm, Failed };

// Carries the three list selections to the device, writing a value only where it differs from the
// current one. Changes of size, rate or a switch to full screen ask for confirmation; a switch to
// a window and a new multisampling level do not. Failed means the device did not validate with the
// new settings, which remain in place until the caller reverts them.
Result ApplyDisplay(Page* p) {
    const uint32_t resIndex = CtlDropListGetSelection(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_RESOLUTION));
    ASSERT_TEXT(resIndex < p->records.size(), "resIndex != CTL_DROPLIST_INDEX_NULL");
    // Even a windowed record needs a valid position here, which is why FillRefresh is followed by
    // a selection in its callers.
    const uint32_t refreshIndex = CtlDropListGetSelection(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_REFRESH));
    const UiOptResolution r = p->records[resIndex];
    ASSERT_TEXT(refreshIndex < r.rateCount, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
    const uint32_t msList = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_MULTISAMPLE);
    const uint32_t multiSampleIndex = CtlDropListGetSelection(msList);
    ASSERT_TEXT(multiSampleIndex < CtlDropListGetCount(msList), "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
    bool confirm = false;
    if (r.mode == OPT_GRAPHICS_MODE_WINDOWED) {
        if (Metric(OPT_GRAPHICS_MODE_WINDOWED, METRIC_KIND) != r.kind) {
            GrDeviceSetModeMetric(nullptr, OPT_GRAPHICS_MODE_WINDOWED, METRIC_KIND, r.kind);
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, r.kind);
        }
    } else {
        if (Metric(MODE_FULL, OPT_GRAPHICS_METRIC_WIDTH) != r.width || Metric(MODE_FULL, OPT_GRAPHICS_METRIC_HEIGHT) != r.height) {
            GrDeviceSetModeMetric(nullptr, MODE_FULL, OPT_GRAPHICS_METRIC_WIDTH, r.width);
            GrDeviceSetModeMetric(nullptr, MODE_FULL, OPT_GRAPHICS_METRIC_HEIGHT, r.height);
            confirm = true;
        }
        const uint32_t rate = p->rates[r.firstRate + refreshIndex];
        if (Metric(MODE_FULL, METRIC_REFRESH) != rate) {
            GrDeviceSetModeMetric(nullptr, MODE_FULL, METRIC_REFRESH, rate);
            PrefSetValue(PREF_VALUE_REFRESH, rate);
            confirm = true;
        }
    }
    // The mode is switched after its size and rate have been set, so it starts with the chosen
    // values. Going full screen at an already stored size leaves the tests above false, and this
    // one asks for the confirmation.
    if (GrDeviceGetMode(nullptr) != r.mode) {
        GrDeviceSetMode(nullptr, r.mode);
        if (r.mode == OPT_GRAPHICS_MODE_WINDOWED)
            PrefSetFlag(PREF_FLAG_WINDOWED, 1);
        else
            confirm = true;
    }
    const uint32_t level = CtlDropListGetItemValue(msList, multiSampleIndex);
    // Compared after the mode switch, so the level is checked against the mode now in use and not
    // the one just left.
    if (Metric(GrDeviceGetMode(nullptr), OPT_GRAPHICS_METRIC_MULTISAMPLE) != level) {
        GrDeviceSetModeMetric(nullptr, OPT_GRAPHICS_MODE_WINDOWED, OPT_GRAPHICS_METRIC_MULTISAMPLE, level);
        if (!Metric(MODE_FULL, METRIC_MS_TIED))
            GrDeviceSetModeMetric(nullptr, MODE_FULL, OPT_GRAPHICS_METRIC_MULTISAMPLE, level);
        PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, (int32_t)level);
    }
    // Validation comes last, so that it judges the settings together.
    if (!GrDeviceValidate(nullptr))
        return Result::Failed;
    return confirm ? Result::Confirm : Result::Accepted;
}

// Back to the accepted choice; false when the device cannot draw with it
// either.
bool Revert(Page* p) {
    const uint32_t res = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_RESOLUTION);
    const uint32_t accepted = FrameGetUserData(res);
    CtlDropListSetSelection(res, accepted < p->records.size() ? accepted : 0);
    // The refresh list still holds the rates of the rejected size, so it is refilled before its
    // saved position is checked against the count.
    FillRefresh(p, CtlDropListGetSelection(res));
    const uint32_t refresh = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_REFRESH);
    const uint32_t rate = FrameGetUserData(refresh);
    CtlDropListSetSelection(refresh, rate < CtlDropListGetCount(refresh) ? rate : 0);
    const uint32_t ms = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_MULTISAMPLE);
    const uint32_t level = FrameGetUserData(ms);
    CtlDropListSetSelection(ms, level < CtlDropListGetCount(ms) ? level : 0);
    return ApplyDisplay(p) != Result::Failed;
}

// Used when the user or the running count turns a new choice down. Success needs no message;
// failure leaves no working choice, so an alert is shown before the exit request.
void RevertOrExit(Page* p) {
    if (Revert(p))
        return;
    AlertShow(ConstTxtEmbGetText(TEXT_REVERT_FAILED), URL_ID_NONE);
    s_requestExit();
}

void ShowError(Page* p) {
    // A box from an earlier failure is removed first, so that the child code stands for one box at
    // most.
    if (const uint32_t old = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_ERROR))
        FrameDestroy(old);
    const uint32_t box = FrameCreate(p->frameId, 0x88020, UI_OPT_GFX_CHILD_ERROR, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_SET_TEXT, const_cast<wchar_t*>(TextEncodeId(1356)), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_5_TEXT, const_cast<wchar_t*>(TextEncodeId(23)), nullptr);
}

// Opens the question and starts its count. The accepted choice is still the earlier one at this
// point, and stays so until OptGraphicsOnNotify receives button 6, which accepts, or button 4,
// which reverts.
void AskConfirmation(Page* p) {
    // A further change while the box waits starts its count again, with a
    // new box: a second count on the old one would run beside the first.
    if (const uint32_t waiting = OptGraphicsChild(*p, UI_OPT_GFX_CHILD_CONFIRM))
        FrameDestroy(waiting);
    // Held in a local string because FrameCreate takes a writable pointer to the text.
    std::wstring text = TextEncodeId(1373);
    const uint32_t box = FrameCreate(p->frameId, 32, UI_OPT_GFX_CHILD_CONFIRM, DlgTimeoutProc, text.data(), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<wchar_t*>(TextEncodeId(30)), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<wchar_t*>(TextEncodeId(1374)), nullptr);
    // The timer is set on the box and not on the page, whose own timer stands for a relayout.
    FrameSetTimer(box, CONFIRM_SECONDS, 0.0f);
}

// Applies the selections and acts on the outcome. On Confirm the saved positions are left alone,
// since they are what the question may return to. On Failed the choice is undone at once; the
// error box appears only if that worked, otherwise the program is asked to end.
void OnDisplayChosen(Page* p) {
    switch (ApplyDisplay(p)) {
    case Result::Accepted:
        Accept(p);
        break;
    case Result::Confirm:
        AskConfirmation(p);
        break;
    case Result::Failed:
        if (Revert(p)) {
            ShowError(p);
        } else {
            AlertShow(ConstTxtEmbGetText(TEXT_REVERT_FAILED), URL_ID_NONE);
            s_requestExit();
        }
        break;
    }
}

// --- Quality presets --------------------------------------------------------

struct Preset {
    int32_t terrain;
    uint32_t shader;
    int32_t reflections;
    uint32_t shadows;
    uint32_t textureLod;
    uint32_t filtering;
    bool postProcess;
};
// Indexed by slider step, 0 to 3. IUiOptQualityStep has to recognise these rows from the live
// settings, so a changed terrain, reflection, shadow or post-processing value needs a look there
// as well.
const Preset PRESETS[] = {
    {1, 1, 0, 1, 1, 0, false},
    {2, 2, 1, 2, 0, 0, false},
    {3, 3, 2, 3, 0, 0, true},
    {3, 3, 3, 4, 0, 1, true},
};

void SetModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, OPT_GRAPHICS_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, MODE_FULL, metric, value);
}

// The operations that act on the real device. They are matched to the members of UiOptPresetOps by
// position, so their order must follow that struct. Setting operations store the preference as
// well as changing the live value; the last one lets the map take what was set.
const UiOptPresetOps DEVICE_OPS = {
    [](int32_t q) {
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, q);
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, q);
    },
    [](int32_t level) {
        MapSetPref(MAP_PREF_REFLECTIONS, level);
        PrefSetEnum(PREF_ENUM_REFLECTIONS, level);
    },
    [](uint32_t q) {
        SetModes(METRIC_SHADER, q);
        PrefSetEnum(PREF_ENUM_SHADER_QUALITY, (int32_t)q);
    },
    [](uint32_t on) {
        SetModes(METRIC_FILTERING, on);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, on);
    },
    [](uint32_t q) {
        AvSetShadowPref(0, q);
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, (int32_t)q);
    },
    [](uint32_t lod) {
        SetModes(METRIC_TEXTURE, lod);
        PrefSetValue(PREF_VALUE_TEXTURE_LOD, lod);
    },
    [](bool on) {
        if (on && !PostProcIsEnabled())
            PostProcCreate();
        else if (!on && PostProcIsEnabled())
            PostProcDestroy();
        PrefSetFlag(PREF_FLAG_POST_PROCESS, on);
    },
    [](uint32_t on) { PrefSetFlag(FLAG_PLAYER_RES, on); },
    []() { MapApplyPrefs(); },
};

// --- Layout -----------------------------------------------------------------

uint32_t OptGraphicsMakeText(uint32_t parent, uint32_t code, uint32_t styles, uint32_t textId, const wchar_t* name) {
    const uint32_t text = FrameCreate(parent, styles, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(text, TextEncodeId(textId));
    return text;
}

// Places the children by their codes in a column and can run again at any time, since it clears
// the layout first. The first and third rows are captions: resolution beside refresh, then scale
// beside multisampling. The rows between them hold the matching controls. A fixed left width of
// 300 keeps captions and controls aligned.
void BuildLayout(Page* p) {
    Ui::CLayout& l = p->layout;
    l.Clear();
    using L = Ui::CLayout;
    l.BeginColumn(L::H_FILL, L::V_TOP, true);
    l.AddFrame(10, L::H_LEFT, L::V_TOP, true);
    const uint32_t rows[4][2] = {{1, 2}, {11, 12}, {7, 3}, {15, 13}};
    for (const auto& row : rows) {
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.BeginRow(L::H_FILL, L::V_TOP, true);
        l.AddFrame(row[0], L::H_LEFT, L::V_CENTER, true)->SetDims({300, 0}, L::DIMS_FIXED);
        l.AddFrame(row[1], L::H_FILL, L::V_CENTER, true);
        l.End();
    }
    l.AddSpacer(3, L::H_LEFT, L::V_TOP);
    l.AddFrame(4, L::H_LEFT, L::V_TOP, true);
    l.AddSpacer(1, L::H_LEFT, L::V_TOP);
    l.AddSpacer(3, L::H_LEFT, L::V_TOP);
    l.BeginRow(L::H_FILL, L::V_TOP, true);
    l.AddFrame(5, L::H_LEFT, L::V_CENTER, true);
    l.AddFrame(6, L::H_FILL, L::V_CENTER, true);
    l.End();
    l.AddFrame(UI_OPT_GFX_CHILD_QUALITY, L::H_FILL, L::V_TOP, true);
    l.AddFrame(UI_OPT_GFX_CHILD_ADVANCED, L::H_FILL, L::V_TOP, true);
    l.End();
}

// Creates the children and brings them to the device's state. The order at the end matters:
// records before the resolution list, filled lists before Synchronise selects in them, and Accept
// after that, so that the starting state is what a first refusal returns to.
void OptGraphicsOnCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    auto* p = new (MEM_ALLOC(sizeof(Page), 0)) Page{};
    *hdr->param = p;
    p->frameId = id;
    p->layout.SetFrame(id);
    FrameSetTextStyle(OptGraphicsMakeText(id, 10, 0, 1349, L"TxtHeader"), 8);
    OptGraphicsMakeText(id, 1, 0, 1350, L"TxtResolution");
    FrameCreate(id, 0, UI_OPT_GFX_CHILD_RESOLUTION, UiCtlDropListProc, nullptr, L"DropResolution");
    OptGraphicsMakeText(id, 2, 0, 1353, L"TxtRefresh");
    FrameCreate(id, 0, UI_OPT_GFX_CHILD_REFRESH, UiCtlDropListProc, nullptr, L"DropRefresh");
    OptGraphicsMakeText(id, 3, 0, 1364, L"TxtMultiSample");
    FrameCreate(id, 0, UI_OPT_GFX_CHILD_MULTISAMPLE, UiCtlDropListProc, nullptr, L"DropMultiSample");
    OptGraphicsMakeText(id, 7, 0, 1395, L"TxtScale");
    const uint32_t scale = FrameCreate(id, 0, UI_OPT_GFX_CHILD_SCALE, UiCtlDropListProc, nullptr, L"DropScale");
    // The scale -1 is stored as an unsigned value and cast back to signed when it is read.
    for (const auto& s : SCALES)
        CtlDropListAddItem(scale, TextEncodeId(s.text), (uint32_t)s.value);
    OptGraphicsMakeText(id, 4, 0, 1357, L"TxtQualityLabel");
    OptGraphicsMakeText(id, 5, 0, 1358, L"TxtQualityLow");
    OptGraphicsMakeText(id, 6, CTLTEXT_STYLE_RIGHT, 1359, L"TxtQualityHigh");
    const uint32_t slider = FrameCreate(id, 0, UI_OPT_GFX_CHILD_QUALITY, UiCtlSliderProc, nullptr, L"SliderQuality");
    // The four positions correspond to the rows of PRESETS.
    const CtlSliderRange range = {0, 3};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&range), nullptr);
    FrameCreate(id, 0, UI_OPT_GFX_CHILD_ADVANCED, UiOptAdvancedProc, nullptr, L"Advanced");
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
    FrameRegisterBroadcast(id, FRAME_MSG_SCREEN_SIZE);
    BuildRecords(p);
    FillResolutions(p);
    FillMultiSample(p);
    RefreshScale(p);
    Synchronise(p);
    Accept(p);
    BuildLayout(p);
}

// Sends a child's notification to the function that deals with it. Size notifications leave early,
// and only codes below 8, the page's own captions, ask for a relayout.
void OptGraphicsOnNotify(Page* p, const FrameMsgNotify* n) {
    const uint32_t code = n->childCode;
    if (n->notifyId == FRAME_NOTIFY_SIZE) {
        if (code < 8 && !p->relayoutPending) {
            p->relayoutPending = 1;
            FrameSetTimer(p->frameId, 0, 0.0f);
        }
        return;
    }
    switch (code) {
    case UI_OPT_GFX_CHILD_RESOLUTION:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            const uint32_t record = CtlDropListGetSelection(OptGraphicsChild(*p, code));
            ASSERT_TEXT(record < p->records.size(), "resIndex != CTL_DROPLIST_INDEX_NULL");
            // A new size has its own rates, so the list is rebuilt and the device's rate looked up
            // in it before anything is applied. If the size does not have that rate, the default
            // is used.
            FillRefresh(p, record);
            SelectCurrentRate(p, record);
            OnDisplayChosen(p);
        }
        break;
    case UI_OPT_GFX_CHILD_REFRESH:
    case UI_OPT_GFX_CHILD_MULTISAMPLE:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            OnDisplayChosen(p);
        break;
    case UI_OPT_GFX_CHILD_SCALE:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            const uint32_t list = OptGraphicsChild(*p, code);
            const int32_t step = (int32_t)CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
            FrameSetTextScale(step);
            PrefSetEnum(PREF_ENUM_UI_SCALE, step);
        }
        break;
    case UI_OPT_GFX_CHILD_QUALITY:
        if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
            // The new step arrives in the pointer value of the notification. The advanced panel is
            // then told to reread, since the preset changed settings behind its controls.
            IUiOptApplyPreset((uint32_t)reinterpret_cast<intptr_t>(n->param), DEVICE_OPS);
            FrameSendMessage(OptGraphicsChild(*p, UI_OPT_GFX_CHILD_ADVANCED), UI_OPT_ADV_MSG_REFRESH, nullptr, nullptr);
        }
        break;
    case UI_OPT_GFX_CHILD_ADVANCED:
        if (n->notifyId == UI_OPT_ADV_NOTIFY_CHANGED)
            Synchronise(p);
        break;
    case UI_OPT_GFX_CHILD_CONFIRM:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_6)
            Accept(p);
        else if (n->notifyId == DLG_MSG_NOTIFY_BTN_4)
            RevertOrExit(p);
        break;
    default:
        break;
    }
}

}  // namespace

// Replaces the function called when no display choice works. Null brings back EventRequestExit, so
// the pointer is never empty.
void IUiOptGraphicsSetExitProc(void (*proc)()) {
    s_requestExit = proc ? proc : EventRequestExit;
}

const UiOptPresetOps& IUiOptPresetDeviceOps() {
    return DEVICE_OPS;
}

// Carries out one preset solely through the given operations, so a caller can pass a table that
// does not touch the device. A step of 4 or more would read past the presets and is stopped by the
// assertion. The final apply must stay last, after the map values have been set.
void IUiOptApplyPreset(uint32_t step, const UiOptPresetOps& ops) {
    ASSERT_TEXT(step < 4, "No valid case for switch variable 'quality'");
    const Preset& q = PRESETS[step];
    ops.terrain(q.terrain);
    ops.reflections(q.reflections);
    ops.shader(q.shader);
    ops.filtering(q.filtering);
    ops.shadows(q.shadows);
    ops.textureLod(q.textureLod);
    ops.postProcess(q.postProcess);
    // The preset has no field of its own for this flag; it follows filtering and is therefore on
    // at step 3 alone.
    ops.playerResolution(q.filtering);
    ops.apply();
}

// Works out the slider step from the live settings, so a mixture made in the advanced panel also
// gets a position. Terrain 1, 2 or 3 gives step 0, 1 or 2. Running post-processing raises this to
// at least 2, so terrain 1 with the chain on shows step 2.
uint32_t IUiOptQualityStep() {
    // The stored profile is range-checked; a value that still arrives
    // outside 1-3 shows the lowest step.
    uint32_t step = 0;
    switch (MapGetPref(MAP_PREF_TERRAIN_QUALITY)) {
    case 2:
        step = 1;
        break;
    case 3:
        step = 2;
        break;
    default:
        break;
    }
    if (PostProcIsEnabled() && step < 2)
        step = 2;
    // The top two presets share their terrain and post-processing values, so reflections and
    // shadows together tell them apart.
    if (MapGetPref(MAP_PREF_REFLECTIONS) == 3 && AvGetShadowPref(0) == 4)
        step = 3;
    return step;
}

// Gets the page's tables by sending its frame a private message and copies them, so the results
// stay valid after the page is destroyed. The frame must belong to a living graphics page,
// otherwise the pointer stays null and the assertion fails.
void IUiOptGraphicsGetRecords(uint32_t pageFrameId, std::vector<UiOptResolution>* records,
                              std::vector<uint32_t>* rates) {
    const Page* p = nullptr;
    FrameSendMessage(pageFrameId, FRAME_MSG_EX + 0x7f, nullptr, &p);
    ASSERT(p);
    *records = p->records;
    *rates = p->rates;
}

// Routes the frame's messages to the page. Cases that break also receive the default handling from
// FrameDefProc, while the others return their own answer.
int UiOptGraphicsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    Page* p = PageOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptGraphicsOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // Memory from MEM_ALLOC is not released by delete, so the destructor, which frees the
            // vectors, is called by hand before MemFree.
            p->~Page();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p)
            OptGraphicsOnNotify(p, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_TIMER:
        if (p) {
            // Reset first, so that a size notification during the rebuild can schedule another
            // one.
            p->relayoutPending = 0;
            BuildLayout(p);
            FrameInvalidateLayout(p->frameId);
        }
        return 0;
    case FRAME_MSG_SCREEN_SIZE:
        if (p)
            RefreshScale(p);
        break;
    case FRAME_MSG_LANGUAGE:
        if (p)
            BuildLayout(p);
        break;
    // The number must match the one sent by IUiOptGraphicsGetRecords. The caller receives a
    // read-only pointer that stays valid only as long as the page.
    case FRAME_MSG_EX + 0x7f:
        if (p && out)
            *static_cast<const Page**>(out) = p;
        return 1;
    case FRAME_MSG_LAYOUT:
        if (p) {
            // A layout pass also takes in display changes made outside these lists. The device's
            // state becomes the accepted choice, unless a confirmation is open: then the saved
            // positions must keep the earlier choice for Revert.
            Synchronise(p);
            if (!OptGraphicsChild(*p, UI_OPT_GFX_CHILD_CONFIRM))
                Accept(p);
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        }
        break;
    case FRAME_MSG_MEASURE: {
        // The default runs before the layout gives its own answer.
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
