// The deck builder (gmdeckbuilder.h): the window with its roster, secondary
// profession list and attribute panel; the skill panel with the agent's bar,
// the list of the skills the agent may use and the descriptions of the
// bar's skills.
#include "game/ui/game/gmdeckbuilder.h"

#include <algorithm>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/comm/comm.h"
#include "game/const/constchar.h"
#include "game/const/constdeck.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmposseroster.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/skill.h"

namespace {

// DeckInOutpost compares the current map state with this value. Dragging from the skill list,
// changing the secondary profession and dropping a skill off the bar all depend on that test, so
// the deck is read-only anywhere else.
constexpr uint32_t DECK_MAP_OUTPOST = 0;
constexpr uint32_t DECK_PROFESSION_NONE = 0;
// Bits 0 to 10 are set. BuildProfessions uses this mask for a hero in place of the player's own
// mask, so professions 1 to 10 pass the availability test whatever the player has.
constexpr uint32_t DECK_HERO_PROFESSIONS = 2047;
constexpr uint32_t DECK_LINKED_MAP_FLAG = 0x40000;
constexpr uint32_t DECK_LINKED_MAP_TYPE = 4;
constexpr uint32_t DECK_HERO_EXCLUDED_FLAGS = SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED;
// The sealed deck's showAll switch works only for decks below this size: 1000 skills still pass,
// 1001 do not.
constexpr uint32_t DECK_SHOW_ALL_LIMIT = 1001;
// Stands in for a stored count of 0, and is also the count used when a sealed seed arrives without
// parameters.
constexpr uint32_t DECK_SEALED_COUNT_DEFAULT = 20;
// Sizes three things that must agree: the options array, the run of consecutive preference flags
// read in OnCreate, and the option words inside the sealed parameters message.
constexpr uint32_t DECK_SEALED_OPTIONS = 5;
constexpr uint32_t DECK_CHAT_CHANNEL = 10;
constexpr uint32_t DECK_ROSTER_MSG_SELECT = GM_POSSE_ROSTER_MSG_SELECT;
constexpr uint32_t DECK_CONTROL_MSG_START = 71;
// The UI messages (broadcasts) start here; below are frame and panel
// messages.
constexpr uint32_t DECK_UI_FIRST = 0x10000000;

// Texts.
enum : uint32_t {
    // Fallback text for a missing agent, name or primary profession.
    DECK_TEXT_UNKNOWN = 3,
    DECK_TEXT_HERO_ON = 10,
    DECK_TEXT_HERO_OFF = 11,
    DECK_TEXT_TITLE_LABEL = 44161,
    DECK_TEXT_PROFESSION_PAIR = 44162,
    DECK_TEXT_LIST_TITLE = 44160,
    DECK_TEXT_WINDOW = 35886,
    DECK_TEXT_WINDOW_RESTRICTED = 78942,
    DECK_TEXT_WINDOW_AGENT = 51772,
    DECK_TEXT_POINTS = 57737,
    DECK_TEXT_EMPTY_LIST = 43670,
    DECK_TEXT_OUTSIDE = 43669,
    DECK_TEXT_OUTSIDE_RESTRICTED = 78941,
    DECK_TEXT_SEALED_NOTICE = 82871,
    DECK_TEXT_DESCRIPTION = 58889,
    DECK_TEXT_EMPTY_SLOT = 58888,
    DECK_TEXT_EMPTY_SLOT_RESTRICTED = 78940,
};

// Styles.
enum : uint32_t {
    DECK_STYLES_ATTRIB_LIST = 0x1300,
    DECK_STYLES_CONTROL = 0x300,
    DECK_STYLES_TEXT = 0x300,
    DECK_STYLES_DESCRIPTIONS = 0x20000,
    DECK_STYLES_BAR = 0x11100,
    DECK_STYLES_LIST = 0x1100,
    DECK_STYLES_NOTE = 0x24100,
    DECK_TITLE_COLOR = 0xFFFFEAB8,
    DECK_TITLE_TEXT_STYLE = 8,
};

// UI messages the windows follow.
enum : uint32_t {
    DECK_UI_PROFESSION_BITS = 0x1000004D,   // {agent, bits}
    DECK_UI_PROFESSIONS = 0x1000004E,       // {agent, primary, secondary}
    DECK_UI_HERO_SKILL_ADDED = 0x100000C1,  // {skill}
    DECK_UI_HERO_SKILLS = 0x100000C2,
    DECK_UI_SKILL_TEXTS = 0x10000065,       // the skill descriptions changed
};

// DeckSkillPanel registers these in OnCreate and has a case for each in OnBroadcast. An id added
// here needs a case there, and must not be below DECK_UI_FIRST or DeckRun will not route it to
// OnBroadcast.
const uint32_t s_deckPanelBroadcasts[] = {
    CHAR_MSG_SKILL_COPY_ADDED, DECK_UI_HERO_SKILL_ADDED, CHAR_MSG_SKILL_COPY_REMOVED, DECK_UI_PROFESSIONS,
    CHAR_MSG_SKILLS_OWNED,     DECK_UI_HERO_SKILLS,      CHAR_MSG_SKILL_BAR_CHANGED,  DECK_BUILDER_UI_SEALED_SEED,
    DECK_BUILDER_UI_SEALED_PARAMS, PREF_MSG_FLAG,
};

// Packs a plain number into the pointer argument of a frame message, so no storage has to outlive
// the call. DeckValueOf unpacks it; neither result may be dereferenced.
void* DeckValue(uint32_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

uint32_t DeckValueOf(const void* param) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
}

bool DeckInOutpost() {
    return MissionCliGetMap() == DECK_MAP_OUTPOST;
}

// Agent 0 means no agent throughout this code, so it is turned away before the lookup.
bool DeckIsHero(uint32_t agent) {
    return agent && CharCliHeroFind(agent) != nullptr;
}

// Callers may pass codes of children that were not created, such as the notes, and sizes that came
// out negative. With a panel 50 high and a bar 60 high the list would start at 62 and be -12 high;
// it gets height 0 instead.
void DeckPlace(uint32_t parent, uint32_t code, float x, float y, float width, float height) {
    const uint32_t child = FrameGetChild(parent, code);
    if (child)
        FrameSetRect(child, {x, y}, {std::max(0.0f, width), std::max(0.0f, height)});
}

// Shows or hides a child that may not exist.
void DeckShow(uint32_t parent, uint32_t code, bool shown) {
    const uint32_t child = FrameGetChild(parent, code);
    if (child)
        FrameShow(child, shown ? 1 : 0);
}

// The agent's professions as the edit uses them: a secondary equal to the
// primary (a fresh hero's 0/0) or one the tables do not know means none.
void DeckProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    *primary = agent ? ProfessionGetPrimary(agent) : DECK_PROFESSION_NONE;
    *secondary = agent ? ProfessionGetSecondary(agent) : DECK_PROFESSION_NONE;
    // The primary is settled first because the secondary is then compared with the corrected
    // value.
    if (*primary >= CHAR_PROFESSIONS) {
        LogMsgA(LOG_WARNING, "DeckBuilder: agent %u has no known primary profession (%u)", agent, *primary);
        *primary = DECK_PROFESSION_NONE;
    }
    // A pair such as 5/5 is logged and becomes 5/0. A pair of 0/0 also enters this branch, but the
    // inner test keeps it out of the log because nothing changes. Afterwards the two are equal
    // only when both are none.
    if (*secondary >= CHAR_PROFESSIONS || *secondary == *primary) {
        if (*secondary != DECK_PROFESSION_NONE)
            LogMsgA(LOG_WARNING, "DeckBuilder: agent %u secondary profession %u taken as none (primary %u)", agent,
                    *secondary, *primary);
        *secondary = DECK_PROFESSION_NONE;
    }
}

// ---------------------------------------------------------------------------
// The attribute panel: the attribute list and the toggle that shows it.

class DeckAttributes : public UiCtlInstance {
public:
    uint32_t agent = 0;

    // Both children have to exist before Follow and UpdateToggle, which look them up by child
    // code. The agent is still 0 here, so the toggle starts with the unknown text until the window
    // sends DECK_BUILDER_MSG_SET_AGENT.
    void OnCreate(void*) override {
        FrameCreate(frameId, DECK_STYLES_ATTRIB_LIST, DECK_BUILDER_ATTRIB_CHILD_LIST, AttribListProc, nullptr, nullptr);
        FrameCreate(frameId, 0, DECK_BUILDER_ATTRIB_CHILD_TOGGLE, UiCtlBtnProc, nullptr, nullptr);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_POINTS_AVAIL);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_POINTS_TOTAL);
        FrameRegisterBroadcast(frameId, PREF_MSG_FLAG);
        Follow();
        UpdateToggle();
    }

    // The toggle doubles as the points display: its label carries the available and total
    // attribute points, in that order. It is rebuilt on a change of agent and on each points
    // broadcast for the current agent.
    void UpdateToggle() {
        const uint32_t toggle = FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_TOGGLE);
        const CodedString* text = TextEncodeId(DECK_TEXT_UNKNOWN);
        if (agent) {
            const int32_t avail = CharAttribGetPointsAvail(agent);
            const int32_t total = CharAttribGetPointsTotal(agent);
            text = TextEncode(DECK_TEXT_POINTS, {{TEXT_PARAM_NUM1, static_cast<uint32_t>(avail)},
                                                 {TEXT_PARAM_NUM1 + 1, static_cast<uint32_t>(total)}});
        }
        CtlBtnSetCodedText(toggle, text);
    }

    // The list follows flag preference 11.
    void Follow() {
        const uint32_t shown = PrefGetFlag(DECK_BUILDER_PREF_FLAG_ATTRIBUTES);
        CtlBtnSetChecked(FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_TOGGLE), shown ? 1 : 0);
        FrameShow(FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_LIST), shown ? 1 : 0);
        // OnMeasure counts the list's height only while the list is shown, so switching it changes
        // the size this panel needs.
        FrameInvalidateLayout(frameId);
    }

    // The agent is stored first because UpdateToggle reads the member, not the argument.
    void SetAgent(uint32_t value) {
        agent = value;
        FrameSendMessage(FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_LIST), ATTRIB_LIST_MSG_SET_AGENT,
                         DeckValue(agent), nullptr);
        UpdateToggle();
    }

    void OnBroadcast(uint32_t msgId, const void* param) {
        const auto* words = static_cast<const uint32_t*>(param);
        if (!words)
            return;
        // The first payload word is a flag number for the preference message but an agent id for
        // the two points messages, so the message id has to be tested before the word is compared
        // with anything.
        if (msgId == PREF_MSG_FLAG) {
            if (words[0] == DECK_BUILDER_PREF_FLAG_ATTRIBUTES)
                Follow();
        } else if (words[0] == agent) {
            UpdateToggle();
        }
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // A click only writes the preference. The list and the checked state change in Follow,
        // when PREF_MSG_FLAG comes in, so a change made elsewhere takes the same path.
        if (notify.childCode == DECK_BUILDER_ATTRIB_CHILD_TOGGLE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            PrefSetFlag(DECK_BUILDER_PREF_FLAG_ATTRIBUTES, PrefGetFlag(DECK_BUILDER_PREF_FLAG_ATTRIBUTES) ? 0 : 1);
    }

    // The y axis runs upwards from the bottom edge. In a panel 200 high with a toggle of 20 and a
    // list of 100, the toggle sits at y 180 and the list at y 80, directly beneath it. A hidden
    // list is not measured and keeps its old rectangle.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const FrameSize toggle =
            FrameMeasure(FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_TOGGLE), {layout->clientWidth, 0});
        DeckPlace(frameId, DECK_BUILDER_ATTRIB_CHILD_TOGGLE, 0, layout->clientHeight - toggle.height,
                  layout->clientWidth, toggle.height);
        const uint32_t list = FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_LIST);
        if (FrameIsShown(list)) {
            const FrameSize size = FrameMeasure(list, {layout->clientWidth, 0});
            DeckPlace(frameId, DECK_BUILDER_ATTRIB_CHILD_LIST, 0, layout->clientHeight - toggle.height - size.height,
                      size.width, size.height);
        }
    }

    // This has to add up the same parts as OnLayout, or the list would be cut off or leave a gap.
    // The caller may pass no place for the result.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const FrameSize toggle =
            FrameMeasure(FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_TOGGLE), {measure->availWidth, 0});
        FrameSize size = {measure->availWidth, toggle.height};
        const uint32_t list = FrameGetChild(frameId, DECK_BUILDER_ATTRIB_CHILD_LIST);
        if (FrameIsShown(list))
            size.height += FrameMeasure(list, {measure->availWidth, 0}).height;
        if (measure->size)
            *measure->size = size;
    }
};

// ---------------------------------------------------------------------------
// The descriptions panel: one image and one text per bar slot.

class DeckDescriptions : public UiCtlInstance {
public:
    uint32_t agent = 0;

    void OnCreate(void*) override {
        // The child code encodes the slot: the image of slot s has code s, its text
        // CONST_SKILL_BAR_SLOTS + s. Rebuild and Rows rely on this numbering.
        for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot) {
            FrameCreate(frameId, 0, slot, GmCtlSkImageProc, nullptr, nullptr);
            FrameCreate(frameId, DECK_STYLES_TEXT, CONST_SKILL_BAR_SLOTS + slot, CtlTextMlProc, nullptr, nullptr);
        }
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_RECORD);
        FrameRegisterBroadcast(frameId, CHAR_MSG_SKILL_BAR_CHANGED);
        FrameRegisterBroadcast(frameId, DECK_UI_SKILL_TEXTS);
        FrameRegisterBroadcast(frameId, PREF_MSG_FLAG);
        // With agent still 0, this first pass gives each slot the empty-slot text.
        Rebuild();
    }

    void SetAgent(uint32_t value) {
        agent = value;
        Rebuild();
    }

    void Rebuild() {
        const bool restricted = MissionCliIsRestrictedMap();
        // Counts down from the last slot to 0. The test reads the value before the decrement, so
        // the unsigned counter ends the loop after slot 0 without wrapping into the body.
        for (uint32_t slot = CONST_SKILL_BAR_SLOTS; slot-- > 0;) {
            uint32_t skill = 0;
            uint32_t copy = 0;
            if (agent)
                CharCliSkillGetSlot(agent, slot, &skill, &copy);
            // ConstSkillGet is reached only with an id inside the skill table; an id outside it is
            // shown as an empty slot.
            if (skill >= CONST_SKILLS)
                skill = 0;
            const uint32_t image = FrameGetChild(frameId, slot);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, DeckValue(agent), nullptr);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, DeckValue(skill), nullptr);
            const CodedString* text;
            if (skill) {
                const CodedString* description = agent ? GmSkillGetDescriptionAtRank(skill, GmSkillGetAgentRank(skill, agent))
                                                       : GmSkillGetDescriptionRange(skill);
                text = TextEncode(DECK_TEXT_DESCRIPTION, {{TEXT_PARAM_CODED1, TextEncodeId(ConstSkillGet(skill)->nameText)},
                                                          {TEXT_PARAM_CODED1 + 1, description}});
            } else {
                text = TextEncodeId(restricted ? DECK_TEXT_EMPTY_SLOT_RESTRICTED : DECK_TEXT_EMPTY_SLOT);
            }
            CtlTextMlSetCodedText(FrameGetChild(frameId, CONST_SKILL_BAR_SLOTS + slot), text);
        }
        // New texts can wrap to a different number of lines, which moves the rows below them.
        FrameInvalidateLayout(frameId);
    }

    void OnBroadcast(uint32_t msgId, const void* param) {
        const auto* words = static_cast<const uint32_t*>(param);
        // A preference change matters only for the concise flag, and the skill text message needs
        // no payload. The remaining registered messages, for attribute records and the skill bar,
        // start with an agent id and rebuild only for the agent shown, since an attribute change
        // can alter the rank used in the descriptions.
        if (msgId == PREF_MSG_FLAG) {
            if (words && words[0] == GM_SKILL_PREF_FLAG_CONCISE)
                Rebuild();
        } else if (msgId == DECK_UI_SKILL_TEXTS) {
            Rebuild();
        } else if (words && agent && words[0] == agent) {
            Rebuild();
        }
    }

    // Rows from the top, slot 0 first: the image a square of 3h + 4, the
    // text after a gap of h / 4; rows h apart.
    float Rows(float width, bool place, float height) {
        // Serves both layout and measuring, so the two cannot drift apart. With h at 12 the image
        // is 40 wide and high and the text starts at x 43. Measuring passes height 0, so y runs
        // negative and the difference returned is still the sum of the rows and gaps.
        const float h = FrameGetTextHeight(frameId);
        const float side = 3 * h + 4;
        const float textX = side + h / 4;
        float y = height;
        for (uint32_t slot = 0; slot < CONST_SKILL_BAR_SLOTS; ++slot) {
            const FrameSize text = FrameMeasure(FrameGetChild(frameId, CONST_SKILL_BAR_SLOTS + slot),
                                                {std::max(0.0f, width - textX), 0});
            // The taller of image and text sets the row, and both are aligned at its top. For an
            // image of 40 beside a text of 60, the image starts 20 above the row's bottom edge and
            // the text starts on it.
            const float row = std::max(side, text.height);
            y -= row;
            if (place) {
                DeckPlace(frameId, slot, 0, y + row - side, side, side);
                DeckPlace(frameId, CONST_SKILL_BAR_SLOTS + slot, textX, y + row - text.height, width - textX,
                          text.height);
            }
            // Gaps lie between rows only, so none is counted after the last slot.
            if (slot + 1 < CONST_SKILL_BAR_SLOTS)
                y -= h;
        }
        return height - y;
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        Rows(layout->clientWidth, true, layout->clientHeight);
    }

    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth, Rows(measure->availWidth, false, 0)};
    }
};

// ---------------------------------------------------------------------------
// The skill panel.

class DeckSkillPanel : public UiCtlInstance {
public:
    uint32_t agent = 0;
    // Zero means no sealed deck; Fill then lists the own character's inventory instead of building
    // a deck from the seed.
    uint32_t seed = 0;
    uint32_t count = 0;
    uint32_t options[DECK_SEALED_OPTIONS] = {};
    // Lets skills of other professions from the sealed deck into the list. It is set only by
    // DECK_BUILDER_UI_SEALED_PARAMS; unlike the seed, count and options it is not read from the
    // preferences, so a new panel starts with false.
    bool showAll = false;

    // Creates the children and loads the sealed settings, but lists no skills yet: there is no
    // agent until SetAgent runs, and that is what calls Fill.
    void OnCreate(void*) override {
        seed = PrefGetValue(DECK_BUILDER_PREF_VALUE_SEALED_SEED);
        count = PrefGetValue(DECK_BUILDER_PREF_VALUE_SEALED_COUNT);
        for (uint32_t i = 0; i < DECK_SEALED_OPTIONS; ++i)
            options[i] = PrefGetFlag(DECK_BUILDER_PREF_FLAG_SEALED_FIRST + i);
        const uint32_t toggle = FrameCreate(frameId, 0, DECK_BUILDER_SKILLS_CHILD_TOGGLE, UiCtlBtnProc, nullptr, nullptr);
        // In list mode the layout lets the toggle overlap the bottom of the list, and the outside
        // note covers the bar exactly. Both get their own layer to settle the stacking.
        FrameSetLayer(toggle, 1);
        FrameCreate(frameId, DECK_STYLES_DESCRIPTIONS, DECK_BUILDER_SKILLS_CHILD_DESCRIPTIONS,
                    DeckBuilderDescriptionsProc, nullptr, nullptr);
        FrameCreate(frameId, DECK_STYLES_BAR, DECK_BUILDER_SKILLS_CHILD_BAR, SkillBarProc, nullptr, nullptr);
        const uint32_t list =
            FrameCreate(frameId, DECK_STYLES_LIST, DECK_BUILDER_SKILLS_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, DeckValue(1), nullptr);
        // The note exists only if the panel is created outside an outpost. Later calls go through
        // DeckShow and DeckPlace, which skip it when it is absent.
        if (!DeckInOutpost()) {
            const uint32_t note = FrameCreate(frameId, DECK_STYLES_NOTE, DECK_BUILDER_SKILLS_CHILD_OUTSIDE_NOTE,
                                              CtlTextMlProc, nullptr, nullptr);
            FrameSetLayer(note, 1);
            CtlTextMlSetCodedText(
                note, TextEncodeId(MissionCliIsRestrictedMap() ? DECK_TEXT_OUTSIDE_RESTRICTED : DECK_TEXT_OUTSIDE));
        }
        for (uint32_t msgId : s_deckPanelBroadcasts)
            FrameRegisterBroadcast(frameId, msgId);
        // The chat notice needs both a stored seed and a map that is a sealed deck map.
        if (seed && ConstSealedDeckIsSealedDeckMap(MissionCliGetMapId()))
            CommCliShowMessage(DECK_CHAT_CHANNEL, TextEncodeId(DECK_TEXT_SEALED_NOTICE));
        // Comes after the children have been created, because it shows, hides and checks them by
        // code.
        Visibility();
    }

    uint32_t List() const { return FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_LIST); }

    // Either the map flag or the map type is enough to make Add swap skills for their alternates.
    bool LinkedMode() const {
        return (MissionCliGetMapFlags() & DECK_LINKED_MAP_FLAG) || MissionCliGetMapType() == DECK_LINKED_MAP_TYPE;
    }

    // The gate through which all skills enter the list: 0, an empty slot, and ids outside the
    // skill table are dropped here, so callers may pass slot contents unchecked.
    void Add(uint32_t skill) {
        if (!skill || skill >= CONST_SKILLS)
            return;
        if (LinkedMode()) {
            const SkillData* data = ConstSkillGet(skill);
            // A skill that already carries SKILLFLAG_ALT_SKILL stays as it is, so an alternate
            // handed in is not swapped again. An altSkill outside the table leaves the skill
            // unchanged.
            if (data->altSkill < CONST_SKILLS && !(data->flags & SKILLFLAG_ALT_SKILL))
                skill = data->altSkill;
        }
        // The entry lives on the stack, so the pointer passed to the list is good only during the
        // call.
        const SkillListEntry entry = {skill, 0};
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
    }

    // Rebuilds the list from one source, and the first branch that matches wins: bar contents on a
    // restricted map, then the sealed deck, then the own inventory, then a hero's unlocked skills.
    // The order matters, since the own character with a seed would also match the plain inventory
    // branch.
    void Fill() {
        // Add only appends, so without clearing first each refill would repeat the earlier
        // entries.
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        uint32_t primary = 0;
        uint32_t secondary = 0;
        DeckProfessions(agent, &primary, &secondary);
        const uint32_t controlled = CharCliAgentGetControlled();
        if (!agent) {
            // Nothing to list.
        } else if (MissionCliIsRestrictedMap()) {
            // On a restricted map the list offers just what is already on the bar, which is why a
            // bar change triggers a refill there.
            for (uint32_t slot = CONST_SKILL_BAR_SLOTS; slot-- > 0;) {
                uint32_t skill = 0;
                uint32_t copy = 0;
                CharCliSkillGetSlot(agent, slot, &skill, &copy);
                Add(skill);
            }
        } else if (agent == controlled && seed) {
            TArray<uint32_t> deck;
            // A count of 0 is replaced by the default here, at the point of use, so the member may
            // keep 0.
            ConstSealedDeckBuild(&deck, seed, count ? count : DECK_SEALED_COUNT_DEFAULT, SEALED_DECK_ALL,
                                 options[0] != 0);
            for (uint32_t i = 0; i < deck.Count(); ++i) {
                const uint32_t skill = deck[i];
                if (!skill || skill >= CONST_SKILLS)
                    continue;
                const SkillData* data = ConstSkillGet(skill);
                // Skills without a profession and those of the primary count as own, while the
                // secondary contributes only its non-elite skills. With primary 1 and secondary 3,
                // an elite skill of profession 3 is left out unless showAll is set and the deck is
                // small enough.
                const bool own = data->profession == 0 || data->profession == primary ||
                                 (data->profession == secondary && !(data->flags & SKILLFLAG_ELITE));
                if (own || (showAll && deck.Count() < DECK_SHOW_ALL_LIMIT))
                    Add(skill);
            }
        } else if (agent == controlled) {
            uint32_t cursor = 0;
            uint32_t skill = 0;
            uint32_t copies = 0;
            while (CharCliSkillInventoryNext(&cursor, &skill, &copies)) {
                // One entry per copy: a skill owned three times appears three times. This matches
                // the copy broadcasts, which add or remove entries one message at a time.
                for (uint32_t c = 0; c < copies; ++c)
                    Add(skill);
            }
        } else if (DeckIsHero(agent)) {
            uint32_t words = 0;
            // The account's unlocks arrive as a bit field of 32-bit words, one bit per skill id. A
            // null result is logged and leaves the hero's list empty.
            const uint32_t* unlocked = AccountCliUnlockGetSkills(&words);
            if (!unlocked)
                LogMsgA(LOG_WARNING, "DeckBuilder: the account's unlocked skills have not arrived");
            // Keeps the loop inside both the bit field and the skill table: 100 words cover ids
            // below 3200, cut down further if the table is smaller.
            const uint32_t limit = std::min<uint32_t>(words * 32, CONST_SKILLS);
            for (uint32_t skill = 1; unlocked && skill < limit; ++skill) {
                // Skill 70 is bit 6 of word 2, as 70 / 32 is 2 with a remainder of 6. The loop
                // starts at 1 because 0 stands for no skill.
                if (!(unlocked[skill / 32] & (1u << (skill % 32))))
                    continue;
                const SkillData* data = ConstSkillGet(skill);
                // Unlike the sealed deck, a hero may use elite skills of the secondary profession.
                // Title skills and those with either excluded flag are left out even when
                // unlocked.
                if ((data->profession == 0 || data->profession == primary || data->profession == secondary) &&
                    data->type != SKILL_TYPE_TITLE && !(data->flags & DECK_HERO_EXCLUDED_FLAGS))
                    Add(skill);
            }
        } else {
            LogMsgA(LOG_WARNING, "DeckBuilder: agent %u is neither the own character nor a hero", agent);
        }
        // Runs for each source, including no agent at all, and ends in Visibility, so a fill also
        // refreshes the layout.
        UpdateEmptyNote();
    }

    // The note stands in for the list while the list is empty.
    void UpdateEmptyNote() {
        // Starts at 0, so a list that writes no answer counts as not empty.
        uint32_t empty = 0;
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        const uint32_t note = FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE);
        // The note is created and destroyed on demand, and its mere existence is the state that
        // Visibility reads. That is why Visibility is called after this step and not before it.
        if (empty && !note) {
            const uint32_t created = FrameCreate(frameId, DECK_STYLES_NOTE, DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE,
                                                 CtlTextMlProc, nullptr, nullptr);
            CtlTextMlSetCodedText(created, TextEncodeId(DECK_TEXT_EMPTY_LIST));
        } else if (!empty && note) {
            FrameDestroy(note);
        }
        Visibility();
    }

    void Visibility() {
        // One preference picks between two views: bar, list and notes, or the descriptions. The
        // empty note and the list share a rectangle, so the list is shown only without the note.
        const bool list = PrefGetFlag(DECK_BUILDER_PREF_FLAG_LIST) != 0;
        const bool emptyNote = FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE) != 0;
        DeckShow(frameId, DECK_BUILDER_SKILLS_CHILD_DESCRIPTIONS, !list);
        DeckShow(frameId, DECK_BUILDER_SKILLS_CHILD_BAR, list);
        DeckShow(frameId, DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE, list);
        DeckShow(frameId, DECK_BUILDER_SKILLS_CHILD_OUTSIDE_NOTE, list);
        DeckShow(frameId, DECK_BUILDER_SKILLS_CHILD_LIST, list && !emptyNote);
        const uint32_t toggle = FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_TOGGLE);
        FrameShow(toggle, 1);
        // The button's checked state is the reverse of the preference: checked means the
        // descriptions are showing.
        CtlBtnSetChecked(toggle, list ? 0 : 1);
        FrameInvalidateLayout(frameId);
    }

    // The children learn the agent before Fill adds skills, so the entries go into a list already
    // set to the right agent. The list's title carries the agent's name, or the unknown text when
    // there is none.
    void SetAgent(uint32_t value) {
        agent = value;
        FrameSendMessage(FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_DESCRIPTIONS), DECK_BUILDER_MSG_SET_AGENT,
                         DeckValue(agent), nullptr);
        FrameSendMessage(FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_BAR), SKILL_BAR_MSG_SET_AGENT,
                         DeckValue(agent), nullptr);
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SET_AGENT, DeckValue(agent), nullptr);
        const CodedString* name = agent ? CharCliAgentGetName(agent) : nullptr;
        const CodedString* title =
            TextEncode(DECK_TEXT_LIST_TITLE, {{TEXT_PARAM_CODED1, name ? name : TextEncodeId(DECK_TEXT_UNKNOWN)}});
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, const_cast<CodedString*>(title), nullptr);
        Fill();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == DECK_BUILDER_SKILLS_CHILD_TOGGLE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // As in the attribute panel, a click only stores the preference; Visibility follows
            // when PREF_MSG_FLAG arrives.
            PrefSetFlag(DECK_BUILDER_PREF_FLAG_LIST, PrefGetFlag(DECK_BUILDER_PREF_FLAG_LIST) ? 0 : 1);
            return;
        }
        if (notify.childCode != DECK_BUILDER_SKILLS_CHILD_LIST)
            return;
        // Both list questions are answered through notify.out and ignored without it. The icon
        // size for a drag is written by the bar itself, which gets the same pointer, so the
        // dragged icon matches the bar's. The second question, whether dragging is allowed, gets 1
        // only in an outpost.
        if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE && notify.out) {
            FrameSendMessage(FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_BAR), SKILL_BAR_MSG_GET_ICON_DIMS,
                             nullptr, notify.out);
        } else if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG && notify.out) {
            *static_cast<uint32_t*>(notify.out) = DeckInOutpost() ? 1 : 0;
        }
    }

    void OnBroadcast(uint32_t msgId, const void* param) {
        const auto* words = static_cast<const uint32_t*>(param);
        const uint32_t controlled = CharCliAgentGetControlled();
        // The test for a nonzero agent keeps a panel without an agent from matching when no agent
        // is controlled either.
        const bool mine = agent && agent == controlled;
        switch (msgId) {
        case CHAR_MSG_SKILL_COPY_ADDED:
            if (mine && words) {
                Add(words[0]);
                // The first skill added has to remove the note, and the last one removed has to
                // bring it back, so single changes end here as well as full refills.
                UpdateEmptyNote();
            }
            break;
        case DECK_UI_HERO_SKILL_ADDED:
            if (DeckIsHero(agent) && words) {
                Add(words[0]);
                UpdateEmptyNote();
            }
            break;
        case CHAR_MSG_SKILL_COPY_REMOVED:
            if (mine && words) {
                FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, DeckValue(words[0]), nullptr);
                UpdateEmptyNote();
            }
            break;
        case DECK_UI_PROFESSIONS:
        case DECK_UI_HERO_SKILLS:
            // A hero's list is filtered by its professions, so a change can add or drop many
            // entries at once and calls for a refill. The agent in the payload is not compared, so
            // another agent's change refills it too.
            if (DeckIsHero(agent))
                Fill();
            break;
        case CHAR_MSG_SKILLS_OWNED:
            if (mine)
                Fill();
            break;
        case CHAR_MSG_SKILL_BAR_CHANGED:
            // Elsewhere the list does not come from the bar, and refilling it for each bar edit
            // would be wasted work.
            if (words && agent && words[0] == agent && MissionCliIsRestrictedMap())
                Fill();
            break;
        case DECK_BUILDER_UI_SEALED_SEED:
            if (words) {
                // A seed on its own replaces the stored count and options with fixed values: 20
                // skills and each option at 1. The change stays in this panel; no preference is
                // written here.
                seed = words[0];
                count = DECK_SEALED_COUNT_DEFAULT;
                for (uint32_t& option : options)
                    option = 1;
                Fill();
            }
            break;
        case DECK_BUILDER_UI_SEALED_PARAMS:
            if (words) {
                // The payload must hold 8 words: the seed in word 0, the count in word 1, the
                // options in words 2 to 6 and showAll in word 7. A count of 0 is allowed and
                // becomes the default in Fill.
                seed = words[0];
                count = words[1];
                for (uint32_t i = 0; i < DECK_SEALED_OPTIONS; ++i)
                    options[i] = words[2 + i];
                showAll = words[2 + DECK_SEALED_OPTIONS] != 0;
                Fill();
            }
            break;
        case PREF_MSG_FLAG:
            if (words && words[0] == DECK_BUILDER_PREF_FLAG_LIST)
                Visibility();
            break;
        default:
            break;
        }
    }

    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth;
        const float height = layout->clientHeight;
        const uint32_t toggleFrame = FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_TOGGLE);
        const FrameSize toggle = FrameMeasure(toggleFrame, {0, 0});
        // Reads the same preference as Visibility, so the children placed are those of the view on
        // show.
        if (PrefGetFlag(DECK_BUILDER_PREF_FLAG_LIST)) {
            // The bar may take at most the offered half of the height when it measures itself. In
            // a panel of 400 by 300 with a bar of 320 by 60 and a toggle 40 wide, the bar starts
            // at x 40, the toggle at x 180 and y 60, and the list at y 62 with height 238.
            const FrameSize bar = FrameMeasure(FrameGetChild(frameId, DECK_BUILDER_SKILLS_CHILD_BAR), {width, height / 2});
            const float barX = (width - bar.width) / 2;
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_BAR, barX, 0, bar.width, bar.height);
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_OUTSIDE_NOTE, barX, 0, bar.width, bar.height);
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_TOGGLE, (width - toggle.width) / 2, bar.height, toggle.width,
                      toggle.height);
            const float listY = bar.height + 2;
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_LIST, 0, listY, width, height - listY);
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE, 0, listY, width, height - listY);
        } else {
            // With height 300 and a toggle 16 high, the toggle starts at 286 and so reaches 2 past
            // the top edge. The descriptions end at 282, which leaves a gap of 4 below the toggle.
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_TOGGLE, (width - toggle.width) / 2, height - toggle.height + 2,
                      toggle.width, toggle.height);
            const float top = height - toggle.height + 2 - 4;
            DeckPlace(frameId, DECK_BUILDER_SKILLS_CHILD_DESCRIPTIONS, 0, 0, width, top);
        }
    }
};

// ---------------------------------------------------------------------------
// The window.

class DeckBuilder : public UiCtlInstance {
public:
    // The agent being edited. Choose is the one place that changes it, and it passes the value on
    // to the child panels.
    uint32_t agent = 0;

    void OnCreate(void* data) override {
        // The creation data is a pointer to a pointer, and either may be null. In that case no
        // particular agent was asked for, and the roster's selection or else the controlled agent
        // is used.
        const auto* const* create = static_cast<const DeckBuilderCreate* const*>(data);
        const uint32_t asked = create && *create ? (*create)->agentId : 0;
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
        FrameCreate(frameId, 0, DECK_BUILDER_CHILD_ATTRIBUTES, DeckBuilderAttributesProc, nullptr, nullptr);
        FrameCreate(frameId, 0, DECK_BUILDER_CHILD_PROFESSIONS, CtlDropListProc, nullptr, nullptr);
        FrameCreate(frameId, DECK_STYLES_CONTROL, DECK_BUILDER_CHILD_CONTROL, CtlDefProc, nullptr, nullptr);
        const uint32_t title =
            FrameCreate(frameId, DECK_STYLES_TEXT, DECK_BUILDER_CHILD_TITLE, CtlTextMlProc, nullptr, nullptr);
        FrameSetTextStyle(title, DECK_TITLE_TEXT_STYLE);
        const uint32_t color = DECK_TITLE_COLOR;
        CtlTextMlSetTextColor(title, &color);
        CtlTextMlSetCodedText(title, TextEncodeId(DECK_TEXT_TITLE_LABEL));
        const uint32_t roster =
            FrameCreate(frameId, 0, DECK_BUILDER_CHILD_ROSTER, GmPosseRosterButtonProc, nullptr, nullptr);
        FrameCreate(frameId, 0, DECK_BUILDER_CHILD_SKILLS, DeckBuilderSkillPanelProc, nullptr, nullptr);
        const uint32_t control = FrameCreate(frameId, 0, DECK_BUILDER_CHILD_AGENT_CONTROL, CtlDefProc, nullptr, nullptr);
        FrameSendMessage(control, DECK_CONTROL_MSG_START, nullptr, nullptr);
        // A restricted map leaves only the skill panel visible. The hiding has to come before the
        // FrameIsShown tests below and in Choose, which decide on the hint preference and the
        // window title.
        if (MissionCliIsRestrictedMap()) {
            static const uint32_t s_hidden[] = {DECK_BUILDER_CHILD_ATTRIBUTES, DECK_BUILDER_CHILD_PROFESSIONS,
                                                DECK_BUILDER_CHILD_CONTROL,    DECK_BUILDER_CHILD_TITLE,
                                                DECK_BUILDER_CHILD_ROSTER,     DECK_BUILDER_CHILD_AGENT_CONTROL};
            for (uint32_t code : s_hidden)
                DeckShow(frameId, code, false);
        }
        // The request goes to the roster first and its selection is read back afterwards, so the
        // agent edited and the one marked in the roster agree when the roster knows it.
        if (asked)
            FrameSendMessage(roster, DECK_ROSTER_MSG_SELECT, DeckValue(asked), nullptr);
        uint32_t chosen = 0;
        FrameSendMessage(roster, GM_POSSE_ROSTER_MSG_GET_SELECTED, nullptr, &chosen);
        // The roster lists only party members; an agent it does not hold is
        // edited as asked.
        if (!chosen)
            chosen = asked ? asked : CharCliAgentGetControlled();
        // Clears the attribute hint once the window opens with the attribute panel visible; on a
        // restricted map the panel is hidden and the flag stays as it was.
        if (FrameIsShown(FrameGetChild(frameId, DECK_BUILDER_CHILD_ATTRIBUTES)))
            PrefSetFlag(DECK_BUILDER_PREF_FLAG_ATTRIB_HINT, 0);
        FrameRegisterBroadcast(frameId, DECK_UI_PROFESSION_BITS);
        FrameRegisterBroadcast(frameId, DECK_UI_PROFESSIONS);
        FrameRegisterBroadcast(frameId, SKILL_BAR_UI_DECK_AGENT);
        // Last, because it sends the agent to the children created above.
        Choose(chosen);
    }

    // Choose broadcasts the same message with the agent's id; closing the window sends 0, meaning
    // that no deck is being edited.
    void OnDestroy() override { FrameBroadcastMessage(SKILL_BAR_UI_DARKEN, nullptr, nullptr); }

    // The single path for switching agents, used at creation and on a roster selection. The member
    // is set first because BuildProfessions reads it, and the broadcast goes out once the window
    // itself is up to date.
    void Choose(uint32_t value) {
        agent = value;
        static const uint32_t s_followers[] = {DECK_BUILDER_CHILD_ATTRIBUTES, DECK_BUILDER_CHILD_SKILLS,
                                               DECK_BUILDER_CHILD_AGENT_CONTROL};
        for (uint32_t code : s_followers)
            FrameSendMessage(FrameGetChild(frameId, code), DECK_BUILDER_MSG_SET_AGENT, DeckValue(agent), nullptr);
        BuildProfessions();
        const CodedString* title =
            TextEncodeId(MissionCliIsRestrictedMap() ? DECK_TEXT_WINDOW_RESTRICTED : DECK_TEXT_WINDOW);
        const CodedString* name = agent ? CharCliAgentGetName(agent) : nullptr;
        // The agent's name joins the title only while the roster is visible, so a restricted map
        // keeps its plain title.
        if (FrameIsShown(FrameGetChild(frameId, DECK_BUILDER_CHILD_ROSTER)) && agent && name)
            title = TextEncode(DECK_TEXT_WINDOW_AGENT, {{TEXT_PARAM_CODED1, title}, {TEXT_PARAM_CODED1 + 1, name}});
        FrameSetTitle(frameId, title);
        FrameBroadcastMessage(SKILL_BAR_UI_DARKEN, DeckValue(agent), nullptr);
    }

    // The entry for no secondary shows the primary's name alone, and any other entry shows the
    // pair. For a hero a further text is appended, chosen by the flags in its hero data; missing
    // data counts as no flags.
    const CodedString* ProfessionText(uint32_t profession, uint32_t primary, const HeroAgent* hero) const {
        const CodedString* text;
        if (profession == DECK_PROFESSION_NONE)
            text = TextEncodeId(primary ? ConstCharGetProfessionName(primary) : DECK_TEXT_UNKNOWN);
        else
            text = TextEncode(DECK_TEXT_PROFESSION_PAIR,
                              {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(primary))},
                               {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionName(profession))}});
        if (hero) {
            const HeroData* data = HeroDataFind(hero->hero);
            text = TextAppendId(text, data && data->flags ? DECK_TEXT_HERO_ON : DECK_TEXT_HERO_OFF);
        }
        return text;
    }

    void BuildProfessions() {
        const uint32_t list = FrameGetChild(frameId, DECK_BUILDER_CHILD_PROFESSIONS);
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        uint32_t primary = 0;
        uint32_t secondary = 0;
        DeckProfessions(agent, &primary, &secondary);
        const HeroAgent* hero = agent ? CharCliHeroFind(agent) : nullptr;
        const uint32_t available = hero ? DECK_HERO_PROFESSIONS : CharCliGetProfessionMask();
        uint32_t entries = 0;
        // A starting value that no list index can reach, since there are at most CHAR_PROFESSIONS
        // entries with indexes below that. It marks that no entry has matched the secondary yet.
        uint32_t selected = CHAR_PROFESSIONS;
        for (uint32_t p = 0; agent && p < CHAR_PROFESSIONS; ++p) {
            // The current secondary is listed even if the mask lacks it, so the selection has an
            // entry to point at. None is offered only while it is current, and the primary is
            // skipped. With primary 1, secondary 3 and mask bits 2, 3 and 5, the entries are 2, 3
            // and 5 with index 1 selected.
            if (p != secondary && (p == DECK_PROFESSION_NONE || p == primary || !(available & (1u << p))))
                continue;
            // The profession is stored as the item's value because skipped professions make list
            // positions and profession numbers differ. OnNotify reads it back by index.
            CtlDropListAddItem(list, ProfessionText(p, primary, hero), p);
            if (p == secondary)
                selected = entries;
            ++entries;
        }
        if (selected < entries)
            CtlDropListSetSelection(list, selected);
        else if (agent)
            LogMsgA(LOG_WARNING, "DeckBuilder: secondary profession %u of agent %u is not offered", secondary, agent);
        // With a single entry there is nothing to choose, and outside an outpost the profession
        // may be seen but not changed.
        FrameEnable(list, DeckInOutpost() && entries > 1 ? 1 : 0);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == DECK_BUILDER_CHILD_ROSTER && notify.notifyId == GM_POSSE_ROSTER_NOTIFY_SELECTED) {
            Choose(DeckValueOf(notify.param));
        } else if (notify.childCode == DECK_BUILDER_CHILD_PROFESSIONS &&
                   notify.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            const uint32_t index = DeckValueOf(notify.param);
            const uint32_t profession = CtlDropListGetItemValue(notify.frameId, index);
            // The outpost test is repeated here in addition to the disabled list. Nothing is
            // updated locally; the list is rebuilt when a profession broadcast for this agent
            // arrives.
            if (agent && DeckInOutpost() && profession < CHAR_PROFESSIONS)
                CharCliSetSecondaryProfession(agent, profession);
        }
    }

    // A skill dragged off a bar in an outpost is taken off the bar.
    static void AnswerDrag(const FrameMsgDrag& drag) {
        if (!drag.result || drag.dragType != MOUSE_OP_DRAG_SKILL || !drag.data)
            return;
        const auto* skill = static_cast<const MouseOpDragSkill*>(drag.data);
        // A skill whose index says it came from outside a bar has no slot to be cleared, so the
        // result is left untouched, as it is for other drag types and outside an outpost.
        if (skill->hotKeyIndex != SKILL_BAR_FROM_OUTSIDE && DeckInOutpost())
            *drag.result = SKILL_BAR_DROP_REMOVED;
    }

    void OnBroadcast(uint32_t msgId, const void* param, void* out) {
        // This message is a question, not a notification: whoever sends it must supply out, and
        // the window writes the edited agent there. It returns before the payload is looked at, as
        // the other two messages use param and this one does not.
        if (msgId == SKILL_BAR_UI_DECK_AGENT) {
            ASSERT_TEXT(out, "agentId");
            *static_cast<uint32_t*>(out) = agent;
            return;
        }
        const auto* words = static_cast<const uint32_t*>(param);
        if (words && agent && words[0] == agent)
            BuildProfessions();
    }

    // Works down from the top edge, with top as the lower edge of what has been placed so far, and
    // gives the skill panel whatever height remains.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth;
        float top = layout->clientHeight;
        auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(frameId, code)); };
        auto measure = [&](uint32_t code, float w) {
            // Hidden children count as 0 by 0, so they take no room. On a restricted map that
            // reduces each step to nothing and the skill panel gets the full height of the window.
            return shown(code) ? FrameMeasure(FrameGetChild(frameId, code), {w, 0}) : FrameSize{0, 0};
        };
        const FrameSize roster = measure(DECK_BUILDER_CHILD_ROSTER, width);
        top -= roster.height;
        DeckPlace(frameId, DECK_BUILDER_CHILD_ROSTER, 0, top, width, roster.height);
        if (roster.height > 0)
            top -= 3;
        const FrameSize control = measure(DECK_BUILDER_CHILD_CONTROL, width);
        top -= control.height;
        DeckPlace(frameId, DECK_BUILDER_CHILD_CONTROL, 0, top, width, control.height);
        const FrameSize agentControl = measure(DECK_BUILDER_CHILD_AGENT_CONTROL, 0);
        const FrameSize title = measure(DECK_BUILDER_CHILD_TITLE, 0);
        // The row runs left to right: an agent control 20 wide puts the title at x 31, and a title
        // 70 wide puts the profession list at 106. In a window 400 wide the list then gets the
        // remaining 294.
        const float titleX = 1 + agentControl.width + 10;
        const float listX = titleX + title.width + 5;
        const FrameSize professions = measure(DECK_BUILDER_CHILD_PROFESSIONS, std::max(0.0f, width - listX));
        // The tallest of the three sets the row's height, and each is centred in it vertically.
        const float row = std::max({agentControl.height, title.height, professions.height});
        top -= row;
        DeckPlace(frameId, DECK_BUILDER_CHILD_AGENT_CONTROL, 1, top + (row - agentControl.height) / 2,
                  agentControl.width, agentControl.height);
        DeckPlace(frameId, DECK_BUILDER_CHILD_TITLE, titleX, top + (row - title.height) / 2, title.width, title.height);
        DeckPlace(frameId, DECK_BUILDER_CHILD_PROFESSIONS, listX, top + (row - professions.height) / 2, width - listX,
                  professions.height);
        const FrameSize attributes = measure(DECK_BUILDER_CHILD_ATTRIBUTES, width);
        top -= attributes.height;
        DeckPlace(frameId, DECK_BUILDER_CHILD_ATTRIBUTES, 0, top, width, attributes.height);
        // The spacing is dropped along with the panel when it has no height, as with the roster
        // above.
        if (attributes.height > 0)
            top -= 6;
        DeckPlace(frameId, DECK_BUILDER_CHILD_SKILLS, 0, 0, width, top);
    }
};

// Shared dispatcher of the three child panels. T must provide SetAgent and a two-argument
// OnBroadcast, and must be the type whose instance belongs to the frame, because the casts are
// unchecked. Messages not handled here, creation and layout among them, go on to UiCtlInstanceRun.
template <typename T>
int DeckRun(const FrameMsgHdr* hdr, void* param, void* out) {
    // The frame's instance pointer is tested first: a message that arrives while there is no
    // instance falls through to the general handler instead of calling a method on null.
    if (hdr->msgId == DECK_BUILDER_MSG_SET_AGENT && hdr->param && *hdr->param) {
        static_cast<T*>(UiCtlInstanceFromMsg(hdr))->SetAgent(DeckValueOf(param));
        return 1;
    }
    // Broadcast ids start at DECK_UI_FIRST, so one comparison separates them from frame and panel
    // messages. Only ids the panel registered for are expected, and each OnBroadcast sorts them
    // out itself.
    if (hdr->msgId >= DECK_UI_FIRST && hdr->param && *hdr->param) {
        static_cast<T*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 1;
    }
    return UiCtlInstanceRun<T>(hdr, param, out);
}

}  // namespace

int DeckBuilderAttributesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return DeckRun<DeckAttributes>(hdr, param, out);
}

int DeckBuilderDescriptionsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return DeckRun<DeckDescriptions>(hdr, param, out);
}

int DeckBuilderSkillPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return DeckRun<DeckSkillPanel>(hdr, param, out);
}

// The window does not use DeckRun because its OnBroadcast also needs out, to answer
// SKILL_BAR_UI_DECK_AGENT, and because it handles drags. A further broadcast for the window needs
// both a registration in OnCreate and a case here.
int DeckBuilderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->param && *hdr->param) {
        auto* window = static_cast<DeckBuilder*>(UiCtlInstanceFromMsg(hdr));
        switch (hdr->msgId) {
        // The query during a drag and the final drop get the same answer, so what is signalled
        // while dragging matches what the drop does. Both are consumed even if AnswerDrag leaves
        // the result alone.
        case FRAME_MSG_DRAG_QUERY:
        case FRAME_MSG_DROP:
            DeckBuilder::AnswerDrag(*static_cast<const FrameMsgDrag*>(param));
            return 1;
        case DECK_UI_PROFESSION_BITS:
        case DECK_UI_PROFESSIONS:
        case SKILL_BAR_UI_DECK_AGENT:
            window->OnBroadcast(hdr->msgId, param, out);
            return 1;
        default:
            break;
        }
    }
    return UiCtlInstanceRun<DeckBuilder>(hdr, param, out);
}
