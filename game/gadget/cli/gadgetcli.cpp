// The gadget client: its context in property slot 14, the agent factories of
// definitions 2 and 3, and the fifteen receive rows of the gadget messages.
#include "game/gadget/cli/gadgetcli.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/os/osalloc.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/mapstandin.h"
#include "engine/map/props/props.h"
#include "game/agentview/av.h"
#include "game/char/charsrv.h"
#include "game/composite/composite.h"
#include "game/const/constcolor.h"
#include "game/mission/missioncli.h"
#include "net/msg/msgchannel.h"

// Turns fifteen server messages into changes to a gadget table, to the records of gadget agents
// and to the map's props. Static initialisers hook the context into its property slot and register
// the receive rows; each handler then reads its unpacked message through CReader, field by field.
// Messages 262 and 263 fill the table by gadget id, the agent factory copies a row's flags into a
// new record, and later agent messages reach that record through the agent lookup. Text pieces
// gather in one shared buffer until message 267 broadcasts them. Broadcast, lookup and map calls
// go through wrappers that prefer a test hook.
const uint32_t GADGET_PROP_KEY[GADGET_PROP_KEYS] = {
    0x0,        0x35e6ae29, 0x3d1f8a72, 0x31d3edc8, 0x30502bc2, 0x30b261b9, 0x311497b0,
    0x3176cda7, 0x31d9039e, 0x36f05e31, 0xf76334bd, 0xcc893a74, 0x30141df7, 0x6ebf21c4,
    0x3036b0ec, 0x3036b0ec, 0x303419c9, 0x4ab1f342, 0xb303d4b2, 0x8b83b5de, 0x33dcad77,
    0x3caf86a8, 0x45825fd9, 0x316d40a5, 0x3a4019d6, 0x4312f307,
};

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint32_t DWORD = 0x10;
constexpr uint32_t U8 = 0x104;
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;
constexpr uint32_t NAME = 0x2017;   // text[32]
constexpr uint32_t TEXT = 0x7a17;   // text[122]
// Must agree with the counts in NAME and TEXT (0x2017 >> 8 = 0x20, 0x7a17 >> 8 = 0x7a), since
// CReader::Text skips this many characters to reach the next field.
constexpr unsigned NAME_CHARS = 0x20;
constexpr unsigned TEXT_CHARS = 0x7a;

// The index in rows is the gadget id, so ids the server skipped exist as zero rows.
struct GadgetCliContext {
    TArray<GadgetRow> rows;
};

// The pending text of messages 266 and 267: one buffer of the program.
TArray<wchar_t> s_pendingText;

// Kept as a pointer, not a copy: the caller's table must live until it is replaced or set to null.
const GadgetCliHooks* s_hooks;

void* ContextCreate();
void ContextDestroy(void* state);
// The slot procedures are set during static initialisation, which is why both functions are
// declared ahead of their bodies.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_GADGET, ContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_GADGET, ContextDestroy);

// Needs the property context to exist already; it asserts instead of creating one. The void casts
// only count as a use of the two initialiser constants.
GadgetCliContext* Ctx() {
    (void)s_createSlot;
    (void)s_destroySlot;
    GadgetCliContext* context = static_cast<GadgetCliContext*>(PropGet(PROP_SLOT_GADGET));
    ASSERT(context);
    return context;
}

void* ContextCreate() {
    AgentRegisterDef(VH_AGENTDEF_GADGET, GadgetCliAgentFactory);
    AgentRegisterDef(GADGET_AGENT_DEF_PLAIN, GadgetCliPlainFactory);
    GadgetCliContext* context = new GadgetCliContext;
    context->rows.SetChunkSize(16);
    return context;
}

void ContextDestroy(void* state) {
    GadgetCliContext* context = static_cast<GadgetCliContext*>(state);
    // GadgetRow has no destructor, so the names it owns are freed here, before the array goes with
    // the context.
    for (unsigned i = 0; i < context->rows.Count(); ++i)
        MemFree(context->rows[i].name);
    delete context;
}

// ---------------------------------------------------------------------------
// What the client calls around it, through the hooks of tests.

void Broadcast(uint32_t code, const void* payload) {
    // Each hook is tested on its own, here and in the wrappers below, so a test can replace one
    // call and leave the others real.
    if (s_hooks && s_hooks->broadcast)
        s_hooks->broadcast(code, payload);
    else
        FrameBroadcastMessage(code, const_cast<void*>(payload), nullptr);
}

int GetDef(uint32_t agent, uint32_t* agentDef, void** object) {
    if (s_hooks && s_hooks->getDef)
        return s_hooks->getDef(agent, agentDef, object);
    return AgentGetDef(agent, agentDef, object);
}

void SetPropState(uint32_t prop, uint32_t value) {
    if (s_hooks && s_hooks->setPropState)
        s_hooks->setPropState(prop, value);
    else
        MapSetPropState(prop, value);
}

void SetPropStateTimed(uint32_t prop, uint32_t sequence, uint32_t flags) {
    if (s_hooks && s_hooks->setPropStateTimed)
        s_hooks->setPropStateTimed(prop, sequence, flags);
    else
        MapSetPropStateTimed(prop, sequence, flags);
}

void SetPropColor(uint32_t prop, const float color[5]) {
    if (s_hooks && s_hooks->setPropColor)
        s_hooks->setPropColor(prop, color);
    else
        MapSetPropColor(prop, color);
}

void SetPropAnimation(uint32_t prop, PropsTextureCallback painter, void* user) {
    if (s_hooks && s_hooks->setPropAnimation)
        s_hooks->setPropAnimation(prop, painter, user);
    else
        MapSetPropAnimation(prop, painter, user);
}

void SetPathMapFlag(uint32_t prop, uint32_t layer, bool open) {
    if (s_hooks && s_hooks->setPathMapFlag)
        s_hooks->setPathMapFlag(prop, layer, open);
    else
        MapSetPathMapFlag(prop, layer, open);
}

void SetSightState(uint32_t prop, uint32_t state) {
    if (s_hooks && s_hooks->setSightState)
        s_hooks->setSightState(prop, state);
    else
        MapSetSightState(prop, state);
}

// ---------------------------------------------------------------------------
// The table.

// The row of a gadget id from a server message, the table grown (new rows
// zero) to hold it; null above GADGET_ID_MAX, with a log line.
GadgetRow* GrowTo(uint32_t gadgetId, uint32_t messageId) {
    // Bounds the memory a message can claim: the highest accepted id, 0xFFFF, makes a table of
    // 65536 rows.
    if (gadgetId > GADGET_ID_MAX) {
        LogMsgA(LOG_WARNING, "Gadget protocol: message %u dropped: gadget id %u above %u",
                messageId, gadgetId, (unsigned)GADGET_ID_MAX);
        return nullptr;
    }
    TArray<GadgetRow>& rows = Ctx()->rows;
    if (gadgetId >= rows.Count()) {
        const unsigned old = rows.Count();
        rows.SetCount(gadgetId + 1, gadgetId + 1);
        // With 3 rows and id 5 the count becomes 6 and rows 3 to 5 are cleared. The zeroing
        // matters because name is later passed to MemFree and flags are read by the agent factory.
        for (unsigned i = old; i < rows.Count(); ++i)
            rows[i] = GadgetRow{};
    }
    // Use the pointer at once: a later growth may move the rows.
    return &rows[gadgetId];
}

// The record of a gadget agent, or null (with a verbose line) when the agent
// is not one.
GadgetRecord* FindGadget(uint32_t agent, uint32_t messageId) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    // The definition is checked before the cast, because only objects of the gadget definition are
    // GadgetRecords.
    if (!GetDef(agent, &agentDef, &object) || agentDef != VH_AGENTDEF_GADGET || !object) {
        LogMsgA(LOG_VERBOSE, "Gadget protocol: message %u ignored: agent %u is not a gadget",
                messageId, agent);
        return nullptr;
    }
    return static_cast<GadgetRecord*>(object);
}

// Tests the flags copied at creation, not the row's. A later 262 or 263 changes only the row, so
// an agent whose view was created also has it released.
bool HasView(const GadgetRecord* record) {
    return !(record->flags & GADGET_ROW_FLAG_NO_VIEW);
}

// Ends the life of the record that GadgetCliAgentFactory allocated; after NOTIFY_DESTROY no
// pointer to it may be used.
void GadgetNotify(const AgentNotification* notification) {
    GadgetRecord* record = static_cast<GadgetRecord*>(notification->targetObject);
    if (!record)
        return;
    switch (notification->code) {
    case NOTIFY_CREATE:
        if (HasView(record))
            AvGadgetViewCreate(record->agent, record->gadgetId);
        break;
    case NOTIFY_DESTROY:
        if (HasView(record))
            AvGadgetViewRelease(record->agent);
        MemFree(record->name);
        delete record;
        break;
    default: break;
    }
}

void PlainNotify(const AgentNotification*) {}

// ---------------------------------------------------------------------------
// Messages.

// Reads the unpacked fields of a message in order.
class CReader {
public:
    // Skips the leading word, so the first read gives the first field after the message id.
    explicit CReader(const void* message)
            : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    // Fields declared U8 or U16 are read as whole words too, as they are unpacked to that size.
    // The reader knows no length or field kinds: calls must follow the message's s_recv pattern
    // exactly. memcpy avoids any demand on alignment.
    uint32_t Word() {
        uint32_t value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    const wchar_t* Text(unsigned chars) {
        // Points into the message itself, so handlers that keep a text copy it with StrDup.
        const wchar_t* const text = reinterpret_cast<const wchar_t*>(m_at);
        m_at += chars * sizeof(wchar_t);
        return text;
    }

private:
    const uint8_t* m_at;
};

int Recv262(const void* message, void*) {
    CReader in(message);
    const uint32_t gadgetId = in.Word();
    const uint32_t firstValue = in.Word();
    const uint32_t flags = in.Word();
    const uint32_t byteValue = in.Word();
    const wchar_t* const name = in.Text(NAME_CHARS);
    GadgetRow* row = GrowTo(gadgetId, 262);
    // A refused message still returns 1, as do all the handlers here.
    if (!row)
        return 1;
    row->firstValue = firstValue;
    row->flags = flags;
    row->byteValue = byteValue;
    // An empty name leaves the earlier one in place, while the other three fields are always
    // overwritten.
    if (name[0]) {
        MemFree(row->name);
        row->name = StrDup(name);
    }
    return 1;
}

// Marks a gadget as having no view, growing the table if its id is new. This replaces all the
// row's flags but keeps its name and values.
int Recv263(const void* message, void*) {
    CReader in(message);
    GadgetRow* row = GrowTo(in.Word(), 263);
    if (row)
        row->flags = GADGET_ROW_FLAG_NO_VIEW;
    return 1;
}

int Recv264(const void* message, void*) {
    CReader in(message);
    const uint32_t value = in.Word();
    // The payload is on the stack and its text lies in the message, so neither outlasts this
    // handler.
    const GadgetMsgText post = {0, value, in.Text(TEXT_CHARS)};
    Broadcast(GADGET_MSG_TEXT, &post);
    return 1;
}

int Recv265(const void* message, void*) {
    CReader in(message);
    // The fields are read in separate statements because C++ does not fix the order in which call
    // arguments are evaluated, and each read moves the reader on.
    const uint32_t byteValue = in.Word();
    const wchar_t* const text = in.Text(TEXT_CHARS);
    const uint32_t value = in.Word();
    const uint32_t shortValue = in.Word();
    CharCliOnRecordA1(byteValue, text, value, shortValue);
    return 1;
}

// Appends one piece without a terminator, so that successive pieces join up; Recv267 adds the
// terminator.
int Recv266(const void* message, void*) {
    CReader in(message);
    const wchar_t* const text = in.Text(TEXT_CHARS);
    const unsigned length = StrLen(text);
    const unsigned have = s_pendingText.Count();
    // A piece that does not fit is dropped whole and the earlier text stays: 4000 units held plus
    // 100 new make 4100, over 4096. Exactly 4096 is accepted.
    if (have + length > GADGET_PENDING_TEXT_MAX) {
        LogMsgA(LOG_WARNING, "Gadget protocol: message 266 dropped: pending text over %u units",
                (unsigned)GADGET_PENDING_TEXT_MAX);
        return 1;
    }
    for (unsigned i = 0; i < length; ++i)
        s_pendingText.Add(text[i]);
    return 1;
}

int Recv267(const void* message, void*) {
    CReader in(message);
    const uint32_t value = in.Word();
    s_pendingText.Add(L'\0');
    // A count of 1 is the terminator alone, meaning no piece came, and is sent as null instead of
    // an empty string.
    const wchar_t* const text = s_pendingText.Count() > 1 ? &s_pendingText[0] : nullptr;
    const GadgetMsgText post = {0, value, text};
    Broadcast(GADGET_MSG_PENDING, &post);
    // Emptied only after the broadcast, because the payload points into this buffer. The next 266
    // then starts a new text.
    s_pendingText = TArray<wchar_t>();
    return 1;
}

int Recv268(const void* message, void*) {
    CReader in(message);
    const uint32_t agent = in.Word();
    GadgetRecord* record = FindGadget(agent, 268);
    if (record && HasView(record)) {
        AvGadgetViewReset(agent);
        // Clears only bit 0, so 0x21 becomes 0x20. Without this the record would still hold the
        // bit that Recv276 uses to choose between setting and clearing the view's state.
        record->stateFlags &= ~1u;
    }
    return 1;
}

int Recv269(const void* message, void*) {
    CReader in(message);
    const uint32_t prop = in.Word();
    const uint32_t index = in.Word();
    const uint32_t flags = in.Word();
    // The index arrives as a byte and can reach 255, while the key table ends at 25.
    if (index >= GADGET_PROP_KEYS) {
        LogMsgA(LOG_WARNING, "Gadget protocol: message 269 dropped: key index %u above %u", index,
                (unsigned)GADGET_PROP_KEYS - 1);
        return 1;
    }
    uint32_t state = 0;
    // Only the two low bits count: bit 0 contributes 3 and bit 1 contributes 4, so both give 7.
    // Flags of 6 reduce to 2 and give state 4.
    switch (flags & 3) {
    case 1: state = 3; break;
    case 2: state = 4; break;
    case 3: state = 7; break;
    default: break;
    }
    SetPropStateTimed(prop, GADGET_PROP_KEY[index], state);
    return 1;
}

int Recv270(const void* message, void*) {
    CReader in(message);
    const uint32_t prop = in.Word();
    uint32_t team = in.Word();
    if (team) {
        // Clamps instead of dropping: team 9 is coloured as team 7.
        if (team > GADGET_TEAM_MAX)
            team = GADGET_TEAM_MAX;
        SetPropColor(prop, ConstColorGetTeamColor(team)->c);
    } else {
        // Team 0 sets no colour; the prop is given state 1 and then state 2.
        SetPropState(prop, 1);
        SetPropState(prop, 2);
    }
    return 1;
}

int Recv271(const void* message, void*) {
    CReader in(message);
    const uint32_t prop = in.Word();
    const uint32_t flag = in.Word();
    // A nonzero flag is also the team token: it travels in the user pointer, and
    // GadgetCliPaintTeamTexture casts it back. Zero passes a null painter and null user.
    SetPropAnimation(prop, flag ? GadgetCliPaintTeamTexture : nullptr,
                     reinterpret_cast<void*>((uintptr_t)flag));
    return 1;
}

int Recv272(const void* message, void*) {
    CReader in(message);
    const uint32_t prop = in.Word();
    const uint32_t open = in.Word();
    const uint32_t mask = in.Word();
    // Mask selects the layers to touch and open gives their new value. Mask 0x5 with open 0x4
    // closes layer 0 and opens layer 2. The sight state carries no layer, so the highest selected
    // layer sets it last, here to 2.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if (!(mask & bit))
            continue;
        SetPathMapFlag(prop, i, (open & bit) != 0);
        SetSightState(prop, (open & bit) ? 2 : 1);
    }
    return 1;
}

int Recv273(const void* message, void*) {
    CReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    GadgetRecord* record = FindGadget(agent, 273);
    // The value goes to the view only; the record keeps no copy.
    if (record && HasView(record))
        AvGadgetViewSetByte(agent, value);
    return 1;
}

int Recv274(const void* message, void*) {
    CReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const name = in.Text(NAME_CHARS);
    GadgetRecord* record = FindGadget(agent, 274);
    // Gives the agent a name of its own, which GadgetCliAgentGetName prefers to the row's. It
    // needs no view, and an empty name changes nothing.
    if (record && name[0]) {
        MemFree(record->name);
        record->name = StrDup(name);
    }
    return 1;
}

int Recv275(const void* message, void*) {
    CReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t token = in.Word();
    // The token is checked before the agent, so an invalid one never reaches the view.
    if (!MissionCliValidateTeam(token)) {
        LogMsgA(LOG_VERBOSE, "Gadget protocol: message 275 ignored: team token %u is not valid",
                token);
        return 1;
    }
    GadgetRecord* record = FindGadget(agent, 275);
    if (record && HasView(record))
        AvGadgetViewSetTeam(agent, token);
    return 1;
}

int Recv276(const void* message, void*) {
    CReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t state = in.Word();
    GadgetRecord* record = FindGadget(agent, 276);
    if (!record)
        return 1;
    // The old state is saved before it is overwritten, for the comparison below. The record takes
    // the new state even when the gadget has no view.
    const uint32_t old = record->stateFlags;
    record->stateFlags = state;
    if (!HasView(record))
        return 1;
    if (state & 1)
        AvGadgetViewSetState(agent, state);
    else
        AvGadgetViewClearState(agent, state);
    // The switch is told only when bit 5 changes: from 0x01 to 0x21 the XOR is 0x20 and it is set
    // to 1. Repeating 0x21 calls AvGadgetViewSetState again but not this.
    if ((old ^ state) & 0x20)
        AvGadgetViewSetSwitch(agent, (state >> 5) & 1);
    return 1;
}

// Each pattern is the message id followed by its field kinds, in the order the handler reads them.
// Change a pattern and its handler together.
constexpr uint32_t s_recv262[] = {262, DWORD, U32, U32, U8, NAME};
constexpr uint32_t s_recv263[] = {263, DWORD};
constexpr uint32_t s_recv264[] = {264, U32, TEXT};
constexpr uint32_t s_recv265[] = {265, U8, TEXT, U32, U16};
constexpr uint32_t s_recv266[] = {266, TEXT};
constexpr uint32_t s_recv267[] = {267, U32};
constexpr uint32_t s_recv268[] = {268, U32};
constexpr uint32_t s_recv269[] = {269, U16, U8, U32};
constexpr uint32_t s_recv270[] = {270, U16, U8};
constexpr uint32_t s_recv271[] = {271, U16, U32};
constexpr uint32_t s_recv272[] = {272, U16, U32, U32};
constexpr uint32_t s_recv273[] = {273, U32, U8};
constexpr uint32_t s_recv274[] = {274, U32, NAME};
constexpr uint32_t s_recv275[] = {275, U32, U32};
constexpr uint32_t s_recv276[] = {276, U32, U32};

// Builds pattern, length and handler from one id, so a row cannot pair a pattern with another
// message's handler.
#define ROW(id) {s_recv##id, sizeof(s_recv##id) / sizeof(s_recv##id[0]), Recv##id}
const MsgRecvRow s_recvRows[] = {
    ROW(262), ROW(263), ROW(264), ROW(265), ROW(266), ROW(267), ROW(268), ROW(269),
    ROW(270), ROW(271), ROW(272), ROW(273), ROW(274), ROW(275), ROW(276),
};
#undef ROW
// Catches a row added or removed without changing the count that registration and
// GadgetCliGetRecvRows hand out.
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == GADGET_RECV_ROWS, "15 messages");

// The comma expression registers the rows during static initialisation and yields 1 to give the
// constant a value.
const int s_registered =
    (MsgChannelRegister(GAME_PROTOCOL, nullptr, nullptr, 0, s_recvRows, GADGET_RECV_ROWS), 1);

}  // namespace

// The pointer holds only until the table grows or is reset.
const GadgetRow* GadgetCliGetRow(uint32_t gadgetId) {
    const TArray<GadgetRow>& rows = Ctx()->rows;
    ASSERT(gadgetId < rows.Count());
    return &rows[gadgetId];
}

uint32_t GadgetCliGetRowCount() {
    return Ctx()->rows.Count();
}

void GadgetCliReset() {
    TArray<GadgetRow>& rows = Ctx()->rows;
    for (unsigned i = 0; i < rows.Count(); ++i)
        MemFree(rows[i].name);
    // A fresh array takes the old one's place, so the chunk size is set again as in ContextCreate.
    // Records of living agents are untouched and keep their own names and flags.
    rows = TArray<GadgetRow>();
    rows.SetChunkSize(16);
    s_pendingText = TArray<wchar_t>();
}

// The agent must exist and be a gadget; otherwise this asserts. The result may be null, and it
// stays owned by the record or row, so a new name, the agent's end or a reset can invalidate it.
const wchar_t* GadgetCliAgentGetName(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    const int result = GetDef(agent, &agentDef, &object);
    ASSERT(result);
    ASSERT(agentDef == VH_AGENTDEF_GADGET);
    const GadgetRecord* record = static_cast<const GadgetRecord*>(object);
    ASSERT(record);
    if (record->name)
        return record->name;
    // The gadget id came with the server's creation data, and a reset empties
    // the table under living agents: a gadget without a row has no name.
    const TArray<GadgetRow>& rows = Ctx()->rows;
    return record->gadgetId < rows.Count() ? rows[record->gadgetId].name : nullptr;
}

const MsgRecvRow* GadgetCliGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = GADGET_RECV_ROWS;
    return s_recvRows;
}

// Here serverData is the gadget id. The record starts without a name, so the row's name applies
// until message 274 sets one.
void GadgetCliAgentFactory(uint32_t agent, uint32_t, uint32_t serverData, AgentNotifyFunc* func,
                           void** object, float*, uint32_t*) {
    *func = GadgetNotify;
    // The gadget id comes with the agent's creation data: a gadget the table
    // does not hold gets a record with the flags of no row.
    const TArray<GadgetRow>& rows = Ctx()->rows;
    // With no row the flags stay 0, so GadgetNotify does create a view for the agent.
    uint32_t flags = 0;
    if (serverData < rows.Count())
        flags = rows[serverData].flags;
    else
        LogMsgA(LOG_WARNING, "Gadget agent %u: gadget id %u is not in the table", agent,
                serverData);
    *object = new GadgetRecord{agent, flags, serverData, 0, nullptr};
}

// Leaves the object as the caller set it; FindGadget turns these agents away by their definition.
void GadgetCliPlainFactory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, void**, float*,
                           uint32_t*) {
    *func = PlainNotify;
}

// Goes from the token to the team's party at index 0, then to its colour and cape. An invalid
// token, a missing party or colour 0 leaves the texture unchanged.
void GadgetCliPaintTeamTexture(HGrTexture texture, void* user, bool withCape) {
    const uint32_t token = (uint32_t)reinterpret_cast<uintptr_t>(user);
    if (!MissionCliValidateTeam(token))
        return;
    const uint32_t party = MissionCliTeamGet(token, 0);
    if (!party)
        return;
    uint32_t colorId = MissionCliTeamPartyGetTeam(party);
    if (!colorId) {
        LogMsgA(LOG_WARNING, "Gadget team painter: team token %u has no team colour", token);
        return;
    }
    // Clamped before either branch, so the cape blit and the plain colour change both get an id of
    // at most 7.
    if (colorId > GADGET_TEAM_MAX)
        colorId = GADGET_TEAM_MAX;
    const uint32_t* cape = MissionCliTeamPartyGetCape(party);
    // Both conditions are needed: a slot that takes a cape falls through to the plain colour when
    // the party has none.
    if (withCape && cape) {
        CompositeBlitTexture(texture, 0, colorId, cape);
        return;
    }
    const ColorShift* color = ConstColorGetTeamColor(colorId);
    if (s_hooks && s_hooks->adjustColor)
        s_hooks->adjustColor(texture, color->c);
    else
        GrTextureAdjustColor(texture, color->c[0], color->c[1], color->c[2], color->c[3],
                             color->c[4]);
}

// Null brings back all the real calls.
void GadgetCliSetHooks(const GadgetCliHooks* hooks) {
    s_hooks = hooks;
}
