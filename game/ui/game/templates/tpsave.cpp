// The save window (TempltSaveProc): stores one build as a template of the
// store under a folder picked in the list and a typed name; a template of
// the same name is replaced. The window builds no file path: the name goes
// to the store, which checks it.
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"
#include "game/ui/game/templates/tpwnd_int.h"

namespace {

// Lets the player name a build and store it in a template folder. The build is either handed over
// at creation or read from an agent: skills are read at once, while equipment is requested and
// arrives later by broadcast, with saving disabled until then. The name edit and the folder list
// steer each other, as typing selects a matching row and selecting a row rewrites the name. A flag
// stops the window's own writes to the edit from being taken for typing. Buttons and summary are
// derived from the build, the list selection and the name, so they are refreshed after these
// change. Saving reports its result and closes the window.
constexpr uint32_t TP_SAVE_TEXT_SAVE = 50492;
constexpr uint32_t TP_SAVE_TEXT_SAVED = 50529;
constexpr uint32_t TP_SAVE_TEXT_UNWRITABLE = 54103;
constexpr uint32_t TP_SAVE_TEXT_FAILED = 54104;
constexpr uint32_t TP_SAVE_TEXT_LEFT = 55528;
constexpr uint32_t TP_SAVE_NAME_STYLES = 0x20100;
constexpr uint32_t TP_SAVE_SUMMARY_STYLES = 0x1100;
constexpr uint32_t TP_SAVE_LABEL_STYLES = 0x100;
constexpr uint32_t TP_SAVE_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t TP_SAVE_PATH_CHARS = 260;
// Used for the window's minimum size only; OnLayout may still give the list less, down to 0.
constexpr float TP_SAVE_LIST_MIN_HEIGHT = 120.0f;
constexpr float TP_SAVE_GAP = 2.0f;

// Equal ignoring the case of ASCII letters only.
bool TpSaveSameName(const std::wstring& a, const wchar_t* b) {
    // A null name matches nothing, not even an empty one.
    if (!b)
        return false;
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i], y = b[i];
        // Letters outside A to Z are compared as they are, so an accented capital differs from its
        // small form.
        if (x >= L'A' && x <= L'Z')
            x = (wchar_t)(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z')
            y = (wchar_t)(y - L'A' + L'a');
        if (x != y)
            return false;
    }
    // Both must end together: "Ab" against "abc" leaves the loop at 2 with a character remaining,
    // so they differ.
    return i == a.size() && !b[i];
}

// The part of a folder's path after its last backslash.
const wchar_t* TpSaveLastPart(const wchar_t* path) {
    if (!path)
        return nullptr;
    const wchar_t* at = wcsrchr(path, L'\\');
    // "Builds\Team" gives "Team", and a path without a backslash is returned whole. The result
    // points into the argument and lasts no longer than it does.
    return at ? at + 1 : path;
}

// The save window's state. Once haveData is set, the member that fits the type holds the whole
// build and the agent is no longer needed for saving.
class TpSaveWnd : public UiCtlInstance {
public:
    // 0 when the build was handed over, and also after the agent has left.
    uint32_t agent = 0;
    // Read at creation, so the warning can still name the agent after it has gone.
    std::wstring agentName;
    uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // Says that the build for the current type is filled in. Save refuses to work without it, and
    // nothing sets it back to false.
    bool haveData = false;
    AccountTemplateDataEquip equip = {};
    AccountTemplateDataSkill skill = {};
    // Set while the window writes into its name edit.
    bool writing = false;
    // The last minimum height given to the frame, in whole units, kept to notice a change.
    uint32_t minHeight = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return Child(TEMPLATES_SAVE_CHILD_LIST); }

    void OnCreate(void* data) override {
        // The creation data is a pointer to the record's pointer, hence the double step.
        const auto* open = data ? *static_cast<const TemplatesOpenSave* const*>(data) : nullptr;
        ASSERT_TEXT(open && open->type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
        type = open->type;
        agent = open->agent;
        if (agent)
            agentName = tpwnd::AgentName(agent);
        const TemplatesWorld* world = ITemplatesWorld();
        if (type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            if (agent) {
                // Only a request: the answer comes through OnSpec. An agent without an inventory
                // sends none, so haveData stays false.
                if (const uint32_t inventory = world->agentInventory(agent))
                    world->equipSpecRequest(inventory);
            } else {
                ASSERT_TEXT(open->data, "data");
                // The type decides what the untyped pointer is cast to, so the caller must pass a
                // record matching the type. It is copied, so the caller's record need not outlive
                // the call.
                equip = *static_cast<const AccountTemplateDataEquip*>(open->data);
                haveData = true;
            }
        } else {
            if (agent) {
                TemplatesSkillsReadFromAgent(agent, &skill);
            } else {
                ASSERT_TEXT(open->data, "data");
                skill = *static_cast<const AccountTemplateDataSkill*>(open->data);
            }
            haveData = true;
        }

        tpwnd::MakeButton(frameId, TEMPLATES_SAVE_CHILD_CLOSE, tpwnd::TEXT_CLOSE);
        // Starts hidden because it alternates with the save button; UpdateButtons decides which of
        // the two is shown.
        FrameShow(tpwnd::MakeButton(frameId, TEMPLATES_SAVE_CHILD_OPEN, tpwnd::TEXT_OPEN_FOLDER), 0);
        tpwnd::MakeButton(frameId, TEMPLATES_SAVE_CHILD_SAVE, TP_SAVE_TEXT_SAVE);
        tpwnd::MakeButton(frameId, TEMPLATES_SAVE_CHILD_RELOAD, tpwnd::TEXT_RELOAD);
        tpwnd::MakeEdit(frameId, TEMPLATES_SAVE_CHILD_NAME, TP_SAVE_NAME_STYLES, TEMPLATES_NAME_CHARS);
        const uint32_t list = FrameCreate(frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
        const uint32_t summary = FrameCreate(frameId, TP_SAVE_SUMMARY_STYLES, TEMPLATES_SAVE_CHILD_SUMMARY,
                                             TemplatesSummaryProc, nullptr, nullptr);
        const uint32_t label =
            tpwnd::MakeLabel(frameId, TEMPLATES_SAVE_CHILD_NAME_LABEL, tpwnd::TEXT_NAME_LABEL, TP_SAVE_LABEL_STYLES);
        const GrColor color = {TP_SAVE_LABEL_COLOR};
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, tpwnd::AsParam(agent), nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, tpwnd::AsParam(agent), nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, tpwnd::AsParam(type), nullptr);
        // Both updates read the list and the name edit, so they must follow the creation of the
        // children.
        UpdateButtons();
        UpdateSummary();
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_HERO_LEFT);
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_EQUIP_SPEC);
    }

    std::wstring Name() const { return tpwnd::EditText(Child(TEMPLATES_SAVE_CHILD_NAME), TEMPLATES_NAME_CHARS); }
    std::wstring Path() const {
        // Zeroed first, so a list that writes nothing yields an empty path.
        wchar_t path[TP_SAVE_PATH_CHARS] = {};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    TemplatesListEntry Selection() const {
        // The default means that no row is chosen. An id of 0 with isTemplate cleared is something
        // else: the row leading to the parent folder.
        TemplatesListEntry entry = {0, 1};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    void Select(uint32_t id, bool isTemplate) {
        const TemplatesListEntry entry = {id, isTemplate ? 1u : 0u};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&entry), nullptr);
    }
    void SetName(const wchar_t* name) {
        // The change notification must arrive while the flag is up. Otherwise OnTyped would treat
        // this text as the player's and move the selection that caused it.
        writing = true;
        tpwnd::SetEditText(Child(TEMPLATES_SAVE_CHILD_NAME), name);
        writing = false;
    }

    // Shows either Save or Open. While the build is missing it is a disabled Save; with a folder
    // row selected it is Open; otherwise it is Save, enabled once there is a name.
    void UpdateButtons() {
        const uint32_t save = Child(TEMPLATES_SAVE_CHILD_SAVE);
        const uint32_t open = Child(TEMPLATES_SAVE_CHILD_OPEN);
        if (!haveData) {
            FrameShow(save, 1);
            FrameEnable(save, 0);
            FrameShow(open, 0);
        } else {
            const TemplatesListEntry selection = Selection();
            if (selection.isTemplate) {
                FrameShow(save, 1);
                FrameEnable(save, !Name().empty());
                FrameShow(open, 0);
            } else {
                FrameShow(save, 0);
                FrameShow(open, 1);
                // A folder with an id can be opened, while id 0 is the way up, so the same button
                // changes its text.
                tpwnd::SetButtonText(open, selection.id ? tpwnd::TEXT_OPEN_FOLDER : tpwnd::TEXT_UP);
            }
        }
        FrameInvalidateLayout(frameId);
    }

    void UpdateSummary() {
        const uint32_t summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
        const std::wstring name = Name();
        // Without a typed name the title is made from the type and the agent's name.
        const CodedString* title = !name.empty() ? tpwnd::Literal(name.c_str()) : tpwnd::BuildOfText(type, agentName);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, const_cast<CodedString*>(title), nullptr);
        if (!haveData)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, tpwnd::AsParam(0), nullptr);
        else if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &skill, nullptr);
        else
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &equip, nullptr);
        FrameInvalidateLayout(frameId);
    }

    // The player typed in the name edit.
    void OnTyped() {
        std::wstring name = Name();
        std::wstring filter = Path();
        // The store is asked with a path that has no leading backslash: "\Team\" becomes "Team\".
        while (!filter.empty() && filter[0] == L'\\')
            filter.erase(0, 1);
        if (!name.empty() && name.back() == L'\\') {
            // Typing "team\" looks for "team", selects the folder Team and empties the edit. The
            // folder is only selected; opening it is left to Enter or the button.
            name.pop_back();
            uint32_t dir = 0;
            while (AccountCliTemplateDirNext(type, filter.c_str(), &dir)) {
                // The store names a folder by its path, so only the last part is compared with
                // what was typed.
                if (TpSaveSameName(name, TpSaveLastPart(AccountCliTemplateDirGetName(dir)))) {
                    Select(dir, false);
                    SetName(L"");
                    return;
                }
            }
            // "..\" selects the row for the parent folder. Other unmatched folder names leave the
            // text and the selection as they were.
            if (name == L"..") {
                Select(0, false);
                SetName(L"");
            }
            return;
        }
        uint32_t found = 0, id = 0;
        // An empty name skips the search, so found stays 0.
        while (!name.empty() && AccountCliTemplateNextInDir(type, filter.c_str(), &id)) {
            if (TpSaveSameName(name, AccountCliTemplateGetName(id))) {
                found = id;
                break;
            }
        }
        // A match marks the template that saving would replace; 0 leaves no template selected.
        Select(found, true);
        UpdateButtons();
        UpdateSummary();
    }

    void Save() {
        const std::wstring name = Name();
        if (!haveData || name.empty())
            return;
        // No separator is put in between, so a folder path from the list must bring its own
        // trailing backslash.
        const std::wstring path = Path() + name;
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // A build read from an agent may hold more than a template file can
        // say: it is refused like a bad name, and nothing is written.
        const bool fits = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                              ? TemplatesSkillIsValid(skill) && TemplatesSkillIsEncodable(skill)
                              : TemplatesEquipIsValid(equip) && TemplatesEquipIsEncodable(equip);
        if (!fits)
            LogMsgA(LOG_WARNING, "Templates: the build is more than a template file can carry");
        const uint32_t saved =
            !fits ? 0
            : type == ACCOUNT_TEMPLATE_TYPE_SKILL
                ? AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, path.c_str(), skill, &error)
                : AccountCliTemplateSaveEquip(ACCOUNT_TEMPLATE_STORE_LOCAL, path.c_str(), equip, &error);
        // A build that does not fit leaves saved at 0 and error at none, so it gets the general
        // failure text. Only a file error has a text of its own.
        const uint32_t text = saved                                  ? TP_SAVE_TEXT_SAVED
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TP_SAVE_TEXT_UNWRITABLE
                                                                     : TP_SAVE_TEXT_FAILED;
        tpwnd::Report(TextEncode(text, {{TEXT_PARAM_CODED1, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type)},
                                 {TEXT_PARAM_STR1 + 1, path.c_str()}}));
        // The window closes after a failure too; the report is what tells the player.
        FrameClose(frameId);
    }

    void OpenFolder() {
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
        // Opening a folder changes what is selected, so the choice between Save and Open is made
        // again.
        UpdateButtons();
    }

    void OnHeroLeft(uint32_t left) {
        if (!agent || left != agent)
            return;
        // Cleared before the data check, so the window stops following the agent in either case.
        // With the build already copied, saving goes on as before.
        agent = 0;
        if (haveData)
            return;
        // Reached only while equipment is still awaited. With agent at 0 OnSpec ignores later
        // answers, so Save stays disabled until the window is closed.
        tpwnd::MakeWarning(frameId, TEMPLATES_SAVE_CHILD_WARNING,
                    TextEncode(TP_SAVE_TEXT_LEFT, {{TEXT_PARAM_CODED1, agentName.c_str()}}));
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_SET_AGENT, tpwnd::AsParam(0), nullptr);
        UpdateButtons();
    }

    void OnSpec(uint32_t inventory) {
        // Only the first usable answer counts; later ones would replace the build the player is
        // about to save.
        if (haveData || !agent || type != ACCOUNT_TEMPLATE_TYPE_EQUIP)
            return;
        const TemplatesWorld* world = ITemplatesWorld();
        // The broadcast names just an inventory and may concern another agent, so it is compared
        // with the current one of this agent.
        if (!inventory || inventory != world->agentInventory(agent))
            return;
        uint32_t count = 0;
        AccountTemplateItem items[ACCOUNT_TEMPLATE_ITEMS] = {};
        // A failed read changes nothing, and the window keeps waiting for another broadcast.
        if (!world->equipSpecGet(inventory, &count, items))
            return;
        TemplatesEquipmentFromSpec(count, items, &equip);
        haveData = true;
        UpdateButtons();
        UpdateSummary();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == TEMPLATES_SAVE_CHILD_NAME) {
            switch (notify.notifyId) {
            case CTL_EDIT_NOTIFY_CHANGED:
                if (!writing)
                    OnTyped();
                break;
            case CTL_EDIT_NOTIFY_ENTER:
                // Enter does what the visible button would do. A visible but disabled Save
                // swallows the key instead of falling through to opening a folder.
                if (FrameIsShown(Child(TEMPLATES_SAVE_CHILD_SAVE))) {
                    if (FrameIsEnabled(Child(TEMPLATES_SAVE_CHILD_SAVE)))
                        Save();
                } else if (FrameIsEnabled(Child(TEMPLATES_SAVE_CHILD_OPEN))) {
                    OpenFolder();
                }
                break;
            case CTL_EDIT_NOTIFY_ESCAPE:
                // Focus is dropped only if the edit itself holds it, so focus elsewhere is not
                // disturbed.
                if (FrameGetFocus() == notify.frameId)
                    FrameSetFocus(0);
                break;
            default:
                break;
            }
            return;
        }
        if (notify.childCode == TEMPLATES_SAVE_CHILD_LIST) {
            switch (notify.notifyId) {
            case TEMPLATES_LIST_NOTIFY_SELECTED: {
                const auto* entry = static_cast<const TemplatesListEntry*>(notify.param);
                // Picking a template takes over its name, ready to be replaced. Picking a folder
                // empties the edit, while the row for the parent folder leaves it alone.
                if (entry && entry->isTemplate)
                    SetName(AccountCliTemplateGetName(entry->id));
                else if (entry && entry->id)
                    SetName(L"");
                UpdateButtons();
                UpdateSummary();
                break;
            }
            // The typed name is kept, since losing the selection says nothing about the name.
            case TEMPLATES_LIST_NOTIFY_DESELECTED:
                UpdateButtons();
                UpdateSummary();
                break;
            case TEMPLATES_LIST_NOTIFY_ACTIVATED: {
                const uint32_t save = Child(TEMPLATES_SAVE_CHILD_SAVE);
                // With a folder row selected Save is hidden, so activating such a row does not
                // save.
                if (FrameIsShown(save) && FrameIsEnabled(save))
                    Save();
                break;
            }
            default:
                break;
            }
            return;
        }
        // The remaining children are buttons, and only their clicks matter.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify.childCode) {
        case TEMPLATES_SAVE_CHILD_CLOSE:
            FrameClose(frameId);
            break;
        case TEMPLATES_SAVE_CHILD_OPEN:
            OpenFolder();
            break;
        case TEMPLATES_SAVE_CHILD_SAVE:
            if (FrameIsEnabled(notify.frameId))
                Save();
            break;
        case TEMPLATES_SAVE_CHILD_RELOAD:
            FrameSendMessage(List(), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        default:
            break;
        }
    }

    // Heights from the bottom: buttons, name row, then the summary at the top
    // and the list between.
    void Rows(float width, float* buttons, float* nameRow, float* summary) const {
        *buttons = tpwnd::ButtonHeight(Child(TEMPLATES_SAVE_CHILD_CLOSE));
        *nameRow = FrameMeasure(Child(TEMPLATES_SAVE_CHILD_NAME), {width, 0.0f}).height;
        *summary = FrameMeasure(Child(TEMPLATES_SAVE_CHILD_SUMMARY), {width, 0.0f}).height;
    }
    // With buttons 24, name row 20 and summary 60 this gives 24 + 20 + 60 + 6 + 120 = 230. The
    // three gaps lie below the name row, the list and the summary.
    float MinHeight(float width) const {
        float buttons, nameRow, summary;
        Rows(width, &buttons, &nameRow, &summary);
        return buttons + nameRow + summary + 3.0f * TP_SAVE_GAP + TP_SAVE_LIST_MIN_HEIGHT;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth, MinHeight(measure->availWidth)};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth, height = layout->clientHeight;
        const uint32_t left[] = {TEMPLATES_SAVE_CHILD_RELOAD};
        // Save and Open are listed side by side although UpdateButtons shows just one of them at a
        // time.
        const uint32_t right[] = {TEMPLATES_SAVE_CHILD_SAVE, TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_SAVE_CHILD_CLOSE};
        const float buttons = tpwnd::PlaceButtonRow(frameId, width, left, 1, right, 3, tpwnd::BUTTON_WIDTH);
        float unused, nameRow, summary;
        Rows(width, &unused, &nameRow, &summary);
        const float nameBottom = buttons + TP_SAVE_GAP;
        const uint32_t label = Child(TEMPLATES_SAVE_CHILD_NAME_LABEL);
        // The label is measured without a width limit and widened by 4, which keeps the edit clear
        // of its text.
        const float labelWidth = FrameMeasure(label, {0.0f, 0.0f}).width + TP_SAVE_GAP * 2.0f;
        FrameSetRect(label, {0.0f, nameBottom}, {labelWidth, nameRow});
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_NAME), {labelWidth, nameBottom},
                     {width > labelWidth ? width - labelWidth : 0.0f, nameRow});
        FrameSetRect(Child(TEMPLATES_SAVE_CHILD_SUMMARY), {0.0f, height - summary}, {width, summary});
        const float listBottom = nameBottom + nameRow + TP_SAVE_GAP;
        // Offsets count from the bottom edge. With height 300 and the row heights 24, 20 and 60,
        // the name row starts at 26, the list at 48 and ends at 238, so it is 190 high.
        const float listTop = height - summary - TP_SAVE_GAP;
        // In a window too low for all rows the difference turns negative, so it is held at 0.
        const float listHeight = listTop > listBottom ? listTop - listBottom : 0.0f;
        FrameSetRect(List(), {0.0f, listBottom}, {width, listHeight});
        if (const uint32_t warning = Child(TEMPLATES_SAVE_CHILD_WARNING)) {
            const float h = FrameMeasure(warning, {width, 0.0f}).height;
            // The warning has no row of its own: it covers the lower part of the list and is left
            // out of the minimum height.
            FrameSetRect(warning, {0.0f, listBottom}, {width, h});
        }
        // Adding a half before the cast rounds to the nearest whole unit, so 229.6 becomes 230.
        const FrameDims min = {0, (uint32_t)(MinHeight(width) + 0.5f)};
        // Setting the size only on a change keeps an ordinary layout pass from touching the
        // frame's limits again.
        if (min.height != minHeight) {
            minHeight = min.height;
            FrameSetMinSize(frameId, &min);
        }
    }
};

}  // namespace

int TempltSaveProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_UI_HERO_LEFT:
        // This broadcast carries a pointer to the agent's id, and a null one is ignored. The
        // equipment broadcast below carries its inventory as the value itself, so the two must not
        // be read the same way.
        if (param)
            static_cast<TpSaveWnd*>(UiCtlInstanceFromMsg(hdr))->OnHeroLeft(*static_cast<const uint32_t*>(param));
        return 1;
    case TEMPLATES_UI_EQUIP_SPEC:
        static_cast<TpSaveWnd*>(UiCtlInstanceFromMsg(hdr))->OnSpec(tpwnd::Value(param));
        return 1;
    default:
        return UiCtlInstanceRun<TpSaveWnd>(hdr, param, out);
    }
}
