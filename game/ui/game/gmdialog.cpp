// The floating dialogs: the table of the 57 windows that float over the
// world, and how GmView opens, closes and reopens them.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmannouncement.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmstartmenubase.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/attributes/attrib.h"
#include "game/ui/game/gmdeckbuilder.h"
#include "game/ui/game/gmskdialogs.h"
#include "game/ui/game/feat/feat.h"
#include "game/ui/game/quest/questpage.h"

namespace {

// A floating dialog until its own procedure comes: a plain frame with the
// row's name, code and form.
int GmDialogStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// The row number is the identity of a dialog: its child code in the view is
// GM_VIEW_CHILD_FIRST_DIALOG plus the row, so inserting or moving a row renumbers the windows
// after it. Row 10, the deck builder, is child 18 + 10 = 28. Names need not be unique; rows 25 and
// 55 share one. The last two columns are the start-menu item and the window preference, each with
// its own constant for none.
const GmFloatingDialog s_floatingDialogs[] = {
    {GmDialogStandInProc, L"AgentCommander0", 0x63, 0x20, 0x1, GM_TEXT_NONE, 220, GM_DIALOG_NO_START_MENU, 51},  // 0
    {GmDialogStandInProc, L"AgentCommander1", 0x63, 0x20, 0x1, GM_TEXT_NONE, 221, GM_DIALOG_NO_START_MENU, 52},  // 1
    {GmDialogStandInProc, L"AgentCommander2", 0x63, 0x20, 0x1, GM_TEXT_NONE, 222, GM_DIALOG_NO_START_MENU, 53},  // 2
    {GmDialogStandInProc, L"AgentCommander3", 0x63, 0x20, 0x1, GM_TEXT_NONE, 294, GM_DIALOG_NO_START_MENU, 94},  // 3
    {GmDialogStandInProc, L"AgentCommander4", 0x63, 0x20, 0x1, GM_TEXT_NONE, 295, GM_DIALOG_NO_START_MENU, 95},  // 4
    {GmDialogStandInProc, L"AgentCommander5", 0x63, 0x20, 0x1, GM_TEXT_NONE, 296, GM_DIALOG_NO_START_MENU, 96},  // 5
    {GmDialogStandInProc, L"AgentCommander6", 0x63, 0x20, 0x1, GM_TEXT_NONE, 297, GM_DIALOG_NO_START_MENU, 97},  // 6
    {AnnouncementProc, L"Announcement", 0x59, 0x20, 0x0, 823, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 7
    {AttributesProc, L"Attributes", 0x59, 0x20, 0x1, 706, 138, 1, 54},  // 8
    {GmDialogStandInProc, L"AutoTourn", 0x59, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 55},  // 9
    {DeckBuilderProc, L"DeckBuilder", 0x59, 0x20, 0x1, GM_TEXT_NONE, 143, 2, 56},  // 10
    {GmDialogStandInProc, L"Dye", 0x59, 0x20, 0x0, 56399, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 57},  // 11
    {FeatBoardProc, L"FeatBoard", 0x59, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 12
    {GmDialogStandInProc, L"Friends", 0x59, 0x20, 0x1, 1343, 185, 4, 58},  // 13
    {GmDialogStandInProc, L"Guild", 0x59, 0x20, 0x1, 1344, 186, 5, 59},  // 14
    {GmDialogStandInProc, L"HairStyle", 0x41, 0x20, 0x0, 84433, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 60},  // 15
    {HelpGuideProc, L"HelpGuide", 0x59, 0x20, 0x1, 69097, 228, 6, 61},  // 16
    {GmDialogStandInProc, L"Inventory", 0x41, 0x20, 0x1, GM_TEXT_NONE, 139, 7, 62},  // 17
    {GmDialogStandInProc, L"InvAccount", 0x41, 0x20, 0x0, 795, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 63},  // 18
    {GmDialogStandInProc, L"InvAggregate", 0x59, 0x20, 0x1, 843, 184, 0, 64},  // 19
    {GmDialogStandInProc, L"InvAuxiliary", 0x41, 0x0, 0x20, 802, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 65},  // 20
    {GmDialogStandInProc, L"InvEquipSet", 0x41, 0x20, 0x0, 1161, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 21
    {GmDialogStandInProc, L"InvUpgrade", 0x41, 0x30, 0x0, 39909, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 91},  // 22
    {GmDialogStandInProc, L"MapWindow", 0x59, 0x20, 0x1, GM_TEXT_NONE, 182, 9, 66},  // 23
    {GmDialogStandInProc, L"MercenaryRoster", 0x41, 0x20, 0x0, 93655, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 24
    {GmDialogStandInProc, L"NPCInteract", 0x1, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 25
    {GmDialogStandInProc, L"ObserveSelect", 0x59, 0x20, 0x1, 827, 194, 10, 68},  // 26
    {GmDialogStandInProc, L"PartyBattle", 0x59, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 71},  // 27
    {GmDialogStandInProc, L"PartyMinions", 0x59, 0x20, 0x3, 88052, 253, GM_DIALOG_NO_START_MENU, 93},  // 28
    {GmDialogStandInProc, L"PartySearch", 0x59, 0x20, 0x1, 52266, 191, 14, 73},  // 29
    {GmDialogStandInProc, L"PetCommanderPlayer", 0x63, 0x20, 0x0, GM_TEXT_NONE, 223, GM_DIALOG_NO_START_MENU, 74},  // 30
    {GmDialogStandInProc, L"PetCommanderHero0", 0x63, 0x20, 0x0, GM_TEXT_NONE, 224, GM_DIALOG_NO_START_MENU, 75},  // 31
    {GmDialogStandInProc, L"PetCommanderHero1", 0x63, 0x20, 0x0, GM_TEXT_NONE, 225, GM_DIALOG_NO_START_MENU, 76},  // 32
    {GmDialogStandInProc, L"PetCommanderHero2", 0x63, 0x20, 0x0, GM_TEXT_NONE, 226, GM_DIALOG_NO_START_MENU, 77},  // 33
    {GmDialogStandInProc, L"PetCommanderHero3", 0x63, 0x20, 0x0, GM_TEXT_NONE, 254, GM_DIALOG_NO_START_MENU, 98},  // 34
    {GmDialogStandInProc, L"PetCommanderHero4", 0x63, 0x20, 0x0, GM_TEXT_NONE, 255, GM_DIALOG_NO_START_MENU, 99},  // 35
    {GmDialogStandInProc, L"PetCommanderHero5", 0x63, 0x20, 0x0, GM_TEXT_NONE, 256, GM_DIALOG_NO_START_MENU, 100},  // 36
    {GmDialogStandInProc, L"PetCommanderHero6", 0x63, 0x20, 0x0, GM_TEXT_NONE, 257, GM_DIALOG_NO_START_MENU, 101},  // 37
    {GmDialogStandInProc, L"PvpItemCreate", 0x59, 0x20, 0x0, 50515, 218, GM_DIALOG_NO_START_MENU, 78},  // 38
    {QuestCharProc, L"Quest", 0x59, 0x20, 0x1, 1116, 142, 15, 79},  // 39
    {GmDialogStandInProc, L"Salvage", 0x41, 0x30, 0x0, 38526, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 80},  // 40
    {GmDialogStandInProc, L"ScoreChart", 0x59, 0x20, 0x1, 1151, 189, 16, 81},  // 41
    {GmDialogStandInProc, L"SelectMission", 0x59, 0x20, 0x0, 836, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 83},  // 42
    {DlgSkillCaptureProc, L"DlgSkillCapture", 0x59, 0x20, 0x0, 860, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 43
    {DlgSkillPlaceProc, L"DlgSkillPlace", 0x1, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 44
    {SkillTomeProc, L"SkillTome", 0x59, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 84},  // 45
    {GmDialogStandInProc, L"TempltCodeEquip", 0x41, 0x20, 0x0, 50525, 209, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 46
    {GmDialogStandInProc, L"TempltCodeSkill", 0x41, 0x20, 0x0, 50526, 210, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 47
    {GmDialogStandInProc, L"TempltLoadEquip", 0x59, 0x20, 0x0, 50525, 209, GM_DIALOG_NO_START_MENU, 85},  // 48
    {GmDialogStandInProc, L"TempltLoadSkill", 0x59, 0x20, 0x0, 50526, 210, GM_DIALOG_NO_START_MENU, 85},  // 49
    {GmDialogStandInProc, L"TempltManage", 0x59, 0x20, 0x0, 54203, 211, GM_DIALOG_NO_START_MENU, 87},  // 50
    {GmDialogStandInProc, L"TempltSaveEquip", 0x59, 0x20, 0x0, 50530, 212, GM_DIALOG_NO_START_MENU, 88},  // 51
    {GmDialogStandInProc, L"TempltSaveSkill", 0x59, 0x20, 0x0, 50531, 213, GM_DIALOG_NO_START_MENU, 89},  // 52
    {GmDialogStandInProc, L"DlgTrade", 0x41, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, 90},  // 53
    {GmDialogStandInProc, L"Vendor", 0x59, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 54
    {GmDialogStandInProc, L"NPCInteract", 0x41, 0x20, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 55
    {GmDialogStandInProc, L"Vote", 0x0, 0x30, 0x0, GM_TEXT_NONE, GM_DIALOG_NO_KEY, GM_DIALOG_NO_START_MENU, GM_DIALOG_NO_PREF},  // 56
};
// The functions below check a row against GM_DIALOGS, not against the array, so the two have to
// agree or a checked row could still lie past the end.
static_assert(sizeof(s_floatingDialogs) / sizeof(s_floatingDialogs[0]) == GM_DIALOGS);
// With 57 rows the last child code is 74, which puts the first at 18. Adding a row, or moving the
// first code, stops the build here until the number is brought into line.
static_assert(uint32_t(GM_VIEW_CHILD_FIRST_DIALOG) + GM_DIALOGS - 1 == 74);

// The two REMEMBER bits are tested in a row's remember field, the two KEEP bits in its
// dialogFlags. With this bit, every opening and closing through GmViewShowDialog is stored in the
// row's window preference, provided it has one.
constexpr uint32_t GM_DIALOG_REMEMBER_OPEN = 0x1;
// Read only by GmViewReopenDialogs, and only for rows without a start-menu item. It does nothing
// unless GM_DIALOG_REMEMBER_OPEN is set as well.
constexpr uint32_t GM_DIALOG_REMEMBER_ALWAYS = 0x2;
// This bit and the next do not act here; they are turned into the two bool arguments of
// GmViewLoadWindowPref when a window is created.
constexpr uint32_t GM_DIALOG_KEEP_WIDTH = 0x8;
constexpr uint32_t GM_DIALOG_KEEP_HEIGHT = 0x10;

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// does not own it. A row of 57 or more asserts.
const GmFloatingDialog* GmViewGetDialog(uint32_t row) {
    ASSERT_TEXT(row < GM_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    return &s_floatingDialogs[row];
}

// Opens or closes the dialog of a row under the view frame and returns its window, or 0 after
// closing. Opening one that is already open brings the existing window forward, unless createParam
// is given; then the window is built anew. GmViewToggleDialog and GmViewReopenDialogs both come
// through here, so the stored state is kept in this one place.
uint32_t GmViewShowDialog(uint32_t frameId, uint32_t row, bool open, void* createParam) {
    ASSERT_TEXT(row < GM_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    const GmFloatingDialog& dialog = s_floatingDialogs[row];
    const uint32_t code = GM_VIEW_CHILD_FIRST_DIALOG + row;
    // Stored before the window is touched, so the wish is recorded even when the dialog is already
    // in the requested state. The constant for no preference lies above the real indices, hence
    // the comparison with less than.
    if ((dialog.remember & GM_DIALOG_REMEMBER_OPEN) && dialog.positionPref < GM_DIALOG_NO_PREF)
        PrefSetWindowShown(dialog.positionPref, open ? 1 : 0);
    uint32_t window = FrameGetChild(frameId, code);
    if (!open) {
        // Closing a dialog that is not open is allowed and changes at most the stored state.
        if (window)
            FrameDestroy(window);
        return 0;
    }
    if (window) {
        // A create parameter reaches the procedure only through FrameCreate, so an open window
        // cannot take a new one. It is destroyed below and created again, and what it held is
        // lost.
        if (!createParam) {
            FrameActivate(window);
            return window;
        }
        FrameDestroy(window);
    }
    // Dialog codes have to stay below the view's directly mapped controls; a table grown too long
    // is caught here before the frame is created.
    ASSERT_TEXT(code < GM_VIEW_CONTROL_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    window = FrameCreate(frameId, dialog.styles, code, dialog.proc, createParam, dialog.name);
    // A dialog whose hide byte is set is still created and fully set up, only not shown. The
    // function returns its id all the same.
    if (GmViewGetHideByte(code))
        FrameShow(window, 0);
    // UiCtlDlgProc is laid over the row's own procedure and gets the row's dialogFlags as its
    // parameter, so the dialogs share one window behaviour whatever their content.
    FrameSubclass(window, UiCtlDlgProc, dialog.dialogFlags);
    // Rows with GM_TEXT_NONE get no title here, and GmViewRefreshDialogLabels passes over them in
    // the same way.
    if (dialog.title != GM_TEXT_NONE)
        FrameSetTitle(window, TextEncodeId(dialog.title));
    // The form is applied to the view frame, not to the new window, and only once the window
    // exists as its child. The stored placement is loaded after it, so that it is not overwritten
    // by the form.
    FrameApplyForm(frameId, L"GmView-Dialog");
    // Rows without a preference keep the placement the form gave them.
    if (dialog.positionPref < GM_DIALOG_NO_PREF)
        GmViewLoadWindowPref(window, (dialog.dialogFlags & GM_DIALOG_KEEP_WIDTH) != 0,
                             (dialog.dialogFlags & GM_DIALOG_KEEP_HEIGHT) != 0, dialog.positionPref);
    return window;
}

uint32_t GmViewToggleDialog(uint32_t frameId, uint32_t row, void* createParam) {
    ASSERT_TEXT(row < GM_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    // Whether a dialog is open is judged by the child's existence, not by its visibility: one that
    // exists but is hidden gets closed, not shown. createParam matters only when the toggle opens
    // the dialog, and the window is then always a new one. The result is 0 when the toggle closed
    // it.
    return GmViewShowDialog(frameId, row, !FrameGetChild(frameId, GM_VIEW_CHILD_FIRST_DIALOG + row), createParam);
}

// Encodes the titles of the open dialogs again from their text ids. Closed dialogs need nothing,
// since GmViewShowDialog sets the title whenever it creates a window.
void GmViewRefreshDialogLabels(uint32_t frameId) {
    for (uint32_t row = 0; row < GM_DIALOGS; ++row) {
        const uint32_t window = FrameGetChild(frameId, GM_VIEW_CHILD_FIRST_DIALOG + row);
        if (window && s_floatingDialogs[row].title != GM_TEXT_NONE)
            FrameSetTitle(window, TextEncodeId(s_floatingDialogs[row].title));
    }
}

// Brings back the dialogs whose preference says they were open, in the order of the table. A row
// has to pass every test below; the preferences of rows that are skipped stay as they are.
void GmViewReopenDialogs(uint32_t frameId) {
    for (uint32_t row = 0; row < GM_DIALOGS; ++row) {
        const GmFloatingDialog& dialog = s_floatingDialogs[row];
        // The same two conditions under which GmViewShowDialog stores the state; for other rows it
        // records nothing that could be read back.
        if (!(dialog.remember & GM_DIALOG_REMEMBER_OPEN) || dialog.positionPref >= GM_DIALOG_NO_PREF)
            continue;
        // A row without a start-menu item comes back only when it says so.
        if (dialog.startMenuItem == GM_DIALOG_NO_START_MENU && !(dialog.remember & GM_DIALOG_REMEMBER_ALWAYS))
            continue;
        if (!PrefGetWindowShown(dialog.positionPref))
            continue;
        // A dialog whose start-menu item is unavailable now stays closed, but its preference still
        // says open, so a later call can bring it back.
        if (dialog.startMenuItem != GM_DIALOG_NO_START_MENU && !StartMenuItemIsAvailable(dialog.startMenuItem))
            continue;
        // Without a create parameter, a dialog that is already open is only activated, not
        // rebuilt. The call stores the open state again, which was already set.
        GmViewShowDialog(frameId, row, true, nullptr);
    }
}
