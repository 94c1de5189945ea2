// The code window (TempltCodeProc): one build as a template code and a
// name. The player edits the code, applies the build to the controlled
// character, opens the save window with it or puts "[name;code]" into the
// chat input line.
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"
#include "game/ui/game/templates/tpwnd_int.h"

namespace {

// Shows one build in three linked forms: a decoded record, its code text and a summary. A build
// comes from an agent's skills, from an agent's equipment once the requested spec arrives, or from
// a code handed in by the opener. Typing runs the other way: the code is decoded into the record,
// which then drives the buttons and the summary. The valid flag says whether the record may be
// used, and the button actions check it before they touch the build.
constexpr uint32_t TP_CODE_TEXT_APPLY = 50491;
constexpr uint32_t TP_CODE_TEXT_SAVE = 50492;
constexpr uint32_t TP_CODE_TEXT_SEND = 59954;
constexpr uint32_t TP_CODE_TEXT_CODE_LABEL = 59956;
constexpr uint32_t TP_CODE_TEXT_DEFAULT_EQUIP = 59955;
constexpr uint32_t TP_CODE_TEXT_DEFAULT_SKILL = 44160;
constexpr uint32_t TP_CODE_CLOSE_STYLES = 0x20300;
constexpr uint32_t TP_CODE_EDIT_STYLES = 0x300;
constexpr uint32_t TP_CODE_NAME_STYLES = 0x20300;
constexpr uint32_t TP_CODE_SUMMARY_STYLES = 0x300;
constexpr uint32_t TP_CODE_LABEL_STYLES = 0x20300;
// A code is far shorter; the edit takes no more.
constexpr uint32_t TP_CODE_CODE_CHARS = 512;
// Fixed width of both edits; the labels take what is left of the row.
constexpr float TP_CODE_EDIT_WIDTH = 300.0f;

class TpCodeWnd : public UiCtlInstance {
public:
    // Only the record that matches type is used. Both are cleared whenever UpdateButtons is told
    // that the build is not usable.
    AccountTemplateDataEquip equip = {};
    AccountTemplateDataSkill skill = {};
    std::wstring agentName;
    // The agent whose build is shown, or 0 when the window was opened with a code. Apply does not
    // use it: the build goes to the controlled agent.
    uint32_t agent = 0;
    // True while the record for type holds a checked build. Save, Send, Apply and the summary rely
    // on it.
    bool valid = false;
    uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // Set while the window writes into its own edits.
    bool writing = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Builds the children first, because the filling code below looks them up by child code. It
    // then takes one of three ways: skills are read at once, equipment has to be requested, and
    // without an agent the given code is decoded.
    void OnCreate(void* data) override {
        // data points to the create parameter, which is itself a pointer, hence the double
        // indirection.
        const auto* open = data ? *static_cast<const TemplatesOpenCode* const*>(data) : nullptr;
        ASSERT_TEXT(open && open->type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
        type = open->type;
        agent = open->agent;
        if (agent)
            agentName = tpwnd::AgentName(agent);

        tpwnd::MakeButton(frameId, TEMPLATES_CODE_CHILD_CLOSE, tpwnd::TEXT_CLOSE, TP_CODE_CLOSE_STYLES);
        tpwnd::MakeButton(frameId, TEMPLATES_CODE_CHILD_APPLY, TP_CODE_TEXT_APPLY);
        tpwnd::MakeButton(frameId, TEMPLATES_CODE_CHILD_SAVE, TP_CODE_TEXT_SAVE);
        tpwnd::MakeButton(frameId, TEMPLATES_CODE_CHILD_SEND, TP_CODE_TEXT_SEND);
        tpwnd::MakeEdit(frameId, TEMPLATES_CODE_CHILD_CODE, TP_CODE_EDIT_STYLES, TP_CODE_CODE_CHARS);
        tpwnd::MakeEdit(frameId, TEMPLATES_CODE_CHILD_NAME, TP_CODE_NAME_STYLES, TEMPLATES_NAME_CHARS);
        const uint32_t summary = FrameCreate(frameId, TP_CODE_SUMMARY_STYLES, TEMPLATES_CODE_CHILD_SUMMARY,
                                             TemplatesSummaryProc, nullptr, nullptr);
        tpwnd::MakeLabel(frameId, TEMPLATES_CODE_CHILD_CODE_LABEL, TP_CODE_TEXT_CODE_LABEL, TP_CODE_LABEL_STYLES);
        tpwnd::MakeLabel(frameId, TEMPLATES_CODE_CHILD_NAME_LABEL, tpwnd::TEXT_NAME_LABEL, TP_CODE_LABEL_STYLES);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, tpwnd::AsParam(agent), nullptr);

        if (agent && type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            TemplatesSkillsReadFromAgent(agent, &skill);
            valid = true;
            RefreshFromData();
        } else if (agent) {
            // The spec arrives later as a broadcast and OnSpec takes it from there. Until then the
            // window stays invalid with its buttons disabled.
            const TemplatesWorld* world = ITemplatesWorld();
            if (const uint32_t inventory = world->agentInventory(agent))
                world->equipSpecRequest(inventory);
            valid = false;
            UpdateButtons(false);
        } else {
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_NAME, const_cast<wchar_t*>(open->name ? open->name : L""),
                             nullptr);
            // The flag keeps a change notice raised by these writes from decoding before both
            // edits are filled. Decode is called once by hand afterwards.
            writing = true;
            tpwnd::SetEditText(Child(TEMPLATES_CODE_CHILD_NAME), open->name);
            tpwnd::SetEditText(Child(TEMPLATES_CODE_CHILD_CODE), open->code ? open->code->c_str() : L"");
            writing = false;
            Decode();
        }
        UpdateSummary();
        // Registered last, when the children and the record are in place for the handlers.
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_EQUIP_SPEC);
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_PARTY_UNLOCKED);
    }

    // The shown record as a code; empty when it is more than a code can say.
    std::wstring Encode(bool storedSkills) const {
        std::wstring code;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            // Works on a copy, so turning the ids into their stored form for Send leaves the shown
            // build as it is.
            AccountTemplateDataSkill data = skill;
            if (storedSkills) {
                for (uint32_t& id : data.skill)
                    id = TemplatesSkillToStored(id);
            }
            if (TemplatesSkillIsValid(data) && TemplatesSkillIsEncodable(data))
                AccountCliTemplateEncodeSkill(data, &code);
        } else if (TemplatesEquipIsValid(equip) && TemplatesEquipIsEncodable(equip)) {
            AccountCliTemplateEncodeEquip(equip, &code);
        }
        // Reached both when a check refused the build and when the encoder wrote nothing. Callers
        // see only the empty string.
        if (code.empty())
            LogMsgA(LOG_DIAGNOSTIC, "Templates: the build is more than a code can carry");
        return code;
    }

    // Goes from record to edits, the opposite of Decode. It needs valid to be set first and does
    // nothing otherwise.
    void RefreshFromData() {
        if (!valid)
            return;
        const std::wstring code = Encode(false);
        writing = true;
        tpwnd::SetEditText(Child(TEMPLATES_CODE_CHILD_CODE), code.c_str());
        writing = false;
        const TemplatesWorld* world = ITemplatesWorld();
        // Only the controlled character's own build gets a default name. For another agent, such
        // as a hero, the name edit is left alone.
        if (agent && agent == world->controlledAgent()) {
            const uint32_t text = type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TP_CODE_TEXT_DEFAULT_SKILL
                                                                      : TP_CODE_TEXT_DEFAULT_EQUIP;
            // The text is delivered through OnText under this tag, which is where the name edit is
            // filled.
            FrameRequestText(frameId, TextEncode(text, {{TEXT_PARAM_CODED1, agentName.c_str()}}),
                             TEMPLATES_CODE_TEXT_TAG_NAME);
        }
        UpdateButtons(true);
    }

    // Goes from the code edit to the record and refreshes everything that depends on it. It also
    // serves as the general refresh after a name change or when the party lock is released.
    void Decode() {
        const std::wstring code = tpwnd::EditText(Child(TEMPLATES_CODE_CHILD_CODE), TP_CODE_CODE_CHARS);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool ok;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            ok = AccountCliTemplateDecodeSkillText(code.c_str(), &skill, &error) && TemplatesSkillIsValid(skill);
        else
            ok = AccountCliTemplateDecodeEquipText(code.c_str(), &equip, &error) && TemplatesEquipIsValid(equip);
        // On failure this also clears whatever a failed decode left in the record. valid must be
        // set before UpdateSummary, which reads it to choose what to show.
        UpdateButtons(ok);
        valid = ok;
        UpdateSummary();
    }

    // Sets the three action buttons from the given state, not from valid, since Decode calls it
    // before valid is updated. Passing false also wipes both records.
    void UpdateButtons(bool usable) {
        const TemplatesWorld* world = ITemplatesWorld();
        const uint32_t controlled = world->controlledAgent();
        bool apply = false;
        if (usable && controlled) {
            // The party lock holds back skill builds only; equipment is left to its own check. The
            // unlock broadcast leads back here through Decode.
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
                apply = !world->partyLocked() && TemplatesSkillsCanApply(controlled, skill, nullptr);
            else
                apply = TemplatesEquipmentCanApply(controlled, equip, nullptr, nullptr);
        }
        FrameEnable(Child(TEMPLATES_CODE_CHILD_APPLY), apply);
        FrameEnable(Child(TEMPLATES_CODE_CHILD_SAVE), usable);
        // Send also needs a name, because the chat form is built from name and code. Apply and
        // Save work without one.
        FrameEnable(Child(TEMPLATES_CODE_CHILD_SEND),
                    usable && !tpwnd::EditText(Child(TEMPLATES_CODE_CHILD_NAME), TEMPLATES_NAME_CHARS).empty());
        if (!usable) {
            skill = {};
            equip = {};
        }
    }

    void UpdateSummary() {
        const uint32_t summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        // With an agent the title is made from the build type and the agent's name. Without one,
        // the name set in OnCreate stays.
        if (agent)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE,
                             const_cast<CodedString*>(tpwnd::BuildOfText(type, agentName)), nullptr);
        // An invalid build is sent as template 0, so the summary is not handed a cleared record as
        // if it were a build.
        if (!valid)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, tpwnd::AsParam(0), nullptr);
        else if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &skill, nullptr);
        else
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &equip, nullptr);
        FrameInvalidate(frameId);
        FrameInvalidateLayout(frameId);
    }

    void Apply() {
        const uint32_t controlled = ITemplatesWorld()->controlledAgent();
        // The button's enabled state holds the last answer of the CanApply checks, so a refused
        // build is stopped here too. The controlled agent is asked for afresh because it can
        // change while the window is open.
        if (!valid || !controlled || !FrameIsEnabled(Child(TEMPLATES_CODE_CHILD_APPLY)))
            return;
        if (type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSkillsApply(controlled, skill);
        else
            TemplatesEquipmentApply(controlled, equip);
    }

    void Save() {
        if (!valid)
            return;
        // The request is a local and points at this window's own record, so a receiver must copy
        // what it needs during the broadcast.
        const TemplatesOpenSave open = {type, 0,
                                        type == ACCOUNT_TEMPLATE_TYPE_SKILL ? (const void*)&skill : (const void*)&equip};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_SAVE, const_cast<TemplatesOpenSave*>(&open), nullptr);
    }

    void Send() {
        if (!valid)
            return;
        const std::wstring name = tpwnd::EditText(Child(TEMPLATES_CODE_CHILD_NAME), TEMPLATES_NAME_CHARS);
        if (name.empty())
            return;
        // Uses the stored skill ids, unlike the code edit, which shows the ids as the record has
        // them. A build that cannot be encoded sends nothing.
        const std::wstring code = Encode(true);
        if (code.empty())
            return;
        // A build named "Fire" with the code "ABC" becomes "[Fire;ABC]".
        const std::wstring line = L"[" + name + L";" + code + L"]";
        FrameBroadcastMessage(TEMPLATES_UI_CHAT_APPEND, const_cast<wchar_t*>(line.c_str()), nullptr);
    }

    void OnSpec(uint32_t inventory) {
        // Once a build is valid a later spec is ignored, so a code typed in the meantime is not
        // overwritten.
        if (valid || !agent || type != ACCOUNT_TEMPLATE_TYPE_EQUIP)
            return;
        const TemplatesWorld* world = ITemplatesWorld();
        // The broadcast can concern another agent's inventory, so it has to match the one of the
        // agent shown.
        if (!inventory || inventory != world->agentInventory(agent))
            return;
        uint32_t count = 0;
        AccountTemplateItem items[ACCOUNT_TEMPLATE_ITEMS] = {};
        if (!world->equipSpecGet(inventory, &count, items))
            return;
        TemplatesEquipmentFromSpec(count, items, &equip);
        // Must come before both refreshes, which treat the record as absent while valid is false.
        valid = true;
        RefreshFromData();
        UpdateSummary();
    }

    void OnText(void* data) override {
        const auto* text = static_cast<const FrameMsgText*>(data);
        if (!text || text->tag != TEMPLATES_CODE_TEXT_TAG_NAME)
            return;
        writing = true;
        tpwnd::SetEditText(Child(TEMPLATES_CODE_CHILD_NAME), text->text);
        writing = false;
        // Send depends on the name, which has only now been filled in. The guarded write did not
        // go through Decode, so the buttons are updated here.
        UpdateButtons(valid);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case TEMPLATES_CODE_CHILD_CODE:
        case TEMPLATES_CODE_CHILD_NAME:
            // A name change decodes as well, because that path ends in UpdateButtons, where Send
            // follows the name. Changes made by the window itself are skipped.
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED && !writing)
                Decode();
            return;
        default:
            break;
        }
        // Both edits have returned above, so only the other children get this far.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        switch (notify.childCode) {
        case TEMPLATES_CODE_CHILD_CLOSE:
            FrameClose(frameId);
            break;
        case TEMPLATES_CODE_CHILD_APPLY:
            Apply();
            break;
        case TEMPLATES_CODE_CHILD_SAVE:
            Save();
            break;
        case TEMPLATES_CODE_CHILD_SEND:
            Send();
            break;
        default:
            break;
        }
    }

    // Summary, name row, code row and the buttons, from the top, half a text
    // height apart.
    float Column(float width, float height, bool measuring) {
        // One routine both measures and places, so the two results cannot drift apart. top is the
        // distance used from the upper edge, while y counts from the bottom. With height 400,
        // summary 200, gap 10 and rows of 24, the summary sits at y 200, the name row at 166 and
        // the code row at 132.
        const float gap = FrameGetTextHeight(frameId) / 2.0f;
        const uint32_t codeEdit = Child(TEMPLATES_CODE_CHILD_CODE);
        const float rowHeight = FrameMeasure(codeEdit, {TP_CODE_EDIT_WIDTH, 0.0f}).height;
        const uint32_t summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        float top = 0.0f;
        const float summaryHeight = FrameMeasure(summary, {width, 0.0f}).height;
        if (!measuring)
            FrameSetRect(summary, {0.0f, height - summaryHeight}, {width, summaryHeight});
        top += summaryHeight + gap;
        const uint32_t rows[2][2] = {{TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME},
                                     {TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE}};
        for (const auto& row : rows) {
            if (!measuring) {
                const float y = height - top - rowHeight;
                // A width of 380 leaves 80 for the label and puts the edit at x 80. At 300 or less
                // the label gets no width.
                const float labelWidth = width > TP_CODE_EDIT_WIDTH ? width - TP_CODE_EDIT_WIDTH : 0.0f;
                FrameSetRect(Child(row[0]), {0.0f, y}, {labelWidth, rowHeight});
                FrameSetRect(Child(row[1]), {labelWidth, y}, {TP_CODE_EDIT_WIDTH, rowHeight});
            }
            top += rowHeight + gap;
        }
        const uint32_t left[] = {TEMPLATES_CODE_CHILD_CLOSE};
        const uint32_t right[] = {TEMPLATES_CODE_CHILD_SEND, TEMPLATES_CODE_CHILD_APPLY, TEMPLATES_CODE_CHILD_SAVE};
        float buttons;
        if (measuring) {
            // Measuring must not move anything, so only a button's height is asked for; placing
            // returns the height of the row.
            buttons = tpwnd::ButtonHeight(Child(TEMPLATES_CODE_CHILD_CLOSE));
        } else {
            buttons = tpwnd::PlaceButtonRow(frameId, width, left, 1, right, 3, tpwnd::BUTTON_WIDTH);
        }
        return top + buttons;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float label = FrameMeasure(Child(TEMPLATES_CODE_CHILD_CODE_LABEL), {0.0f, 0.0f}).width;
        // The width never falls below label plus edit. With a label of 70, an offered 350 becomes
        // 370 and an offered 500 is kept.
        const float width = measure->availWidth > label + TP_CODE_EDIT_WIDTH ? measure->availWidth
                                                                             : label + TP_CODE_EDIT_WIDTH;
        if (measure->size)
            *measure->size = {width, Column(width, 0.0f, true)};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        Column(layout->clientWidth, layout->clientHeight, false);
    }
};

}  // namespace

// The two broadcasts are handled here and everything else goes to the control's usual dispatch.
// They are registered in OnCreate, so the instance already exists when they arrive.
int TempltCodeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_UI_EQUIP_SPEC:
        // param carries the inventory id itself, packed into the pointer.
        static_cast<TpCodeWnd*>(UiCtlInstanceFromMsg(hdr))->OnSpec(tpwnd::Value(param));
        return 1;
    case TEMPLATES_UI_PARTY_UNLOCKED:
        static_cast<TpCodeWnd*>(UiCtlInstanceFromMsg(hdr))->Decode();
        return 1;
    default:
        return UiCtlInstanceRun<TpCodeWnd>(hdr, param, out);
    }
}
