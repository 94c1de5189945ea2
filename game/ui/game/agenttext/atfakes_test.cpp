// The agent texts' neighbours for their test program: the agent views, the
// game view and the flag preferences, as at_test.h describes them.
#include <map>

#include <cstdio>
#include <cwchar>

#include "game/agentview/av.h"
#include "game/char/charplayer.h"
#include "game/comm/comm.h"
#include "game/ui/game/agenttext/at_test.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/uiicon.h"

namespace {

// Answers the calls the agent texts make about agents, camera, preferences, players and the chat
// filter from file-level variables, which the tests set through the attest functions. What comes
// back from the texts (clicks, hovers, icon paints, name-control messages) is written as strings
// to one log that Heard() returns, so a test can also check the order between sources. The
// fixture's SetUp resets the agents, preferences, view and log before it starts the module;
// TearDown destroys the texts first and stops the module after them.
struct AtFakeAgent {
    MathVec3 position;
    float height;
    uint32_t charFlags;
    uint8_t charKind;
};

std::map<uint32_t, AtFakeAgent> s_atFakeAgents;
std::map<uint32_t, uint32_t> s_atFakeFlags;
FrameSize s_atFakeView = {1024, 1024};
MathVec3 s_atFakeEye = {0, 0, 0};
std::vector<std::string> s_atFakeHeard;
// Keyed by frame id because the measure message is answered from the frame alone; the create
// message writes the entry, so a reused id gets its new size.
std::map<uint32_t, FrameSize> s_atFakeBoxSizes;
std::map<uint32_t, uint32_t> s_atFakeValues;
std::map<uint32_t, uint32_t> s_atFakePlayers;
uint32_t s_atFakeFilterLevel;

int AtFakeListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == AT_MSG_CLICKED) {
        const auto* click = static_cast<const AtClickMsg*>(param);
        s_atFakeHeard.push_back("click " + std::to_string(click->kind) + " " + std::to_string(click->agentId));
        return 1;
    }
    if (hdr->msgId == AT_MSG_HOVER) {
        // The hover message carries its number in the pointer itself, so param is converted and
        // not dereferenced, unlike the click above.
        s_atFakeHeard.push_back("hover " + std::to_string(reinterpret_cast<uintptr_t>(param)));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Creation record of a test box. It lives on MakeBox's stack, so AtFakeBoxProc copies what it
// needs while handling the create message.
struct AtFakeBox {
    uint32_t agentId;
    FrameSize size;
    uint32_t flags;
};

int AtFakeBoxProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* box = *static_cast<const AtFakeBox* const*>(param);
        AtAvoid* text = AtBaseCreate<AtAvoid>(hdr);
        text->m_agent = box->agentId;
        // The flag and the FrameShow below go together: a box starts hidden both in the text's own
        // state and as a frame.
        text->m_flags = box->flags | AT_FLAG_HIDDEN;
        FrameShow(hdr->frameId, 0);
        s_atFakeBoxSizes[hdr->frameId] = box->size;
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(param)->size = s_atFakeBoxSizes[hdr->frameId];
        return 1;
    }
    return AtBaseProc(hdr, param, out);
}

}  // namespace

// ---------------------------------------------------------------------------
// The neighbours.

bool AvValidate(uint32_t agentId) {
    return s_atFakeAgents.count(agentId) != 0;
}

void AvGetPosition(MathVec3* position, uint32_t agentId) {
    const auto found = s_atFakeAgents.find(agentId);
    *position = found == s_atFakeAgents.end() ? MathVec3{0, 0, 0} : found->second.position;
}

float AvGetHeight(uint32_t agentId) {
    const auto found = s_atFakeAgents.find(agentId);
    return found == s_atFakeAgents.end() ? 0 : found->second.height;
}

uint8_t AvGetCharKind(uint32_t agentId) {
    const auto found = s_atFakeAgents.find(agentId);
    // An unknown agent has kind 7, while the other getters here fall back to zeros.
    return found == s_atFakeAgents.end() ? 7 : found->second.charKind;
}

uint32_t AvGetCharFlags(uint32_t agentId) {
    const auto found = s_atFakeAgents.find(agentId);
    return found == s_atFakeAgents.end() ? 0 : found->second.charFlags;
}

void GmViewGetSize(FrameSize* size) {
    *size = s_atFakeView;
}

// The camera looks along +y: an eye at (10, 20, 5) gets the target (10, 21, 5). The field of view
// is 45 degrees in radians.
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov) {
    *position = s_atFakeEye;
    *target = {s_atFakeEye.x, s_atFakeEye.y + 1, s_atFakeEye.z};
    *fov = 0.785398f;
}

uint32_t PrefGetFlag(uint32_t pref) {
    const auto found = s_atFakeFlags.find(pref);
    return found == s_atFakeFlags.end() ? 0 : found->second;
}

uint32_t PrefGetValue(uint32_t pref) {
    const auto found = s_atFakeValues.find(pref);
    return found == s_atFakeValues.end() ? 0 : found->second;
}

uint32_t PrefGetChatFilterLevel() {
    return s_atFakeFilterLevel;
}

uint32_t CharCliPlayerGetAgentId(uint32_t player) {
    const auto found = s_atFakePlayers.find(player);
    return found == s_atFakePlayers.end() ? 0 : found->second;
}

float GmTextGetDisplaySeconds(const wchar_t* text) {
    // A text of 20 characters gets 1 + 0.075 * 20 = 2.5 seconds.
    return 1.0f + 0.075f * (float)wcslen(text);
}

// The chat filter: level 2 and up dashes the word "darn"; "hush" anywhere
// empties the text.
void ChatFilterText(wchar_t* text, uint32_t level) {
    // Tested before the level, so it empties the text at level 0 too.
    if (wcsstr(text, L"hush")) {
        text[0] = 0;
        return;
    }
    if (level < 2)
        return;
    // Dashes replace the word in place, so the length stays the same and the next search from the
    // same spot cannot find it again; "darndarn" becomes eight dashes.
    for (wchar_t* found = wcsstr(text, L"darn"); found; found = wcsstr(found, L"darn"))
        wmemset(found, L'-', 4);
}

HFrameImageList UiIconCreate(uint32_t cellCount, uint32_t flags) {
    // The module asks for one growing list of the small art set.
    EXPECT_EQ(cellCount, 1u);
    EXPECT_EQ(flags, 1u);
    return FrameImageListCreate(0, 7, 0, {56, 56});
}

// Paints the cell in one colour, so that it has a page and a material.
void UiIconPaintSkill(HFrameImageList list, uint32_t cell, uint32_t skillId, uint32_t flags) {
    // The skill id becomes the low colour bits under full alpha: id 0x12 paints 0xFF000012.
    const GrColor color = {0xFF000000u | skillId};
    HGrTexture texture = GrBuildTextureColorEx(&color, 0);
    const int32_t origin[2] = {0, 0};
    FrameImageListBltCell(list, cell, texture, origin, 0, 0);
    HandleClose(texture);
    s_atFakeHeard.push_back("skill icon " + std::to_string(cell) + " " + std::to_string(skillId) + " " +
                            std::to_string(flags));
}

// The coded text of a text id with numbers: a literal "#<id>(<n>,...)" that
// the text fake decodes as it stands.
const CodedString* TextEncode(uint32_t textId, TextParams params) {
    // Four results rotate, so a returned pointer holds until the fourth call after it: the fifth
    // call overwrites the first one's text.
    static std::wstring s_atFakeEncoded[4];
    static uint32_t s_atFakeEncodedNext;
    std::wstring literal = L"#" + std::to_wstring(textId) + L"(";
    // A comma follows every number, the last too: id 12 with 3 and 4 gives "#12(3,4,)".
    for (const TextParam& param : params)
        literal += std::to_wstring(param.value) + L",";
    literal += L")";
    std::wstring& slot = s_atFakeEncoded[s_atFakeEncodedNext++ % 4];
    slot = ctltest::Coded(literal);
    return slot.c_str();
}

// The HUD's player-name control: what it was sent, and a fixed size.
int GmAgentNameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The player and the text flags arrive as numbers in the pointer itself; the colour arrives as
    // a pointer to its value.
    switch (hdr->msgId) {
    case GM_AGENT_NAME_MSG_SET_PLAYER:
        s_atFakeHeard.push_back("name player " + std::to_string((uint32_t)(uintptr_t)param));
        return 1;
    case GM_AGENT_NAME_MSG_SET_COLOR: {
        char text[32];
        std::snprintf(text, sizeof(text), "name colour 0x%08x", *static_cast<const uint32_t*>(param));
        s_atFakeHeard.push_back(text);
        return 1;
    }
    case GM_AGENT_NAME_MSG_SET_TEXT_FLAGS:
        s_atFakeHeard.push_back("name flags " + std::to_string((uint32_t)(uintptr_t)param));
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = attest::AT_FAKE_NAME_SIZE;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Broadcasts when the flag turns from zero to non-zero or back: 0 to 1 is announced, 1 to 2 is
// stored silently. The value is stored first, so a listener that asks PrefGetFlag reads the new
// one.
void PrefSetFlag(uint32_t pref, uint32_t value) {
    const bool changed = (PrefGetFlag(pref) != 0) != (value != 0);
    s_atFakeFlags[pref] = value;
    if (changed) {
        PrefMsgChange change = {pref, value};
        FrameBroadcastMessage(PREF_MSG_FLAG, &change, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The tests' controls and fixture.

void attest::SetAgent(uint32_t agentId, MathVec3 position, float height, uint32_t charFlags, uint8_t charKind) {
    s_atFakeAgents[agentId] = {position, height, charFlags, charKind};
}

void attest::SetPrefValue(uint32_t pref, uint32_t value) {
    s_atFakeValues[pref] = value;
}

void attest::SetFilterLevel(uint32_t level) {
    s_atFakeFilterLevel = level;
}

void attest::SetPlayerAgent(uint32_t player, uint32_t agent) {
    s_atFakePlayers[player] = agent;
}

void attest::DropAgent(uint32_t agentId) {
    s_atFakeAgents.erase(agentId);
}

void attest::ClearAgents() {
    s_atFakeAgents.clear();
}

void attest::SetViewSize(FrameSize size) {
    s_atFakeView = size;
}

void attest::SetCameraEye(MathVec3 eye) {
    s_atFakeEye = eye;
}

// Clears without a broadcast, so a running module is not told; SetUp calls it before AtInit.
void attest::PrefReset() {
    s_atFakeFlags.clear();
    s_atFakeValues.clear();
    s_atFakeFilterLevel = 0;
    s_atFakePlayers.clear();
}

std::vector<std::string>& attest::Heard() {
    return s_atFakeHeard;
}

void attest::AtTest::SetUp() {
    CtlTest::SetUp();
    ClearAgents();
    PrefReset();
    s_atFakeView = {1024, 1024};
    s_atFakeEye = {0, 0, 0};
    s_atFakeHeard.clear();
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // This hidden frame turns the module's click and hover broadcasts into log lines; it is
    // registered before AtInit, so it listens from the module's start.
    const uint32_t listener = FrameCreate(0, FRAME_STYLE_HIDDEN, 99, AtFakeListenerProc, nullptr, nullptr);
    FrameRegisterBroadcast(listener, AT_MSG_CLICKED);
    FrameRegisterBroadcast(listener, AT_MSG_HOVER);
    // The parent (the game view) has its 1024 x 1024 before any anchor.
    FrameLayoutPass();
    AtInit();
}

void attest::AtTest::TearDown() {
    // The texts go before the module stops, as the game view's children do.
    FrameDestroyChildren(parent);
    // Each text should have left the avoid list together with its frame; one still counted here
    // has outlived it.
    EXPECT_EQ(IAtAvoidCount(), 0u);
    AtShutdown();
    AtSetTestHooks(nullptr);
    CtlTest::TearDown();
}

uint32_t attest::AtTest::MakePlate(uint32_t agentId, const wchar_t* name, const wchar_t* desc, int32_t layer,
                                   bool clickable, bool background) {
    // The strings are kept in the fixture because the record holds bare pointers to them; the next
    // MakePlate replaces them.
    m_name = ctltest::Coded(name);
    m_desc = desc && desc[0] ? ctltest::Coded(desc) : L"";
    AtNameMsg record = {};
    record.agentId = agentId;
    record.background = background;
    record.clickable = clickable;
    record.name = m_name.c_str();
    record.layer = layer;
    // A null desc stays null and an empty one is passed as an empty string, so a test can try the
    // two cases separately.
    record.desc = desc ? m_desc.c_str() : nullptr;
    return AtNameCreate(parent, record);
}

uint32_t attest::AtTest::MakeBox(uint32_t agentId, float w, float h, uint32_t flags) {
    const AtFakeBox box = {agentId, {w, h}, flags};
    return FrameCreate(parent, 0, AT_CODE_NAME + agentId, AtFakeBoxProc, const_cast<AtFakeBox*>(&box), nullptr);
}

AtBase* attest::AtTest::Text(uint32_t frameId) {
    return IAtAvoidFind(frameId);
}

FrameRect attest::AtTest::Rect(uint32_t frameId) {
    return FrameFromId(frameId)->geometry.frameRect;
}
