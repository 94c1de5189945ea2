// The cinematic client: receives a cut scene's script from the game server,
// runs it on the cinematic camera and gives the camera, the map's animation,
// the agent views and the downloads back when it ends.
//
// Message handlers take server input: a message that needs a script while
// none exists, or a begin for a script that has begun, is dropped with a log
// line; the script data a server may send is bounded.
#pragma once

#include <cstdint>

#include "game/cinematic/cinescript.h"

// Script bytes kept from messages 259 before the final empty chunk.
constexpr size_t CINE_MAX_SCRIPT_BYTES = 256u * 1024u;
constexpr uint32_t CINE_AGENT_DEF = 5;
constexpr uint32_t CINE_MSG_SKIP = 97;

// What the client does beyond the script's own calls.
class CineClientHost : public CineHost {
public:
    virtual void MapSetPaused() = 0;
    virtual void MapSetRunning() = 0;
    virtual void AvCinematicBegin() = 0;
    virtual void AvCinematicEnd() = 0;
    virtual void DownloadPause(bool pause) = 0;
    // Message 97 on the game connection.
    virtual void SendSkip() = 0;
};

// The host every context uses (the binding to the client's modules sets it
// at start-up; tests set their own). Not owned.
void CineCliSetHost(CineClientHost* host);
CineClientHost* CineCliGetHost();

// The module's state in the property context's cinematic slot.
struct CineCliContext;
void* CineCliCreateContext();
void CineCliDestroyContext(void* context);

bool CineCliIsPlaying();
// The script camera for this frame (dt seconds). Without a script (the
// connection went while the camera still asked) the ended flag is set and
// the last camera is repeated. flags: bit 0 ended, bit 1 smooth.
void CineCliGetCamera(float dt, CineVec3* eye, CineVec3* lookAt, float* fov, uint32_t* flags);
void CineCliRequestSkip();
void CineCliReset();

// The cinematic agent (agent definition 5).
void CineCliAgentCreated(uint32_t agent);
void CineCliAgentEvent(uint32_t event, uint32_t agent);
uint32_t CineCliGetAgent();

// The game server's messages.
void CineCliOnAbort();                                   // 253
void CineCliOnNotify(uint32_t count, uint32_t total);   // 254
void CineCliOnGroup(uint32_t group);                     // 255
void CineCliOnStart(uint32_t flag);                      // 256
void CineCliOnCharacter(uint32_t token, uint32_t agent, const wchar_t* name);  // 257
void CineCliOnBegin();                                   // 258
void CineCliOnScriptData(uint32_t count, const uint8_t* bytes);  // 259
void CineCliOnEnd();                                     // 260

// The running or loaded script (null when none), for tests and the camera.
CineScript* CineCliGetScript();
// The script bytes received so far (for tests: never above
// CINE_MAX_SCRIPT_BYTES).
size_t CineCliGetDataBytes();
