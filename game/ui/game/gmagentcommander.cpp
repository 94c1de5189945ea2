// The hero commander, its AI mode buttons and its target button.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charequip.h"
#include "game/char/charhero.h"
#include "game/char/charmsg.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmcommander_int.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmherocommander.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/uitip.h"

namespace {

// Runs the dialog through which the player watches and commands one hero. The dialog makes its
// children without an agent; GM_COMMANDER_MSG_AGENT later brings the id, which SetAgent stores,
// shows in the title, hands to the children and broadcasts. Each button keeps its own copy of the
// id and looks the hero up again whenever it needs it, because the hero can leave in between.
// Presses send commands through CharCli, and broadcasts about the hero, its bundle or the target
// bring the buttons up to date. The button images are shared between the button classes and
// counted by class.
constexpr uint32_t GM_AC_STYLES_BUTTON = 0x100;
constexpr uint32_t GM_AC_STYLES_DOLL = 0x2000;
constexpr uint32_t GM_AC_STYLES_EFFECTS_LOW = 0x4100;
constexpr uint32_t GM_AC_STYLES_SKILLS = 0x14100;
constexpr uint32_t GM_AC_STYLES_SKILLS_OUTPOST = 0x16100;
constexpr uint32_t GM_AC_STYLES_ENERGY = 0x90100;
constexpr uint32_t GM_AC_STYLES_HEALTH = 0xA0100;
constexpr uint32_t GM_AC_STYLES_EFFECTS_HIGH = 0x6100;
constexpr uint32_t GM_AC_TEXT_TITLE_HERO = 50497;
constexpr uint32_t GM_AC_TEXT_TITLE_OTHER = 44155;
// The first of a run of texts: a mode button adds its mode to it, so the texts must follow the
// order of the modes.
constexpr uint32_t GM_AC_TEXT_MODE_FIRST = 44156;
constexpr uint32_t GM_AC_TEXT_TARGET_BUNDLE = 57912;
constexpr uint32_t GM_AC_TEXT_TARGET_OUTPOST = 56288;
constexpr uint32_t GM_AC_TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t GM_AC_TEXT_TARGET_VALID = 56285;
constexpr uint32_t GM_AC_TEXT_TARGET_NONE = 56287;
constexpr uint32_t GM_AC_NOTIFY_CLOSED = 6;
constexpr uint32_t GM_AC_NOTIFY_CREATED = 7;
constexpr uint32_t GM_AC_DOLL_CAMERA = 3;
constexpr float GM_AC_BUTTON = 32.0f;
constexpr float GM_AC_MAX_EFFECTS = 26.0f;

// Broadcasts after which the title may be out of date. AgentCommanderProc needs a case for each
// entry; one added here alone would not lead to a new title.
constexpr uint32_t s_gmAcRetitle[] = {0x10000014, 0x1000001D, CHAR_MSG_AGENT_NAME, GM_HERO_COMMANDER_UI_RETITLE};

HFrameImageList s_gmAcModeImages;
HFrameImageList s_gmAcTargetImages;
HFrameImageList s_gmAcHighlight;
// Counts registered classes, not buttons, so creating or destroying a button leaves the images
// alone.
uint32_t s_gmAcClassUsers;  // the three button classes share the lists

void GmAcImagesAcquire() {
    // Tests the count before raising it, so only the first class loads the lists and later ones
    // just add a user.
    if (s_gmAcClassUsers++)
        return;
    s_gmAcModeImages = IGmCommanderLoadImages(GM_COMMANDER_ART_HERO_MODES, FrameDims{128, 64}, 2 * CHAR_AI_MODES);
    s_gmAcTargetImages = IGmCommanderLoadImages(GM_COMMANDER_ART_TARGET, FrameDims{128, 32}, 4);
    s_gmAcHighlight = IGmCommanderLoadImages(GM_COMMANDER_ART_HIGHLIGHT, FrameDims{32, 32}, 1);
}
void GmAcImagesRelease() {
    // A release without a user returns before the count can wrap below 0. Going from 2 to 1 keeps
    // the lists; going from 1 to 0 frees them.
    if (!s_gmAcClassUsers || --s_gmAcClassUsers)
        return;
    IGmCommanderFreeImages(&s_gmAcModeImages);
    IGmCommanderFreeImages(&s_gmAcTargetImages);
    IGmCommanderFreeImages(&s_gmAcHighlight);
}

// Sets or, for a null text, clears the frame's tip. A caller that passes kept also gets the text
// in that buffer, from which the target button answers GM_COMMANDER_MSG_GET_TIP.
void GmAcSetTip(uint32_t frameId, const CodedString* coded, TextWordArray* kept = nullptr) {
    // Emptied first because the text is appended below; the old tip would otherwise stay in front
    // of the new one. When the tip is cleared, the buffer is left empty too.
    if (kept)
        kept->Truncate(0);
    if (!coded) {
        FrameClearTip(frameId);
        return;
    }
    if (kept)
        TextBufferAppendCoded(kept, coded);
    // The size is in bytes and includes the terminator: 5 characters with a 2 byte wchar_t make (5
    // + 1) * 2 = 12.
    FrameSetTip(frameId, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
}

// The agent's name, or text 1 when it has none.
const CodedString* GmAcName(uint32_t agent) {
    const CodedString* name = CharCliAgentGetName(agent);
    return name ? name : TextEncodeId(1);
}

// ---------------------------------------------------------------------------
// AI mode button.

class GmAcModeButton : public UiCtlInstance {
public:
    // 0 means that no agent has been set yet; the button then takes no presses.
    uint32_t agentId = 0;
    uint32_t mode = 0;

    void OnCreate(void*) override {
        FrameRegisterBroadcast(frameId, CHAR_MSG_HERO_AI_MODE);
    }
    uint32_t Image() const {
        const HeroAgent* hero = agentId ? CharCliHeroFind(agentId) : nullptr;
        // Without a hero the current mode is passed as CHAR_AI_MODES, one past the last valid
        // mode. The button's own mode is clamped below that, so it cannot match.
        return GmCommanderModeImage(mode, hero ? hero->aiMode : CHAR_AI_MODES);
    }
    void OnPaint(void* data) override {
        // The image is worked out at paint time, so a change of agent or mode needs no more than
        // FrameInvalidate.
        IGmCommanderPaintButton(frameId, *static_cast<const FrameMsgPaint*>(data), s_gmAcModeImages, Image(),
                                s_gmAcHighlight);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // The press only sends the command. The button does not mark itself as chosen; it repaints
        // when CHAR_MSG_HERO_AI_MODE reports the hero's mode.
        if (mouse && mouse->button == 0 && agentId && CharCliHeroFind(agentId))
            CharCliCommandSetMode(agentId, mode);
    }
    void OnMeasure(void* data) override {
        *static_cast<const FrameMsgMeasure*>(data)->size = FrameSize{GM_AC_BUTTON, GM_AC_BUTTON};
    }
};

// Messages meant for the button itself are answered with 1 and end here. Class and mouse focus
// messages are acted on and then still passed to UiCtlInstanceRun.
int GmAcModeButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        GmAcImagesAcquire();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        GmAcImagesRelease();
        break;
    case GM_COMMANDER_MSG_AGENT:
        // The id travels as the value of the pointer and is not to be dereferenced.
        static_cast<GmAcModeButton*>(UiCtlInstanceFromMsg(hdr))->agentId = (uint32_t)(uintptr_t)param;
        FrameInvalidate(hdr->frameId);
        return 1;
    case GM_COMMANDER_MSG_MODE: {
        auto* button = static_cast<GmAcModeButton*>(UiCtlInstanceFromMsg(hdr));
        // A mode past the end becomes the last one, which keeps the tip's text id within the run
        // of mode texts.
        button->mode = std::min((uint32_t)(uintptr_t)param, (uint32_t)CHAR_AI_MODES - 1);
        GmAcSetTip(hdr->frameId, TextEncodeId(GM_AC_TEXT_MODE_FIRST + button->mode));
        FrameInvalidate(hdr->frameId);
        return 1;
    }
    case GM_COMMANDER_MSG_GET_IMAGE:
        *static_cast<uint32_t*>(out) = static_cast<GmAcModeButton*>(UiCtlInstanceFromMsg(hdr))->Image();
        return 1;
    case CHAR_MSG_HERO_AI_MODE: {
        const auto* hero = static_cast<const HeroAgent*>(param);
        // The broadcast reaches the buttons of other heroes too, so those whose agent differs skip
        // the repaint.
        if (hero && hero->agent == static_cast<GmAcModeButton*>(UiCtlInstanceFromMsg(hdr))->agentId)
            FrameInvalidate(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_MOUSE_FOCUS:
        FrameInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<GmAcModeButton>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Target button.

class GmAcTargetButton : public UiCtlInstance {
public:
    uint32_t agentId = 0;
    // Unlike the mode button's, this image is stored; only Refresh changes it, so a change of
    // state has to go through Refresh to be seen.
    uint32_t image = GM_TARGET_IMAGE_DISABLED;
    TextWordArray tip;  // the tip set last

    void OnCreate(void*) override {
        // Each of these has its own case in GmAcTargetButtonProc. The bundle, the hero's locked
        // target and the player's current target all feed Refresh.
        for (uint32_t msg : {(uint32_t)AV_MSG_TARGET_CHANGED_ID, (uint32_t)CHAR_MSG_BUNDLE_TAKEN,
                             (uint32_t)CHAR_MSG_BUNDLE_DROPPED, (uint32_t)CHAR_MSG_HERO_TARGET,
                             (uint32_t)CHAR_VIEW_CREATED_ID})
            FrameRegisterBroadcast(frameId, msg);
        // With no agent yet, this disables the button and clears its tip.
        Refresh();
    }
    static constexpr uint32_t AV_MSG_TARGET_CHANGED_ID = 0x10000020;
    static constexpr uint32_t CHAR_VIEW_CREATED_ID = 0x10000007;

    // Only a hero on a game map can use the button, and only if there is something to do: a bundle
    // to let go, a lock to lift or a current target that can be locked.
    bool Enabled(const HeroAgent* hero, uint32_t bundle) const {
        if (MissionCliGetMap() != MISSION_CLI_MAP_GAME || !hero)
            return false;
        return bundle || hero->lockedTarget || IGmCommanderIsTargetable(IGmCommanderTarget());
    }

    // Brings the enabled state, image and tip in line with the hero as it is now. The image is
    // chosen in the order in which Press picks its action, bundle before locked target before
    // current target; changing one order alone would make the button show something other than
    // what it does.
    void Refresh() {
        const HeroAgent* hero = agentId ? CharCliHeroFind(agentId) : nullptr;
        const uint32_t bundle = hero ? IGmCommanderBundle(agentId) : 0;
        const bool enabled = Enabled(hero, bundle);
        FrameEnable(frameId, enabled ? 1 : 0);
        // Enabled is false without a hero, so the branches below may read hero.
        if (!enabled)
            image = GM_TARGET_IMAGE_DISABLED;
        else if (bundle)
            image = GM_TARGET_IMAGE_BUNDLE;
        else if (hero->lockedTarget)
            image = GM_TARGET_IMAGE_LOCKED;
        else
            image = GM_TARGET_IMAGE_IDLE;
        RefreshTip(hero, bundle);
        FrameInvalidate(frameId);
    }

    // Picks the tip by its own order: a bundle wins even outside a game map, then the outpost
    // text, the locked target, the current target and last the text for no target. A disabled
    // button can therefore still have a tip that tells why it does nothing. Only a button without
    // an agent has none.
    void RefreshTip(const HeroAgent* hero, uint32_t bundle) {
        if (!agentId) {
            GmAcSetTip(frameId, nullptr, &this->tip);
            return;
        }
        const CodedString* heroName = GmAcName(agentId);
        // The hero's name is copied into a local buffer before further names are fetched and
        // encoded, and every text below takes it from there.
        TextWordArray name;
        TextBufferAppendCoded(&name, heroName);
        const uint32_t target = IGmCommanderTarget();
        const CodedString* coded = nullptr;
        if (bundle) {
            // The item the server names may not be known (yet): no name then.
            const wchar_t* itemName = ItemCliValidate(bundle) ? ItemCliGetName(bundle, 0, 1) : nullptr;
            coded = TextEncode(GM_AC_TEXT_TARGET_BUNDLE,
                             {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1, itemName ? itemName : TextEncodeId(1)}});
        } else if (MissionCliGetMap() != MISSION_CLI_MAP_GAME) {
            coded = TextEncode(GM_AC_TEXT_TARGET_OUTPOST, {{TEXT_PARAM_CODED1, name.Ptr()}});
        } else if (hero && hero->lockedTarget) {
            TextWordArray targetName;
            TextBufferAppendCoded(&targetName, GmAcName(hero->lockedTarget));
            coded = TextEncode(GM_AC_TEXT_TARGET_LOCKED,
                             {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1, targetName.Ptr()}});
        } else if (IGmCommanderIsTargetable(target)) {
            TextWordArray targetName;
            TextBufferAppendCoded(&targetName, GmAcName(target));
            coded = TextEncode(GM_AC_TEXT_TARGET_VALID,
                             {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1, targetName.Ptr()}});
        } else {
            coded = TextEncode(GM_AC_TEXT_TARGET_NONE, {{TEXT_PARAM_CODED1, name.Ptr()}});
        }
        GmAcSetTip(frameId, coded, &this->tip);
    }

    void Press() {
        // Looked up again here, since the hero may have left since the last Refresh enabled the
        // button.
        const HeroAgent* hero = agentId ? CharCliHeroFind(agentId) : nullptr;
        if (!hero) {
            // The press of a button whose hero left meanwhile.
            LogMsgA(LOG_WARNING, "Commanders: target button pressed for agent %u, which is no hero", agentId);
            Refresh();
            return;
        }
        if (IGmCommanderBundle(agentId)) {
            // The controlled agent drops its bundle directly; another hero has to be told by a
            // command.
            if (agentId == CharCliAgentGetControlled())
                CharCliBundleDrop();
            else
                CharCliCommandClear(agentId);
        } else if (hero->lockedTarget) {
            // Target 0 lifts the lock, so pressing twice locks a target and then releases it once
            // the hero's record shows the lock.
            CharCliCommandTarget(agentId, 0);
        } else {
            CharCliCommandTarget(agentId, IGmCommanderTarget());
        }
        // Shows whatever the press has already changed; later changes come in through the
        // broadcasts registered in OnCreate.
        Refresh();
    }

    void OnPaint(void* data) override {
        IGmCommanderPaintButton(frameId, *static_cast<const FrameMsgPaint*>(data), s_gmAcTargetImages, image,
                                s_gmAcHighlight);
    }
    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // The enabled state set by Refresh is tested here as well, so a press on a disabled button
        // does nothing.
        if (mouse && mouse->button == 0 && FrameIsEnabled(frameId))
            Press();
    }
    void OnMeasure(void* data) override {
        *static_cast<const FrameMsgMeasure*>(data)->size = FrameSize{GM_AC_BUTTON, GM_AC_BUTTON};
    }
};

// Broadcasts that concern one hero are compared with the button's agent before they cause work. A
// change of the player's target concerns every button and is taken without a test. Class and mouse
// focus messages still go on to UiCtlInstanceRun.
int GmAcTargetButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        GmAcImagesAcquire();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        GmAcImagesRelease();
        break;
    case GM_COMMANDER_MSG_AGENT: {
        auto* button = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr));
        button->agentId = (uint32_t)(uintptr_t)param;
        // Enabled state, image and tip all depend on the agent, so a repaint alone would not do.
        button->Refresh();
        return 1;
    }
    case GM_COMMANDER_MSG_GET_IMAGE:
        *static_cast<uint32_t*>(out) = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr))->image;
        return 1;
    // Hands out a pointer into the button's own buffer, or null if there is no tip. The next
    // change of the tip empties that buffer, so the pointer should not be kept.
    case GM_COMMANDER_MSG_GET_TIP: {
        auto* button = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr));
        *static_cast<const CodedString**>(out) = button->tip.Count() ? button->tip.Ptr() : nullptr;
        return 1;
    }
    case GmAcTargetButton::AV_MSG_TARGET_CHANGED_ID:
        static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case CHAR_MSG_BUNDLE_TAKEN:
    case CHAR_MSG_BUNDLE_DROPPED: {
        auto* button = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr));
        // The bundle messages carry a pointer to the agent's id, not the id itself.
        if (param && *static_cast<const uint32_t*>(param) == button->agentId)
            button->Refresh();
        return 1;
    }
    case CHAR_MSG_HERO_TARGET: {
        auto* button = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr));
        const auto* hero = static_cast<const HeroAgent*>(param);
        if (hero && hero->agent == button->agentId)
            button->Refresh();
        return 1;
    }
    // Here the id comes as the pointer's value. Only the tip is redone, because an agent that
    // comes into view can change the name shown for the locked target but not the lock or the
    // image.
    case GmAcTargetButton::CHAR_VIEW_CREATED_ID: {
        auto* button = static_cast<GmAcTargetButton*>(UiCtlInstanceFromMsg(hdr));
        const HeroAgent* hero = button->agentId ? CharCliHeroFind(button->agentId) : nullptr;
        if (hero && hero->lockedTarget && hero->lockedTarget == (uint32_t)(uintptr_t)param)
            button->RefreshTip(hero, IGmCommanderBundle(button->agentId));
        return 1;
    }
    case FRAME_MSG_MOUSE_FOCUS:
        FrameInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<GmAcTargetButton>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The dialog.

class GmAgentCommander : public UiCtlInstance {
public:
    uint32_t agentId = 0;
    // Kept so that GM_COMMANDER_MSG_GET_TITLE can answer with the text.
    TextWordArray title;  // the title set last, coded

    void OnCreate(void*) override {
        const uint32_t id = frameId;
        for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
            const uint32_t button = FrameCreate(id, GM_AC_STYLES_BUTTON, GM_AGENT_COMMANDER_CHILD_MODE0 + mode,
                                                AgentCommanderAiModeBtnProc, nullptr, nullptr);
            // The mode follows in a message after creation, as the button gets no create
            // parameter; until then it stands at mode 0 without a tip.
            FrameSendMessage(button, GM_COMMANDER_MSG_MODE, (void*)(uintptr_t)mode, nullptr);
        }
        const uint32_t doll =
            FrameCreate(id, GM_AC_STYLES_DOLL, GM_AGENT_COMMANDER_CHILD_DOLL, IGmCommanderDollProc(), nullptr, nullptr);
        GmDollMouse mouse = {0, 0, DOLL_CAMERA_NONE};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MOUSE, &mouse, nullptr);
        FrameCreate(id, GM_AC_STYLES_EFFECTS_LOW, GM_AGENT_COMMANDER_CHILD_EFFECTS_LOW, GmEffectsBarStandInProc,
                    nullptr, nullptr);
        // The skill bar's style is chosen once, when the dialog is made; SetAgent does not change
        // it.
        const bool outpost = MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
        FrameCreate(id, outpost ? GM_AC_STYLES_SKILLS_OUTPOST : GM_AC_STYLES_SKILLS, GM_AGENT_COMMANDER_CHILD_SKILLS,
                    SkillBarProc, nullptr, nullptr);
        FrameCreate(id, GM_AC_STYLES_ENERGY, GM_AGENT_COMMANDER_CHILD_ENERGY, GmAgentStatusStandInProc, nullptr,
                    nullptr);
        FrameCreate(id, GM_AC_STYLES_HEALTH, GM_AGENT_COMMANDER_CHILD_HEALTH, GmAgentStatusStandInProc, nullptr,
                    nullptr);
        FrameCreate(id, GM_AC_STYLES_BUTTON, GM_AGENT_COMMANDER_CHILD_TARGET, AgentCommanderTargetBtnProc, nullptr,
                    nullptr);
        FrameCreate(id, GM_AC_STYLES_EFFECTS_HIGH, GM_AGENT_COMMANDER_CHILD_EFFECTS_HIGH, GmEffectsBarStandInProc,
                    nullptr, nullptr);
        FrameRegisterBroadcast(id, GM_COMMANDER_UI_HERO_IS_OPEN);
        for (uint32_t msg : s_gmAcRetitle)
            FrameRegisterBroadcast(id, msg);
        // Sent last, so that the children exist and can take an agent when the parent hears of the
        // dialog.
        FrameNotifyParent(id, GM_AC_NOTIFY_CREATED, nullptr, nullptr);
    }

    // The same agent again is ignored, so children are not reset and nothing is broadcast. A new
    // dialog also ignores agent 0, which it already has.
    void SetAgent(uint32_t agent) {
        if (agent == agentId)
            return;
        agentId = agent;
        // Reads agentId, so the new id must be stored first.
        Retitle();
        void* value = (void*)(uintptr_t)agent;
        // Written out by hand: a new child that takes GM_COMMANDER_MSG_AGENT has to be added here.
        // The skill bar and the doll are left out because they take the agent through messages of
        // their own.
        static constexpr uint32_t told[] = {GM_AGENT_COMMANDER_CHILD_EFFECTS_LOW, GM_AGENT_COMMANDER_CHILD_ENERGY,
                                            GM_AGENT_COMMANDER_CHILD_HEALTH, GM_AGENT_COMMANDER_CHILD_TARGET,
                                            GM_AGENT_COMMANDER_CHILD_EFFECTS_HIGH, 0, 1, 2};
        for (uint32_t code : told)
            FrameSendMessage(FrameGetChild(frameId, code), GM_COMMANDER_MSG_AGENT, value, nullptr);
        FrameSendMessage(FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_SKILLS), SKILL_BAR_MSG_SET_AGENT, value,
                         nullptr);
        const uint32_t doll = FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_DOLL);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT, value, nullptr);
        // Sent after the agent on each change, so that every hero is shown with the same camera.
        GmDollCamera camera = {GM_AC_DOLL_CAMERA, 1};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
        // The broadcast carries a pointer to this local, so receivers can use it only during the
        // call.
        uint32_t record = agent;
        FrameBroadcastMessage(GM_COMMANDER_UI_HERO_AGENT, &record, nullptr);
    }

    // The title: for a hero, its number among the player's heroes, the
    // profession line and the name; for another agent the last two.
    void Retitle() {
        TextWordArray professions;
        TextBufferAppendCoded(&professions, GmAgentFormatProfessions(ProfessionGetPrimary(agentId),
                                                              ProfessionGetSecondary(agentId),
                                                              IGmCommanderLevel(agentId)));
        TextWordArray name;
        TextBufferAppendCoded(&name, GmAcName(agentId));
        const HeroAgent* hero = agentId ? CharCliHeroFind(agentId) : nullptr;
        const GmHeroCommander* record = hero ? GmHeroCommanderFind(hero->hero) : nullptr;
        // A hero without a number is logged and still gets a title, the one without a number that
        // other agents have.
        if (hero && (!record || record->rosterIndex == GM_HERO_COMMANDER_NO_ROSTER))
            LogMsgA(LOG_WARNING, "Commanders: hero %u has no number among the player's heroes", hero->hero);
        if (record && record->rosterIndex != GM_HERO_COMMANDER_NO_ROSTER)
            TextBufferEncode(&title, GM_AC_TEXT_TITLE_HERO, {{TEXT_PARAM_NUM1, record->rosterIndex + 1},
                                                             {TEXT_PARAM_CODED1, professions.Ptr()},
                                                             {TEXT_PARAM_CODED1 + 1, name.Ptr()}});
        else
            TextBufferEncode(&title, GM_AC_TEXT_TITLE_OTHER, {{TEXT_PARAM_CODED1, professions.Ptr()},
                                                              {TEXT_PARAM_CODED1 + 1, name.Ptr()}});
        FrameSetTitle(frameId, title.Ptr());
    }

    void OnQueryClose(void*) override {
        // Other windows hear which agent's dialog closes before the parent is told.
        uint32_t record = agentId;
        FrameBroadcastMessage(GM_COMMANDER_UI_HERO_CLOSED, &record, nullptr);
        FrameNotifyParent(frameId, GM_AC_NOTIFY_CLOSED, nullptr, nullptr);
    }

    // Takes two corners and turns them into position and size. A dialog too small for its parts
    // gives crossed corners, which become a size of 0 instead of a negative one; a missing child
    // is skipped.
    void Place(uint32_t code, float x0, float y0, float x1, float y1) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child)
            FrameSetRect(child, FramePoint{x0, y0}, FrameSize{std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    }

    // Lays out upwards from y = 0. With w = 400, h = 80 and a skill bar 40 high, row is 40, bottom
    // 43 and space 37. The doll is a square from (3, 43) to (40, 80). The mode buttons are 33
    // wide, and the last one spans x 367 to 400. The bars start at x = 44 and meet at y = 61.5,
    // energy below and health above.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth;
        const float h = layout->clientHeight;
        // Measured first, at the width left beside the target button, because its height decides
        // how much is left for the doll, the bars and the mode buttons.
        const FrameSize skills = FrameMeasure(FrameGetChild(frameId, GM_AGENT_COMMANDER_CHILD_SKILLS),
                                              FrameSize{std::max(0.0f, w - GM_AC_BUTTON - 2.0f), 0.0f});
        const float row = std::max(GM_AC_BUTTON, skills.height);
        // The bottom row: the target button, 2 units, the skill bar.
        Place(GM_AGENT_COMMANDER_CHILD_TARGET, 0.0f, 0.0f, GM_AC_BUTTON, GM_AC_BUTTON);
        Place(GM_AGENT_COMMANDER_CHILD_SKILLS, GM_AC_BUTTON + 2.0f, 0.0f, w, row);
        // Above it: the doll, the bars and the mode buttons.
        const float bottom = row + 3.0f;
        const float space = std::max(0.0f, h - bottom);
        Place(GM_AGENT_COMMANDER_CHILD_DOLL, 3.0f, h - space, 3.0f + space, h);
        const float side = std::max(0.0f, space - 4.0f);
        const float buttonsY = bottom + (space - side) / 2.0f;
        float x = w;
        // Goes from the last mode to the first, right to left, so mode 0 ends up leftmost. The
        // test comes before the decrement, which lets the unsigned counter stop after 0.
        for (uint32_t mode = CHAR_AI_MODES; mode-- > 0;) {
            Place(GM_AGENT_COMMANDER_CHILD_MODE0 + mode, x - side, buttonsY, x, buttonsY + side);
            x -= side;
        }
        const float barsLeft = 3.0f + space + 4.0f;
        // x is now the left edge of mode 0's button, so this must come after the loop; the bars
        // take what is left between doll and buttons.
        const float barsRight = x - 2.0f;
        const float middle = bottom + space / 2.0f;
        Place(GM_AGENT_COMMANDER_CHILD_HEALTH, barsLeft, middle, barsRight, h);
        Place(GM_AGENT_COMMANDER_CHILD_ENERGY, barsLeft, bottom, barsRight, middle);
        // The effects bars hang under the dialog.
        const float high = std::min(GM_AC_MAX_EFFECTS, skills.height);
        // Negative y lies below the client area. With a skill bar 40 high, high is 26: this bar
        // spans -35 to -9 and the low one -78 to -38, 3 units beneath it.
        Place(GM_AGENT_COMMANDER_CHILD_EFFECTS_HIGH, 0.0f, -9.0f - high, w, -9.0f);
        Place(GM_AGENT_COMMANDER_CHILD_EFFECTS_LOW, 0.0f, -12.0f - high - skills.height, w, -12.0f - high);
    }
};

}  // namespace

// Gives the file-local procedure a name that other code can link to; the dialog creates its mode
// buttons through it.
int AgentCommanderAiModeBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmAcModeButtonProc(hdr, param, out);
}

int AgentCommanderTargetBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmAcTargetButtonProc(hdr, param, out);
}

// Answers the dialog's own messages and the broadcasts registered in OnCreate, and leaves the rest
// to UiCtlInstanceRun.
int AgentCommanderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GM_COMMANDER_MSG_AGENT:
        static_cast<GmAgentCommander*>(UiCtlInstanceFromMsg(hdr))->SetAgent((uint32_t)(uintptr_t)param);
        return 1;
    // The pointer leads into the dialog's own buffer, which the next Retitle writes again; null
    // means that no title was set.
    case GM_COMMANDER_MSG_GET_TITLE: {
        auto* dialog = static_cast<GmAgentCommander*>(UiCtlInstanceFromMsg(hdr));
        *static_cast<const CodedString**>(out) = dialog->title.Count() ? dialog->title.Ptr() : nullptr;
        return 1;
    }
    case GM_COMMANDER_UI_HERO_IS_OPEN: {
        const auto* query = static_cast<const GmCommanderQuery*>(param);
        auto* dialog = static_cast<GmAgentCommander*>(UiCtlInstanceFromMsg(hdr));
        // Writes 1 on a match and otherwise leaves the answer alone, so several open dialogs can
        // answer one query. The asker has to preset it. A dialog without an agent does not match,
        // even if asked for agent 0.
        if (query && query->out && dialog->agentId && query->agent == dialog->agentId)
            *query->out = 1;
        return 1;
    }
    case 0x10000014:
    case 0x1000001D:
    case CHAR_MSG_AGENT_NAME:
    case GM_HERO_COMMANDER_UI_RETITLE: {
        auto* dialog = static_cast<GmAgentCommander*>(UiCtlInstanceFromMsg(hdr));
        // These messages carry a pointer to the id of the agent concerned; dialogs for other
        // agents keep their title.
        if (param && dialog->agentId && *static_cast<const uint32_t*>(param) == dialog->agentId)
            dialog->Retitle();
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<GmAgentCommander>(hdr, param, out);
}
