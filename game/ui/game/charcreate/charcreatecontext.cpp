// The creation context: every choice of the character being made, and the
// requests that keep the game server's creation character in step with it.
// The server holds one request at a time; profession requests are spaced
// 50 ms apart and dye requests 500 ms apart, and what must wait is sent by
// the update broadcast. Once the server reported the new character nothing
// more is sent.
#include "game/ui/game/charcreate/charcreate_int.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/frame/frame.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/chardata.h"
#include "game/composite/composite.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiicon.h"

namespace {

// Creation slot -> item equip slot; slots 7 and 8 are never shown or sent.
const uint32_t CR_SLOT_EQUIP[CR_EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CR_NO_EQUIP_SLOT, CR_NO_EQUIP_SLOT};

// Flag preferences creation sets: the PvP choice (14) and three display
// preferences the creation screen starts from.
constexpr uint32_t CR_PREF_FLAG_CREATE_A = 13;
constexpr uint32_t CR_PREF_FLAG_PVP = 14;
constexpr uint32_t CR_PREF_FLAG_CREATE_B = 15;
constexpr uint32_t CR_PREF_FLAG_CREATE_C = 16;

// The music of each profession (1..10) while the profession page shows.
constexpr int32_t CR_MUSIC_PAIR_KEY = 4;
// Indexed directly by profession. Entry 0 only fills the place of "no profession" and is never
// sent, because SetProfessionMusic starts at 1.
const uint32_t CR_PROFESSION_MUSIC[CHAR_PROFESSIONS] = {
    0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
    0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D};

// Composite part kinds whose component counts give the face and hair-style
// choices (sex 0, sex 1).
constexpr uint32_t CR_KIND_FACE[2] = {11, 10};
constexpr uint32_t CR_KIND_HAIR[2] = {13, 12};

constexpr uint32_t CR_CHAPTER_4 = 4;

// The slots of the appearance word that the code below treats individually. Profession, race and
// sex have slots too, but under their own constants, and CrContextSetProperty refuses them.
enum : uint32_t {
    CR_PROPERTY_FACE = 0,
    CR_PROPERTY_HAIR_COLOR = 1,
    CR_PROPERTY_HAIR_STYLE = 2,
    CR_PROPERTY_BODY_SCALE = 5,
    CR_PROPERTY_SKIN_COLOR = 7,
};

// Null means that the real functions are used throughout. Only the pointer is kept, so the struct
// must live as long as it is set.
const CharCreateTestHooks* s_hooks;

// Only the count is wanted, so the returned list is dropped. The count starts at 0 in case the
// call leaves it alone.
uint32_t DefaultComponentCount(uint32_t kind, uint32_t race, uint32_t profession) {
    uint32_t count = 0;
    CompositeGetIdList(kind, race, profession, &count);
    return count;
}

// The entries are matched to the fields by position, so a field added to CharCreateTestHooks needs
// its entry at the same place here.
const CharCreateTestHooks REAL_HOOKS = {
    TimeGetMs,
    RandomUnsigned,
    [](uint32_t fileId) {
        wchar_t path[3];
        if (FileIdToPath(fileId, path))
            UiPlaySound(path, false);
    },
    SndSetParamPair,
    DefaultComponentCount,
    CharCliAgentGetControlled,
};

uint32_t Now() {
    return ICharCreateHooks().now();
}

uint32_t Draw() {
    return ICharCreateHooks().random();
}

// The word is passed by the address of this function's own parameter. Receivers must read it
// during the broadcast and not keep the pointer.
void Broadcast(uint32_t msg, uint32_t word) {
    FrameBroadcastMessage(msg, &word, nullptr);
}

void Broadcast(uint32_t msg) {
    FrameBroadcastMessage(msg, nullptr, nullptr);
}

// The reference points at the word for the race, sex and profession of this moment. Take it after
// changing one of those, not before, or the old combination's word gets written.
uint32_t& CurrentWord(CharCreateContext* ctx) {
    return ctx->appearance[ctx->race][ctx->sex][ctx->profession];
}

void SetProfessionMusic(const CharCreateContext* ctx) {
    if (ctx->profession >= 1 && ctx->profession < CHAR_PROFESSIONS)
        ICharCreateHooks().setParamPair(CR_MUSIC_PAIR_KEY, (int32_t)CR_PROFESSION_MUSIC[ctx->profession]);
}

// The colour list indices (hair: property 1, skin: 7) that creation may
// draw: those whose record has flag bit 0. Flags are indexed from the first
// record of the sex, which is race 0's first profession's.
uint32_t ColorCandidates(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession,
                         uint32_t out[COLOR_HAIR_RECORDS]) {
    const bool hair = property == CR_PROPERTY_HAIR_COLOR;
    uint32_t count = 0;
    const uint8_t* list = hair ? ConstColorHairGet(race, sex, profession, &count)
                               : ConstColorSkinGet(race, sex, profession, &count);
    // Both lists must lie in the same table for the subtraction below to mean anything, which is
    // why the base is taken for the same sex and the same colour kind.
    const uint8_t* base = hair ? ConstColorHairGet(0, sex, 1, nullptr) : ConstColorSkinGet(0, sex, 1, nullptr);
    // Turns the byte distance into a record number. If the list starts 3 records after the base,
    // first is 3, and the entry i = 2 below reads the flags of record 5.
    const uint32_t first = (uint32_t)(list - base) / COLOR_RECORD_BYTES;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t flags = hair ? ConstColorHairGetFlags(first + i) : ConstColorSkinGetFlags(first + i);
        // The output keeps i, the place within this race's own list, because CrAppearanceValue
        // expects a choice index and not a record number.
        if (flags & 1)
            out[n++] = i;
    }
    return n;
}

// Counts by the rule table, not by the composite data that CrAppearanceChoiceCount asks. Stored
// face values depend on these counts, so the two must not be swapped.
uint32_t FaceCount(uint32_t race, uint32_t sex, uint32_t profession) {
    return ConstCharGetAppearanceCount(CR_PROPERTY_FACE, race, profession, sex);
}

bool KnownProfession(uint32_t profession) {
    return profession >= 1 && profession < CHAR_PROFESSIONS;
}

// The race's rule-table remap of a choice (races 1 and 2); a choice beyond
// the race's table (composite data with more parts than the rule table
// names) stays unmapped.
uint32_t RemapStored(uint32_t property, uint32_t index, uint32_t race, uint32_t sex, uint32_t profession) {
    // Both directions of the conversion come through here, so an unmapped choice also finds its
    // way back in CrAppearanceIndex.
    if (index >= ConstCharGetAppearanceCount(property, race, profession, sex))
        return index;
    switch (property) {
    case CR_PROPERTY_HAIR_COLOR:
        return ConstCharGetAppearanceStored1(index, race, profession);
    case CR_PROPERTY_HAIR_STYLE:
        return ConstCharGetAppearanceStored2(index, race, profession, sex);
    // Reached for the skin colour; the callers let only hair colour, hair style and skin colour
    // through.
    default:
        return ConstCharGetAppearanceStored7(index, race, profession);
    }
}

// Setting the flag makes CrContextCanCreate false in every case, so a change is broadcast exactly
// when it was true before. Starting a second request before EndRequest trips the assertion.
void BeginRequest(CharCreateContext* ctx) {
    ASSERT_TEXT(!ctx->netRequestPending, "!m_netRequestPending");
    const bool could = CrContextCanCreate(ctx);
    ctx->netRequestPending = 1;
    if (could)
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

// Runs when the profession is set and when an item is added or removed. Creation may still be
// barred afterwards by a queued dye, a waiting profession or the name, so the state is compared
// again rather than assumed.
void EndRequest(CharCreateContext* ctx) {
    const bool could = CrContextCanCreate(ctx);
    ctx->netRequestPending = 0;
    if (could != CrContextCanCreate(ctx))
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

void SendProfession(CharCreateContext* ctx, uint32_t profession) {
    // Cleared before BeginRequest, so the request flag takes over from the waiting choice as the
    // thing that holds creation back.
    ctx->pendingProfession = CR_PROFESSION_NONE;
    ctx->lastProfessionTime = Now();
    BeginRequest(ctx);
    // A PvP character is sent with chapter 0, whatever chapter the context holds.
    const uint32_t chapter = CrContextIsPvp(ctx) ? 0 : ctx->chapter;
    CharCliCreateCharacterValue(chapter, profession);
    // The colours go out under the same single request flag as the profession. Unlike SendSlot,
    // this neither marks the slots as sent nor restarts the dye timer.
    for (uint32_t slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot) {
        const uint32_t equip = CR_SLOT_EQUIP[slot];
        if (equip != CR_NO_EQUIP_SLOT)
            ItemCliSendEquipColor(equip, ctx->slotColor[slot]);
    }
}

void SendSlot(CharCreateContext* ctx, uint32_t slot) {
    // The bit stays set until an item arrives in the slot or leaves it, and CrContextIsSlotBusy
    // reports the slot as busy until then.
    ctx->sentSlots |= 1u << slot;
    ctx->lastSlotTime = Now();
    BeginRequest(ctx);
    // Reads the colour at the moment of sending, so a slot that waited in the queue goes out with
    // its latest colour and not the one that queued it.
    ItemCliSendEquipColor(CR_SLOT_EQUIP[slot], ctx->slotColor[slot]);
}

void QueueSlot(CharCreateContext* ctx, uint32_t slot) {
    const bool could = CrContextCanCreate(ctx);
    // A PvP slot without an item has nothing to dye, so its request is dropped. The colour stays
    // in slotColor and goes out with the next profession request.
    if (ctx->slotItem[slot] || !CrContextIsPvp(ctx)) {
        if (ctx->created || ctx->netRequestPending || Now() - ctx->lastSlotTime < CR_SLOT_MS) {
            ctx->queuedSlots |= 1u << slot;
            // Each new choice restarts the wait. With colours picked at 0, 300 and 600 ms on an
            // idle context, the first is sent at once, the others queue, and one request with the
            // last colour becomes due at 1100 ms.
            ctx->lastSlotTime = Now();
        } else {
            SendSlot(ctx, slot);
            // BeginRequest has already broadcast any change, so falling through to the comparison
            // below would announce it a second time.
            return;
        }
    } else {
        ctx->queuedSlots &= ~(1u << slot);
    }
    if (could != CrContextCanCreate(ctx))
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

// The creation slot an item came into: the one whose equip slot it holds.
uint32_t SlotOfEquip(uint32_t equip) {
    // Equip slot 4 gives creation slot 0, and equip slot 0 gives 5. The second test keeps
    // CR_NO_EQUIP_SLOT from matching slot 7. No match returns CR_EQUIPMENT_SLOTS, which callers
    // must check before indexing.
    for (uint32_t slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
        if (CR_SLOT_EQUIP[slot] == equip && equip != CR_NO_EQUIP_SLOT)
            return slot;
    return CR_EQUIPMENT_SLOTS;
}

}  // namespace

void CharCreateSetTestHooks(const CharCreateTestHooks* hooks) {
    s_hooks = hooks;
}

// Rebuilds the merged table on every call, so a change of hooks takes effect at the next one. A
// hook left null falls back to the real function, which lets a test replace just the clock or just
// the random source.
const CharCreateTestHooks& ICharCreateHooks() {
    static CharCreateTestHooks merged;
    merged = REAL_HOOKS;
    if (s_hooks) {
        if (s_hooks->now)
            merged.now = s_hooks->now;
        if (s_hooks->random)
            merged.random = s_hooks->random;
        if (s_hooks->playSound)
            merged.playSound = s_hooks->playSound;
        if (s_hooks->setParamPair)
            merged.setParamPair = s_hooks->setParamPair;
        if (s_hooks->componentCount)
            merged.componentCount = s_hooks->componentCount;
        if (s_hooks->playerAgent)
            merged.playerAgent = s_hooks->playerAgent;
    }
    return merged;
}

// ---------------------------------------------------------------------------
// Appearance words.

uint32_t CrAppearanceValue(uint32_t property, uint32_t index, uint32_t race, uint32_t sex, uint32_t profession) {
    ASSERT_TEXT(race < CHAR_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    // Race 0 is the base numbering, so its choices are stored as they are. An unknown profession
    // has no rules to apply and gets the same treatment.
    if (race == 0 || !KnownProfession(profession))
        return index;
    switch (property) {
    case CR_PROPERTY_FACE: {
        // The faces of the races are numbered one after another. With 5 faces for race 0 and 4 for
        // race 1, choice 2 is stored as 7 for race 1 and as 11 for race 2.
        uint32_t stored = index + FaceCount(0, sex, profession);
        if (race == 2)
            stored += FaceCount(1, sex, profession);
        return stored;
    }
    case CR_PROPERTY_HAIR_STYLE:
    case CR_PROPERTY_HAIR_COLOR:
    case CR_PROPERTY_SKIN_COLOR:
        return RemapStored(property, index, race, sex, profession);
    default:
        return index;
    }
}

uint32_t CrAppearanceIndex(uint32_t property, uint32_t value, uint32_t race, uint32_t sex, uint32_t profession) {
    ASSERT_TEXT(race < CHAR_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    if (!KnownProfession(profession))
        return value;
    switch (property) {
    case CR_PROPERTY_FACE: {
        const uint32_t c0 = FaceCount(0, sex, profession);
        const uint32_t c1 = FaceCount(1, sex, profession);
        const uint32_t c2 = FaceCount(2, sex, profession);
        // The range of the value decides which race's count is taken off, and the race argument
        // plays no part. With counts 5, 4 and 4, the value 7 gives 2 and 11 gives 2 as well. A
        // value outside both ranges comes back unchanged.
        if (value >= c0 && value < c0 + c1)
            return value - c0;
        if (value >= c0 + c1 && value < c0 + c1 + c2)
            return value - c0 - c1;
        return value;
    }
    case CR_PROPERTY_HAIR_STYLE:
    case CR_PROPERTY_HAIR_COLOR:
    case CR_PROPERTY_SKIN_COLOR: {
        if (race == 0)
            return value;
        // The remap has no inverse table, so each choice is mapped forward until one gives the
        // value. If two choices map to the same value, the lower index wins; if none does, the
        // value itself is returned.
        const uint32_t count = CrAppearanceChoiceCount(property, race, sex, profession);
        for (uint32_t i = 0; i < count; ++i)
            if (RemapStored(property, i, race, sex, profession) == value)
                return i;
        return value;
    }
    default:
        return value;
    }
}

// Faces and hair styles are counted from the composite parts, colours from the colour tables. A
// property without a list of choices, such as the body scale, gives 0.
uint32_t CrAppearanceChoiceCount(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession) {
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    uint32_t count = 0;
    switch (property) {
    case CR_PROPERTY_FACE:
        return ICharCreateHooks().componentCount(CR_KIND_FACE[sex], race, profession);
    case CR_PROPERTY_HAIR_STYLE:
        return ICharCreateHooks().componentCount(CR_KIND_HAIR[sex], race, profession);
    case CR_PROPERTY_HAIR_COLOR:
        ConstColorHairGet(race, sex, profession, &count);
        return count;
    case CR_PROPERTY_SKIN_COLOR:
        ConstColorSkinGet(race, sex, profession, &count);
        return count;
    default:
        return 0;
    }
}

uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex) {
    ASSERT_TEXT(race < CHAR_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    const uint32_t faces = ICharCreateHooks().componentCount(CR_KIND_FACE[sex], race, profession);
    const uint32_t hairs = ICharCreateHooks().componentCount(CR_KIND_HAIR[sex], race, profession);
    uint32_t hairColors[COLOR_HAIR_RECORDS];
    uint32_t skinColors[COLOR_HAIR_RECORDS];
    const uint32_t hairCount = ColorCandidates(CR_PROPERTY_HAIR_COLOR, race, sex, profession, hairColors);
    const uint32_t skinCount = ColorCandidates(CR_PROPERTY_SKIN_COLOR, race, sex, profession, skinColors);
    // Checked before the first draw, since each count is a divisor below. A combination lacking
    // any of the four gets the word 0 and uses up no random numbers.
    if (!faces || !hairs || !hairCount || !skinCount)
        return 0;
    // The draws come in this order: face, hair style, hair colour, skin
    // colour, body scale.
    const uint32_t face = CrAppearanceValue(CR_PROPERTY_FACE, Draw() % faces, race, sex, profession);
    const uint32_t hairStyle = CrAppearanceValue(CR_PROPERTY_HAIR_STYLE, Draw() % hairs, race, sex, profession);
    // The draw picks a place in the filtered list, and that entry is the real choice index.
    // Drawing over the full colour count would let in colours without the flag.
    const uint32_t hairColor =
        CrAppearanceValue(CR_PROPERTY_HAIR_COLOR, hairColors[Draw() % hairCount], race, sex, profession);
    const uint32_t skinColor =
        CrAppearanceValue(CR_PROPERTY_SKIN_COLOR, skinColors[Draw() % skinCount], race, sex, profession);
    // The low four bits give 0..15, so the scale runs from -8 to 7; a draw of 3 gives -5. A
    // negative scale is handed to its slot as the unsigned form of the same bits.
    const int32_t bodyScale = (int32_t)(Draw() & 15) - 8;
    return CharDataAppearanceMakeSlot(CR_PROPERTY_FACE, face) |
           CharDataAppearanceMakeSlot(CR_PROPERTY_HAIR_COLOR, hairColor) |
           CharDataAppearanceMakeSlot(CR_PROPERTY_HAIR_STYLE, hairStyle) |
           CharDataAppearanceMakeSlot(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearanceMakeSlot(CHAR_APPEARANCE_RACE, race) |
           CharDataAppearanceMakeSlot(CR_PROPERTY_BODY_SCALE, (uint32_t)bodyScale) |
           CharDataAppearanceMakeSlot(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceMakeSlot(CR_PROPERTY_SKIN_COLOR, skinColor);
}

uint32_t CrRandomDye() {
    // The palette ends at its first entry that names no colour.
    uint32_t count = 0;
    while (count < ITEM_COLORS) {
        const uint32_t dye = ConstItemColorGetDye(count);
        if (dye == 0 || dye >= ITEM_COLORS)
            break;
        ++count;
    }
    // If the very first entry names no colour the result is 0 and nothing is drawn. Otherwise the
    // index stays below count, so with 12 usable entries it is 0..11.
    return count ? ConstItemColorGetDye(Draw() % count) : 0;
}

// ---------------------------------------------------------------------------
// The context.

CharCreateContext* CrContextCreate(uint32_t pvp, uint32_t modelFrame) {
    // Built by placement new in memory from MEM_ALLOC, so it has to be released through
    // CrContextDestroy and never with delete.
    auto* ctx = new (MEM_ALLOC(sizeof(CharCreateContext), 0)) CharCreateContext{};
    // Every combination gets its look up front, so switching race, sex or profession and back
    // shows the same character again. These draws also come before the one for the sex, which
    // matters to a test with a fixed random sequence.
    for (uint32_t race = 0; race < CHAR_APPEARANCE_RACES; ++race)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                ctx->appearance[race][sex][profession] = CrRandomAppearance(race, profession, sex);
    ctx->sex = Draw() & 1;
    TextSetPlayerFemale(ctx->sex == 1);
    ctx->profession = 1;
    // No valid state has this value, so CrContextSetPvp below sees a difference, enters the
    // chapter selection and broadcasts it.
    ctx->state = CREATE_STATES;
    ctx->pendingProfession = CR_PROFESSION_NONE;
    ctx->modelFrame = modelFrame;
    PrefSetFlag(CR_PREF_FLAG_CREATE_A, 1);
    PrefSetFlag(CR_PREF_FLAG_CREATE_B, 0);
    PrefSetFlag(CR_PREF_FLAG_CREATE_C, 0);
    // Drawn once, so all slots start in the same colour.
    const uint32_t dye = CrRandomDye();
    for (uint32_t& color : ctx->slotColor)
        color = dye;
    // Last, because it broadcasts and the context must be filled by then. Listeners run before the
    // caller has received the new pointer.
    CrContextSetPvp(ctx, pvp != 0);
    return ctx;
}

void CrContextDestroy(CharCreateContext* ctx) {
    if (!ctx)
        return;
    // The counterpart of the placement new: the destructor is called by hand and then the raw
    // memory is freed.
    ctx->~CharCreateContext();
    MemFree(ctx);
}

uint32_t CrContextGetState(const CharCreateContext* ctx) {
    return ctx->state;
}

// Setting the current state again does nothing, so listeners hear only of real changes. The
// profession music starts before they are told.
void CrContextSetState(CharCreateContext* ctx, uint32_t state) {
    ASSERT_TEXT(state < CREATE_STATES, "state < CREATE_STATES");
    if (ctx->state == state)
        return;
    ctx->state = state;
    if (state == CREATE_STATE_PROFESSION)
        SetProfessionMusic(ctx);
    Broadcast(CHAR_CREATE_MSG_STATE);
}

uint32_t CrContextGetAppearance(const CharCreateContext* ctx) {
    return ctx->appearance[ctx->race][ctx->sex][ctx->profession];
}

// Gives the look of either sex for the current race and profession without switching to it.
uint32_t CrContextGetAppearanceOf(const CharCreateContext* ctx, uint32_t sex) {
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    return ctx->appearance[ctx->race][sex][ctx->profession];
}

// Returns the stored value, not the choice index that CrContextSetProperty takes. For races 1 and
// 2 the two can differ, and CrAppearanceIndex converts back.
uint32_t CrContextGetProperty(const CharCreateContext* ctx, uint32_t property) {
    ASSERT_TEXT(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    return CharDataAppearanceGetSlot(property, CrContextGetAppearance(ctx));
}

void CrContextSetProperty(CharCreateContext* ctx, uint32_t property, uint32_t choiceIndex) {
    ASSERT_TEXT(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    ASSERT_TEXT(property != CHAR_APPEARANCE_PROFESSION && property != CHAR_APPEARANCE_RACE &&
                    property != CHAR_APPEARANCE_SEX,
                "property is set by its own operation");
    const uint32_t value = CrAppearanceValue(property, choiceIndex, ctx->race, ctx->sex, ctx->profession);
    uint32_t& word = CurrentWord(ctx);
    // A slot made from all ones serves as the mask for its bits. They must be cleared first, or
    // the OR would mix the old value with the new one.
    const uint32_t changed =
        (word & ~CharDataAppearanceMakeSlot(property, ~0u)) | CharDataAppearanceMakeSlot(property, value);
    if (changed == word)
        return;
    word = changed;
    // The property goes along so that listeners can update just the part that changed.
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, property);
}

uint32_t CrContextGetChapter(const CharCreateContext* ctx) {
    return ctx->chapter;
}

// Sets the chapter and its race, then asks the server for a profession that fits. ctx->profession
// itself is not changed here; CrContextSetProfession does that.
void CrContextSetChapter(CharCreateContext* ctx, uint32_t chapter) {
    ctx->chapter = chapter;
    if (chapter != 0) {
        ASSERT_TEXT(chapter != CR_CHAPTER_4, "chapter != CHAPTER_4");
        ASSERT_TEXT(chapter <= CHAR_APPEARANCE_RACES, "chapter <= CHAR_APPEARANCE_RACES");
        // Chapters 1, 2 and 3 give races 0, 1 and 2. Chapter 0 leaves the race as it was.
        ctx->race = chapter - 1;
        // Fetched after the race has changed, so this is the new race's word. Only its race bits
        // are rewritten and the rest of its look stays.
        uint32_t& word = CurrentWord(ctx);
        word = (word & ~CharDataAppearanceMakeSlot(CHAR_APPEARANCE_RACE, ~0u)) |
               CharDataAppearanceMakeSlot(CHAR_APPEARANCE_RACE, ctx->race);
    }
    if (chapter == 0) {
        const bool could = CrContextCanCreate(ctx);
        // Chapter 0 sends nothing and drops a waiting profession, which may make creation possible
        // again.
        ctx->pendingProfession = CR_PROFESSION_NONE;
        if (could != CrContextCanCreate(ctx))
            Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
    } else {
        // Professions of every chapter (rule-table chapter 0) fall back to
        // the first, as the profession page's cards do when rebuilt.
        const uint32_t own = ConstCharGetProfessionChapter(ctx->profession);
        // With chapter 3, a profession of chapter 2 becomes 1, while one whose table chapter is 1
        // or 3 is kept.
        const uint32_t profession = (own == 1 || own == chapter) ? ctx->profession : 1;
        // Unlike CrContextSelectProfession, this does not look at the time since the last
        // profession request; only a running request or a finished creation makes it wait.
        if (ctx->created || ctx->netRequestPending) {
            const bool could = CrContextCanCreate(ctx);
            ctx->pendingProfession = profession;
            ctx->lastProfessionTime = Now();
            if (could != CrContextCanCreate(ctx))
                Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
        } else {
            SendProfession(ctx, profession);
        }
    }
    // Sent even when the chapter is the same as before, and after the request, so listeners find
    // the new race and the request state in place.
    Broadcast(CHAR_CREATE_MSG_CHAPTER, chapter);
}

uint32_t CrContextGetSex(const CharCreateContext* ctx) {
    return ctx->sex;
}

void CrContextSetSex(CharCreateContext* ctx, uint32_t sex) {
    ASSERT_TEXT(sex < 2, "sex < CHAR_APPEARANCE_SEXES");
    if (ctx->sex == sex)
        return;
    ctx->sex = sex;
    TextSetPlayerFemale(sex == 1);
    Broadcast(CHAR_CREATE_MSG_SEX);
}

uint32_t CrContextGetRace(const CharCreateContext* ctx) {
    return ctx->race;
}

uint32_t CrContextGetProfession(const CharCreateContext* ctx) {
    return ctx->profession;
}

bool CrContextIsProfessionAvailable(const CharCreateContext* ctx, uint32_t profession) {
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    return chapter == 0 || chapter == ctx->chapter;
}

// Only asks for the profession; the current one stays until CrContextSetProfession. A choice that
// must wait replaces the one waiting before it and restarts the 50 ms, so of several quick clicks
// only the last is sent from the queue.
void CrContextSelectProfession(CharCreateContext* ctx, uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    if (ctx->created || ctx->netRequestPending || Now() - ctx->lastProfessionTime < CR_PROFESSION_MS) {
        const bool could = CrContextCanCreate(ctx);
        ctx->pendingProfession = profession;
        ctx->lastProfessionTime = Now();
        if (could != CrContextCanCreate(ctx))
            Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
        return;
    }
    SendProfession(ctx, profession);
}

// Completes a profession request: the new profession takes effect and the request flag is
// released.
void CrContextSetProfession(CharCreateContext* ctx, uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ctx->profession = profession;
    Broadcast(CHAR_CREATE_MSG_PROFESSION);
    Broadcast(CHAR_CREATE_MSG_APPEARANCE, CHAR_APPEARANCE_PROFESSION);
    // Comes after the profession is stored and announced, so whoever hears that creation is
    // possible already sees the new profession.
    EndRequest(ctx);
    if (ctx->state == CREATE_STATE_PROFESSION)
        SetProfessionMusic(ctx);
}

bool CrContextIsPvp(const CharCreateContext* ctx) {
    return (ctx->flags & CR_FLAG_PVP) != 0;
}

// Goes back to the chapter selection even when the flag had this value already. The flag and the
// preference are written before the state broadcast, so listeners can read either.
void CrContextSetPvp(CharCreateContext* ctx, bool on) {
    if (on)
        ctx->flags |= CR_FLAG_PVP;
    else
        ctx->flags &= ~CR_FLAG_PVP;
    PrefSetFlag(CR_PREF_FLAG_PVP, on ? 1 : 0);
    if (ctx->state != CREATE_STATE_CHAPTER_SELECTION) {
        ctx->state = CREATE_STATE_CHAPTER_SELECTION;
        Broadcast(CHAR_CREATE_MSG_STATE);
    }
}

// Broadcasts only if a bit was really added; with flags 1, setting 1 again is silent. The PvP flag
// shares this word, but only CrContextSetPvp also writes the preference and resets the state.
void CrContextSetFlags(CharCreateContext* ctx, uint32_t bits) {
    const uint32_t flags = ctx->flags | bits;
    if (flags == ctx->flags)
        return;
    ctx->flags = flags;
    Broadcast(CHAR_CREATE_MSG_FLAGS);
}

void CrContextClearFlags(CharCreateContext* ctx, uint32_t bits) {
    const uint32_t flags = ctx->flags & ~bits;
    if (flags == ctx->flags)
        return;
    ctx->flags = flags;
    Broadcast(CHAR_CREATE_MSG_FLAGS);
}

uint32_t CrContextTestFlags(const CharCreateContext* ctx, uint32_t bits) {
    return ctx->flags & bits;
}

// The name counts as one condition among several, so a valid name is announced only if nothing
// else bars creation.
void CrContextSetNameValid(CharCreateContext* ctx, bool ok) {
    const bool could = CrContextCanCreate(ctx);
    ctx->nameValid = ok ? 1 : 0;
    if (could != CrContextCanCreate(ctx))
        Broadcast(CHAR_CREATE_MSG_CAN_CREATE);
}

// True when the name is valid and no request, queued dye or profession is outstanding. Code that
// changes one of these compares the result before and after and broadcasts a difference, so a
// condition added here needs the same at each place that changes it.
bool CrContextCanCreate(const CharCreateContext* ctx) {
    return ctx->nameValid && !ctx->netRequestPending && !ctx->queuedSlots &&
           ctx->pendingProfession == CR_PROFESSION_NONE;
}

// Nothing here clears this again. Later profession and dye choices are still recorded as waiting,
// but CrContextUpdate returns early and never sends them.
void CrContextSetCreated(CharCreateContext* ctx) {
    ctx->created = 1;
}

uint32_t CrContextGetModelFrame(const CharCreateContext* ctx) {
    return ctx->modelFrame;
}

uint32_t CrContextSlotToEquipSlot(uint32_t slot) {
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return CR_SLOT_EQUIP[slot];
}

uint32_t CrContextGetSlotItem(const CharCreateContext* ctx, uint32_t slot) {
    (void)ctx;
    const uint32_t equip = CrContextSlotToEquipSlot(slot);
    // Slots 7 and 8 have no equip slot, and before the inventory exists there is no id to ask
    // with. Both cases give 0, the same as an empty slot.
    if (equip == CR_NO_EQUIP_SLOT || !ItemCliHasPlayerInventory())
        return 0;
    bool shown = false;
    // Asks the inventory directly instead of reading ctx->slotItem, which only follows the added
    // and removed notices. The shown flag is required by the call and ignored.
    return ItemCliEquipGetItem(ItemCliGetPlayerInventoryId(), equip, &shown);
}

uint32_t CrContextGetSlotColor(const CharCreateContext* ctx, uint32_t slot) {
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return ctx->slotColor[slot];
}

void CrContextSetSlotColor(CharCreateContext* ctx, uint32_t slot, uint32_t color) {
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    ASSERT_TEXT(color < ITEM_COLORS, "color < ITEM_COLORS");
    if (ctx->slotColor[slot] == color)
        return;
    // Stored before QueueSlot, because a request sent from there reads the colour from the
    // context.
    ctx->slotColor[slot] = color;
    QueueSlot(ctx, slot);
}

bool CrContextIsSlotBusy(const CharCreateContext* ctx, uint32_t slot) {
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // Covers both a dye still waiting and one already sent. With slot 2 queued the combined bits
    // are 0x4, and shifting by 2 leaves 1.
    return ((ctx->queuedSlots | ctx->sentSlots) >> slot) & 1;
}

// Sends at most one request per call, as each one sets the pending flag. A due profession goes
// first, but one still inside its wait does not hold back a dye that is due.
void CrContextUpdate(CharCreateContext* ctx) {
    if (ctx->created || ctx->netRequestPending)
        return;
    if (ctx->pendingProfession != CR_PROFESSION_NONE && Now() - ctx->lastProfessionTime >= CR_PROFESSION_MS) {
        SendProfession(ctx, ctx->pendingProfession);
        return;
    }
    // Due from exactly 500 ms on, which matches the test in QueueSlot: at 499 it still waits.
    if (ctx->queuedSlots && Now() - ctx->lastSlotTime > CR_SLOT_MS - 1) {
        uint32_t slot = 0;
        // Takes the lowest queued slot. With bits 0x14, slot 2 goes now and 0x10 remains; SendSlot
        // restarts the timer, so slot 4 waits another 500 ms. The loop ends because the test above
        // made sure a bit is set.
        while (!((ctx->queuedSlots >> slot) & 1))
            ++slot;
        // Cleared before the sending, so a colour chosen while the request runs can queue the same
        // slot again.
        ctx->queuedSlots &= ~(1u << slot);
        SendSlot(ctx, slot);
    }
}

void CrContextItemAdded(CharCreateContext* ctx, uint32_t itemId) {
    // Done before the broadcast, so a listener that redraws the slot does not get the old icon.
    UiIconForgetItem(itemId);
    const uint32_t slot = SlotOfEquip(ItemCliGetEquippedSlot(itemId));
    if (slot < CR_EQUIPMENT_SLOTS) {
        ctx->slotItem[slot] = itemId;
        // The item's arrival answers the dye sent for this slot, so it stops being busy.
        ctx->sentSlots &= ~(1u << slot);
        Broadcast(CHAR_CREATE_MSG_SLOT, slot);
    }
    // Reached also for an item that fits no creation slot, since the request flag has to be
    // released either way.
    EndRequest(ctx);
}

void CrContextItemRemoved(CharCreateContext* ctx, uint32_t itemId) {
    UiIconForgetItem(itemId);
    for (uint32_t slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot) {
        // Empty slots hold 0, so without the test for a nonzero id a removal with id 0 would match
        // every empty slot and broadcast for each.
        if (itemId && ctx->slotItem[slot] == itemId) {
            ctx->slotItem[slot] = 0;
            ctx->sentSlots &= ~(1u << slot);
            Broadcast(CHAR_CREATE_MSG_SLOT, slot);
        }
    }
    EndRequest(ctx);
}

// Not a plain query: asking in the appearance, body or name state also records that the camera has
// been close. From then on every other state gets mode 3 instead of 0, so going back from the body
// state to the chapter selection gives 3.
uint32_t CrContextCameraMode(CharCreateContext* ctx) {
    switch (ctx->state) {
    case CREATE_STATE_APPEARANCE:
        ctx->cameraSeen = 1;
        return 2;
    case CREATE_STATE_BODY:
        ctx->cameraSeen = 1;
        return 1;
    case CREATE_STATE_NAME:
        ctx->cameraSeen = 1;
        return 3;
    default:
        return ctx->cameraSeen ? 3 : 0;
    }
}

// ---------------------------------------------------------------------------
// The stored slot order.

void CrInsertSlotOrder(const wchar_t* stored, uint32_t storedCount, const wchar_t* const* sortedNames,
                       uint32_t nameCount, const wchar_t* newName, uint32_t slot, wchar_t out[256]) {
    constexpr uint32_t MAX = 255;  // leaves the terminator
    // Clearing all 256 places, with at most 255 written below, leaves the result terminated at any
    // length.
    wmemset(out, 0, 256);
    // Stays at the end of the list when no existing name sorts after the new one.
    uint32_t insertAt = nameCount;
    for (uint32_t i = 0; i < nameCount; ++i) {
        // The names must already be in wcscmp order, since the search stops at the first greater
        // one. With "Ann" and "Cid", a new "Bob" goes to place 1; a name equal to an existing one
        // goes behind it.
        if (wcscmp(sortedNames[i], newName) > 0) {
            insertAt = i;
            break;
        }
    }
    // The old string may be shorter than the list (a character made
    // elsewhere): the new byte goes at its place or at the end of it.
    const uint32_t before = insertAt < storedCount ? insertAt : storedCount;
    uint32_t n = 0;
    for (uint32_t i = 0; i < before && n < MAX; ++i)
        out[n++] = stored[i];
    // Slots are stored plus one, because slot 0 would otherwise end the string. Inserting slot 2
    // at place 1 into the values 2, 1 gives 2, 3, 1.
    if (n < MAX)
        out[n++] = (wchar_t)(slot + 1);
    // The rest moves up by one place. If the old string already had 255 entries, its last one no
    // longer fits and is dropped.
    for (uint32_t i = before; i < storedCount && n < MAX; ++i)
        out[n++] = stored[i];
}
