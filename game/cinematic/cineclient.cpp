// The cinematic client's state and its handling of the server's messages.
#include "game/cinematic/cineclient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"

// Owns the script. The data vector gathers message 259's pieces until an empty piece turns them
// into a script, so bytes may wait here while script is null.
struct CineCliContext {
    uint32_t agent = 0;
    CineScript* script = nullptr;
    std::vector<uint8_t> data;
    // Keeps the complaint about an overlong script to one log line per transfer.
    bool dataOverflow = false;
    // The camera of the last frame, repeated when the script went away.
    CineVec3 eye{0, 0, 0}, lookAt{0, 0, 0};
    float fov = 1.308997f;
    // Set by the first frame a script delivers; until then the view's own camera is asked for.
    bool haveCamera = false;
};

namespace {

// Shared by all contexts and not owned. It must be set before a message starts or ends a script.
CineClientHost* s_host;

// Makes the context on first use, so the callers never have to test for null.
CineCliContext* Context() {
    auto* context = (CineCliContext*)PropGet(PROP_SLOT_CINEMATIC);
    if (!context) {
        context = (CineCliContext*)CineCliCreateContext();
        PropSet(PROP_SLOT_CINEMATIC, context);
    }
    return context;
}

void DestroyScript(CineCliContext* context) {
    delete context->script;
    context->script = nullptr;
}

// Ends a script that exists: its sounds and camera go, the world runs again.
void EndScript(CineCliContext* context, bool broadcast) {
    // The script must exist. It is stopped while still alive and deleted before the broadcast, so
    // a listener that asks CineCliIsPlaying already gets false.
    context->script->Stop();
    s_host->MapSetRunning();
    s_host->AvCinematicEnd();
    DestroyScript(context);
    if (broadcast)
        s_host->Broadcast(CINE_UI_END, nullptr);
    s_host->DownloadPause(false);
}

// Clears the way for a new cinematic. The end is broadcast even if the old script had not begun.
void EndRunning(CineCliContext* context) {
    if (!context->script)
        return;
    LogMsgA(LOG_SEVERE, "Cinematic already running (map #%d)", (int)s_host->MapId());
    context->script->Abort();
    EndScript(context, true);
}

// The counterpart of EndScript. The value travels in the pointer itself, 0 from message 256 and 1
// from message 258, so receivers must read it as a number and not follow it.
void BeginScript(CineCliContext* context, uintptr_t value) {
    context->script->Begin();
    s_host->MapSetPaused();
    s_host->AvCinematicBegin();
    s_host->Broadcast(CINE_UI_BEGIN, (const void*)value);
    s_host->DownloadPause(true);
}

// The script a message needs; null (logged) when none exists.
CineScript* Needed(const char* what) {
    CineScript* script = Context()->script;
    if (!script)
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic message %s without a script: dropped", what);
    return script;
}

}  // namespace

void CineCliSetHost(CineClientHost* host) {
    s_host = host;
}

CineClientHost* CineCliGetHost() {
    return s_host;
}

void* CineCliCreateContext() {
    return new CineCliContext();
}

// Accepts null. The script is deleted without EndScript, so neither the map nor the UI is told
// from here.
void CineCliDestroyContext(void* state) {
    auto* context = (CineCliContext*)state;
    if (!context)
        return;
    DestroyScript(context);
    delete context;
}

CineScript* CineCliGetScript() {
    return Context()->script;
}

size_t CineCliGetDataBytes() {
    return Context()->data.size();
}

bool CineCliIsPlaying() {
    return Context()->script != nullptr;
}

// Meant for one call a frame, since it moves the script on by dt and may also end and delete it.
void CineCliGetCamera(float dt, CineVec3* eye, CineVec3* lookAt, float* fov, uint32_t* flags) {
    CineCliContext* context = Context();
    *flags = 0;
    if (!context->script) {
        // The script went without an end (the connection closed): the
        // camera leaves cinematic mode on the last view.
        if (!context->haveCamera) {
            // Infinity and a field of view of 0 mark the camera as unanswered. As haveCamera stays
            // false, the view is asked again on the next call.
            const float inf = HUGE_VALF;
            context->eye = context->lookAt = {inf, inf, inf};
            context->fov = 0;
            s_host->GetViewCamera(&context->eye, &context->lookAt, &context->fov);
            // Written as negated comparisons so that a value that is no number fails as well as
            // one outside 0 to 4.
            if (!(context->fov > 0) || !(context->fov < 4))
                context->fov = 1.308997f;
        }
        *eye = context->eye, *lookAt = context->lookAt, *fov = context->fov;
        *flags = 1;
        return;
    }
    CineScript* script = context->script;
    script->Advance(dt);
    script->GetCamera(eye, lookAt, fov, flags);
    // Saved before the end is checked, because EndScript deletes the script and later frames
    // repeat this view.
    context->eye = *eye, context->lookAt = *lookAt, context->fov = *fov;
    context->haveCamera = true;
    // A requested end waits until the script's pending events are done. The closing frame still
    // returns the script's camera, with bit 1 added to the flags.
    if (script->EndRequested() && !script->EventsPending()) {
        *flags |= 1;
        EndScript(context, true);
    }
}

// Only asks the server; the script keeps playing until a message ends it.
void CineCliRequestSkip() {
    if (Context()->script)
        s_host->SendSkip();
}

void CineCliReset() {
    CineCliContext* context = Context();
    if (context->script) {
        // The game view may still show the cinematic camera: a begun script
        // ends cinematic mode as a normal end does.
        const bool begun = context->script->Begun();
        EndScript(context, begun);
    }
    context->data.clear();
    // Clearing alone would keep the memory of a long script.
    context->data.shrink_to_fit();
    context->dataOverflow = false;
    context->agent = 0;
}

void CineCliAgentCreated(uint32_t agent) {
    Context()->agent = agent;
}

void CineCliAgentEvent(uint32_t event, uint32_t agent) {
    if (event == 0)
        Context()->agent = agent;
    else if (event == 1)
        Context()->agent = 0;
}

uint32_t CineCliGetAgent() {
    return Context()->agent;
}

// The script is told to abort but stays until CineCliGetCamera sees the requested end. No script
// is normal here and is not logged.
void CineCliOnAbort() {
    if (CineScript* script = Context()->script)
        script->Abort();
}

void CineCliOnNotify(uint32_t count, uint32_t total) {
    CineScript* script = Context()->script;
    if (!script || !script->Begun())
        return;
    // A local array that receivers must read during the broadcast.
    uint32_t votes[2] = {count, total};
    s_host->Broadcast(CINE_UI_SKIP_VOTES, votes);
}

void CineCliOnGroup(uint32_t group) {
    if (CineScript* script = Needed("255 (group)"))
        script->StartGroup(group);
}

// Starts an empty script at once and throws away any pieces gathered for another. The notice about
// skipping comes after the begin broadcast.
void CineCliOnStart(uint32_t flag) {
    CineCliContext* context = Context();
    EndRunning(context);
    context->script = new CineScript(s_host, nullptr, 0);
    context->data.clear();
    context->dataOverflow = false;
    BeginScript(context, 0);
    if (flag)
        s_host->Broadcast(CINE_UI_NO_SKIP, nullptr);
}

void CineCliOnCharacter(uint32_t token, uint32_t agent, const wchar_t* name) {
    if (CineScript* script = Needed("257 (character)"))
        script->AddCharacter(token, agent, name);
}

// A second begin is dropped, or the map, the views and the UI would be told to start twice.
void CineCliOnBegin() {
    CineScript* script = Needed("258 (begin)");
    if (!script)
        return;
    if (script->Begun()) {
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic message 258 (begin) for a begun script: dropped");
        return;
    }
    BeginScript(Context(), 1);
}

// Pieces with bytes are appended and an empty piece builds the script: 11 bytes followed by a
// count of 0 give a script of 11 bytes. It does not begin until message 258.
void CineCliOnScriptData(uint32_t count, const uint8_t* bytes) {
    CineCliContext* context = Context();
    EndRunning(context);
    if (!count) {
        // The vector is emptied right after this, so the script must not keep the pointer it is
        // given.
        context->script = new CineScript(s_host, context->data.data(), context->data.size());
        context->data.clear();
        context->data.shrink_to_fit();
        context->dataOverflow = false;
        return;
    }
    // A piece that would pass the limit is left out whole, not cut; the bytes gathered before it
    // stay.
    if (context->data.size() + count > CINE_MAX_SCRIPT_BYTES) {
        if (!context->dataOverflow)
            LogMsgA(LOG_DIAGNOSTIC, "Cinematic script longer than %u bytes: the rest is dropped",
                    (unsigned)CINE_MAX_SCRIPT_BYTES);
        context->dataOverflow = true;
        return;
    }
    // Grows at least twofold to avoid copying for every piece: the first 1024 bytes reserve 1280,
    // and the next 1024 need 2048, so 2560 are reserved.
    if (context->data.capacity() < context->data.size() + count)
        context->data.reserve(std::max(2 * context->data.capacity(), context->data.size() + count + 256));
    context->data.insert(context->data.end(), bytes, bytes + count);
}

// Only marks the wish to end; CineCliGetCamera carries it out on a later frame.
void CineCliOnEnd() {
    if (CineScript* script = Needed("260 (end)"))
        script->RequestEnd();
}
