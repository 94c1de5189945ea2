// The manage window (TempltManageProc): one tab page per template type
// (TemplatesManagePageProc) whose list deletes and renames templates, and
// the modal rename dialog (TemplatesRenameProc). Names go to the store as
// typed below the list's folder; the window builds no file path.
#include <string>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/tpwnd_int.h"

namespace {

constexpr uint32_t TP_MANAGE_TEXT_SKILLS = 54206;
constexpr uint32_t TP_MANAGE_TEXT_EQUIP = 54205;
constexpr uint32_t TP_MANAGE_PAGES_STYLES = 0x80;
constexpr uint32_t TP_PAGE_TEXT_CLOSE = 40;
constexpr uint32_t TP_PAGE_TEXT_DELETE = 54202;
constexpr uint32_t TP_PAGE_TEXT_RENAME = 63266;
constexpr uint32_t TP_PAGE_TEXT_DELETED = 54102;
constexpr uint32_t TP_PAGE_TEXT_UNDELETABLE = 54100;
constexpr uint32_t TP_PAGE_TEXT_DELETE_FAILED = 54101;
constexpr uint32_t TP_PAGE_OPEN_STYLES = 0x20100;
constexpr uint32_t TP_PAGE_RENAME_STYLES = 0x30;
constexpr float TP_PAGE_GAP = 2.0f;
constexpr uint32_t TP_RENAME_TEXT_PROMPT = 63267;
constexpr uint32_t TP_RENAME_TEXT_TITLE = 63268;
constexpr uint32_t TP_RENAME_TEXT_RENAMED = 63269;
constexpr uint32_t TP_RENAME_TEXT_FAILED = 63270;
constexpr uint32_t TP_RENAME_PROMPT_STYLES = 0x300;
constexpr uint32_t TP_RENAME_DLG_FLAGS = 65;
// Capacity in characters, including the terminator. The list writes straight into a buffer of this
// size.
constexpr uint32_t TP_RENAME_PATH_CHARS = 260;
// Used to measure the dialog when it opens, and as the fallback when a measure request gives no
// width.
constexpr float TP_RENAME_WIDTH = 360.0f;

// ---------------------------------------------------------------------------
// Rename dialog.

class TpRenameDlg : public UiCtlInstance {
public:
    // Nonzero for the dialog's whole life. The folder path and the template type are not stored
    // here; Rename asks the parent page for them when it needs them.
    uint32_t templateId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The creation parameter carries the id itself, packed by AsParam in OpenRename, so it is
        // unpacked as a value and not followed as a pointer.
        templateId = data ? tpwnd::Value(*static_cast<void* const*>(data)) : 0;
        ASSERT_TEXT(templateId, "templateId");
        tpwnd::MakeButton(frameId, TEMPLATES_RENAME_CHILD_CLOSE, tpwnd::TEXT_CLOSE);
        // Disabled because the edit starts empty; the edit's change notifications enable it later.
        FrameEnable(tpwnd::MakeButton(frameId, TEMPLATES_RENAME_CHILD_RENAME, TP_PAGE_TEXT_RENAME), 0);
        const uint32_t edit = tpwnd::MakeEdit(frameId, TEMPLATES_RENAME_CHILD_EDIT, tpwnd::BUTTON_STYLES, TEMPLATES_NAME_CHARS);
        tpwnd::MakeLabel(frameId, TEMPLATES_RENAME_CHILD_PROMPT, TP_RENAME_TEXT_PROMPT, TP_RENAME_PROMPT_STYLES);
        FrameSetFocus(edit);
    }

    // Joins the list's current folder and the typed name, renames through the store, then reports
    // and closes whether or not it worked. Only an empty name leaves the dialog open.
    void Rename() {
        const std::wstring typed = tpwnd::EditText(Child(TEMPLATES_RENAME_CHILD_EDIT), TEMPLATES_NAME_CHARS);
        if (typed.empty())
            return;
        // Zeroed so that an unanswered request yields an empty path, in which case the typed name
        // is used alone.
        wchar_t path[TP_RENAME_PATH_CHARS] = {};
        FrameNotifyParent(frameId, TEMPLATES_RENAME_NOTIFY_GET_PATH, nullptr, path);
        // Forces a terminator, so building the string below can't run past the buffer.
        path[TP_RENAME_PATH_CHARS - 1] = 0;
        // Nothing is inserted between the parts, so the path must already end in its separator:
        // "A/" and "B" give "A/B".
        const std::wstring newPath = std::wstring(path) + typed;
        // The old name has to be read before the rename, because the report needs it and the store
        // may give the new one afterwards.
        const std::wstring oldName = AccountCliTemplateGetName(templateId);
        const uint32_t storeType = AccountCliTemplateGetType(templateId);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // Success is judged by error, which stays at none unless the call sets it.
        AccountCliTemplateRename(templateId, newPath.c_str(), &error);
        uint32_t type = ACCOUNT_TEMPLATE_TYPES;
        FrameNotifyParent(frameId, TEMPLATES_RENAME_NOTIFY_GET_TYPE, nullptr, &type);
        // Unanswered: the type the store gave the template.
        if (type >= ACCOUNT_TEMPLATE_TYPES)
            type = storeType;
        const CodedString* typeText = TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type);
        if (error == ACCOUNT_TEMPLATE_ERROR_NONE)
            tpwnd::Report(TextEncode(TP_RENAME_TEXT_RENAMED, {{TEXT_PARAM_CODED1, typeText},
                                                       {TEXT_PARAM_STR1 + 1, oldName.c_str()},
                                                       {TEXT_PARAM_STR1 + 2, newPath.c_str()}}));
        else
            tpwnd::Report(TextEncode(TP_RENAME_TEXT_FAILED,
                              {{TEXT_PARAM_CODED1, typeText}, {TEXT_PARAM_STR1 + 1, oldName.c_str()}}));
        FrameClose(frameId);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == TEMPLATES_RENAME_CHILD_EDIT) {
            // The text is read again at each change, so clearing the edit disables Rename once
            // more.
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME),
                            !tpwnd::EditText(Child(TEMPLATES_RENAME_CHILD_EDIT), TEMPLATES_NAME_CHARS).empty());
            // Returning here keeps the edit's notification ids from being compared with the
            // button's click id.
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == TEMPLATES_RENAME_CHILD_CLOSE)
            FrameClose(frameId);
        else if (notify.childCode == TEMPLATES_RENAME_CHILD_RENAME && FrameIsEnabled(notify.frameId))
            Rename();
    }

    // Serves both measuring and layout so that the two can't drift apart; while measuring, nothing
    // is moved. From the top it stacks a gap, the prompt and edit row, another gap and the
    // buttons. With a gap of 12, a row of 20 and buttons of 24 the height is 68.
    float Column(float width, float height, bool measuring) {
        const float gap = FrameGetTextHeight(frameId);
        const uint32_t close = Child(TEMPLATES_RENAME_CHILD_CLOSE);
        const uint32_t rename = Child(TEMPLATES_RENAME_CHILD_RENAME);
        const FrameSize closeSize = FrameMeasure(close, {0.0f, 0.0f});
        const FrameSize renameSize = FrameMeasure(rename, {0.0f, 0.0f});
        const uint32_t edit = Child(TEMPLATES_RENAME_CHILD_EDIT);
        const uint32_t prompt = Child(TEMPLATES_RENAME_CHILD_PROMPT);
        const FrameSize promptSize = FrameMeasure(prompt, {0.0f, 0.0f});
        const float editHeight = FrameMeasure(edit, {width, 0.0f}).height;
        // The taller of the two sets the row height, and both are then given that height so they
        // line up.
        const float row = promptSize.height > editHeight ? promptSize.height : editHeight;
        if (!measuring) {
            // Right-aligned, with Rename directly left of Close: at width 360, a Close of 80 and a
            // Rename of 90 start at 280 and 190.
            FrameSetRect(close, {width - closeSize.width, 0.0f}, closeSize);
            FrameSetRect(rename, {width - closeSize.width - renameSize.width, 0.0f}, renameSize);
            // y counts up from the bottom. For a height of 68, a gap of 12 and a row of 20 it is
            // 36, which leaves 12 above buttons that are 24 high.
            const float y = height - gap - row;
            FrameSetRect(prompt, {0.0f, y}, {promptSize.width, row});
            const float editX = promptSize.width + gap;
            // A long prompt in a narrow dialog would make the remaining width negative, so it
            // stops at 0.
            FrameSetRect(edit, {editX, y}, {width > editX ? width - editX : 0.0f, row});
        }
        const float buttons = closeSize.height > renameSize.height ? closeSize.height : renameSize.height;
        return gap + row + gap + buttons;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float width = measure->availWidth > 0.0f ? measure->availWidth : TP_RENAME_WIDTH;
        // The height argument can be 0 here because Column uses it only when placing the children.
        if (measure->size)
            *measure->size = {width, Column(width, 0.0f, true)};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        Column(layout->clientWidth, layout->clientHeight, false);
    }
};

// ---------------------------------------------------------------------------
// Manage page.

class TpManagePage : public UiCtlInstance {
public:
    // Chosen at creation and fixed from then on. It selects what the list shows and answers the
    // rename dialog's request for a type.
    uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return Child(TEMPLATES_PAGE_CHILD_LIST); }

    void OnCreate(void* data) override {
        const auto* pageType = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        ASSERT_TEXT(pageType && *pageType < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
        // The value is copied and the pointer dropped, because TpManageWnd passes the address of
        // its loop counter.
        type = *pageType;
        tpwnd::MakeButton(frameId, TEMPLATES_PAGE_CHILD_CLOSE, TP_PAGE_TEXT_CLOSE);
        tpwnd::MakeButton(frameId, TEMPLATES_PAGE_CHILD_DELETE, TP_PAGE_TEXT_DELETE);
        // Starts hidden, since Open takes turns with Delete according to the selection.
        FrameShow(tpwnd::MakeButton(frameId, TEMPLATES_PAGE_CHILD_OPEN, tpwnd::TEXT_OPEN_FOLDER, TP_PAGE_OPEN_STYLES), 0);
        tpwnd::MakeButton(frameId, TEMPLATES_PAGE_CHILD_RELOAD, tpwnd::TEXT_RELOAD);
        tpwnd::MakeButton(frameId, TEMPLATES_PAGE_CHILD_RENAME, TP_PAGE_TEXT_RENAME);
        const uint32_t list = FrameCreate(frameId, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, tpwnd::AsParam(type), nullptr);
        // Needs the list to exist already, because it asks the list for the selection.
        UpdateButtons();
    }

    TemplatesListEntry Selection() const {
        // An unanswered request reads as a template with id 0, which Delete and OpenRename both
        // turn away.
        TemplatesListEntry entry = {0, 1};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }

    void UpdateButtons() {
        const TemplatesListEntry selection = Selection();
        const uint32_t del = Child(TEMPLATES_PAGE_CHILD_DELETE);
        const uint32_t open = Child(TEMPLATES_PAGE_CHILD_OPEN);
        if (selection.isTemplate) {
            FrameShow(del, 1);
            // A template entry without an id keeps Delete visible but disabled, as there is
            // nothing to delete.
            FrameEnable(del, selection.id != 0);
            FrameShow(open, 0);
        } else {
            FrameShow(del, 0);
            // Disabled as well as hidden, so its enabled state doesn't carry over from the
            // template selected before.
            FrameEnable(del, 0);
            FrameShow(open, 1);
            // A nonzero id is a folder to open; id 0 is the step up.
            tpwnd::SetButtonText(open, selection.id ? tpwnd::TEXT_OPEN_FOLDER : tpwnd::TEXT_UP);
        }
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), selection.isTemplate != 0);
        FrameInvalidateLayout(frameId);
    }

    void Delete() {
        const TemplatesListEntry selection = Selection();
        if (!selection.isTemplate || !selection.id)
            return;
        // Name, store and type are all read before the deletion, because the report needs them and
        // the id may no longer lead to anything afterwards.
        const std::wstring name = AccountCliTemplateGetName(selection.id);
        const uint32_t store = AccountCliTemplateGetStore(selection.id);
        const uint32_t templateType = AccountCliTemplateGetType(selection.id);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool deleted = AccountCliTemplateDelete(selection.id, &error);
        // Only a file error has its own failure text; other errors share the general one.
        const uint32_t text = deleted                                ? TP_PAGE_TEXT_DELETED
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TP_PAGE_TEXT_UNDELETABLE
                                                                     : TP_PAGE_TEXT_DELETE_FAILED;
        tpwnd::Report(TextEncode(text, {{TEXT_PARAM_CODED1, TemplatesGetTypeText(store, templateType)},
                                 {TEXT_PARAM_STR1 + 1, name.c_str()}}));
    }

    void OpenRename() {
        const TemplatesListEntry selection = Selection();
        // With no usable template selected, a rename dialog that is already open is left alone.
        if (!selection.isTemplate || !selection.id)
            return;
        // A page has at most one rename dialog. The old one is destroyed first because the new one
        // takes the same child code and may be for another template.
        if (const uint32_t old = Child(TEMPLATES_PAGE_CHILD_RENAME_DIALOG))
            FrameDestroy(old);
        const uint32_t dialog = FrameCreate(frameId, TP_PAGE_RENAME_STYLES, TEMPLATES_PAGE_CHILD_RENAME_DIALOG,
                                            TemplatesRenameProc, tpwnd::AsParam(selection.id), nullptr);
        // The dialog procedure and the title are applied before measuring, so the size below can
        // take account of them.
        FrameSubclass(dialog, UiCtlDlgProc, TP_RENAME_DLG_FLAGS);
        FrameSetTitle(dialog,
                      TextEncode(TP_RENAME_TEXT_TITLE, {{TEXT_PARAM_STR1, AccountCliTemplateGetName(selection.id)}}));
        const FrameSize size = FrameMeasure(dialog, {TP_RENAME_WIDTH, 0.0f});
        const FrameSize screen = FrameGetScreenSize();
        // Centred on the screen, not on the page: a 360 by 100 dialog on a 1920 by 1080 screen is
        // placed at 780, 490.
        FrameSetRect(dialog, {(screen.width - size.width) / 2.0f, (screen.height - size.height) / 2.0f}, size);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == TEMPLATES_PAGE_CHILD_LIST) {
            // The list's other notifications are dropped here, so activating a template does
            // nothing on this page.
            if (notify.notifyId == TEMPLATES_LIST_NOTIFY_DESELECTED || notify.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
                UpdateButtons();
            return;
        }
        // The dialog's requests are answered during the call through notify.out. For the path, the
        // dialog's own buffer is handed on to the list, so the list's limit and
        // TP_RENAME_PATH_CHARS must agree.
        if (notify.childCode == TEMPLATES_PAGE_CHILD_RENAME_DIALOG) {
            if (notify.notifyId == TEMPLATES_RENAME_NOTIFY_GET_PATH && notify.out)
                FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_PATH, nullptr, notify.out);
            else if (notify.notifyId == TEMPLATES_RENAME_NOTIFY_GET_TYPE && notify.out)
                *static_cast<uint32_t*>(notify.out) = type;
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify.childCode) {
        case TEMPLATES_PAGE_CHILD_CLOSE:
            // The page can't close the window itself. It notifies its parent, and TpManageWnd
            // receives that wrapped in a page notification.
            FrameNotifyParent(frameId, TEMPLATES_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case TEMPLATES_PAGE_CHILD_DELETE:
            if (FrameIsEnabled(notify.frameId))
                Delete();
            break;
        case TEMPLATES_PAGE_CHILD_OPEN:
            FrameSendMessage(List(), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            // Moving to another folder can change the selection, and with it which buttons apply.
            UpdateButtons();
            break;
        case TEMPLATES_PAGE_CHILD_RELOAD:
            FrameSendMessage(List(), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        case TEMPLATES_PAGE_CHILD_RENAME:
            // OpenRename needs more than an enabled button: it also checks that the selected entry
            // has an id.
            if (FrameIsEnabled(notify.frameId))
                OpenRename();
            break;
        default:
            break;
        }
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth, height = layout->clientHeight;
        const uint32_t left[] = {TEMPLATES_PAGE_CHILD_RELOAD};
        const uint32_t right[] = {TEMPLATES_PAGE_CHILD_RENAME, TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_PAGE_CHILD_OPEN,
                                  TEMPLATES_PAGE_CHILD_CLOSE};
        const float buttons = tpwnd::PlaceButtonRow(frameId, width, left, 1, right, 4, tpwnd::BUTTON_WIDTH);
        // The list sits above the button row, measured from the bottom. A row of 24 and a height
        // of 400 put it at 26 with height 374; if the page is shorter than that offset, the list
        // gets height 0.
        const float bottom = buttons + TP_PAGE_GAP;
        FrameSetRect(List(), {0.0f, bottom}, {width, height > bottom ? height - bottom : 0.0f});
    }
};

// ---------------------------------------------------------------------------
// Manage window.

class TpManageWnd : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        const auto* open = data ? *static_cast<const TemplatesOpenManage* const*>(data) : nullptr;
        // One past the last type is accepted here, unlike in the load window, and means that no
        // particular page was asked for.
        ASSERT_TEXT(open && open->type <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
        const uint32_t pages =
            FrameCreate(frameId, TP_MANAGE_PAGES_STYLES, TEMPLATES_MANAGE_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
        for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type) {
            const uint32_t title = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TP_MANAGE_TEXT_SKILLS : TP_MANAGE_TEXT_EQUIP;
            // Each page is added under its type value, the same number the select message below
            // uses. The page is given the counter's address, so it has to read the type before the
            // loop moves on.
            CtlPageAddPage(pages, const_cast<CodedString*>(TextEncodeId(title)), 0, (int32_t)type,
                           TemplatesManagePageProc, &type);
        }
        // The out-of-range value falls back to the skill page; a real type is used as it is.
        const uint32_t initial = open->type >= ACCOUNT_TEMPLATE_TYPES ? ACCOUNT_TEMPLATE_TYPE_SKILL : open->type;
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, tpwnd::AsParam(initial), nullptr);
        const FrameDims min = {(uint32_t)TEMPLATES_MANAGE_MIN_WIDTH, (uint32_t)TEMPLATES_MANAGE_MIN_HEIGHT};
        FrameSetMinSize(frameId, &min);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Only notifications that the page control forwards from a page matter here.
        if (notify.childCode != TEMPLATES_MANAGE_CHILD_PAGES || notify.notifyId != CTL_PAGE_NOTIFY_PAGE)
            return;
        // The page's own notification is nested in the parameter, so its id has to be read from
        // there and not from the outer notification.
        const auto* page = static_cast<const CtlPageNotify*>(notify.param);
        if (page && page->notifyId == TEMPLATES_PAGE_NOTIFY_CLOSE)
            FrameClose(frameId);
    }
};

}  // namespace

int TemplatesRenameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<TpRenameDlg>(hdr, param, out);
}

// Runs once for each template type, so every tab has its own TpManagePage with its own list and
// selection.
int TemplatesManagePageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<TpManagePage>(hdr, param, out);
}

int TempltManageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<TpManageWnd>(hdr, param, out);
}
