// The cinematic client bound to the product: the script's host calls go to
// the map, the agents and their views, the sound module, post-processing,
// the downloads and the UI; the game server's eight messages are unpacked
// here and handed to the client.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/cinematic/cinebind.h"
#include "game/cinematic/cineclient.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

// Texts the game view shows: a literal string is text 8 with one literal
// parameter, so that nothing a server sends is read as coded text.
constexpr uint32_t TEXT_LITERAL = 8;
// The text that joins a speaker's name and line; it takes two coded parameters, which ShowSay
// fills.
constexpr uint32_t TEXT_SAY = 754;

// Most methods pass straight on to one module. Sounds are the exception: the script knows them by
// small numbers handed out here, and this class keeps the real handles.
class ProductHost : public CineClientHost {
public:
    // The frame call takes a pointer to non-const data, hence the cast. Payloads travel in its
    // second argument, while GetViewCamera receives its answer through the third.
    void Broadcast(uint32_t code, const void* payload) override {
        FrameBroadcastMessage(code, const_cast<void*>(payload), nullptr);
    }
    void GetViewCamera(CineVec3* eye, CineVec3* lookAt, float* fov) override {
        // Starts from the caller's values, so when nothing answers the message they come back
        // unchanged. CineCliGetCamera relies on this to recognise a missing view by its field of
        // view of 0.
        CineViewCamera view{*eye, *lookAt, *fov};
        FrameBroadcastMessage(CINE_UI_GET_CAMERA, nullptr, &view);
        *eye = view.eye, *lookAt = view.lookAt, *fov = view.fov;
    }
    void ShowText(const wchar_t* text, uint32_t ms) override {
        // The payload lives on the stack, so a receiver has to take what it needs while the
        // broadcast runs.
        CineTextPayload payload{Literal(text), ms};
        FrameBroadcastMessage(CINE_UI_TEXT, &payload, nullptr);
    }
    void ShowSay(const wchar_t* name, const wchar_t* line, uint32_t ms) override {
        // These buffers hold the coded name and line and must live until the outer TextEncode has
        // built the combined text from them.
        TextWordArray nameWords, lineWords;
        const CodedString* codedName = TextBufferEncode(&nameWords, TEXT_LITERAL, {{TEXT_PARAM_STR1, name}});
        const CodedString* codedLine = TextBufferEncode(&lineWords, TEXT_LITERAL, {{TEXT_PARAM_STR1, line}});
        CineTextPayload payload{
            TextEncode(TEXT_SAY, {{TEXT_PARAM_CODED1, codedName}, {TEXT_PARAM_CODED1 + 1, codedLine}}), ms};
        FrameBroadcastMessage(CINE_UI_TEXT, &payload, nullptr);
    }
    void ShowTextPair(const wchar_t* first, const wchar_t* second, uint32_t ms) override {
        // The first text is coded into this local buffer, which ends with the method. A receiver
        // that wants it after the broadcast has to copy it; the second comes from Literal and
        // lasts until the frame's end.
        TextWordArray firstWords;
        const CodedString* codedFirst = TextBufferEncode(&firstWords, TEXT_LITERAL, {{TEXT_PARAM_STR1, first}});
        CineTextPairPayload payload{codedFirst, Literal(second), ms};
        FrameBroadcastMessage(CINE_UI_TEXT_PAIR, &payload, nullptr);
    }
    uint32_t MapId() override { return MissionCliGetMapId(); }
    float GroundAltitude(float x, float y) override { return MapGetAltitude(x, y, 0, 0); }
    // The leading colons in this and similar forwarders are needed: without them the name would
    // find the member itself and the call would recurse without end.
    void MapFadeEnvironment(uint32_t a, uint32_t b, float seconds) override {
        ::MapFadeEnvironment(a, b, seconds);
    }
    void MapSetTerrainUpdate(uint32_t on) override { ::MapSetTerrainUpdate(on); }
    // Needs both a view and a live agent, and leaves position untouched when either is missing.
    bool AgentPosition(uint32_t agent, CineVec3* position) override {
        if (!AvValidate(agent) || !AgentIsValid(agent))
            return false;
        // The altitude is looked up on the agent's own plane, so an agent on a raised surface gets
        // that surface's height rather than the ground's below it.
        const AgentPoint point = AgentGetPoint(agent);
        *position = {point.position.x, point.position.y,
                     MapGetAltitude(point.position.x, point.position.y, point.plane, 0)};
        return true;
    }
    bool AgentHeight(uint32_t agent, float* height) override {
        if (!AvValidate(agent))
            return false;
        *height = AvGetHeight(agent);
        return true;
    }
    void CharFadeTo(uint32_t agent, float alpha, uint32_t ms) override { AvCharFadeTo(agent, alpha, ms); }
    // The sound is a number returned by SoundPlay. One that was never given out or has been
    // stopped is not in the table, and the call does nothing.
    void CharStartLipSync(uint32_t agent, uint32_t sound) override {
        auto it = m_sounds.find(sound);
        if (it != m_sounds.end())
            AvCharStartLipSync(agent, it->second);
    }
    void CharStopLipSync(uint32_t agent) override { AvCharStopLipSync(agent); }
    void CharRestoreWeapons(uint32_t agent, uint32_t a) override { AvCharRestoreWeapons(agent, a != 0); }
    void CharPlayScriptAnim(uint32_t agent, uint32_t sequence, bool loop, uint32_t offset) override {
        AvCharPlayScriptAnim(agent, sequence, loop, offset);
    }
    void CharEndScript(uint32_t agent) override { AvCharEndScript(agent); }
    // The flag is turned round on the way: a loop of 0 passes true, and any other number passes
    // false.
    void CharBlendSequence(uint32_t agent, uint32_t sequence, uint32_t loop) override {
        AvCharBlendSequence(agent, sequence, loop == 0);
    }
    void CharStopSequence(uint32_t agent, uint32_t sequence) override { AvCharStopSequence(agent, sequence); }
    void CharSetSequenceSpeed(uint32_t agent, uint32_t sequence, float speed) override {
        AvCharSetSequenceSpeed(agent, sequence, speed);
    }
    // Returns a number for the started sound, or 0 when the file has no path or the sound doesn't
    // start. The table entry and its handle stay until SoundStop is called with that number, even
    // when the sound has played out.
    uint32_t SoundPlay(uint32_t file, uint32_t flags, const CineVec3* position, float volume) override {
        wchar_t path[3];
        if (!FileIdToPath(file, path))
            return 0;
        HSound sound;
        if (position) {
            const float at[3] = {position->x, position->y, position->z};
            sound = SndPlay3d(path, flags, at, 0);
        } else {
            sound = SndPlay(path, flags);
        }
        if (!sound)
            return 0;
        // A volume of 1 or more leaves the sound as it started; only a lower one is applied.
        if (volume < 1)
            SndSetVolume(sound, volume);
        // Numbers start at 1. After 0xFFFFFFFF the first increment wraps to 0 and the second makes
        // it 1, so 0 remains free to mean failure.
        const uint32_t id = ++m_lastSound ? m_lastSound : ++m_lastSound;
        m_sounds[id] = sound;
        return id;
    }
    void SoundStop(uint32_t handle, uint32_t fadeMs) override {
        auto it = m_sounds.find(handle);
        if (it == m_sounds.end())
            return;
        // The sound is stopped with its fade first, then the handle is closed and the entry
        // erased, so a second stop with the same number finds nothing.
        SndStop(it->second, fadeMs);
        HandleClose(it->second);
        m_sounds.erase(it);
    }
    float SoundGetTypeVolume(uint32_t type) override { return SndGetTypeVolume(type); }
    void SoundSetTypeVolume(uint32_t type, float volume) override { SndSetTypeVolume(type, volume); }
    void SoundSetTypeScale(uint32_t type, float scale, uint32_t ms) override { SndSetTypeScale(type, scale, ms); }
    void SoundSetParam(uint32_t key, int32_t value) override { SndSetParam(key, value); }
    // The lambda captures nothing and can therefore serve as a plain function pointer, with the
    // script travelling as the user pointer. The script must be unregistered before it is deleted,
    // or the callback would reach freed memory.
    void SoundRegisterScript(CineScript* script) override {
        SndRegisterScriptCallback([](void* user) { static_cast<CineScript*>(user)->OnSoundParam(); },
                                  CINE_SOUND_SCRIPT_KEY, script);
    }
    // Works by the key alone, so whichever script is registered under it is removed and the
    // argument is ignored.
    void SoundUnregisterScript(CineScript*) override { SndUnregisterScriptCallback(CINE_SOUND_SCRIPT_KEY); }
    void PostFadeIn(float seconds) override { PostProcSetFadeIn(seconds); }
    void PostFadeOut(float seconds) override { PostProcSetFadeOut(seconds); }
    void PostTint(float strength, uint32_t color, float saturation) override {
        PostProcSetTint(strength, color, saturation);
    }
    void PostMotionBlur(float amount, float zoom) override { PostProcSetMotionBlur(amount, zoom); }
    void MapSetPaused() override {
        if (MapIsCreated())
            ::MapSetPaused();
        else
            LogMsgA(LOG_DIAGNOSTIC, "Cinematic without a map: nothing to pause");
    }
    void MapSetRunning() override { ::MapSetRunning(); }
    void AvCinematicBegin() override { ::AvCinematicBegin(); }
    void AvCinematicEnd() override { ::AvCinematicEnd(); }
    void DownloadPause(bool pause) override { ::DownloadPause(pause); }
    // The message is its 32-bit id and nothing more. Without a game connection the wish to skip is
    // dropped silently.
    void SendSkip() override {
        MsgConn* mc = GcGameGetConnection();
        if (!mc)
            return;
        const uint32_t id = CINE_MSG_SKIP;
        MsgConnSendData(mc, sizeof id, &id);
    }

private:
    // A literal string as coded text for the UI (valid until the frame's end).
    static const CodedString* Literal(const wchar_t* text) {
        return TextEncode(TEXT_LITERAL, {{TEXT_PARAM_STR1, text}});
    }
    // Owns the open handles by the numbers given to the script.
    std::unordered_map<uint32_t, HSound> m_sounds;
    uint32_t m_lastSound = 0;
};

// Defined above s_registered on purpose: objects of one file are constructed in order of
// definition, and the registration hands this object's address to the client.
ProductHost s_productHost;

// ---------------------------------------------------------------------------
// Messages

constexpr uint32_t GAME_PROTOCOL = 0;
// In these three codes the second byte is the field's size on the wire: 0x104 is 1 byte, 0x204 is
// 2, 0x404 is 4. Once unpacked, each takes a full 32-bit word, which is why Dispatch reads them
// all with Word.
constexpr uint32_t U8 = 0x104;
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;
constexpr uint32_t NAME = 0x5017;        // wide string of at most 80 characters
constexpr uint32_t COUNT = 0x4000B;      // 16-bit count of at most 1024 bytes
constexpr uint32_t VAR_BLOCK = 0x6;

// Walks an unpacked message from just behind its 4-byte id. It checks no length: the reads in
// Dispatch must match the row's description, by which the message layer has laid out the buffer.
class Reader {
public:
    explicit Reader(const void* message) : m_at(static_cast<const uint8_t*>(message) + 4) {}
    uint32_t Word() {
        uint32_t value;
        // Copied byte by byte, so the read position need not be aligned.
        memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    // The returned pointer leads into the message itself and is good only while the message is
    // being dispatched.
    const uint8_t* Skip(size_t bytes) {
        const uint8_t* at = m_at;
        m_at += bytes;
        return at;
    }

private:
    const uint8_t* m_at;
};

// One handler serves all eight rows and picks the case by the id. It returns 1 in every case, also
// for an id it does not know.
int Dispatch(const void* message, void*) {
    Reader in(message);
    uint32_t id;
    memcpy(&id, message, sizeof id);
    switch (id) {
    case 253: CineCliOnAbort(); break;
    case 254: {
        // Read into a variable first because C++ does not fix the order in which arguments are
        // evaluated; with two Word calls in one argument list the fields could be swapped. Message
        // 257 does the same.
        const uint32_t count = in.Word();
        CineCliOnNotify(count, in.Word());
        break;
    }
    case 255: CineCliOnGroup(in.Word()); break;
    case 256: CineCliOnStart(in.Word()); break;
    case 257: {
        const uint32_t token = in.Word();
        const uint32_t agent = in.Word();
        // One more than the 80-character slot: a name that fills the slot arrives without a
        // terminator, and the last element supplies it.
        wchar_t name[81];
        memcpy(name, in.Skip(80 * sizeof(wchar_t)), 80 * sizeof(wchar_t));
        name[80] = 0;
        CineCliOnCharacter(token, agent, name);
        break;
    }
    case 258: CineCliOnBegin(); break;
    case 259: {
        // The block takes 1024 bytes in the unpacked message whatever the count says, so a larger
        // count is cut to what is there. A count of 0 is passed on, since it tells the client that
        // the script is complete.
        const uint32_t count = in.Word();
        CineCliOnScriptData(count <= 1024 ? count : 1024, in.Skip(1024));
        break;
    }
    case 260: CineCliOnEnd(); break;
    default: break;
    }
    return 1;
}

// Each description is the message id followed by its field codes, in the order in which Dispatch
// reads them; changing one means changing the other.
const uint32_t s_send97[] = {CINE_MSG_SKIP};
const uint32_t s_recv253[] = {253};
const uint32_t s_recv254[] = {254, U8, U8};
const uint32_t s_recv255[] = {255, U8};
const uint32_t s_recv256[] = {256, U8};
const uint32_t s_recv257[] = {257, U32, U16, NAME};
const uint32_t s_recv258[] = {258};
const uint32_t s_recv259[] = {259, COUNT, VAR_BLOCK};
const uint32_t s_recv260[] = {260};

// Gives the array and its element count, so the argument must be a real array; for a pointer the
// division would give a wrong count.
#define ROW(desc) desc, sizeof(desc) / sizeof(desc[0])
const MsgSendRow s_sendRows[] = {{ROW(s_send97)}};
// The number of rows is written out as 8 in CineCliRegister and in CineCliGetRecvRows, so a new
// row has to be counted in both.
const MsgRecvRow s_recvRows[] = {
    {ROW(s_recv253), Dispatch}, {ROW(s_recv254), Dispatch}, {ROW(s_recv255), Dispatch},
    {ROW(s_recv256), Dispatch}, {ROW(s_recv257), Dispatch}, {ROW(s_recv258), Dispatch},
    {ROW(s_recv259), Dispatch}, {ROW(s_recv260), Dispatch},
};
#undef ROW

// The cinematic agent: created by the server for the scene, without data.
void AgentNotify(const AgentNotification* notification) {
    // The client acts on two codes: 0 stores the agent and 1 clears it.
    CineCliAgentEvent(notification->code, notification->targetAgent);
}

// Server data is only logged, and the agent is taken all the same. It gets a notify function but
// no object, because the client keeps just its id.
void AgentDefCallback(uint32_t agent, uint32_t, uint32_t serverData, AgentNotifyFunc* func,
                      void** object, float*, uint32_t*) {
    if (serverData)
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic agent %u with server data %u", agent, serverData);
    CineCliAgentCreated(agent);
    *func = AgentNotify;
    *object = nullptr;
}

// The context of a property context: the cinematic agent's definition is
// registered with that context's agent module first.
void* CreateContext() {
    AgentRegisterDef(CINE_AGENT_DEF, AgentDefCallback);
    return CineCliCreateContext();
}

}  // namespace

// The host is set first, so that it is in place before a message can arrive or a context can be
// created.
void CineCliRegister() {
    CineCliSetHost(&s_productHost);
    PropSetCreateProc(PROP_SLOT_CINEMATIC, CreateContext);
    PropSetDestroyProc(PROP_SLOT_CINEMATIC, CineCliDestroyContext);
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, 1, s_recvRows, 8);
}

void CineCliUseProductHost() {
    CineCliSetHost(&s_productHost);
}

namespace {
// The comma expression runs the registration while the program loads and leaves 1 as the
// constant's value.
const int s_registered = (CineCliRegister(), 1);
}  // namespace

// The table is static: the caller gets a pointer that stays valid and must not free it.
const MsgRecvRow* CineCliGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = 8;
    return s_recvRows;
}
