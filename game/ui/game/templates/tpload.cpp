// The load window (TempltLoadProc): browses the stored templates of one type
// and applies the chosen one to the target agent, the controlled character
// or a hero.
#include <cwchar>
#include <string>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"
#include "game/ui/game/templates/tpwnd_int.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t TP_LOAD_TEXT_LOAD = 50491;
constexpr uint32_t TP_LOAD_TEXT_LOADED = 50524;
constexpr uint32_t TP_LOAD_TEXT_BAD_DATA = 54096;
constexpr uint32_t TP_LOAD_TEXT_UNREADABLE = 54097;
constexpr uint32_t TP_LOAD_TEXT_FAILED = 54098;
constexpr uint32_t TP_LOAD_TEXT_LEFT = 54099;
constexpr uint32_t TP_LOAD_SUMMARY_STYLES = 0x1100;
// Only MinHeight reserves this much for the list. OnLayout gives the list whatever is left, which
// can be less.
constexpr float TP_LOAD_LIST_MIN_HEIGHT = 120.0f;

// The target agent and template type are set at creation, and the list child owns the selection.
// Button states are derived from that selection in UpdateButtons, and Load asks for it again
// instead of using a cached copy. The type never changes afterwards, but the agent drops to zero
// once the target leaves; the window then still browses but can no longer apply anything.
class TpLoadWnd : public UiCtlInstance {
public:
    uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // Zero means there is no target. OnCreate asserts a nonzero value, and OnHeroLeft is the one
    // place that clears it.
    uint32_t agent = 0;
    // Kept as a copy so the warning and the load report can still name the agent after the id has
    // been cleared.
    std::wstring agentName;
    // Last height given to FrameSetMinSize. Starting at zero makes the first layout publish the
    // real one.
    uint32_t minHeight = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // data points at the creation parameter, which is itself a pointer, hence the double
        // indirection. Null data becomes a null open and fails the assertion below.
        const auto* open = data ? *static_cast<const TemplatesOpenLoad* const*>(data) : nullptr;
        ASSERT_TEXT(open && open->type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
        ASSERT_TEXT(open->agent, "agent");
        type = open->type;
        agent = open->agent;
        agentName = tpwnd::AgentName(agent);

        tpwnd::MakeButton(frameId, TEMPLATES_LOAD_CHILD_CLOSE, tpwnd::TEXT_CLOSE);
        tpwnd::MakeButton(frameId, TEMPLATES_LOAD_CHILD_LOAD, TP_LOAD_TEXT_LOAD);
        // Open starts hidden because it alternates with Load; UpdateButtons shows one of the two
        // at a time.
        FrameShow(tpwnd::MakeButton(frameId, TEMPLATES_LOAD_CHILD_OPEN, tpwnd::TEXT_OPEN_FOLDER), 0);
        tpwnd::MakeButton(frameId, TEMPLATES_LOAD_CHILD_RELOAD, tpwnd::TEXT_RELOAD);
        const uint32_t list = FrameCreate(frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, nullptr, nullptr);
        const uint32_t summary = FrameCreate(frameId, TP_LOAD_SUMMARY_STYLES, TEMPLATES_LOAD_CHILD_SUMMARY,
                                             TemplatesSummaryProc, nullptr, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, tpwnd::AsParam(agent), nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, tpwnd::AsParam(agent), nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, tpwnd::AsParam(type), nullptr);
        // Has to follow the creation of the list, since the button states come from asking the
        // list for its selection.
        UpdateButtons();
        // Both broadcasts are handled in TempltLoadProc, before the general instance dispatch.
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_HERO_LEFT);
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_PARTY_UNLOCKED);
    }

    TemplatesListEntry Selection() const {
        // If the list leaves the entry untouched, it reads as a template with id 0, which disables
        // the Load button and makes Load return early.
        TemplatesListEntry entry = {0, 1};
        FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }

    void UpdateButtons() {
        const TemplatesListEntry selection = Selection();
        const uint32_t load = Child(TEMPLATES_LOAD_CHILD_LOAD);
        const uint32_t open = Child(TEMPLATES_LOAD_CHILD_OPEN);
        // Not a template: a nonzero id is labelled as a folder to open, and id 0 as the way up.
        // The early return leaves the enabled state and tip of the hidden Load button as they
        // were, so callers must test that it is shown as well as enabled.
        if (!selection.isTemplate) {
            FrameShow(load, 0);
            FrameShow(open, 1);
            tpwnd::SetButtonText(open, selection.id ? tpwnd::TEXT_OPEN_FOLDER : tpwnd::TEXT_UP);
            FrameInvalidateLayout(frameId);
            return;
        }
        FrameShow(load, 1);
        FrameShow(open, 0);
        // These defaults cover an empty selection, a departed agent and a template that can't be
        // read: Load is disabled and has no tip.
        bool enable = false;
        const CodedString* tip = nullptr;
        if (selection.id && agent) {
            const TemplatesWorld* world = ITemplatesWorld();
            uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE, flags = 0;
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill data = {};
                if (AccountCliTemplateGetSkill(selection.id, &data, &error)) {
                    const bool can = TemplatesSkillsCanApply(agent, data, &flags);
                    // A locked party disables Load without a tip, because a tip is set only when
                    // the template itself doesn't fit. With can true and the party locked, enable
                    // is false and tip stays null. The lock applies to skill templates only.
                    enable = can && !world->partyLocked();
                    if (!can)
                        tip = TemplatesGetCanApplyErrorText(agent, flags, data.profPrimary, data.profSecondary);
                }
            } else {
                AccountTemplateDataEquip data = {};
                // Filled in by the check below for use in the error text; skill data carries its
                // own two professions instead.
                uint32_t profession = TEMPLATES_PROFESSION_NONE;
                if (AccountCliTemplateGetEquip(selection.id, &data, &error)) {
                    enable = TemplatesEquipmentCanApply(agent, data, &flags, &profession);
                    if (!enable)
                        tip = TemplatesGetCanApplyErrorText(agent, flags, profession, 0);
                }
            }
        }
        FrameEnable(load, enable);
        // The size is in bytes and includes the terminator: a 10 character tip gives 11 *
        // sizeof(wchar_t). Without a tip, the one left by an earlier selection has to be cleared.
        if (tip)
            FrameSetTip(load, 0, UiTipProc, tip, (uint32_t)((wcslen(tip) + 1) * sizeof(wchar_t)));
        else
            FrameClearTip(load);
        FrameInvalidateLayout(frameId);
    }

    // Reads the template from the store again, applies it if there is still an agent, reports the
    // outcome and closes. It doesn't repeat the can-apply checks, so callers must first make sure
    // the Load button is enabled.
    void Load() {
        const TemplatesListEntry selection = Selection();
        if (!selection.isTemplate || !selection.id)
            return;
        const std::wstring name = AccountCliTemplateGetName(selection.id);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool loaded;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            AccountTemplateDataSkill data = {};
            loaded = AccountCliTemplateGetSkill(selection.id, &data, &error);
            if (loaded && agent)
                TemplatesSkillsApply(agent, data);
        } else {
            AccountTemplateDataEquip data = {};
            loaded = AccountCliTemplateGetEquip(selection.id, &data, &error);
            if (loaded && agent)
                TemplatesEquipmentApply(agent, data);
        }
        // The order matters: success wins, then the two known errors, then the general failure. A
        // failed read with ACCOUNT_TEMPLATE_ERROR_FILE passes the first two tests and gives the
        // unreadable text.
        const uint32_t text = loaded                                   ? TP_LOAD_TEXT_LOADED
                              : error == ACCOUNT_TEMPLATE_ERROR_CODE ? TP_LOAD_TEXT_BAD_DATA
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TP_LOAD_TEXT_UNREADABLE
                                                                     : TP_LOAD_TEXT_FAILED;
        // The offsets added to the parameter codes count positions across both kinds: agent name
        // 0, type text 1, template name 2.
        tpwnd::Report(TextEncode(text, {{TEXT_PARAM_CODED1, agentName.c_str()},
                                 {TEXT_PARAM_CODED1 + 1, TemplatesGetTypeText(ACCOUNT_TEMPLATE_STORE_LOCAL, type)},
                                 {TEXT_PARAM_STR1 + 2, name.c_str()}}));
        // Closes after a failed read too. It comes last so that no member is used once the window
        // is closing.
        FrameClose(frameId);
    }

    void OnHeroLeft(uint32_t left) {
        // The broadcast can name any agent, so others are ignored. Testing agent first also keeps
        // a cleared target from matching an id of 0.
        if (!agent || left != agent)
            return;
        // Cleared before UpdateButtons runs, which then finds no agent and disables Load for any
        // template.
        agent = 0;
        tpwnd::MakeWarning(frameId, TEMPLATES_LOAD_CHILD_WARNING,
                    TextEncode(TP_LOAD_TEXT_LEFT, {{TEXT_PARAM_CODED1, agentName.c_str()}}));
        FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_SET_AGENT, tpwnd::AsParam(0), nullptr);
        FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_AGENT, tpwnd::AsParam(0), nullptr);
        UpdateButtons();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == TEMPLATES_LOAD_CHILD_LIST) {
            switch (notify.notifyId) {
            case TEMPLATES_LIST_NOTIFY_DESELECTED:
                UpdateButtons();
                FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, tpwnd::AsParam(0),
                                 nullptr);
                break;
            // Activating an entry obeys the same rules as clicking Load. Both tests are needed,
            // since a folder hides the button without disabling it.
            case TEMPLATES_LIST_NOTIFY_ACTIVATED: {
                const uint32_t load = Child(TEMPLATES_LOAD_CHILD_LOAD);
                if (FrameIsShown(load) && FrameIsEnabled(load))
                    Load();
                break;
            }
            case TEMPLATES_LIST_NOTIFY_SELECTED: {
                UpdateButtons();
                const auto* entry = static_cast<const TemplatesListEntry*>(notify.param);
                // A selected folder sends nothing to the summary from here.
                if (entry && entry->isTemplate)
                    FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_TEMPLATE,
                                     tpwnd::AsParam(entry->id), nullptr);
                break;
            }
            default:
                break;
            }
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify.childCode) {
        case TEMPLATES_LOAD_CHILD_CLOSE:
            FrameClose(frameId);
            break;
        case TEMPLATES_LOAD_CHILD_LOAD:
            if (FrameIsEnabled(notify.frameId))
                Load();
            break;
        case TEMPLATES_LOAD_CHILD_OPEN:
            FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            // Opening a folder or going up can change the selection, so the buttons are worked out
            // again.
            UpdateButtons();
            break;
        case TEMPLATES_LOAD_CHILD_RELOAD:
            FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            break;
        default:
            break;
        }
    }

    // Adds up the same parts and gaps as OnLayout, so the two must change together. Adding 0.5
    // before truncating rounds to the nearest whole number: buttons 24 and summary 60 give 24 + 1
    // + 60 + 3 + 120 + 0.5 = 208.5, so 208.
    float MinHeight(float width) const {
        const float buttons = tpwnd::ButtonHeight(Child(TEMPLATES_LOAD_CHILD_CLOSE));
        const float summary = FrameMeasure(Child(TEMPLATES_LOAD_CHILD_SUMMARY), {width, 0.0f}).height;
        return (float)(int)(buttons + 1.0f + summary + 3.0f + TP_LOAD_LIST_MIN_HEIGHT + 0.5f);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth, MinHeight(measure->availWidth)};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth, height = layout->clientHeight;
        const uint32_t left[] = {TEMPLATES_LOAD_CHILD_RELOAD};
        const uint32_t right[] = {TEMPLATES_LOAD_CHILD_LOAD, TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_CLOSE};
        const float buttons = tpwnd::PlaceButtonRow(frameId, width, left, 1, right, 3, tpwnd::BUTTON_WIDTH);
        const uint32_t summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
        const float summaryHeight = FrameMeasure(summary, {width, 0.0f}).height;
        // Positions are measured from the bottom edge upwards. With a row of 24, a summary of 60
        // and a client height of 300, the summary starts at 25 and the list at 88 with height 212.
        // A window that is too short gives the list height 0, never a negative one.
        const float summaryBottom = buttons + 1.0f;
        FrameSetRect(summary, {0.0f, summaryBottom}, {width, summaryHeight});
        const float listBottom = summaryBottom + summaryHeight + 3.0f;
        const float listHeight = height > listBottom ? height - listBottom : 0.0f;
        FrameSetRect(Child(TEMPLATES_LOAD_CHILD_LIST), {0.0f, listBottom}, {width, listHeight});
        // The warning exists only after the target has left. It shares the list's lower edge and
        // overlaps it, so it needs no room of its own in MinHeight.
        if (const uint32_t warning = Child(TEMPLATES_LOAD_CHILD_WARNING)) {
            const float h = FrameMeasure(warning, {width, 0.0f}).height;
            FrameSetRect(warning, {0.0f, listBottom}, {width, h});
        }
        // The summary's height can depend on the width, so the minimum is worked out at each
        // layout but published only when it differs from the last one.
        const FrameDims min = {0, (uint32_t)MinHeight(width)};
        if (min.height != minHeight) {
            minHeight = min.height;
            FrameSetMinSize(frameId, &min);
        }
    }
};

}  // namespace

int TempltLoadProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_UI_HERO_LEFT:
        // The parameter points at the id of the agent that left; a null one is consumed without
        // effect.
        if (param)
            static_cast<TpLoadWnd*>(UiCtlInstanceFromMsg(hdr))->OnHeroLeft(*static_cast<const uint32_t*>(param));
        return 1;
    case TEMPLATES_UI_PARTY_UNLOCKED:
        // The party lock is read only inside UpdateButtons, so Load would stay disabled after an
        // unlock without this call.
        static_cast<TpLoadWnd*>(UiCtlInstanceFromMsg(hdr))->UpdateButtons();
        return 1;
    default:
        return UiCtlInstanceRun<TpLoadWnd>(hdr, param, out);
    }
}
