// Handlers of the character protocol's server messages on server texts, dialogs and notices.
#include "game/char/charrecv_int.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"

// Turns server messages on texts, dialogs, notices and number lists into calls on g_charRecvOps,
// most of them by plain forwarding and a few after unpacking words into records or points. Several
// messages work in sequence through state held behind those operations: 92 stores a text that 93,
// 95 and 96 then announce, 195 names the agent for the dialog messages after it, and list messages
// append numbers that a later flush or dialog message uses up. Pointers into the message, or into
// a handler's own buffer, must not be relied on after the call.
int ICharRecv51(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const text = in.Text(64);
    g_charRecvOps.CharCliOnServerString(text);
    return 1;
}

// Either text may be empty, and an empty one reaches the UI as a null pointer rather than as an
// empty string. The two slots differ in size, 8 and 128 units, so their reads cannot be swapped.
int ICharRecv60(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const text = in.Text(8);
    const wchar_t* const text2 = in.Text(128);
    const uint32_t byte = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnNotice(text, text2, byte, value);
    return 1;
}

// The two floats are read as raw words and passed on as bit patterns: 0x3FC00000 is 1.5 and
// 0xC0000000 is -2. Converting them to numbers here would change the value the operation sees.
int ICharRecv68(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    g_charRecvOps.CharCliOnFloatPair(floatA, floatB);
    return 1;
}

int ICharRecv69(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnFloatPairAgent(floatA, floatB, agent);
    return 1;
}

// Mixes both ways of reading a float: the pair stays raw bits, while the point's x and y become
// real floats through Float. The plane is an integer and needs Word.
int ICharRecv70(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t floatA = in.Word();
    const uint32_t floatB = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    g_charRecvOps.CharCliOnFloatPairPoint(floatA, floatB, position);
    return 1;
}

// Stores a text and announces nothing by itself; 93, 95 or 96 follows and says who is speaking and
// in what form the text is shown.
int ICharRecv92(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const text = in.Text(122);
    g_charRecvOps.CharCliOnMessageTextPiece(text);
    return 1;
}

// Announces the text stored by 92 as spoken by a player. The post has the channel first and gains
// a grammar segment for the speaker: the text {105}{101}{130} goes out with {2}{10B} added.
int ICharRecv93(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t channel = in.Word();
    g_charRecvOps.CharCliOnPlayerMessage(player, channel);
    return 1;
}

int ICharRecv94(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    const wchar_t* const name = in.Text(8);
    g_charRecvOps.CharCliOnAgentMessage(agent, value, name);
    return 1;
}

// Needs the text of an earlier 92, as 93 does, but brings the sender's name and tag itself, so no
// player record is involved.
int ICharRecv95(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const wchar_t* const senderName = in.Text(32);
    const wchar_t* const tag = in.Text(6);
    g_charRecvOps.CharCliOnNamedMessage(value, senderName, tag);
    return 1;
}

// Also uses the text stored by 92, but posts it as it is, without the grammar segment 93 adds, and
// puts the player last.
int ICharRecv96(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnPlayerNotice(player, value);
    return 1;
}

// The operation scales the first number and posts it second: 3 and 10 go out as 10, 0.6.
int ICharRecv106(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnScaledValue(value, value2);
    return 1;
}

// Expands short wire entries of five words into the wider, mostly zero records that the operation
// expects. An entry {5, 2, 100, 200, 1} becomes a record with word 0 = 5, word 2 = 20, word 3 = 2,
// words 5 and 6 = 100 and 200, and word 8 = 2.
int ICharRecv119(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t count = in.Word();
    // The count comes from the message and sizes both the allocation and the loop below, so the
    // bound is tested before either.
    ASSERT(count <= CHAR_RECV_HERO_ENTRIES);
    uint32_t* records = nullptr;
    // With no entries nothing is allocated, the loop does not run, and the operation gets a count
    // of 0 with a null pointer.
    if (count) {
        const size_t bytes = count * CHAR_RECV_HERO_RECORD_WORDS * sizeof(uint32_t);
        // The block must start zeroed: the loop leaves many words of a record unwritten, and the
        // flag is ORed into word 8.
        records = static_cast<uint32_t*>(MEM_ALLOC(bytes, MEM_FLAG_ZERO));
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t* const record = records + k * CHAR_RECV_HERO_RECORD_WORDS;
        record[0] = in.Word();  // hero
        // A constant that has no field in the message; the reader does not advance for it.
        record[2] = 20;
        record[3] = in.Word();  // profession
        record[5] = in.Word();
        record[6] = in.Word();
        // The flag word is read whether or not it is set, which keeps the reader in step with the
        // start of the next entry.
        if (in.Word())
            record[8] |= 2;
    }
    g_charRecvOps.CharCliOnTriple(value, count, records);
    // The block belongs to this handler and is gone after this, so the operation has to copy
    // whatever it wants to keep.
    if (records)
        MemFree(records);
    return 1;
}

// The text sits between the numbers in the message. The operation converts the time before
// posting: a seconds field of 3 goes out as 3500, placed after value.
int ICharRecv121(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t hintId = in.Word();
    const wchar_t* const text = in.Text(8);
    const uint32_t seconds = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnHint(hintId, text, seconds, value, value2);
    return 1;
}

int ICharRecv122(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnValueE0(value);
    return 1;
}

int ICharRecv125(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const wchar_t* const text = in.Text(128);
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnRecordA1(value, text, value2, value3);
    return 1;
}

int ICharRecv127(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const text = in.Text(122);
    g_charRecvOps.CharCliOnDialogTextPiece(text);
    return 1;
}

// Posts the dialog text for an agent. When no text has been gathered beforehand the post still
// happens, with a null text.
int ICharRecv128(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnDialogText(agent);
    return 1;
}

int ICharRecv129(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t skill = in.Word();
    g_charRecvOps.CharCliOnSkillNotice(agent, skill);
    return 1;
}

// The kind selects which UI code is posted and what value means. For kind 0, value is split into
// its two low bits: 3 gives 1, 1 and 2 gives 0, 1. Kind 2 passes value through, and kinds 1, 3, 4
// and 5 leave it out of the post.
int ICharRecv130(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnAgentNotice(agent, kind, value);
    return 1;
}

// Appends to list 0, as 214 does; the two differ in how many numbers one message can hold, 16 here
// and 8 there.
int ICharRecv131(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(16, &listCount);
    g_charRecvOps.CharCliOnListAppend0(listCount, list);
    return 1;
}

// Posts what list 0 has gathered, together with value: after an append of 1, 2 and value 3, the
// post holds 3, the count 2 and the numbers.
int ICharRecv132(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnListFlush0(value);
    return 1;
}

// Posts lists 0 and 1 side by side under a single count, so both must have been filled to the same
// length: {1, 2} and {8, 9} go out with the count 2.
int ICharRecv133(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnListFlushPairs(value);
    return 1;
}

namespace {

// Reads the low 16 bits as a signed number. The cast through int16_t is what carries the sign:
// 0xFFFE becomes -2, where a direct widening would give 65534.
int32_t SignExtend16(uint32_t half) {
    return (int32_t)(int16_t)(uint16_t)half;
}

}  // namespace

// Unpacks knots that travel as one word each, x in the low half and y in the high half: 0x00050003
// is the point (3, 5).
int ICharRecv144(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    uint32_t knotCount;
    const uint32_t* const knotData = in.List(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, &knotCount);
    ASSERT_TEXT(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
                "message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
    // Lives on the stack and is filled only up to knotCount, so the operation must go by the count
    // and copy the knots it keeps.
    CharMsgKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t k = 0; k < knotCount; ++k) {
        uint32_t knot;
        memcpy(&knot, knotData + k, sizeof(knot));
        knots[k].x = SignExtend16(knot & 0xFFFF);
        knots[k].y = SignExtend16(knot >> 16);
    }
    g_charRecvOps.CharCliOnQuad(player, value, knotCount, knots);
    return 1;
}

// One knot packed as in 144: 0xFFFE0003 is x = 3, y = -2.
int ICharRecv145(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t packed = in.Word();
    const uint32_t value = in.Word();
    const CharMsgKnot point = {SignExtend16(packed & 0xFFFF), SignExtend16(packed >> 16)};
    g_charRecvOps.CharCliOnPairValue(&point, value);
    return 1;
}

int ICharRecv157(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const name = in.Text(32);
    const uint32_t byte = in.Word();
    const wchar_t* const text = in.Text(122);
    g_charRecvOps.CharCliOnValues0C(agent, name, byte, text);
    return 1;
}

int ICharRecv164(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const text = in.Text(122);
    g_charRecvOps.CharCliOnValues17(agent, text);
    return 1;
}

// There are no fields to read, so no reader is made; 183, 185, 211 and 212 do the same.
int ICharRecv170(const void*, void*) {
    g_charRecvOps.CharCliOnTextsClear();
    return 1;
}

int ICharRecv183(const void*, void*) {
    g_charRecvOps.CharCliOnFlag146();
    return 1;
}

int ICharRecv184(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const text = in.Text(128);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnInfoLine(text, value);
    return 1;
}

int ICharRecv185(const void*, void*) {
    g_charRecvOps.CharCliOnInfoClear();
    return 1;
}

// Creates the text entry that 187 and 188 later refer to by the same id. The entry is already in
// place when the UI post goes out.
int ICharRecv186(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t id = in.Word();
    const uint32_t value = in.Word();
    const wchar_t* const text = in.Text(128);
    g_charRecvOps.CharCliOnTextEntry(id, value, text);
    return 1;
}

int ICharRecv187(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t id = in.Word();
    g_charRecvOps.CharCliOnTextEntryMark(id);
    return 1;
}

int ICharRecv188(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t id = in.Word();
    const wchar_t* const text = in.Text(128);
    g_charRecvOps.CharCliOnTextEntryText(id, text);
    return 1;
}

int ICharRecv191(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const wchar_t* const text = in.Text(128);
    const wchar_t* const text2 = in.Text(128);
    g_charRecvOps.CharCliOnValues158(value, value2, value3, text, text2);
    return 1;
}

// Posts for the agent set by 195. The first dialog post after a 195 is marked fresh with 1, and a
// second one without a new 195 carries 0.
int ICharRecv194(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnDialogValue(kind, value);
    return 1;
}

// Has to come before the dialog messages that follow, because they carry no agent of their own and
// use this one.
int ICharRecv195(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnDialogAgent(agent);
    return 1;
}

// Draws on list 0 as well: the first number is taken out and posted last. With 5, 6, 7 gathered,
// the button gets the list 6, 7 and then 5.
int ICharRecv196(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const wchar_t* const text = in.Text(122);
    g_charRecvOps.CharCliOnDialogButton(kind, text);
    return 1;
}

int ICharRecv197(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t byte = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnDialogNotice(byte, value);
    return 1;
}

// Brings its numbers in the message itself, so nothing has to be appended beforehand.
int ICharRecv198(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    uint32_t count;
    const uint32_t* const numbers = in.List(CHAR_RECV_DIALOG_NUMBERS, &count);
    // The count must be within bounds before the memcpy, since copy has room for exactly this many
    // words.
    ASSERT(count <= CHAR_RECV_DIALOG_NUMBERS);
    // Zeroed so that the places past count hold 0 and not stack leftovers.
    uint32_t copy[CHAR_RECV_DIALOG_NUMBERS] = {};
    memcpy(copy, numbers, count * sizeof(uint32_t));
    g_charRecvOps.CharCliOnDialogList(kind, value, count, copy);
    return 1;
}

int ICharRecv199(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnDialogPair(kind, value, value2);
    return 1;
}

int ICharRecv200(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnDialogByte(kind, byte);
    return 1;
}

// Takes its numbers from list 0 and sends the float as raw bits: 0x3FC00000 arrives as 1069547520,
// which is 1.5.
int ICharRecv201(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t floatValue = in.Word();
    g_charRecvOps.CharCliOnDialogFloatList(kind, floatValue);
    return 1;
}

// Splits each number of list 0 into its value and its top bit: 0x80000003 and 4 become the pairs
// 3, 1 and 4, 0.
int ICharRecv202(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    g_charRecvOps.CharCliOnDialogFlagList(kind);
    return 1;
}

int ICharRecv203(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnDialogClose(byte);
    return 1;
}

// How many fields count depends on kind: for 5, 1, 2, kind 12 posts all three, while kind 13 posts
// 0 in place of byte2.
int ICharRecv204(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t byte = in.Word();
    const uint32_t byte2 = in.Word();
    g_charRecvOps.CharCliOnDialogKinded(kind, value, byte, byte2);
    return 1;
}

int ICharRecv205(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnDialogCost(value, value2);
    return 1;
}

// Posts both lists with list 1 ahead of list 0, the reverse of 224.
int ICharRecv211(const void*, void*) {
    g_charRecvOps.CharCliOnListFlushSkills();
    return 1;
}

int ICharRecv212(const void*, void*) {
    g_charRecvOps.CharCliOnSkillListDone();
    return 1;
}

int ICharRecv214(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(8, &listCount);
    g_charRecvOps.CharCliOnListAppend0(listCount, list);
    return 1;
}

int ICharRecv215(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(4, &listCount);
    g_charRecvOps.CharCliOnListAppend1(listCount, list);
    return 1;
}

// Lets the message choose the list through listSelector, where 131, 214, 215 and 248 have it fixed
// by their number.
int ICharRecv223(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t listSelector = in.Word();
    uint32_t numbersCount;
    const uint32_t* const numbers = in.List(16, &numbersCount);
    g_charRecvOps.CharCliOnListAppend(listSelector, numbersCount, numbers);
    return 1;
}

// Unlike 133, gives each list its own count, so their lengths may differ: {1, 2} and {9} go out as
// 2 numbers and 1.
int ICharRecv224(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnListFlushBoth(value);
    return 1;
}

int ICharRecv246(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnPairBB(value, value2);
    return 1;
}

int ICharRecv248(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(16, &listCount);
    g_charRecvOps.CharCliOnListAppend1(listCount, list);
    return 1;
}

int ICharRecv252(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnNamedValue(name, byte);
    return 1;
}
