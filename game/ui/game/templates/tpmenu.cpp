// The template storage menu (TemplatesStorageMenuProc): a drop-down button
// beside a build listing the template dialogs that fit its type and target
// agent, and the entries' look on the state control
// (TemplatesStorageMenuEntryProc).
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"
#include "game/ui/game/templates/tpwnd_int.h"

namespace {

// Runs the drop-down template menu and draws its button and entries. A menu instance holds a
// target agent and a template type, and changing either closes an open list, so the entries are
// worked out again from the current state on the next opening. Choosing an entry opens nothing
// directly: it broadcasts a request with the stored type and agent, leaving other windows to act
// on it. The same open and close broadcasts come back to the menu and close a list whose entries
// may now be out of date. The entry procedure keeps its art in lists shared by the whole class,
// loaded when the class is registered and released when it is unregistered.
constexpr uint32_t TP_MENU_DROP_STYLES = 0x280;
// The art of the entries: backgrounds (2 cells of 24 x 24 on 64 x 32), icons
// (a normal and a highlighted cell per icon, 24 x 24 on 128 x 64) and the
// highlight (32 x 32).
constexpr uint32_t TP_MENU_ART_BACKGROUNDS = 122718;
constexpr uint32_t TP_MENU_ART_ICONS = 122719;
constexpr uint32_t TP_MENU_ART_HIGHLIGHT = 122720;
// Each icon takes two neighbouring cells, so the count passed at loading must stay in step with
// the cell arithmetic in the entry procedure.
constexpr uint32_t TP_MENU_ICON_CELLS = STORAGE_ICONS * 2;
constexpr uint32_t TP_MENU_HIGHLIGHT_FLAGS = 0x100000;
// The icon of the menu's own button.
constexpr uint32_t TP_MENU_BUTTON_ICON = 0;
// The map kind of a game map (not an outpost).
constexpr uint32_t TP_MENU_MAP_KIND_GAME = 1;

// The skill and equipment variants of a dialog carry the same code, so a chosen code alone does
// not say which one is meant; TpMenu::Chosen adds the menu's type. The table is indexed directly
// by dialog number, so its rows must keep the order of the TEMPLATES_DIALOG_* values.
struct TpMenuEntryRow {
    uint32_t code;
    uint32_t icon;
    uint32_t text;
};
// By dialog (TEMPLATES_DIALOG_*).
constexpr TpMenuEntryRow TP_MENU_ENTRIES[GM_INT_TEMPLATES_DIALOGS] = {
    {TEMPLATES_MENU_ENTRY_CODE, 4, 59953},   {TEMPLATES_MENU_ENTRY_CODE, 4, 59953},
    {TEMPLATES_MENU_ENTRY_LOAD, 1, 54455},   {TEMPLATES_MENU_ENTRY_LOAD, 1, 54455},
    {TEMPLATES_MENU_ENTRY_MANAGE, 3, 54456}, {TEMPLATES_MENU_ENTRY_SAVE, 2, 54457},
    {TEMPLATES_MENU_ENTRY_SAVE, 2, 54457},
};

HFrameImageList s_tpMenuBackgrounds;
HFrameImageList s_tpMenuIcons;
HFrameImageList s_tpMenuHighlight;

HFrameImageList TpMenuLoad(uint32_t fileId, uint32_t stageFlags, FrameDims cell, FrameDims art, uint32_t count) {
    wchar_t path[3];
    // An id that gives no path yields a null list, which the drawing code skips.
    return FileIdToPath(fileId, path) ? FrameImageListLoad(2, 7, stageFlags, cell, art, path, count) : nullptr;
}

// The type a dialog belongs to (2: both).
uint32_t TpMenuDialogType(uint32_t dialog) {
    switch (dialog) {
    case TEMPLATES_DIALOG_CODE_SKILL:
    case TEMPLATES_DIALOG_LOAD_SKILL:
    case TEMPLATES_DIALOG_SAVE_SKILL:
        return ACCOUNT_TEMPLATE_TYPE_SKILL;
    case TEMPLATES_DIALOG_CODE_EQUIP:
    case TEMPLATES_DIALOG_LOAD_EQUIP:
    case TEMPLATES_DIALOG_SAVE_EQUIP:
        return ACCOUNT_TEMPLATE_TYPE_EQUIP;
    // The manage dialog ends up here because it serves both types. The close handler therefore
    // tests for it by number before comparing types.
    default:
        return TEMPLATES_TYPE_NONE;
    }
}

// One menu instance. Nothing about the entries is stored here: Fill derives them from agent and
// type each time, so whoever changes those two must also call Invalidate.
class TpMenu : public UiCtlInstance {
public:
    // 0 means no target, and then neither loading nor saving is offered.
    uint32_t agent = 0;
    // Until a type is set, Fill offers the manage entry alone.
    uint32_t type = TEMPLATES_TYPE_NONE;
    uint32_t buttonIcon = TP_MENU_BUTTON_ICON;

    uint32_t Drop() const { return FrameGetChild(frameId, TEMPLATES_MENU_CHILD_DROP); }

    void OnCreate(void*) override {
        // The button is drawn by the same procedure as the entries. It gets the address of a
        // member rather than of a local, so the icon value lives as long as the instance.
        UiCtlDropMenuCreate create = {TemplatesStorageMenuEntryProc, &buttonIcon};
        FrameCreate(frameId, TP_MENU_DROP_STYLES, TEMPLATES_MENU_CHILD_DROP, UiCtlDropMenuProc, &create, nullptr);
        // Each code registered here has its own case in TemplatesStorageMenuProc; a new one needs
        // both.
        for (uint32_t code : {TEMPLATES_UI_CLOSE, TEMPLATES_UI_OPEN_LOAD, TEMPLATES_UI_OPEN_MANAGE,
                              TEMPLATES_UI_OPEN_SAVE, TEMPLATES_UI_OPEN_CODE})
            FrameRegisterBroadcast(frameId, code);
    }

    // The drop-down closes an open menu; its next opening asks for the
    // entries again.
    void Invalidate() {
        if (const uint32_t drop = Drop())
            FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
    }

    // Adds entries in display order. With an agent that is load, save, manage, code; without one
    // it is manage, code.
    void Fill() {
        const uint32_t drop = Drop();
        // The notification that leads here covers both opening and closing, so the list child is
        // looked up first and nothing is done without it.
        if (!drop || !FrameGetChild(drop, UI_CTL_DROP_MENU_CHILD_LIST))
            return;
        if (type < ACCOUNT_TEMPLATE_TYPES)
            AccountCliTemplateLoad(type);
        // Load, save and code all need a definite type, so a menu without one stops after manage.
        if (type >= ACCOUNT_TEMPLATE_TYPES) {
            TemplatesStorageMenuAddEntry(frameId, TEMPLATES_DIALOG_MANAGE);
            return;
        }
        const bool skill = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
        if (agent) {
            TemplatesStorageMenuAddEntry(frameId, skill ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP);
            TemplatesStorageMenuAddEntry(frameId, skill ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP);
        }
        TemplatesStorageMenuAddEntry(frameId, TEMPLATES_DIALOG_MANAGE);
        TemplatesStorageMenuAddEntry(frameId, skill ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP);
    }

    // Takes an entry code, not a dialog number. The conditions Fill used are checked again, so no
    // request goes out lacking a type or agent it needs.
    void Chosen(uint32_t entry) {
        switch (entry) {
        case TEMPLATES_MENU_ENTRY_CODE: {
            if (type >= ACCOUNT_TEMPLATE_TYPES)
                return;
            const std::wstring empty;
            // The record points at a local string, so a receiver that wants the text later must
            // copy it during the broadcast.
            const TemplatesOpenCode open = {agent, type, &empty, nullptr};
            FrameBroadcastMessage(TEMPLATES_UI_OPEN_CODE, const_cast<TemplatesOpenCode*>(&open), nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_LOAD: {
            if (type >= ACCOUNT_TEMPLATE_TYPES || !agent)
                return;
            const TemplatesOpenLoad open = {type, agent};
            FrameBroadcastMessage(TEMPLATES_UI_OPEN_LOAD, const_cast<TemplatesOpenLoad*>(&open), nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_MANAGE: {
            // No check is needed here, as managing also works with the type left at none.
            const TemplatesOpenManage open = {type};
            FrameBroadcastMessage(TEMPLATES_UI_OPEN_MANAGE, const_cast<TemplatesOpenManage*>(&open), nullptr);
            break;
        }
        case TEMPLATES_MENU_ENTRY_SAVE: {
            if (type >= ACCOUNT_TEMPLATE_TYPES || !agent)
                return;
            // The data pointer may be null because the agent is known to be nonzero, and the save
            // window reads the record only when there is no agent.
            const TemplatesOpenSave open = {type, agent, nullptr};
            FrameBroadcastMessage(TEMPLATES_UI_OPEN_SAVE, const_cast<TemplatesOpenSave*>(&open), nullptr);
            break;
        }
        default:
            break;
        }
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // A frame being destroyed can still hear from its child; filling the list then would add
        // entries to a control on its way out.
        if (notify.childCode != TEMPLATES_MENU_CHILD_DROP || FrameIsDestroying(frameId))
            return;
        if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE)
            Fill();
        else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Chosen(tpwnd::Value(notify.param));
    }

    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // The menu has no size of its own: it reports that of its drop-down, which OnLayout then
        // stretches over the whole client area.
        if (measure->size)
            *measure->size = FrameMeasure(Drop(), {measure->availWidth, measure->availHeight});
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Drop(), {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
    }
};

}  // namespace

// Adds one entry to an open list and does nothing when the menu has no list. An entry that can't
// be used now is still added, but disabled, so the positions stay the same.
void TemplatesStorageMenuAddEntry(uint32_t menuFrame, uint32_t dialog) {
    ASSERT_TEXT(dialog < GM_INT_TEMPLATES_DIALOGS, "dialog < GM_INT_TEMPLATES_DIALOGS");
    const uint32_t drop = FrameGetChild(menuFrame, TEMPLATES_MENU_CHILD_DROP);
    if (!drop || !FrameGetChild(drop, UI_CTL_DROP_MENU_CHILD_LIST))
        return;
    const TpMenuEntryRow& row = TP_MENU_ENTRIES[dialog];
    // Stays 0 unless a receiver of the broadcast writes to it, so an unanswered question counts as
    // not shown.
    uint32_t shown = 0;
    FrameBroadcastMessage(TEMPLATES_UI_IS_SHOWN, tpwnd::AsParam(dialog), &shown);
    // Loading is the one action tied to the map: on a map of the game kind its entry is disabled
    // even if the dialog is closed.
    const bool unavailable =
        row.code == TEMPLATES_MENU_ENTRY_LOAD && ITemplatesWorld()->mapKind() == TP_MENU_MAP_KIND_GAME;
    uint32_t icon = row.icon;
    UiCtlDropMenuEntryCreate entry = {0, TemplatesStorageMenuEntryProc, &icon, TextEncodeId(row.text)};
    // The record points to the entry and the entry to the icon, all of them locals, so the chain
    // holds only until the send returns.
    UiCtlDropMenuEntry record = {row.code, nullptr, &entry};
    FrameSendMessage(drop,
                     shown || unavailable ? UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_ENTRY,
                     &record, nullptr);
}

int TemplatesStorageMenuEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = UiCtlStateProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The lists belong to the class, not to an entry. Registering again before unregistering
        // would overwrite live handles, hence the check.
        ASSERT_TEXT(!s_tpMenuBackgrounds && !s_tpMenuIcons && !s_tpMenuHighlight, "!imageList");
        s_tpMenuBackgrounds = TpMenuLoad(TP_MENU_ART_BACKGROUNDS, 0, {24, 24}, {64, 32}, 2);
        s_tpMenuIcons = TpMenuLoad(TP_MENU_ART_ICONS, 0, {24, 24}, {128, 64}, TP_MENU_ICON_CELLS);
        s_tpMenuHighlight = TpMenuLoad(TP_MENU_ART_HIGHLIGHT, TP_MENU_HIGHLIGHT_FLAGS, {32, 32}, {32, 32}, 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList* list : {&s_tpMenuBackgrounds, &s_tpMenuIcons, &s_tpMenuHighlight}) {
            // Setting the list back to null after closing lets a later registration pass its
            // check.
            HandleCloseSafe(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_MEASURE:
        if (const auto* measure = static_cast<const FrameMsgMeasure*>(param); measure->size)
            *measure->size = {TEMPLATES_MENU_ENTRY_SIZE, TEMPLATES_MENU_ENTRY_SIZE};
        return 1;
    case FRAME_MSG_ENABLE:
        // The picture depends on the state, so the frame is redrawn before the base class handles
        // the change.
        FrameInvalidate(hdr->frameId);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_LAYER_RECT: {
        const auto* part = static_cast<const FrameMsgLayerRect*>(param);
        HFrameImageList list = nullptr;
        uint32_t cell = 0;
        // Each part of the state control is mapped to a list and a cell. An unknown part leaves
        // the list null and nothing is drawn.
        switch (part->layer) {
        case UI_CTL_STATE_PART_BASE_ON:
            list = s_tpMenuBackgrounds;
            cell = 1;
            break;
        case UI_CTL_STATE_PART_BASE:
            list = s_tpMenuBackgrounds;
            break;
        case UI_CTL_STATE_PART_HIGHLIGHT:
            list = s_tpMenuHighlight;
            break;
        case UI_CTL_STATE_PART_MARK_ON:
        case UI_CTL_STATE_PART_MARK:
            // An icon number outside the art is left undrawn rather than read past the last cell.
            if (part->value < STORAGE_ICONS) {
                list = s_tpMenuIcons;
                // Icon 3, used by the manage entry, gives cell 6 normally and cell 7 when on.
                cell = part->value * 2 + (part->layer == UI_CTL_STATE_PART_MARK_ON ? 1 : 0);
            }
            break;
        default:
            break;
        }
        if (list)
            FrameAddImage(hdr->frameId, part->rect, list, cell, part->flags, part->outModel);
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_MENU_MSG_SET_AGENT: {
        auto* self = static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr));
        // Setting the same agent again leaves an open list alone.
        if (self->agent != tpwnd::Value(param)) {
            self->agent = tpwnd::Value(param);
            self->Invalidate();
        }
        return 1;
    }
    case TEMPLATES_MENU_MSG_SET_TYPE: {
        auto* self = static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t type = tpwnd::Value(param);
        // The bound is inclusive: the value one past the last real type is accepted and treated as
        // no type by Fill and Chosen.
        ASSERT_TEXT(type <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
        if (self->type != type) {
            self->type = type;
            self->Invalidate();
        }
        return 1;
    }
    case TEMPLATES_UI_CLOSE: {
        auto* self = static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t dialog = tpwnd::Value(param);
        // Closing a dialog can make its disabled entry usable again. Manage concerns a menu of
        // whatever type, since Fill adds it in both branches; other dialogs matter only to menus
        // of their own type.
        if (dialog == TEMPLATES_DIALOG_MANAGE || (dialog < GM_INT_TEMPLATES_DIALOGS && TpMenuDialogType(dialog) == self->type))
            self->Invalidate();
        return 1;
    }
    case TEMPLATES_UI_OPEN_LOAD:
    case TEMPLATES_UI_OPEN_SAVE: {
        auto* self = static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr));
        // Both records start with the type.
        if (param && *static_cast<const uint32_t*>(param) == self->type)
            self->Invalidate();
        return 1;
    }
    case TEMPLATES_UI_OPEN_CODE: {
        auto* self = static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr));
        // This record starts with the agent, not the type, so it can't share the case above and
        // the field is read by name.
        if (param && static_cast<const TemplatesOpenCode*>(param)->type == self->type)
            self->Invalidate();
        return 1;
    }
    case TEMPLATES_UI_OPEN_MANAGE:
        // No type is compared, because the manage entry appears in menus of both types and in
        // those without one.
        static_cast<TpMenu*>(UiCtlInstanceFromMsg(hdr))->Invalidate();
        return 1;
    default:
        return UiCtlInstanceRun<TpMenu>(hdr, param, out);
    }
}
