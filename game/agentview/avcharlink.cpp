// What decorates a character's model: link objects (models linked at its
// points, faded out on request), effect models that wait for their files
// and then become ghosts or links, the NPC bang, emotes with their props
// and level effects, the voice with its lip-sync, and footsteps.
#include <cstring>
#include <limits>
#include <new>
#include <vector>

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
#include "game/agentview/avstandin.h"
#include "game/const/consteffect.h"

namespace {

// Hangs extra models, ghosts and sounds on a character view, with the model, sound and map work
// going through the hook table of IAvCharHooks. Link objects sit in the view's own list; one with
// a fade-out time is marked fading and freed later by trigger 21. An effect request becomes a
// pending record, which is turned into a ghost or a linked model at once when its file is ready,
// or else waits in one list shared by all views until AvCharUpdatePending finds it loaded. Pending
// records keep a plain pointer to their view, so AvCharPendingDrop must run before that view goes
// away. Emotes, level effects and footsteps feed these same two paths, while the voice keeps its
// own two sound handles on the view.
constexpr float AV_CHAR_FOREVER = std::numeric_limits<float>::infinity();
constexpr uint32_t AV_CHAR_POINT_HEAD = 0x8EBF;
constexpr uint32_t AV_CHAR_POINT_RIGHT = 0x5F19EA9B;
constexpr uint32_t AV_CHAR_POINT_LEFT = 0x0932B878;
constexpr uint32_t AV_CHAR_POINT_MARKER = 0x9A20;
constexpr uint32_t AV_CHAR_POINT_BACK = 0x2AE38F;
// Not a point on the character but a key that an effect model can report: AvCharCreateGhost
// answers it by linking one model at the left point and a second copy at the right one.
constexpr uint32_t AV_CHAR_KEY_BOTH_HANDS = 0x1D0CF4FE;
constexpr uint32_t AV_CHAR_FOOT_RIGHT = 0x5F19F6F2;
constexpr uint32_t AV_CHAR_FOOT_LEFT = 0x0932A411;
constexpr uint32_t AV_CHAR_SEQ_TALK = 0x339EC012;
constexpr uint32_t AV_CHAR_SEQ_DANCE = 0x43394F1D;
constexpr uint32_t AV_CHAR_SEQ_CHEER = 0x31939CBB;
// On this map AvCharFootstep ignores the in-water flag and asks the map for the surface instead.
constexpr uint32_t AV_CHAR_MAP_DRY_WATER = 677;
// Placement bits of a pending record. This one is only a wish: AvCharCreateGhost still makes a
// ghost when the model has no link key, when its class flags hold 0x200 or when the view has no
// model.
constexpr uint32_t AV_CHAR_PLACE_LINK = 1;
constexpr uint32_t AV_CHAR_PLACE_SCALE = 2;
constexpr uint32_t AV_CHAR_PLACE_FOLLOW = 4;
constexpr uint32_t AV_CHAR_PLACE_POINT = 8;
// Flags of AvCharLinkAdd; the callers below pass 3, which is both: no duplicate, and no waiting
// for the file.
constexpr uint32_t AV_CHAR_LINK_ONE = 1;
constexpr uint32_t AV_CHAR_LINK_NOW = 2;

// Game data of the decorations: the team marker, the emote props (by
// profession 1..10, then the default), the dance effects (professions 7
// and 8, by sex), the level effects of actions 6, 7 and 8, and the footstep
// effects of surfaces 4, 44, 24 and 48.
constexpr uint32_t AV_CHAR_MARKER_FILE = 0x1D4C6;
// Indexed by profession minus 1, so profession 9 takes entry 8 (0x1D4D8); entry 10 serves a
// profession outside 1 to 10.
constexpr uint32_t s_avCharPropFiles[11] = {0x1D4D0, 0x1D4D1, 0x1D4D2, 0x1D4D3, 0x1D4D4, 0x1D4D5,
                                            0x1D4D6, 0x1D4D7, 0x1D4D8, 0x1D4D9, 0x1D4DA};
// The first index is profession minus 7, the second is 1 when the sex flag is set: profession 8
// with the flag takes 0x1D4E3.
constexpr uint32_t s_avCharDanceFiles[2][2] = {{0x1D4E0, 0x1D4E1}, {0x1D4E2, 0x1D4E3}};
constexpr uint32_t s_avCharLevel6Files[2] = {0x1D4F0, 0x1D4F1};
constexpr uint32_t s_avCharLevel7Files[5] = {0x1D4F2, 0x1D4F3, 0x1D4F4, 0x1D4F5, 0x1D4F6};
constexpr uint32_t s_avCharLevel8Files[12] = {0x1D500, 0x1D501, 0x1D502, 0x1D503, 0x1D504, 0x1D505,
                                              0x1D506, 0x1D507, 0x1D508, 0x1D509, 0x1D50A, 0x1D50B};
struct AvCharStepEffect {
    uint32_t surface;
    uint32_t file;
};
constexpr AvCharStepEffect s_avCharStepEffects[] = {{4, 0x1D510}, {44, 0x1D511}, {24, 0x1D512}, {48, 0x1D513}};

// Action 6's sequences by profession (0..10, 11 the others) and sex.
constexpr uint32_t s_avCharLevelSeq[2][12] = {
    {0x3730E023, 0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742, 0x3730E013, 0x352AB742,
     0x3730E015, 0xD18C4B3A, 0xD559E6F2, 0x3730E023},
    {0x3730E023, 0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5, 0x51A96BB6, 0x3730E015,
     0x3730E015, 0xD18C4B39, 0xD559E6F2, 0x3730E023},
};

// An effect model waiting for its file.
struct PendingGhost {
    // Linked only while the record waits for its file. AvCharPendingFree relies on this to know
    // whether the record was counted.
    TLink<PendingGhost> link;
    CAgentChar* view;
    float parameter;
    // The archive id taken from the file name. It is what survives the wait: AvCharUpdatePending
    // builds the name again from it, so a waiting record must have a non-zero id.
    uint32_t fileId;
    wchar_t filename[3];
    // True while filename holds a usable name; cleared when the record is queued and set again
    // once the file has loaded. AvCharCreateGhost asserts it.
    bool named;
    uint32_t placement;
    uint32_t sequence;
    uint32_t secondParameter;
    uint32_t ghostFlags;
    uint32_t modelFlags;
    MathVec3 position;
    uint32_t target;
};

// Spare records of one type: taken back in use without the heap once the
// fight has warmed up.
template <typename T>
class TAvCharPool {
public:
    // Gives a record in its initial state, from the spares when there is one and from the heap
    // otherwise. The caller must hand it back through Give and not delete it.
    T* Take() {
        if (m_spare.empty())
            return new T{};
        T* record = m_spare.back();
        m_spare.pop_back();
        // Give has already run the destructor, so the spare is bare memory and a new object has to
        // be constructed in it. This also keeps values of the previous use from leaking into the
        // next.
        new (record) T{};
        return record;
    }
    // Ends the object's life but keeps its memory. The callers unlink the record from its list
    // first, as the same memory may be handed out again by the next Take.
    void Give(T* record) {
        record->~T();
        m_spare.push_back(record);
    }

private:
    std::vector<T*> m_spare;  // lives to the end of the process
};

// The endless dancer ghost of one agent. It is kept by agent id and not by view, so it can be
// released with the id alone.
struct AvCharEmoteEffect {
    uint32_t agentId;
    AvGhost* ghost;
};

// State shared by all views. The two in-use counts cover each record between Take and Give,
// whereas waitingCount covers only the pending records in the list; an effect whose file is ready
// raises pendingInUse briefly and leaves waitingCount alone.
struct AvCharLinkState {
    LIST_DECLARE(PendingGhost, link) waiting;
    uint32_t waitingCount = 0;
    std::vector<AvCharEmoteEffect> emotes;
    uint32_t linksInUse = 0;
    uint32_t pendingInUse = 0;
    TAvCharPool<IAgentView::LinkObject> links;
    TAvCharPool<PendingGhost> pending;
};

// Created on first use and deliberately not destroyed, so views torn down late in the process can
// still return their records.
AvCharLinkState& AvCharLinks() {
    static AvCharLinkState* state = new AvCharLinkState;  // lives to the end of the process
    return *state;
}

bool AvCharIsPlayer(const CAgentChar* view) {
    return (view->m_charFlags & AV_CHAR_PLAYER_AGENT) != 0;
}

// Id 0 means there is no file and gives false, leaving path unwritten. The buffer holds two
// characters and the terminator.
bool AvCharPath(uint32_t fileId, wchar_t path[3]) {
    return fileId && FileIdToPath(fileId, path);
}

// The point a link object's model is linked at.
uint32_t AvCharLinkPoint(uint32_t kind, HModel model, uint32_t index) {
    uint32_t point;
    switch (kind) {
    case 0:
    case 9:
        point = AV_CHAR_POINT_RIGHT;
        break;
    case 2:
        point = AV_CHAR_POINT_MARKER;
        break;
    case 3:
        point = AV_CHAR_POINT_HEAD;
        break;
    case 4:
    case 5:
    case 7:
        point = index ? AV_CHAR_POINT_RIGHT : AV_CHAR_POINT_LEFT;
        break;
    case 8:
        point = AV_CHAR_POINT_LEFT;
        break;
    case 10:
        point = AV_CHAR_POINT_BACK;
        break;
    default:
        point = IAvCharHooks()->modelLinkKey(model);
        break;
    }
    return point ? point : AV_CHAR_POINT_HEAD;
}

// Unlinks and closes the models, then returns the record to the pool. Null entries are skipped,
// since a kind may use one model or a creation may have failed. The object pointer must not be
// used afterwards, so loops over the list fetch the next object beforehand.
void AvCharLinkFree(CAgentChar* view, IAgentView::LinkObject* object) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    for (uint32_t i = 0; i < 2; ++i) {
        if (!object->models[i])
            continue;
        // The character's own model may already be gone; then there is nothing to unlink from, but
        // the handle must still be closed.
        if (view->m_model)
            hooks->modelUnlink(view->m_model, object->points[i], object->models[i]);
        hooks->modelClose(object->models[i]);
    }
    object->link.Unlink();
    AvCharLinks().links.Give(object);
    --AvCharLinks().linksInUse;
}

// Fades the object out, or frees it at once.
void AvCharLinkLetGo(CAgentChar* view, IAgentView::LinkObject* object, bool immediate) {
    float fade = 0;
    if (!immediate) {
        // The longest fade of the two models decides: with 0.5 and 1.5 seconds the object stays
        // for 1.5, so neither is cut off early.
        for (HModel model : object->models) {
            if (!model)
                continue;
            const float t = IAvCharHooks()->modelFadeOutTime(model);
            if (t > fade)
                fade = t;
        }
    }
    // No model has a fade-out time, or the caller asked for immediate removal: no trigger is set
    // and the object is freed before this returns.
    if (!(fade > 0)) {
        AvCharLinkFree(view, object);
        return;
    }
    // A fading object stays in the view's list until AvCharLinkTrigger gets trigger 21 with the
    // same kind and key. The mark keeps a second removal from setting another trigger and lets a
    // new object of the same kind and key be added meanwhile.
    object->fading = 1;
    view->AddTrigger(fade, 21, object->kind, object->key);
}

// Fills a record without queuing it. The caller sets flags, position and target and then passes it
// to AvCharStartPending, which takes it over.
PendingGhost* AvCharPendingNew(CAgentChar* view, const wchar_t* file, uint32_t sequence, float parameter,
                               uint32_t placement) {
    PendingGhost* p = AvCharLinks().pending.Take();
    ++AvCharLinks().pendingInUse;
    p->view = view;
    p->parameter = parameter;
    p->sequence = sequence;
    p->placement = placement;
    p->filename[0] = file[0];
    // The second character is read only when the first is not the terminator, so an empty name is
    // not read past its end.
    p->filename[1] = file[0] ? file[1] : 0;
    p->filename[2] = 0;
    p->named = true;
    return p;
}

void AvCharPendingFree(PendingGhost* p) {
    // Must be tested before the unlinking below: only a queued record was added to the two waiting
    // counts, and one started at once would otherwise push them below their true value.
    if (p->link.IsLinked()) {
        --p->view->m_pendingCount;
        --AvCharLinks().waitingCount;
    }
    p->link.Unlink();
    AvCharLinks().pending.Give(p);
    --AvCharLinks().pendingInUse;
}

// Makes the model of a record and gives it to a ghost or links it to the character. The record
// stays the caller's to free, also when the model can't be made. Models linked here do not enter
// the view's list of link objects, so the AvCharLink removal functions don't reach them.
void AvCharCreateGhost(PendingGhost* p) {
    ASSERT_TEXT(p->named, "pending.filename");
    const AvCharTestHooks* hooks = IAvCharHooks();
    CAgentChar* view = p->view;
    // Bit 2 is set in both cases; ghost flag 4 adds bit 8 as well, since 0xA is 8 | 2.
    const uint32_t modelFlags = (p->ghostFlags & 4) ? p->modelFlags | 0xA : p->modelFlags | 2;
    HModel model = hooks->modelCreate(p->filename, &p->position.x, modelFlags);
    if (!model) {
        LogMsgA(LOG_WARNING, "Character view %u: effect model %u not made", view->m_agentId, p->fileId);
        return;
    }
    hooks->modelSetRenderFlags(model, 2);
    const uint32_t classFlags = hooks->modelClassFlags(model);
    const uint32_t linkKey = hooks->modelLinkKey(model);
    // A ghost plays its sequence once (duration 0: the sequence's own
    // length); only the dance plays for ever.
    if (!(p->placement & AV_CHAR_PLACE_LINK) || !linkKey || (classFlags & 0x200) || !view->m_model) {
        const uint32_t flags = p->ghostFlags | 2;
        // A ghost with a world point stays independent of the agent: following and aiming below
        // apply only to one created at the agent.
        AvGhost* ghost = (p->placement & AV_CHAR_PLACE_POINT)
                             ? AvGhostCreateFromModel(model, p->sequence, 0, p->position, flags)
                             : AvGhostCreateAtAgent(model, p->sequence, 0, view->m_agentId, flags);
        ASSERT_TEXT(ghost, "ghost");
        if (!(p->placement & AV_CHAR_PLACE_POINT)) {
            const uint32_t effectFlags = hooks->modelEffectFlags(model);
            if ((p->placement & AV_CHAR_PLACE_FOLLOW) || (effectFlags & 0x10) || (p->ghostFlags & 8) ||
                (classFlags & 0x200))
                AvGhostFollowAgent(ghost, view->m_agentId);
            // The target is an agent id that may have become invalid while the file was loading,
            // so it is checked now and not when the effect was asked for.
            if (p->target && IAvHooks()->agentIsValid(p->target)) {
                if (classFlags & 0x200)
                    AvGhostSetBeamTarget(ghost, p->target);
                else if (effectFlags & 0x20)
                    AvGhostSetFaceTarget(ghost, p->target);
            }
        }
        if (p->secondParameter)
            AvGhostSetParam(ghost, p->secondParameter);
        if (p->placement & AV_CHAR_PLACE_SCALE)
            AvGhostSetScale(ghost, view->Radius() / 14.0f);
    } else if (linkKey == AV_CHAR_KEY_BOTH_HANDS) {
        // The second model is optional: if it can't be made, the first is still linked on the
        // left.
        if (HModel copy = hooks->modelCreate(p->filename, &p->position.x, modelFlags)) {
            hooks->modelSetRenderFlags(copy, 2);
            hooks->modelLink(view->m_model, AV_CHAR_POINT_RIGHT, copy, 3);
            hooks->modelClose(copy);
        }
        hooks->modelLink(view->m_model, AV_CHAR_POINT_LEFT, model, 3);
    } else {
        hooks->modelLink(view->m_model, linkKey, model, 3);
    }
    // Closes the handle from modelCreate on the ghost path as well as on both link paths.
    hooks->modelClose(model);
}

// Takes over the record: it is either created and freed here or put in the waiting list, so the
// caller must not touch it afterwards. A name that yields id 0 can't wait, as there is nothing to
// find it by later, and goes straight to creation.
void AvCharStartPending(PendingGhost* p) {
    const uint32_t fileId = ExtractArchiveFileId(p->filename, nullptr);
    p->fileId = fileId;
    if (fileId && !IAvCharHooks()->modelPreload(p->filename)) {
        AvCharLinkState& s = AvCharLinks();
        CAgentChar* view = p->view;
        // At the limit one record makes room for the new one: 64 waiting becomes 63 here and 64
        // again after the linking below.
        if (view->m_pendingCount >= AV_CHAR_PENDING_MAX) {
            PendingGhost* oldest = s.waiting.Head();
            // Records are appended at the end, so the first match from the head is the view's
            // oldest. There is no end-of-list test because m_pendingCount promises a match;
            // whatever changes the list must keep that count exact.
            while (oldest->view != view)
                oldest = s.waiting.Next(oldest);
            // Logged before the record is freed, since the line reads its file id and the count
            // that still includes it.
            LogMsgA(LOG_WARNING, "Effect model %u of agent %u dropped: %u wait for their files", oldest->fileId,
                    view->m_agentId, view->m_pendingCount);
            AvCharPendingFree(oldest);
        }
        p->named = false;
        p->filename[0] = 0;
        // The list and both counts change together; AvCharPendingFree reverses all three.
        s.waiting.Link(p, LIST_LINK_BEFORE, nullptr);
        ++s.waitingCount;
        ++view->m_pendingCount;
        return;
    }
    AvCharCreateGhost(p);
    AvCharPendingFree(p);
}

// The registered emote effect of an agent (null when none).
AvCharEmoteEffect* AvCharFindEmote(uint32_t agentId) {
    for (AvCharEmoteEffect& e : AvCharLinks().emotes)
        if (e.agentId == agentId)
            return &e;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Link objects.

void AvCharLinkAdd(CAgentChar* view, uint32_t kind, uint32_t key, const wchar_t* file, float scale,
                   uint32_t flags) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    if (view->IsDead() || !view->m_model)
        return;
    // Without AV_CHAR_LINK_NOW a file that isn't loaded means no link at all. Unlike effect models
    // the request is not queued, so the caller has to ask again.
    if (!(flags & AV_CHAR_LINK_NOW) && !hooks->modelPreload(file))
        return;
    if (flags & AV_CHAR_LINK_ONE) {
        // Only kind and key are compared, not the file. A fading object doesn't count, so a
        // decoration can be put back while its predecessor is still going out.
        for (IAgentView::LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            if (o->kind == kind && o->key == key && !o->fading)
                return;
    }
    const float base = hooks->modelBaseScale(view->m_model);
    // The character model's base scale replaces the requested scale and is not multiplied with it:
    // a base of 1.5 and a request of 1.0 give 1.5.
    if (base != 1.0f)
        scale = base;
    IAgentView::LinkObject* object = AvCharLinks().links.Take();
    ++AvCharLinks().linksInUse;
    object->kind = kind;
    object->key = key;
    // Listed before its models exist. If a creation fails the object remains, with a null entry
    // that the removal and fade code skips, and it still counts in AvCharLinkCount.
    view->m_linkObjects.Link(object, LIST_LINK_BEFORE, nullptr);
    const uint32_t count = (kind == 4 || kind == 5 || kind == 7) ? 2 : 1;
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        HModel model = hooks->modelCreate(file, origin, 2);
        if (!model)
            continue;
        // A scale of 0 means the model keeps the scale it was created with, as does 1.
        if (scale != 0 && scale != 1.0f)
            hooks->modelSetScale(model, scale);
        hooks->modelSetRenderFlags(model, 2);
        object->models[i] = model;
        object->points[i] = AvCharLinkPoint(kind, model, i);
        hooks->modelLink(view->m_model, object->points[i], model, 2);
    }
}

// Objects that are already fading are passed over even when immediate is set; their own trigger
// frees them.
void AvCharLinkRemove(CAgentChar* view, uint32_t kind, uint32_t key, bool immediate) {
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        // Read first, because letting the object go may free it on the spot.
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        if (o->kind == kind && o->key == key && !o->fading)
            AvCharLinkLetGo(view, o, immediate);
        o = next;
    }
}

void AvCharLinkFade(CAgentChar* view, uint32_t kind) {
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        if (o->kind == kind && !o->fading)
            AvCharLinkLetGo(view, o, false);
        o = next;
    }
}

// Takes fading objects too. Their triggers may still arrive later and then find nothing to free,
// unless an object of the same kind and key is fading by then.
void AvCharLinkRemoveAll(CAgentChar* view, uint32_t keep) {
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        if (o->kind != keep)
            AvCharLinkFree(view, o);
        o = next;
    }
}

void AvCharLinkFadeAll(CAgentChar* view, uint32_t except) {
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        if (o->kind != except && !o->fading)
            AvCharLinkLetGo(view, o, false);
        o = next;
    }
}

uint32_t AvCharLinkCount(const CAgentChar* view, uint32_t kind) {
    // Without a view the result is the number of link objects in use over all views, and kind is
    // ignored.
    if (!view)
        return AvCharLinks().linksInUse;
    uint32_t count = 0;
    for (IAgentView::LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
        if (kind == AV_CHAR_LINK_ANY || o->kind == kind)
            ++count;
    return count;
}

void AvCharLinkTeamMarker(CAgentChar* view) {
    wchar_t path[3];
    if (AvCharPath(AV_CHAR_MARKER_FILE, path))
        AvCharLinkAdd(view, 2, 0, path, 1.0f, 3);
}

// Shows the bang of a table row, with the row index as the link key. Asking again for the bang
// already shown leaves its model alone, because the loop passes over its key and the add refuses a
// duplicate.
void AvCharSetBangView(CAgentChar* view, uint32_t index) {
    if (index >= CONST_NPC_BANGS) {
        LogMsgA(LOG_WARNING, "Character view %u: bang %u past the table", view->m_agentId, index);
        return;
    }
    AvCharClass cls{};
    IAvHooks()->charClass(view->m_classId, &cls);
    const NpcBangData* row = ConstNpcBangGet(index);
    // Class flag 0x40 wins over 0x80 when both are set; with neither, the first file of the row is
    // used.
    const uint32_t file = (cls.flags & 0x40) ? row->modelFiles[1] : (cls.flags & 0x80) ? row->modelFiles[2]
                                                                                        : row->modelFiles[0];
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        // Bangs of another index fade out while the new one is linked, so for a moment two can be
        // on the model.
        if (o->kind == 3 && o->key != index && !o->fading)
            AvCharLinkLetGo(view, o, false);
        o = next;
    }
    wchar_t path[3];
    if (AvCharPath(file, path))
        AvCharLinkAdd(view, 3, index, path, 1.0f, 3);
    // The flag is changed before the plate masks are applied, here and in AvCharClearBangView:
    // that call gets only the view, so the view must already hold the new state.
    view->m_charFlags |= AV_CHAR_BANG;
    AvManagerApplyPlateMasks(view);
}

void AvCharClearBangView(CAgentChar* view) {
    AvCharLinkFade(view, 3);
    view->m_charFlags &= ~AV_CHAR_BANG;
    AvManagerApplyPlateMasks(view);
}

// ---------------------------------------------------------------------------
// Effect models.

void AvCharPlayEffectModel(CAgentChar* view, const wchar_t* file, uint32_t target) {
    PendingGhost* p = AvCharPendingNew(view, file, 0, 0, AV_CHAR_PLACE_LINK);
    // For a character that is not a player, bit 22 of the character flags moves down to bit 3, so
    // 0x400000 becomes 8; a player gets 8 in any case.
    p->modelFlags = AvCharIsPlayer(view) ? 8 : (view->m_charFlags >> 19) & 8;
    p->target = target;
    // The position is copied now. If the file has to load first, the model is still created with
    // this position and not with where the character stands by then.
    p->position = view->m_position;
    AvCharStartPending(p);
}

void AvCharPlayEffectAt(CAgentChar* view, const wchar_t* file, const MathVec3& point, uint32_t flags) {
    // Without the link bit the model always becomes a ghost at the point. The view serves here as
    // the owner for the waiting limit, the dropping and the log.
    PendingGhost* p = AvCharPendingNew(view, file, 0, 0, AV_CHAR_PLACE_POINT);
    p->ghostFlags = flags;
    p->position = point;
    AvCharStartPending(p);
}

// One pass over the waiting records: each whose file is now loaded is created and freed, and the
// others stay in order for the next pass.
void AvCharUpdatePending() {
    AvStandInRecordStep("AvCharUpdatePending");
    AvCharLinkState& s = AvCharLinks();
    PendingGhost* p = s.waiting.Head();
    while (p) {
        PendingGhost* next = s.waiting.Next(p);
        ASSERT_TEXT(p->fileId, "curr->fileId");
        // The name is rebuilt on each pass, but the record counts as named only once the preload
        // succeeds as well.
        if (FileIdToPath(p->fileId, p->filename) && IAvCharHooks()->modelPreload(p->filename)) {
            p->named = true;
            AvCharCreateGhost(p);
            AvCharPendingFree(p);
        }
        p = next;
    }
}

// With a view, counts the queued records by walking the list. Without one, returns the records in
// use, which includes one being created at that moment.
uint32_t AvCharPendingCount(const CAgentChar* view) {
    AvCharLinkState& s = AvCharLinks();
    if (!view)
        return s.pendingInUse;
    uint32_t count = 0;
    for (PendingGhost* p = s.waiting.Head(); p; p = s.waiting.Next(p))
        if (p->view == view)
            ++count;
    return count;
}

void AvCharPendingDrop(const CAgentChar* view) {
    AvCharLinkState& s = AvCharLinks();
    PendingGhost* p = s.waiting.Head();
    while (p) {
        PendingGhost* next = s.waiting.Next(p);
        // The records are freed without creating anything; a null view empties the whole list.
        if (!view || p->view == view)
            AvCharPendingFree(p);
        p = next;
    }
}

void AvCharRemoveEmoteEffect(uint32_t agentId) {
    std::vector<AvCharEmoteEffect>& emotes = AvCharLinks().emotes;
    for (size_t i = 0; i < emotes.size(); ++i) {
        if (emotes[i].agentId != agentId)
            continue;
        AvGhostRelease(emotes[i].ghost);
        // The last entry fills the gap, so the order is not kept. Returning right after is enough,
        // because AvCharRunEmote registers a dancer only for an agent that has none. The view's
        // AV_CHAR_EMOTE_MODEL flag is left to the caller, as only the id is known here.
        emotes[i] = emotes.back();
        emotes.pop_back();
        return;
    }
}

// ---------------------------------------------------------------------------
// Emotes and level effects.

static void AvCharPlayFileOnView(CAgentChar* view, uint32_t fileId) {
    wchar_t path[3];
    if (AvCharPath(fileId, path))
        AvCharPlayEffectModel(view, path, 0);
}

static uint32_t AvCharEmoteProfession(CAgentChar* view) {
    AvCharClass cls{};
    IAvHooks()->charClass(view->m_classId, &cls);
    uint32_t profession = view->m_dataVisible.primary;
    // The visible profession comes first. The class profession stands in only for classes with a
    // bit of 0x2030, so the result can be 0.
    if (!profession && (cls.flags & 0x2030))
        profession = cls.profession;
    return profession;
}

static uint32_t AvCharClassProfession(CAgentChar* view) {
    AvCharClass cls{};
    IAvHooks()->charClass(view->m_classId, &cls);
    return cls.profession;
}

// Picks the sequence, adds a dancer or prop, then plays the row. Flag 0x10 loops (row 13, else
// 12), 0x8 continues without a restart, 0x2 allows the dancer and 0x4 the prop of a dance, and 0x1
// allows the prop of other emotes. The action is removed on each path out.
static void AvCharRunEmote(CAgentChar* view, IAgentView::ActionChar* action) {
    uint32_t sequence = action->words[0];
    const uint32_t flags = action->words[1];
    const uint32_t variant = action->words[2];
    // A row with a priority above 32 is not interrupted: the emote is dropped, not postponed.
    if (AvCharAnimPriority(view->m_animation) > 32) {
        view->RemoveAction(action);
        return;
    }
    const bool looping = (flags & 0x10) != 0;
    const uint32_t animation = looping ? 13 : 12;
    if (looping) {
        // A continued loop that already plays this very sequence is left running; playing it again
        // would start it over.
        if ((flags & 0x8) && view->m_animation == 13 && view->m_sequenceIndex == AvCharAnimSequenceOf(view, sequence)) {
            view->RemoveAction(action);
            return;
        }
        if (!(flags & 0x8))
            view->m_charFlags |= AV_CHAR_RESTART_SEQ;
    }
    // An emote that doesn't continue the last one ends the agent's dancer first. Its duration is
    // infinite, so it would otherwise go on dancing beside the new emote.
    if (!(flags & 0x8) && AvCharFindEmote(view->m_agentId)) {
        AvCharRemoveEmoteEffect(view->m_agentId);
        view->m_charFlags &= ~AV_CHAR_EMOTE_MODEL;
    }
    // A prop is added only to an untransformed character that doesn't already carry one.
    const bool plain = !view->m_transformId && !(view->m_charFlags & AV_CHAR_EMOTE_PROP);
    if (sequence == AV_CHAR_SEQ_DANCE) {
        const uint32_t profession = AvCharEmoteProfession(view);
        bool danced = false;
        if ((flags & 0x2) && (profession == 7 || profession == 8) && !view->m_transformId &&
            !AvCharFindEmote(view->m_agentId)) {
            const uint32_t sex = (view->m_charFlags & AV_CHAR_SEX) ? 1 : 0;
            wchar_t path[3];
            if (AvCharPath(s_avCharDanceFiles[profession - 7][sex], path)) {
                const float origin[3] = {view->m_position.x, view->m_position.y, view->m_position.z};
                HModel model = IAvCharHooks()->modelCreate(path, origin, 2);
                // Created to play for ever, so it must be registered below:
                // AvCharRemoveEmoteEffect can only find it there to end it.
                AvGhost* dancer = model ? AvGhostCreateAtAgent(model, AV_CHAR_SEQ_DANCE, AV_CHAR_FOREVER,
                                                               view->m_agentId, 2)
                                        : nullptr;
                ASSERT_TEXT(dancer, "dancer");
                AvGhostSetFacing(dancer, view->m_direction);
                AvCharLinks().emotes.push_back({view->m_agentId, dancer});
                view->m_charFlags |= AV_CHAR_EMOTE_MODEL;
                IAvCharHooks()->modelClose(model);
                danced = true;
            }
        }
        // Professions 9 and 10 keep the dance sequence even when the prop itself is not added.
        // Whoever has neither this case nor a new dancer cheers instead of dancing.
        if ((flags & 0x4) && (profession == 9 || profession == 10)) {
            if (plain) {
                wchar_t path[3];
                if (AvCharPath(s_avCharPropFiles[profession - 1], path)) {
                    AvCharLinkAdd(view, 1, 0, path, 1.0f, 3);
                    view->m_charFlags |= AV_CHAR_EMOTE_PROP;
                }
            }
        } else if (!danced) {
            sequence = AV_CHAR_SEQ_CHEER;
        }
    } else if ((flags & 0x1) && plain) {
        const uint32_t profession = AvCharClassProfession(view);
        wchar_t path[3];
        // Here the class profession counts, not the visible one: 4 takes entry 3, while 0 or 12
        // takes the default entry 10.
        if (AvCharPath(s_avCharPropFiles[profession >= 1 && profession <= 10 ? profession - 1 : 10], path)) {
            // Kind 5 is a paired kind, so the prop is linked at both the left and the right point;
            // the dance prop above is kind 1 and uses the model's own link key.
            AvCharLinkAdd(view, 5, 0, path, 1.0f, 3);
            view->m_charFlags |= AV_CHAR_EMOTE_PROP;
        }
    }
    const int32_t index = AvCharAnimSequenceOf(view, sequence);
    (void)variant;
    // The model lacks the sequence, so the character goes to the dead row, its movement or its
    // idle, and not into an emote row with nothing to play.
    if (index < 0) {
        if (view->IsDead()) {
            AvCharAnimPlay(view, 61);
        } else {
            const uint32_t move = AvCharAnimChooseMove(view);
            if (move != AV_CHAR_ANIM_NONE)
                AvCharAnimPlay(view, move);
            else
                AvCharAnimIdle(view);
        }
    } else {
        AvCharAnimPlaySeq(view, animation, index, 0);
        // Recorded so that a later continued loop can be recognised by the comparison near the
        // top.
        view->m_sequenceIndex = index;
    }
    view->RemoveAction(action);
}

// Plays a sequence and a level effect, each independent of the other: a model without the sequence
// still gets its effect.
static void AvCharRunLevelAction(CAgentChar* view, IAgentView::ActionChar* action) {
    const uint32_t code = action->code;
    if (code == 6) {
        uint32_t profession = AvCharClassProfession(view);
        // Professions 0 to 10 index the table directly and anything higher shares column 11, which
        // keeps the index inside the twelve columns.
        if (profession > 10)
            profession = 11;
        const uint32_t sex = (view->m_charFlags & AV_CHAR_SEX) ? 1 : 0;
        const int32_t index = AvCharAnimSequenceOf(view, s_avCharLevelSeq[sex][profession]);
        if (index >= 0)
            AvCharAnimPlaySeq(view, 12, index, 0);
        uint32_t level = action->words[1];
        if (level) {
            // Level 1 takes the first file and 2 or more the second; level 0 plays no effect.
            level = level > 2 ? 2 : level;
            AvCharPlayFileOnView(view, s_avCharLevel6Files[level - 1]);
        }
    } else {
        const int32_t index = AvCharAnimSequenceOf(view, action->words[0]);
        if (index >= 0)
            AvCharAnimPlaySeq(view, 12, index, 0);
        const int32_t level = (int32_t)action->words[1];
        if (code == 7) {
            // One file for each three levels, held to entries 0 to 4: levels up to 5 give 0, 6 to
            // 8 give 1, 9 to 11 give 2, 12 to 14 give 3, and 15 or more give 4. Unlike the other
            // two codes, level 0 plays an effect too.
            int32_t at = (level - 3) / 3;
            at = at < 1 ? 0 : (at > 3 ? 4 : at);
            AvCharPlayFileOnView(view, s_avCharLevel7Files[at]);
        } else if (level) {
            // Level 0 was excluded above; a negative level counts as 1 and one past 12 as 12, so
            // the table index stays within 0 to 11.
            const int32_t at = level < 1 ? 1 : (level > 12 ? 12 : level);
            AvCharPlayFileOnView(view, s_avCharLevel8Files[at - 1]);
        }
    }
    view->RemoveAction(action);
}

// False means the action was not touched and is still queued; the handled codes remove it
// themselves.
bool AvCharRunEmoteAction(CAgentChar* view, IAgentView::ActionChar* action) {
    switch (action->code) {
    case 5:
        AvCharRunEmote(view, action);
        return true;
    case 6:
    case 7:
    case 8:
        AvCharRunLevelAction(view, action);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Triggers and footsteps.

bool AvCharLinkTrigger(CAgentChar* view, IAgentView::CTrigger* trigger) {
    if (trigger->m_type == 10) {
        AvCharFootstep(view, trigger->m_keyA);
        return true;
    }
    if (trigger->m_type != 21)
        return false;
    IAgentView::LinkObject* o = view->m_linkObjects.Head();
    while (o) {
        IAgentView::LinkObject* next = view->m_linkObjects.Next(o);
        // The fading mark matters: an object of the same kind and key added during the fade is
        // current and must survive this trigger.
        if (o->fading && o->kind == trigger->m_keyA && o->key == trigger->m_keyB)
            AvCharLinkFree(view, o);
        o = next;
    }
    return true;
}

// Finds the surface, then from it the effect, the sounds and the print. Any non-zero foot is the
// right one.
void AvCharFootstep(CAgentChar* view, uint32_t foot) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    const bool player = AvCharIsPlayer(view);
    uint32_t surface;
    if ((view->m_charFlags & AV_CHAR_IN_WATER) && hooks->mapId() != AV_CHAR_MAP_DRY_WATER)
        surface = (view->m_charFlags & AV_CHAR_DEEP_WATER) ? 36 : 32;
    else
        surface = hooks->mapSurfaceType(view->m_position.x, view->m_position.y, view->m_plane);
    if (player) {
        for (const AvCharStepEffect& step : s_avCharStepEffects) {
            wchar_t path[3];
            if (step.surface == surface && AvCharPath(step.file, path)) {
                // The effect is placed ahead of a moving character by 0.06 of its velocity: a
                // component of 100 shifts it by 6 units.
                const MathVec3 at = {view->m_position.x + view->m_velocity.x * 0.06f,
                                     view->m_position.y + view->m_velocity.y * 0.06f,
                                     view->m_position.z + view->m_velocity.z * 0.06f};
                AvCharPlayEffectAt(view, path, at, 8);
            }
        }
    }
    // An unknown surface gets a default only after the effect lookup. Set earlier, the default 4
    // would match the first row of the effect table and play an effect on ground of unknown type.
    if (!surface)
        surface = view->m_plane == 0 ? 4 : 12;
    uint32_t profession = view->m_dataVisible.primary;
    if (!profession)
        profession = AvCharClassProfession(view);
    // The sound takes the surface number divided by 4: shallow water 32 becomes 8, deep water 36
    // becomes 9.
    AvSoundPlayFootstep(view->m_model, foot, profession, surface / 4, &view->m_position, player);
    AvSoundPlayBody(0, AvCharArmourSoundFlags(view, 3) | AvCharArmourSoundFlags(view, 2), &view->m_position,
                    player);
    MathVec3 print = view->m_position;
    if (view->m_modelCount && view->m_model) {
        MathVec3 point;
        // The print lies at the foot's point on the model when it has one, and otherwise at the
        // character's position.
        if (hooks->modelActionPoint(view->m_model, foot ? AV_CHAR_FOOT_RIGHT : AV_CHAR_FOOT_LEFT, &point))
            print = point;
    }
    const float scale = view->m_model ? hooks->modelCurrentScale(view->m_model) : 1.0f;
    // With the sex flag set the kinds are 0 left and 1 right; without it they are 2 left and 3
    // right.
    const uint32_t kind = (view->m_charFlags & AV_CHAR_SEX) ? (foot ? 1 : 0) : (foot ? 3 : 2);
    AvFootprintAdd(AgentPoint{{view->m_position.x, view->m_position.y}, view->m_plane, 0}, print, view->m_direction,
                   scale, kind);
}

// ---------------------------------------------------------------------------
// The voice.

void AvCharVoiceStopLipSync(CAgentChar* view) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    if (!view->m_lipSync)
        return;
    if (hooks->sndIsPlaying(view->m_lipSync))
        hooks->sndStop(view->m_lipSync, 0);
    hooks->sndRelease(view->m_lipSync);
    view->m_lipSync = nullptr;
    if (view->m_model)
        hooks->modelStopSequence(view->m_model, AV_CHAR_SEQ_TALK);
}

void AvCharVoiceLipSync(CAgentChar* view, HSound__* sound) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    AvCharVoiceStopLipSync(view);
    ASSERT_TEXT(!view->m_lipSync, "!m_lipSyncSound");
    if (!sound)
        return;
    // The mouth follows a duplicate with a handle of its own, which is released apart from the
    // sound passed in; the caller keeps its handle.
    view->m_lipSync = hooks->sndDuplicate(sound);
    if (view->m_model)
        hooks->modelBlendSequence(view->m_model, AV_CHAR_SEQ_TALK, 1.0f, 0);
}

// Plays a voice file unless the last one is still sounding, in which case the new one is dropped
// and not queued. A finished voice whose handle is still held is released first.
void AvCharVoicePlay(CAgentChar* view, const wchar_t* file, uint32_t flags) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    if (view->m_voice) {
        if (hooks->sndIsPlaying(view->m_voice))
            return;
        hooks->sndRelease(view->m_voice);
        view->m_voice = nullptr;
    }
    // A handle is needed whatever the caller asked for: without it the voice could not be moved
    // with the character, tested for its end or released.
    flags &= ~SND_FLAG_NO_HANDLE;
    if (view->m_playerId)
        flags |= SND_FLAG_IMPORTANT;
    const float position[3] = {view->m_position.x, view->m_position.y, view->m_position.z};
    view->m_voice = hooks->sndPlay3d(file, flags, position, 1.0f);
    // The start may have failed and left no sound to follow, so the mouth moves only when there is
    // a handle.
    if ((flags & 0x10000) && view->m_voice)
        AvCharVoiceLipSync(view, view->m_voice);
}

// Expected once per frame. The lip-sync and the voice are handled apart, because
// AvCharVoiceLipSync can also be given a sound that is not the view's voice.
void AvCharVoiceUpdate(CAgentChar* view) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    if (view->m_lipSync) {
        if (hooks->sndIsPlaying(view->m_lipSync)) {
            // The loudness drives the speed of the talk sequence, held to at most 1: a level of
            // 0.3 plays it at 0.3, a level of 1.7 at 1.
            float speed = hooks->sndGetLevel(view->m_lipSync);
            speed = speed > 1.0f ? 1.0f : speed;
            if (view->m_model)
                hooks->modelSetSequenceSpeed(view->m_model, AV_CHAR_SEQ_TALK, speed);
        } else {
            AvCharVoiceStopLipSync(view);
        }
    }
    if (view->m_voice) {
        if (hooks->sndIsPlaying(view->m_voice)) {
            const float position[3] = {view->m_position.x, view->m_position.y, view->m_position.z};
            // A playing voice is moved along, as it was started at the position the character had
            // then.
            hooks->sndSetPosition(view->m_voice, position);
        } else {
            hooks->sndRelease(view->m_voice);
            view->m_voice = nullptr;
        }
    }
}

// Gives up both handles. The lip-sync sound is stopped if it still plays, while the voice is only
// released, with no stop call.
void AvCharVoiceRelease(CAgentChar* view) {
    AvCharVoiceStopLipSync(view);
    if (view->m_voice) {
        IAvCharHooks()->sndRelease(view->m_voice);
        view->m_voice = nullptr;
    }
}
