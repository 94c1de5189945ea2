// The character view's status word shown: dying and death, resurrection,
// stance and sitting poses, the aura and the model effects of the status,
// and knock-downs with their fall, lying and getting up.
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharenv.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/const/consteffect.h"

namespace {

constexpr uint32_t AV_CHAR_MSG_STATUS = 0x10000009;
constexpr uint32_t AV_CHAR_MSG_DIED = 0x1000008B;
constexpr uint32_t AV_CHAR_MSG_RESURRECTED = 0x1000008C;
// Status bits whose change is broadcast. Bit 0x8000 is among them, while sitting (0x1000) and the
// two poses are not, so a change of those alone sends no message.
constexpr uint32_t AV_CHAR_STATUS_SHOWN = 0x80008892;
constexpr uint32_t AV_CHAR_STATUS_EFFECT = 0x4;
constexpr uint32_t AV_CHAR_STATUS_AURA = 0x200;
constexpr uint32_t AV_CHAR_STATUS_SITTING = 0x1000;
constexpr uint32_t AV_CHAR_STATUS_POSE1 = 0x2000;
constexpr uint32_t AV_CHAR_STATUS_POSE0 = 0x4000;
constexpr uint32_t AV_CHAR_STATUS_WEAPON_MODEL = 0x8000;
// Covers bits 16 to 30; bit 31 is left out and belongs to the broadcast mask instead.
constexpr uint32_t AV_CHAR_STATUS_BUNDLE = 0x7FFF0000;
// Only a priority above this value resists a knock-down or a get-up; a row at exactly 513 still
// gives way.
constexpr uint32_t AV_CHAR_KNOCK_PRIORITY = 513;
constexpr uint32_t AV_CHAR_STATUS_NO_ITEM = 46;
// The aura of status bit 0x200.
constexpr uint32_t AV_CHAR_AURA_FILE = 0x1D4C5;
// Sitting sequences by the sit pose byte (1..5; 0 the plain sitting).
constexpr uint32_t s_avCharSitPoses[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

void AvCharPlayResolved(CAgentChar* view, uint32_t animation) {
    // A row that does not resolve is still passed on with sequence -1, so the view's current row
    // changes even when there is no sequence to show. The duration is passed as 0.
    AvCharAnimPlaySeq(view, animation, AvCharAnimResolve(view, animation), 0);
}

bool AvCharBundleState(const CAgentChar* view) {
    return (view->m_dataVisible.statusFlags & AV_CHAR_STATUS_BUNDLE) != 0;
}

// The hands of a non-player emptied as it dies.
void AvCharEmptyHands(CAgentChar* view) {
    if (view->m_mainItemType != AV_CHAR_STATUS_NO_ITEM) {
        // The main hand goes first while the off hand may still be full: with both hands filled
        // the weapon kind is reported as 0, 1 here and as 0, 0 in the second step.
        AvCharUpdateWeaponKind(view, 0, view->m_offItemType != AV_CHAR_STATUS_NO_ITEM ? 1 : 0);
        if (AvCharBundleState(view))
            AvCharApplyBundle(view);
        else if (view->m_dataVisible.statusFlags & AV_CHAR_STATUS_WEAPON_MODEL)
            AvCharApplyWeaponModel(view);
        AvCharClearHand(view, 0);
    }
    if (view->m_offItemType != AV_CHAR_STATUS_NO_ITEM) {
        AvCharUpdateWeaponKind(view, 0, 0);
        if (AvCharBundleState(view))
            AvCharApplyBundle(view);
        AvCharClearHand(view, 1);
    }
}

// A non-player takes its weapons again as it rises.
void AvCharRestoreHands(CAgentChar* view) {
    const AvTestHooks* env = IAvHooks();
    const uint32_t main = env->weaponSlot(view->m_agentId, 0);
    const uint32_t off = env->weaponSlot(view->m_agentId, 1);
    // A slot value of 0 means nothing is held there, so that hand is left alone.
    if (main)
        AvCharSetEquippedItem(view, 0, main);
    if (!off)
        return;
    uint32_t fileId = 0, type = 0;
    // The main hand is already set by now, so an unknown off-hand item costs only the off hand: it
    // is logged and the rest of the resurrection goes on.
    if (!IAvCharHooks()->itemGet(off, &fileId, &type)) {
        LogMsgA(LOG_DIAGNOSTIC, "(AgentId=%d) equipped unreported item #%d", (int)view->m_agentId, (int)off);
        return;
    }
    AvCharUpdateWeaponKind(view, main, off);
    // While a bundle is carried it is applied again in place of the off-hand item.
    if (AvCharBundleState(view))
        AvCharApplyBundle(view);
    else
        AvCharSetEquippedItem(view, 1, off);
}

void AvCharSetDead(CAgentChar* view, uint32_t flags) {
    const bool dead = (flags & AV_CHAR_STATUS_DEAD) != 0;
    // Must run while the view still holds the old status word, because it asserts that the dead
    // bit really changes. AvCharApplyStatus therefore calls it before storing the new word.
    ASSERT_TEXT(dead != ((view->m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD) != 0),
                "(status & CHAR_STATUS_DEAD) != m_dataVisible.TestStatus(CHAR_STATUS_DEAD)");
    if (dead) {
        // Written here and not left to AvCharApplyStatus, which stores the whole word only after
        // all the steps below have run.
        view->m_dataVisible.statusFlags |= AV_CHAR_STATUS_DEAD;
        view->m_dataVisible.energy.value = view->m_dataVisible.energy.shown = 0;
        view->m_dataVisible.health.value = view->m_dataVisible.health.shown = 0;
        if (view->m_allegiance != 1)
            AvSelectOnViewGone(view->m_agentId, false);
        AvCharLinkFadeAll(view, 1);
        AvCharEndHitFlash(view);
        if (!view->m_playerId)
            AvCharEmptyHands(view);
        AvCharReleaseItemSpawns(view);
        view->m_animState &= ~AV_CHAR_STATE_BLOCKED;
        // Marks the time between dying and lying dead. AvCharCompleteDeath replaces it with
        // AV_CHAR_DEAD.
        view->m_charFlags |= AV_CHAR_DEATH_PENDING;
        if (view->m_wake) {
            // The release gets only the view, so it is called while m_wake is still set; the
            // pointer is cleared afterwards.
            AvCharWakeRelease(view);
            view->m_wake = nullptr;
        }
        if (AvCharBundleState(view))
            AvCharApplyBundle(view);
        return;
    }

    view->m_dataVisible.statusFlags &= ~AV_CHAR_STATUS_DEAD;
    const IAgentView::CCharStat& health = view->m_dataVisible.health;
    // Takes the smaller of the two health figures, both of which death set to 0. A value of 0 with
    // 40 shown gives 0 and logs nothing. The check only logs and does not reset the health.
    const float shown = health.value < health.shown ? health.value : health.shown;
    if (shown != 0)
        LogMsgA(LOG_DIAGNOSTIC, "Health non-zero on resurrect (agent %u)", view->m_agentId);
    if (!view->m_playerId)
        AvCharRestoreHands(view);
    if (view->m_playerId) {
        const uint32_t type = AvMapGetMissionType();
        if (type == 3 || type == 19)
            AvCharLinkTeamMarker(view);
    }
    // Clears both flags because a resurrection may come before AvCharCompleteDeath has run, with
    // only the pending one set.
    view->m_charFlags &= ~(AV_CHAR_DEATH_PENDING | AV_CHAR_DEAD);
    // Takes back the ground alignment that AvCharCompleteDeath turned on.
    AvViewSetGroundAligned(view, false);
    AvManagerApplyPlateMasks(view);
    AvCharShadowFadeOut(view, 0);
    AvCharPlayResolved(view, 34);
    if (view->m_charFlags & AV_CHAR_PLAYER_AGENT)
        IAvBroadcastValue(AV_CHAR_MSG_RESURRECTED, view->m_agentId);
    AvViewRefreshPlate(view, view->m_flags, view->m_flags, true);
    AvSelectOnViewReplaced(view->m_agentId);
    if (AvCharBundleState(view))
        AvCharApplyBundle(view);
}

}  // namespace

void AvCharApplyStatus(CAgentChar* view, uint32_t flags) {
    // The old word is kept in a local because the steps below change the view's word as they go.
    const uint32_t old = view->m_dataVisible.statusFlags;
    if (flags == old)
        return;
    // Holds just the bits that differ: going from 0x1000 to 0x3000 gives 0x2000, so only the step
    // for that pose runs and the sitting is not played again.
    const uint32_t diff = flags ^ old;
    const uint32_t changed = diff & AV_CHAR_STATUS_SHOWN;
    IAgentView::CCharData& visible = view->m_dataVisible;
    if ((diff & AV_CHAR_STATUS_EFFECT) && view->m_model) {
        if (flags & AV_CHAR_STATUS_EFFECT)
            IAvHooks()->modelAddEffect(view->m_model, 3);
        else
            IAvHooks()->modelRemoveEffect(view->m_model, 3);
    }
    // Death and resurrection come before the poses, so a pose changed in the same update is played
    // after the resurrection's row 34 and becomes the current row.
    if (diff & AV_CHAR_STATUS_DEAD)
        AvCharSetDead(view, flags);
    if (diff & AV_CHAR_STATUS_SITTING) {
        // The bit is known to differ, so flipping it gives the new value. Standing up plays row 16
        // only if AvCharSetSitting has not set AV_CHAR_SITTING.
        visible.statusFlags ^= AV_CHAR_STATUS_SITTING;
        if (flags & AV_CHAR_STATUS_SITTING)
            AvCharPlayResolved(view, 14);
        else if (!(view->m_charFlags & AV_CHAR_SITTING))
            AvCharPlayResolved(view, 16);
    }
    if (diff & AV_CHAR_STATUS_POSE1) {
        visible.statusFlags ^= AV_CHAR_STATUS_POSE1;
        AvCharPlayResolved(view, (flags & AV_CHAR_STATUS_POSE1) ? 10 : 11);
    }
    if (diff & AV_CHAR_STATUS_POSE0) {
        visible.statusFlags ^= AV_CHAR_STATUS_POSE0;
        AvCharPlayResolved(view, (flags & AV_CHAR_STATUS_POSE0) ? 8 : 9);
    }
    if (diff & AV_CHAR_STATUS_BUNDLE) {
        // All fifteen bits are replaced together, since several may change at once and flipping
        // the whole mask would give a wrong number. This must precede AvCharApplyBundle, which
        // reads the view's word.
        visible.statusFlags = (visible.statusFlags & ~AV_CHAR_STATUS_BUNDLE) | (flags & AV_CHAR_STATUS_BUNDLE);
        AvCharApplyBundle(view);
        AvCharApplyWeaponModel(view);
    }
    if (diff & AV_CHAR_STATUS_WEAPON_MODEL) {
        // When the bundle changed too, the weapon model was applied just above with the old bit;
        // this second call shows the new one.
        visible.statusFlags ^= AV_CHAR_STATUS_WEAPON_MODEL;
        AvCharApplyWeaponModel(view);
    }
    if (diff & AV_CHAR_STATUS_AURA) {
        if (flags & AV_CHAR_STATUS_AURA)
            AvCharLinkAura(view);
        else
            AvCharLinkFade(view, 6);
    }
    // Stores the bits that no step wrote, such as the effect and the aura. Without this the next
    // update would see them as changed again.
    visible.statusFlags = flags;
    if (changed) {
        // The message carries the agent, the new values of the broadcast bits and which of them
        // changed. It goes out after the new word is stored, so a listener that reads the view
        // sees the new state.
        const uint32_t msg[3] = {view->m_agentId, flags & AV_CHAR_STATUS_SHOWN, changed};
        IAvHooks()->broadcast(AV_CHAR_MSG_STATUS, msg, sizeof(msg), 0);
    }
}

// Second half of a death begun by AvCharSetDead: the pending flag gives way to the final one,
// queued work is flushed and the view settles into row 62.
void AvCharCompleteDeath(CAgentChar* view) {
    view->m_animState &= ~AV_CHAR_STATE_BLOCKED;
    view->m_charFlags &= ~AV_CHAR_DEATH_PENDING;
    AvCharCombatLeave(view, true);
    view->m_charFlags |= AV_CHAR_DEAD;
    AvManagerApplyPlateMasks(view);
    view->Flush();
    AvViewSetGroundAligned(view, true);
    AvCharPlayResolved(view, 62);
    AvViewRefreshPlate(view, view->m_flags, view->m_flags, true);
    AvSelectOnViewReplaced(view->m_agentId);
}

void AvCharDyingEnded(CAgentChar* view) {
    view->FreeEverything();
    // The view is still read after FreeEverything, so that call must leave the object itself and
    // its agent id intact.
    if (view->m_charFlags & AV_CHAR_PLAYER_AGENT)
        IAvBroadcastValue(AV_CHAR_MSG_DIED, view->m_agentId);
    AvCharShadowFadeOut(view, 5.0f);
}

// Fits a fall, a time on the ground and a rise into the given seconds. The fall starts at once and
// the rise is left to a trigger of type 19, which AvCharGetUp answers. With a fall of 1 s, a rise
// of 1.5 s and 4 s in all, the trigger is set for 2.5 s.
void AvCharKnockDown(CAgentChar* view, float seconds) {
    // The time comes from the server: no number, a negative or an endless
    // one is refused.
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        LogMsgA(LOG_WARNING, "Character view %u: knock-down of %g s refused", view->m_agentId, (double)seconds);
        return;
    }
    if (AvCharAnimPriority(view->m_animation) > AV_CHAR_KNOCK_PRIORITY)
        return;
    const int32_t fallSeq = AvCharAnimResolve(view, 56);
    const int32_t riseSeq = AvCharAnimResolve(view, 58);
    // Without both sequences the time cannot be split, so row 58 alone is given the full time and
    // no trigger is added.
    if (fallSeq < 0 || riseSeq < 0) {
        AvCharAnimPlaySeq(view, 58, riseSeq, seconds);
        return;
    }
    float fall = AvCharAnimLength(view, fallSeq);
    float rise = AvCharAnimLength(view, riseSeq);
    if (fall + rise > seconds) {
        // Shortens both parts alike when they do not fit: a fall of 1 s and a rise of 3 s in 2 s
        // give a scale of 0.5, so 0.5 s and 1.5 s. The sum is above seconds, which is not
        // negative, so the divisor is never 0.
        const float scale = seconds / (fall + rise);
        fall *= scale;
        rise *= scale;
    }
    // A character falling or lying (rows 56 and 57) is not thrown down again. Its earlier get-up
    // trigger is cancelled instead, as it would raise the character before the new time is over.
    const bool down = (view->m_animState & AV_CHAR_STATE_KNOCKED) && (view->m_animation == 56 || view->m_animation == 57);
    if (!down)
        AvCharAnimPlaySeq(view, 56, fallSeq, fall);
    else
        view->CancelFirstTrigger(19);
    uint32_t riseWord;
    static_assert(sizeof(riseWord) == sizeof(rise), "float key");
    // The trigger key is an integer, so the float's bits are copied, not its value: 1.0 travels as
    // 0x3F800000. Converting the number would lose the fraction.
    memcpy(&riseWord, &rise, sizeof(riseWord));
    view->AddTrigger(seconds - rise, 19, riseWord, 0);
}

void AvCharGetUp(CAgentChar* view, IAgentView::CTrigger* trigger) {
    // If another animation has taken over since the fall, the knocked bit is clear and the late
    // trigger does nothing.
    if (!(view->m_animState & AV_CHAR_STATE_KNOCKED) ||
        AvCharAnimPriority(view->m_animation) > AV_CHAR_KNOCK_PRIORITY)
        return;
    float rise;
    // Turns the key back into the rise time that AvCharKnockDown stored, already shortened if the
    // knock-down was brief.
    memcpy(&rise, &trigger->m_keyA, sizeof(rise));
    const int32_t riseSeq = AvCharAnimResolve(view, 58);
    if (riseSeq >= 0)
        AvCharAnimPlaySeq(view, 58, riseSeq, rise);
    else
        AvCharAnimIdle(view);
}

void AvCharSetSitting(CAgentChar* view, bool on) {
    if (!on) {
        if (!(view->m_charFlags & AV_CHAR_SITTING))
            AvCharPlayResolved(view, 16);
        return;
    }
    view->m_charFlags |= AV_CHAR_SITTING;
    const uint8_t pose = view->m_dataVisible.sitPose;
    // The server's pose byte above the table's five shows the plain sitting.
    if (pose >= 1 && pose <= 5) {
        // Poses count from 1 and the table from 0, so pose 1 takes the first entry. If the
        // sequence is not found, the plain sitting below is used.
        const int32_t sequence = AvCharAnimSequenceOf(view, s_avCharSitPoses[pose - 1]);
        if (sequence >= 0) {
            // A pose is still played under row 16, so code that looks at the current row sees the
            // same sitting whichever sequence is shown.
            AvCharAnimPlaySeq(view, 16, sequence, 0);
            return;
        }
    }
    AvCharPlayResolved(view, 16);
}

void AvCharLinkAura(CAgentChar* view) {
    wchar_t path[3];
    // The first number is the one AvCharApplyStatus passes to AvCharLinkFade when the aura ends,
    // so the two must stay equal. If no path can be made, no link is added.
    if (FileIdToPath(AV_CHAR_AURA_FILE, path))
        AvCharLinkAdd(view, 6, 0, path, 1.0f, 3);
}

void AvCharSetGlowView(CAgentChar* view, uint32_t glow) {
    // The glow id comes from the server.
    if (glow >= CONST_GLOWS) {
        LogMsgA(LOG_WARNING, "Character view %u: glow %u past the table", view->m_agentId, glow);
        return;
    }
    // Set even when there is no model yet; in that case the flags are all that is kept, as the
    // glow id itself is not stored.
    view->m_charFlags |= AV_CHAR_TINT | AV_CHAR_GLOW;
    if (!view->m_model)
        return;
    IAvHooks()->modelAddEffect(view->m_model, 10);
    // Bytes 4, 5 and 6 of the glow's row: its colour word from the lowest
    // byte up.
    const uint32_t color = ConstGlowGet(glow)->color;
    // Scales each byte to the range 0 to 1. A colour word of 0x00FF8000 gives 0, about 0.502 and
    // 1; its top byte is ignored and the fourth value is fixed at 1.
    const float values[4] = {(float)(color & 0xFF) / 255.0f, (float)((color >> 8) & 0xFF) / 255.0f,
                             (float)((color >> 16) & 0xFF) / 255.0f, 1.0f};
    IAvCharHooks()->modelSetParam(view->m_model, 0, values);
}
