// The comm client: local lines posted to the chat windows, typed lines sent
// to the game server (message 98) with a ring of the last 16, and the
// server's request (message 261) to forward one of them to the auth server.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "game/comm/comm_int.h"

namespace {

// Keeps the lines the player types and hands them to the servers. CommCliSend stores a line in the
// ring s_comm, then packs it for the game server; a later server message reaches ICommOnForward
// through s_recvRows and names the slot whose line goes out as auth text. Those sends and the chat
// window broadcast go through the table ICommServices returns, which tests can replace. Ring and
// table are plain globals with no lock.
constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint32_t FIELD_AGENT = 0x10;
// The capacity sits above the low byte: 138 * 256 + 0x17 = 0x8A00 + 0x17 = 0x8A17. A changed
// COMM_TEXT_CHARS therefore stops the build at the assertion below.
constexpr uint32_t FIELD_TEXT = 0x17 + COMM_TEXT_CHARS * 256;
constexpr uint32_t FIELD_U32 = 0x404;

constexpr uint32_t s_send98[] = {COMM_MSG_SEND_LINE, FIELD_AGENT, FIELD_TEXT};
constexpr uint32_t s_recv261[] = {COMM_MSG_FORWARD, FIELD_U32};
static_assert(FIELD_TEXT == 0x8A17, "a text of 138 characters");

const MsgSendRow s_sendRows[] = {{s_send98, 3}};
const MsgRecvRow s_recvRows[] = {{s_recv261, 2, ICommOnForward}};

void Register() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, 1, s_recvRows, 1);
}
const int s_registered = (Register(), 1);

struct CommState {
    std::wstring lines[COMM_SENT_LINES];
    // Tells a slot that holds an empty line from one never filled, which the string alone could
    // not.
    bool used[COMM_SENT_LINES] = {};
    uint32_t next = 0;
};
CommState s_comm;

CommServices s_services;
bool s_servicesSet = false;

const CodedString* ResolvePlayer(uint32_t player) {
    const wchar_t* name = ICommServices().playerName(player);
    if (!name || !*name)
        return nullptr;
    // Characters below 10 are format words of coded text.
    std::wstring clean(name);
    for (wchar_t& c : clean)
        if (c < STRING_CHAR_FIRST)
            c = 0xFFFD;
    return TextEncode(COMM_TEXT_LITERAL, {{TEXT_PARAM_STR1, clean.c_str()}});
}

}  // namespace

// ---------------------------------------------------------------------------
// Services.

void CommSetTestHooks(const CommServices* hooks) {
    // Starting again from the defaults drops the hooks of an earlier call, so a null argument
    // restores the product's services.
    s_services = *ICommDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    HookTableOverlay(&s_services, *hooks);
}

const CommServices& ICommServices() {
    if (!s_servicesSet) {
        s_services = *ICommDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

const MsgSendRow* ICommGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = 1;
    return s_sendRows;
}

const MsgRecvRow* ICommGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = 1;
    return s_recvRows;
}

// ---------------------------------------------------------------------------
// Comm client.

void CommCliShowMessage(uint32_t commType, const CodedString* text) {
    ASSERT_TEXT(text && TextValidateCoded(text), "TextValidateCoded(codedText)");
    const CodedString* resolved =
        TextEncodeLiteral(text, TEXT_PARAM_LATE1, TEXT_PARAM_LATE3, ResolvePlayer);
    CommChatLine line = {commType, resolved};
    ICommServices().broadcast(COMM_MSG_LINE, &line);
}

// The ring keeps the whole line, but the message carries at most 137 characters: a line of 200 is
// cut here and still forwarded in full. Slots run 0 to 15, so the 17th line replaces the first.
void CommCliSend(const wchar_t* text, uint32_t targetAgent) {
    ASSERT(text);
    const uint32_t slot = s_comm.next;
    s_comm.lines[slot] = text;
    s_comm.used[slot] = true;
    s_comm.next = (slot + 1) % COMM_SENT_LINES;

    // The unpacked layout: id, agent, the text field of 138 characters.
    uint8_t message[8 + 2 * COMM_TEXT_CHARS] = {};
    const uint32_t id = COMM_MSG_SEND_LINE;
    memcpy(message, &id, 4);
    memcpy(message + 4, &targetAgent, 4);
    // Stops after index 136 at the latest, so the last unit of the zeroed field stays 0 and ends
    // the text.
    for (uint32_t i = 0; i + 1 < COMM_TEXT_CHARS && text[i]; ++i) {
        const uint16_t c = (uint16_t)text[i];
        memcpy(message + 8 + 2 * i, &c, 2);
    }
    ICommServices().sendGame(sizeof(message), message);
}

void CommCliReset() {
    for (uint32_t i = 0; i < COMM_SENT_LINES; ++i) {
        s_comm.lines[i].clear();
        s_comm.lines[i].shrink_to_fit();
        s_comm.used[i] = false;
    }
    s_comm.next = 0;
}

void CommCliShutdown() {
    CommCliReset();
}

// The pointer refers to the ring's own string: it holds only until the slot is reused or the ring
// is reset.
const wchar_t* CommCliGetSentLine(uint32_t index) {
    if (index >= COMM_SENT_LINES || !s_comm.used[index])
        return nullptr;
    return s_comm.lines[index].c_str();
}

// The index follows the 4-byte message id. It is unsigned, so the bound check in
// CommCliGetSentLine also stops huge values, and a rejected index still returns 1.
int ICommOnForward(const void* message, void*) {
    uint32_t index;
    memcpy(&index, static_cast<const uint8_t*>(message) + 4, 4);
    // A report of a line the player sent: only one of the 16 kept ones.
    if (const wchar_t* line = CommCliGetSentLine(index))
        ICommServices().sendAuthText(line);
    return 1;
}
