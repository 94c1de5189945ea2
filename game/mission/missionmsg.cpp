// The mission protocol: the 15 client and 68 server message descriptions of
// the game protocol, their registration, the senders and the handlers of the
// instance messages (the others go to the sub-modules).
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionmanifest.h"
#include "net/msg/msgdesc.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

// ---------------------------------------------------------------------------
// Field words of the protocol's notation.

constexpr uint32_t U8 = 0x104;
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;
constexpr uint32_t RAW32 = 0x50;
constexpr uint32_t TWO32 = 0x12;
constexpr uint32_t VAR_BLOCK = 0x06;

// The size sits above the low byte, which holds the field kind: Block(16) is 0x05 + 0x1000 =
// 0x1005.
constexpr uint32_t Block(uint32_t bytes) {
    return 0x05 + bytes * 256;
}
// The size counts characters, not bytes, as Msg137 shows: its Text(20) is a wchar_t array of 20.
constexpr uint32_t Text(uint32_t chars) {
    return 0x17 + chars * 256;
}
// Stands for the byte count and carries the largest count allowed. In these tables VAR_BLOCK
// follows it directly, and handlers read the pair as one Word and then a Block of the maximum
// size.
constexpr uint32_t Bytes(uint32_t bytes) {
    return 0x0B + bytes * 256;
}
// Handlers read this as a count, followed by that many repetitions of the entry fields. In message
// 414, List(16), U16, U32 is a count and up to 16 pairs.
constexpr uint32_t List(uint32_t count) {
    return 0x0C + count * 256;
}

// The records are macros because each must expand to many entries inside an initializer list. This
// one is shared by 368 and 371, so a change here alters both messages.
#define TOURN_RECORD U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, \
    U16, U16, U32, U8, U8, U32, U8
#define MATCH_RECORD U16, Text(64), Text(6), U16, U8, U8, U8, U8, U16, U16, U8, U8, U8, U8, U16, \
    U16, U32, U32, U32, U8
#define OBSERVE_RECORD U32, U16, U16, U8, U8, U8, List(2), U8, U8, U8, U8, U8, U8, U8, U16, U8, \
    Text(48)

// ---------------------------------------------------------------------------
// Client messages.

constexpr uint32_t s_send134[] = {134};
constexpr uint32_t s_send135[] = {135};
constexpr uint32_t s_send136[] = {136};
// Must agree field by field with Msg137, which is sent as a raw block.
constexpr uint32_t s_send137[] = {137, Text(20), Block(8)};
constexpr uint32_t s_send138[] = {138};
constexpr uint32_t s_send139[] = {139, U16, U8};
constexpr uint32_t s_send140[] = {140, U32};
constexpr uint32_t s_send141[] = {141};
constexpr uint32_t s_send142[] = {142, Block(16)};
constexpr uint32_t s_send143[] = {143, U8, U8};
// The mask has a variable length, so this message is sent as a count and a pointer through
// sendWords instead of as a block.
constexpr uint32_t s_send144[] = {144, Bytes(MISSION_MASK_BYTES), VAR_BLOCK};
constexpr uint32_t s_send145[] = {145, U16};
constexpr uint32_t s_send146[] = {146, U8};
constexpr uint32_t s_send147[] = {147, U8};
constexpr uint32_t s_send148[] = {148, U32, U16, U8};

// The entry count comes from sizeof, which is right only for a real array; a pointer passed here
// would give a wrong length.
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
const MsgSendRow s_sendRows[] = {
    ROW(s_send134), ROW(s_send135), ROW(s_send136), ROW(s_send137), ROW(s_send138),
    ROW(s_send139), ROW(s_send140), ROW(s_send141), ROW(s_send142), ROW(s_send143),
    ROW(s_send144), ROW(s_send145), ROW(s_send146), ROW(s_send147), ROW(s_send148),
};
constexpr unsigned SEND_ROWS = 15;
// Adding or removing a row without changing SEND_ROWS stops the build, so the count given to
// MsgChannelRegister cannot drift from the table.
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == SEND_ROWS, "15 client messages");

// ---------------------------------------------------------------------------
// Server messages.

constexpr uint32_t s_recv365[] = {365, U8};
constexpr uint32_t s_recv366[] = {366};
constexpr uint32_t s_recv367[] = {367};
constexpr uint32_t s_recv368[] = {368, TOURN_RECORD};
constexpr uint32_t s_recv369[] = {369, U32};
constexpr uint32_t s_recv370[] = {370, U32};
constexpr uint32_t s_recv371[] = {371, TOURN_RECORD};
constexpr uint32_t s_recv372[] = {372, U32, U16, U8, Text(64)};
constexpr uint32_t s_recv373[] = {373, U32, U16};
constexpr uint32_t s_recv374[] = {374, U32, U16, U8, Text(64)};
constexpr uint32_t s_recv375[] = {375, MATCH_RECORD};
constexpr uint32_t s_recv376[] = {376, U32, U16, U8};
constexpr uint32_t s_recv377[] = {377, U8};
constexpr uint32_t s_recv378[] = {378};
constexpr uint32_t s_recv379[] = {379, U8, U8, U8, U8};
constexpr uint32_t s_recv380[] = {380, Text(20)};
constexpr uint32_t s_recv381[] = {381};
constexpr uint32_t s_recv382[] = {382, U32};
constexpr uint32_t s_recv383[] = {383, Text(122), U8, U32, U32};
constexpr uint32_t s_recv384[] = {384, U32};
constexpr uint32_t s_recv385[] = {385, Text(122), U8};
constexpr uint32_t s_recv386[] = {386, Text(128), U32};
constexpr uint32_t s_recv387[] = {387, Text(128), Text(256)};
constexpr uint32_t s_recv388[] = {388, Text(128), U32};
constexpr uint32_t s_recv389[] = {389};
constexpr uint32_t s_recv390[] = {390, U32};
constexpr uint32_t s_recv391[] = {391, Block(16), Text(20), U16, Bytes(1024), VAR_BLOCK};
constexpr uint32_t s_recv392[] = {392};
constexpr uint32_t s_recv393[] = {393};
constexpr uint32_t s_recv394[] = {394, U32};
constexpr uint32_t s_recv395[] = {395, U8};
constexpr uint32_t s_recv396[] = {396, U16};
constexpr uint32_t s_recv397[] = {397};
constexpr uint32_t s_recv398[] = {398, U16, U16, U32};
constexpr uint32_t s_recv399[] = {399, U8, U32};
constexpr uint32_t s_recv400[] = {400, U16};
constexpr uint32_t s_recv401[] = {401, U16, U8, U8, U8, U32, Text(64), List(8), Text(20)};
constexpr uint32_t s_recv402[] = {402, U16, U8};
constexpr uint32_t s_recv403[] = {403, U8};
constexpr uint32_t s_recv404[] = {404, U32, TWO32, U16, U8, U8, Block(8)};
constexpr uint32_t s_recv405[] = {405, Bytes(1024), VAR_BLOCK};
// OnStart's type, map and value, read in this order by IMissionOnManifest.
constexpr uint32_t s_recv406[] = {406, U8, U16, U32};
constexpr uint32_t s_recv407[] = {407, U8};
// These six fields also open message 419, which lets TakeInstance read both. A change here has to
// be made in 419 too.
constexpr uint32_t s_recv408[] = {408, RAW32, U16, U8, U32, U8, U8};
constexpr uint32_t s_recv409[] = {409, U32, U32};
constexpr uint32_t s_recv410[] = {410, U16};
constexpr uint32_t s_recv411[] = {411, Text(122)};
constexpr uint32_t s_recv412[] = {412, OBSERVE_RECORD};
constexpr uint32_t s_recv413[] = {413};
constexpr uint32_t s_recv414[] = {414, List(16), U16, U32};
constexpr uint32_t s_recv415[] = {415, U8, Text(122), Text(122), U8, U32, U32, U32, U32};
constexpr uint32_t s_recv416[] = {416, U8};
constexpr uint32_t s_recv417[] = {417, U8, U8, U32, U32, U32, U32};
constexpr uint32_t s_recv418[] = {418, U8, Text(122), Text(122)};
constexpr uint32_t s_recv419[] = {419, RAW32, U16, U8, U32, U8, U8, U32, TWO32, U16, U8, U8,
    Text(20), Block(8)};
constexpr uint32_t s_recv420[] = {420, Block(24), U32, U8, U16, U8, U32};
constexpr uint32_t s_recv421[] = {421, U8, U8, U32, Text(122), U32, Text(122), U32, U8, U8};
constexpr uint32_t s_recv422[] = {422, U8};
constexpr uint32_t s_recv423[] = {423, U8, U32};
constexpr uint32_t s_recv424[] = {424, U8, U32};
constexpr uint32_t s_recv425[] = {425, U8};
constexpr uint32_t s_recv426[] = {426, U32};
constexpr uint32_t s_recv427[] = {427, U16, U32, U32, Text(20)};
constexpr uint32_t s_recv428[] = {428, U16, U32, U8, U8, U8, Text(20)};
constexpr uint32_t s_recv429[] = {429, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, Text(32),
    Text(6)};
constexpr uint32_t s_recv430[] = {430, Text(122)};
constexpr uint32_t s_recv431[] = {431, U32};
constexpr uint32_t s_recv432[] = {432, U16, U8, U32};

// Declared ahead because the rows below store its address.
int Dispatch(const void* message, void* param);

// Each server message gets the same handler; Dispatch tells them apart by the id in the message
// itself.
#define RECV(desc) {desc, sizeof(desc) / sizeof(desc[0]), Dispatch}
const MsgRecvRow s_recvRows[] = {
    RECV(s_recv365), RECV(s_recv366), RECV(s_recv367), RECV(s_recv368), RECV(s_recv369),
    RECV(s_recv370), RECV(s_recv371), RECV(s_recv372), RECV(s_recv373), RECV(s_recv374),
    RECV(s_recv375), RECV(s_recv376), RECV(s_recv377), RECV(s_recv378), RECV(s_recv379),
    RECV(s_recv380), RECV(s_recv381), RECV(s_recv382), RECV(s_recv383), RECV(s_recv384),
    RECV(s_recv385), RECV(s_recv386), RECV(s_recv387), RECV(s_recv388), RECV(s_recv389),
    RECV(s_recv390), RECV(s_recv391), RECV(s_recv392), RECV(s_recv393), RECV(s_recv394),
    RECV(s_recv395), RECV(s_recv396), RECV(s_recv397), RECV(s_recv398), RECV(s_recv399),
    RECV(s_recv400), RECV(s_recv401), RECV(s_recv402), RECV(s_recv403), RECV(s_recv404),
    RECV(s_recv405), RECV(s_recv406), RECV(s_recv407), RECV(s_recv408), RECV(s_recv409),
    RECV(s_recv410), RECV(s_recv411), RECV(s_recv412), RECV(s_recv413), RECV(s_recv414),
    RECV(s_recv415), RECV(s_recv416), RECV(s_recv417), RECV(s_recv418), RECV(s_recv419),
    RECV(s_recv420), RECV(s_recv421), RECV(s_recv422), RECV(s_recv423), RECV(s_recv424),
    RECV(s_recv425), RECV(s_recv426), RECV(s_recv427), RECV(s_recv428), RECV(s_recv429),
    RECV(s_recv430), RECV(s_recv431), RECV(s_recv432),
};
#undef RECV
#undef ROW
constexpr unsigned RECV_ROWS = 68;
// Ids 365 to 432 inclusive make 68 rows. A new message needs its row, this count and a case in
// Dispatch.
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == RECV_ROWS, "68 server messages");

// Initializing this constant registers the protocol as a side effect, the comma operator then
// yielding 1. It stands below both tables because registration hands them over.
const int s_registered = (IMissionRegister(), 1);

// ---------------------------------------------------------------------------
// Sending.

struct Msg137 {
    uint32_t id;
    wchar_t name[20];
    uint8_t block[8];
};
// 4 bytes of id, 20 two-byte characters and 8 bytes make 52. Where wchar_t has four bytes the size
// would be 92, and the build stops here rather than send a wrong layout.
static_assert(sizeof(Msg137) == 52, "message 137");
struct Msg142 {
    uint32_t id;
    uint8_t guid[16];
};

// Sends a message made of plain numbers. Every field takes a full 32-bit word whatever its width
// in the description, with the id first: {139, group, id} goes out as 12 bytes.
void SendWords(std::initializer_list<uint32_t> words) {
    uint32_t block[8];
    // The block is a fixed array of 8 words, id included; the longest message sent this way, 148,
    // uses 4.
    ASSERT(words.size() <= 8);
    unsigned n = 0;
    for (uint32_t w : words)
        block[n++] = w;
    IMissionSendBlock(n * sizeof(uint32_t), block);
}

// ---------------------------------------------------------------------------
// Instance handlers.

int On365(CMissionReader& in) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const uint32_t rights = in.Word();
    // The three flags are cleared first so that a right the server has withdrawn does not survive.
    // Rights 5 sets A and game master and leaves developer off.
    ctx->playerFlags &= ~(PLAYER_FLAG_RIGHT_A | PLAYER_FLAG_DEVELOPER | PLAYER_FLAG_GAME_MASTER);
    if (rights & 1)
        ctx->playerFlags |= PLAYER_FLAG_RIGHT_A;
    if (rights & 2)
        ctx->playerFlags |= PLAYER_FLAG_DEVELOPER;
    if (rights & 4)
        ctx->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    const MissionCliServices& s = IMissionCliServices();
    if (!s.mapIsPathConsistent()) {
        LogMsgA(LOG_DIAGNOSTIC, "Client pathing data out of sync with server.  You may observe "
                                "your character 'warping' during movement.");
        s.agentDisableSyncWarning();
    }
    // Posted without data and after the flags are written, so a receiver that looks at the context
    // finds the new rights.
    IMissionPost(MISSION_MSG_RIGHTS, nullptr);
    return 1;
}

// Flushes the accumulator as a notice line or a text message. The windows
// decode what they are given: the server's coded text goes as it came, any
// other text as the literal parameter of text 8 (units below 10 replaced),
// with one line.
void FlushText(uint32_t id, uint32_t flag) {
    MissionCliContext* ctx = IMissionCliGetContext();
    // The accumulator holds no terminator, since On430 appends bare characters. The terminator is
    // added to a copy, and coded points into that copy unless the text has to be encoded.
    std::vector<wchar_t> text = ctx->textAccumulator;
    text.push_back(0);
    ctx->textAccumulator.clear();
    const CodedString* coded = text.data();
    if (!TextValidateCoded(coded)) {
        LogMsgA(LOG_WARNING, "Mission protocol: message %u: the accumulated text is not coded text; "
                "shown as plain text", id);
        // The zero terminator is spared, otherwise the string handed to TextEncode would have no
        // end.
        for (wchar_t& c : text)
            if (c && c < STRING_CHAR_FIRST)
                c = 0xFFFD;
        coded = TextEncode(MISSION_TEXT_LITERAL, {{TEXT_PARAM_STR1, text.data()}});
    }
    // Message 377 becomes a notice whose last field depends on the flag; 378 becomes a text
    // message and the flag is not looked at.
    if (id == 377) {
        MissionNotice notice = {coded, nullptr, 0, -1.0f, flag ? 0xFF00FF00u : 0xFFFF0000u};
        // The notice is a local, so a receiver must not keep its address past the post.
        IMissionPost(MISSION_MSG_NOTICE, &notice);
    } else {
        IMissionPost(MISSION_MSG_TEXT, &coded);
    }
}

int On430(CMissionReader& in) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const wchar_t* text = in.Text(122);
    size_t chars = 0;
    while (text[chars])
        ++chars;
    // The subtraction is unsigned and would wrap if the accumulator were ever above its limit; the
    // cut below keeps this function from pushing it there.
    const size_t room = MISSION_TEXT_ACCUMULATOR_CHARS - ctx->textAccumulator.size();
    if (chars > room) {
        LogMsgA(LOG_WARNING, "Mission protocol: message 430: text accumulator full at %u "
                "characters; %u dropped", MISSION_TEXT_ACCUMULATOR_CHARS, (unsigned)(chars - room));
        // The beginning of the piece is kept and its end lost: with room for 10 characters and 15
        // arriving, the last 5 are dropped.
        chars = room;
    }
    // The terminator is left out so that successive pieces join into one text until 377 or 378
    // flushes it.
    ctx->textAccumulator.insert(ctx->textAccumulator.end(), text, text + chars);
    return 1;
}

// Identity of messages 408 and 419: player id, map, kind, district, region,
// observer byte.
int TakeInstance(uint32_t id, CMissionReader& in) {
    MissionCliContext* ctx = IMissionCliGetContext();
    // All six fields are read before any check, because the order of reads must follow the message
    // description.
    const uint32_t player = in.Word();
    const uint32_t map = in.Word();
    const uint32_t kind = in.Word();
    const uint32_t district = in.Word();
    const uint32_t region = in.Word();
    const uint32_t observer = in.Word();
    // Both checks come before the first write, so a refused message leaves the context as it was.
    // The callers go on only when this function returns 0.
    if (map >= MISSIONS)
        return IMissionDrop(id, "map id below MISSIONS");
    if (kind >= MISSION_CLI_MAP_NONE)
        return IMissionDrop(id, "map kind 0 or 1");
    ctx->playerId = player;
    ctx->mapId = map;
    ctx->map = kind;
    ctx->districtNumber = (int32_t)district;
    ctx->districtRegion = region;
    // playedMapId and playedMap are left alone while observing, so they still name the last map
    // entered as a player.
    if (observer) {
        ctx->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        ctx->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        ctx->playedMapId = map;
        ctx->playedMap = kind;
    }
    return 0;
}

void TakeServerTime(const uint8_t* block) {
    uint64_t server;
    // Copied instead of cast, since a block inside a message need not be aligned for a 64-bit
    // read.
    memcpy(&server, block, sizeof(server));
    // The difference wraps as unsigned and is then read as signed, which allows a server clock
    // behind the local one: server 100 and local 130 give -30.
    IMissionCliGetContext()->serverClockOffset = (int64_t)(server - TimeGetCurrentFileTime());
}

int On408(const void* message) {
    CMissionReader in(message);
    if (TakeInstance(408, in))
        return 1;
    // The bit is set before the step, so the language step already sees it.
    IMissionCliGetContext()->connFlags |= MISSION_CONN_LANG_B;
    MissionCliLanguageStep();
    return 1;
}

int On419(const void* message) {
    CMissionReader in(message);
    if (TakeInstance(419, in))
        return 1;
    in.Word();   // map file
    // This and the neighbouring reads discard their results; they are needed to move the reader on
    // to the name and the time.
    in.Block(8);  // position
    in.Word();
    in.Word();   // angle
    in.Word();
    MissionCliSetCharacterName(in.Text(20));
    TakeServerTime(in.Block(8));
    // The whole message is passed on, not the reader, and after the context has its new map, name
    // and clock offset.
    IMissionCliServices().transferMessage(419, message);
    return 1;
}

int On404(const void* message) {
    CMissionReader in(message);
    // The five reads skip to the time at the end of the message, and must be changed together with
    // the description of 404.
    in.Word();
    in.Block(8);
    in.Word();
    in.Word();
    in.Word();
    TakeServerTime(in.Block(8));
    IMissionCliServices().transferMessage(404, message);
    return 1;
}

int On414(CMissionReader& in) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const uint32_t count = in.Word();
    // Sized to match List(16) in the description; the test on kept below holds the array bound
    // whatever the count says.
    uint32_t pairs[16][2];
    uint32_t kept = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Both words are read before the id is checked, so a skipped entry does not shift the ones
        // after it. If the second of three entries is bad, the first and third end up in pairs and
        // kept is 2.
        const uint32_t mission = in.Word();
        const uint32_t value = in.Word();
        if (mission >= MISSIONS) {
            IMissionDrop(414, "mission id below MISSIONS (entry skipped)");
            continue;
        }
        ctx->missionValues[mission] = value;
        if (kept < 16) {
            pairs[kept][0] = mission;
            pairs[kept][1] = value;
            ++kept;
        }
    }
    // Called even when no entry was kept, in which case the count is 0.
    IMissionOnVersions(ctx, kept, pairs);
    return 1;
}

int On425(uint32_t mode) {
    const MissionCliServices& s = IMissionCliServices();
    // Modes 0 and 1 are passed on as the override and 2 removes it. Other values change nothing,
    // and the message still counts as handled.
    if (mode <= 1)
        s.mapSetEnvironmentOverride(mode);
    else if (mode == 2)
        s.mapClearEnvironmentOverride();
    return 1;
}

// Entry point for every server message. Short ones are handled in place with the reader made here;
// cases that pass on the message pointer leave the reading to a handler that starts its own reader
// from the beginning.
int Dispatch(const void* message, void*) {
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    // Only the low 15 bits select the case, so 0x8199 is handled as 0x199, which is 409.
    id &= 0x7FFF;
    CMissionReader in(message);
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionCliServices& s = IMissionCliServices();
    switch (id) {
    case 365:
        return On365(in);
    case 366: case 367: case 368: case 369: case 370: case 371: case 372: case 373:
    case 374: case 375: case 376:
        return IMissionOnTourn(id, message);
    case 377:
        FlushText(377, in.Word());
        return 1;
    case 378:
        FlushText(378, 0);
        return 1;
    case 379: {
        ctx->chapterOwned = in.Word();
        ctx->chapterPvp = in.Word();
        ctx->chapterExtra = in.Word();
        ctx->chapterExtra2 = in.Word();
        IMissionPost(MISSION_MSG_CHAPTERS, nullptr);
        return 1;
    }
    case 380:
        MissionCliSetCharacterName(in.Text(20));
        return 1;
    case 381: case 382: case 383: case 384: case 385:
        return IMissionOnClock(id, message);
    case 386: case 387: case 388:
        return IMissionOnConfig(id, message);
    // Accepted without any action. Without these cases the two messages would fall to the default
    // and be dropped as having no handler.
    case 389:
    case 396:
        return 1;
    case 390:
        ctx->instanceInfo = in.Word();
        return 1;
    case 391: {
        Mission391Msg out;
        // The fields are taken in wire order: 16-byte block, text, value, byte count, bytes. The
        // block is copied into the record, while text and bytes are kept as the reader returns
        // them.
        memcpy(out.block, in.Block(16), sizeof(out.block));
        out.text = in.Text(20);
        out.value = in.Word();
        out.byteCount = in.Word();
        out.bytes = in.Block(1024);
        IMissionPost(MISSION_MSG_391, &out);
        return 1;
    }
    case 392:
        // The flags must be in place before the language step runs, as with message 408.
        ctx->connFlags |= 0x81;
        MissionCliLanguageStep();
        return 1;
    case 393:
        // The server gets its acknowledgement before the UI is told, so anything the UI sends in
        // response comes after it.
        MissionCliSendAck136();
        IMissionPost(MISSION_MSG_CREATION_READY, nullptr);
        return 1;
    case 394: {
        uint32_t value = in.Word();
        IMissionPost(MISSION_MSG_394, &value);
        return 1;
    }
    case 395: {
        uint32_t value = in.Word();
        IMissionPost(MISSION_MSG_CREDITS_SHOW, &value);
        return 1;
    }
    case 397:
        // The map is entered: an outpost's player asks for its missions.
        if (ctx->map == MISSION_CLI_MAP_OUTPOST && !(ctx->playerFlags & PLAYER_FLAG_OBSERVER))
            MissionCliContinueMissionFetch();
        s.transferMessage(id, message);
        return 1;
    case 405: case 406: case 407:
        return IMissionOnManifest(id, message);
    case 400: case 420:
        s.transferMessage(id, message);
        return 1;
    case 398: {
        // Each value is read in a statement of its own, because the order in which call arguments
        // are evaluated is not fixed and several reads in one call could swap fields.
        const uint32_t environment = in.Word();
        const uint32_t tag = in.Word();
        const uint32_t ms = in.Word();
        // The message carries milliseconds and the service takes seconds: 1500 becomes 1.5.
        s.mapFadeEnvironment(environment, tag, (float)ms / 1000.0f);
        return 1;
    }
    case 399: {
        // Read ahead of the call to fix the order; only the second read may stay among the
        // arguments.
        const uint32_t event = in.Word();
        IMissionTeamNotice(event, in.Word());
        return 1;
    }
    case 401:
        return IMissionOnFeature401(message);
    case 402:
        return IMissionOnFeature402(message);
    case 403: {
        // A braced list is evaluated left to right. The second word is 1 when the field equals 2
        // and 0 for any other value.
        uint32_t out[2] = {0, in.Word() == 2};
        IMissionPost(MISSION_MSG_403, out);
        return 1;
    }
    case 404:
        return On404(message);
    case 408:
        return On408(message);
    case 409: {
        // Read first for the same reason as in 399: the two reads must not change places.
        const uint32_t a = in.Word();
        s.setInstanceValues(a, in.Word());
        return 1;
    }
    case 410:
        s.avMusicSetArea(in.Word());
        return 1;
    case 411: {
        // The notice dialog decodes the text: only coded text is shown.
        const wchar_t* text = in.Text(122);
        if (!TextValidateCoded(text))
            return IMissionDrop(id, "the notice is coded text");
        IMissionPost(MISSION_MSG_411, &text);
        return 1;
    }
    case 412: case 413:
        return IMissionOnObserve(id, message);
    case 414:
        return On414(in);
    case 415: case 416: case 417: case 418:
        return IMissionOnProgress(id, message);
    case 419:
        return On419(message);
    case 421: case 422: case 423: case 424:
        return IMissionOnScore(id, message);
    case 425:
        return On425(in.Word());
    case 426: {
        const uint32_t value = in.Word();
        // The item code is told before the context keeps its own copy of the value.
        s.itemSetInstanceFlag(value);
        ctx->instanceValue = value;
        return 1;
    }
    case 427: case 428: case 429:
        return IMissionOnTeam(id, message);
    case 430:
        return On430(in);
    case 431: {
        const uint32_t district = in.Word();
        ctx->districtNumber = (int32_t)district;
        // The number itself travels as the pointer. The receiver must cast it back and not
        // dereference it, unlike the messages that post an address.
        IMissionPost(MISSION_MSG_DISTRICT, reinterpret_cast<void*>((uintptr_t)district));
        return 1;
    }
    case 432: {
        uint32_t out[3];
        out[0] = in.Word();
        out[1] = in.Word();
        out[2] = in.Word();
        IMissionPost(MISSION_MSG_432, out);
        return 1;
    }
    default:
        // Every id in the receive table has a case above, so this is reached when a row is added
        // without one.
        return IMissionDrop(id, "no handler");
    }
}

}  // namespace

// Takes the tables by address along with their checked counts. It is run by the initializer of
// s_registered, not by the senders.
void IMissionRegister() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, SEND_ROWS, s_recvRows, RECV_ROWS);
}

const MsgSendRow* IMissionGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = SEND_ROWS;
    // The caller gets the table itself, not a copy; it has static storage and stays valid for the
    // whole run.
    return s_sendRows;
}

const MsgRecvRow* IMissionGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = RECV_ROWS;
    return s_recvRows;
}

// The block must begin with the 32-bit message id, which is also what the log line below reads.
void IMissionSendBlock(unsigned bytes, const void* block) {
    (void)s_registered;
    const MissionCliServices& s = IMissionCliServices();
    MsgConn* mc = s.getConnection();
    // Without a connection the message is logged and discarded, not queued, and the caller gets no
    // sign of it.
    if (!mc) {
        uint32_t id;
        memcpy(&id, block, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Mission protocol: message %u not sent: no game connection", id);
        return;
    }
    s.sendData(mc, bytes, block);
}

// Sent by IMissionManifestComplete once a type 0 manifest has finished.
void MissionCliSendManifestDone() {
    SendWords({134});
}

void MissionCliSendReady() {
    SendWords({135});
}

void MissionCliSendAck136() {
    SendWords({136});
}

// The message is zeroed first, so a null block is sent as eight zero bytes and the unused part of
// the name carries no stack contents.
void MissionCliSendCharCreateName(const wchar_t* name, const uint8_t block[8]) {
    Msg137 msg = {};
    msg.id = 137;
    // The limit of 20 is the size of the name array in characters, not bytes.
    IMissionCopyText(msg.name, name, 20);
    if (block)
        memcpy(msg.block, block, sizeof(msg.block));
    IMissionSendBlock(sizeof(msg), &msg);
}

void MissionCliSendMapMissing() {
    SendWords({138});
}

void MissionCliSendFeatureRequest(uint32_t group, uint32_t id) {
    // Each value is cut to the width its description gives it, 16 bits for the group and 8 for the
    // id: a group of 0x12345 is sent as 0x2345.
    SendWords({139, group & 0xFFFF, id & 0xFF});
}

void MissionCliSendObserveListRequest() {
    SendWords({141});
}

void MissionCliSendGuid() {
    Msg142 msg;
    msg.id = 142;
    // The service writes the 16 bytes straight into the message, so nothing else fills that field.
    IMissionCliServices().getGuid(msg.guid);
    IMissionSendBlock(sizeof(msg), &msg);
}

void MissionCliSendLanguages(uint32_t text, uint32_t audio) {
    // Both languages are U8 fields, hence the masks; text goes first, then audio.
    SendWords({143, text & 0xFF, audio & 0xFF});
}

void MissionCliSendMissionMask(uint32_t count, const uint8_t* mask) {
    ASSERT_TEXT(count <= MISSION_MASK_BYTES, "missionMaskBytes <= MISSION_MASK_BYTES");
    // A null mask is accepted only together with a count of 0.
    ASSERT(mask || !count);
    const MissionCliServices& s = IMissionCliServices();
    MsgConn* mc = s.getConnection();
    // The connection is tested here again because this message does not pass through
    // IMissionSendBlock, which does it for the others.
    if (!mc) {
        LogMsgA(LOG_DIAGNOSTIC, "Mission protocol: message 144 not sent: no game connection");
        return;
    }
    // The entries are uintptr_t so that the mask's address fits where pointers are wider than 32
    // bits. The 3 passed on counts entries, not bytes: id, length and address.
    const uintptr_t msg[] = {144, count, reinterpret_cast<uintptr_t>(mask)};
    s.sendWords(mc, msg, 3);
}

void MissionCliSendMissionRequest(uint32_t mission) {
    SendWords({145, mission & 0xFFFF});
}

void MissionCliSendTextLanguage(uint32_t language) {
    SendWords({146, language & 0xFF});
}

void MissionCliSendAudioLanguage(uint32_t language) {
    SendWords({147, language & 0xFF});
}

void MissionCliSendTournamentWatch(uint32_t id, uint32_t round, uint32_t flag) {
    // The id fills a U32 field and needs no mask, while round and flag are cut to 16 and 8 bits.
    SendWords({148, id, round & 0xFFFF, flag & 0xFF});
}
