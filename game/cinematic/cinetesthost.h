// A cinematic host for tests: every call the script and the client make is
// recorded as one line; the game view's camera and the agents are set here.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/cinematic/cineclient.h"

// Turns each action call into one line of text in calls, in the order made, while queries leave no
// line and are answered from fields a test can set or from constants. A test sets those fields,
// lets the script run, then searches calls with Count. The tests compare the text itself, so the
// formats here are part of their expectations and cannot change alone.
class CineTestHost : public CineClientHost {
public:
    std::vector<std::string> calls;
    // Bare message codes, kept even when record is false.
    std::vector<uint32_t> broadcasts;
    // The eye is 100 units from its look-at point along positive x, so the view begins at yaw
    // zero.
    CineVec3 viewEye{100, 0, 50}, viewLookAt{0, 0, 50};
    float viewFov = 1.0f;
    std::map<uint32_t, CineVec3> agents;   // valid agents: position (height 100)
    uint32_t nextSound = 1;
    // Not owned; set and cleared by the two register calls below.
    CineScript* soundScript = nullptr;
    bool record = true;   // false: calls are not written down (benchmarks)

    // The attribute's numbers count the hidden this as argument 1, so the format is 2 and its
    // values start at 3.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!record)
            return;
        // Longer lines are cut to 511 characters, and vsnprintf still ends them with a zero.
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.push_back(line);
    }
    // Counts lines that begin with the prefix, so a short one takes in more: "ShowText" also
    // counts ShowTextPair lines, and "CharFadeTo 12" counts agent 1234.
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // Casts each character to one byte, so text outside plain ASCII does not come through as
    // written. The pointer must not be null.
    static std::string Narrow(const wchar_t* s) {
        std::string out;
        while (*s)
            out += (char)*s++;
        return out;
    }

    void Broadcast(uint32_t code, const void* payload) override {
        broadcasts.push_back(code);
        if (code == CINE_UI_SKIP_VOTES) {
            auto* v = (const uint32_t*)payload;
            Add("Broadcast %#x %u %u", code, v[0], v[1]);
        } else if (code == CINE_UI_BEGIN) {
            // Here the pointer itself holds the number and is not read through.
            Add("Broadcast %#x %u", code, (unsigned)(uintptr_t)payload);
        } else if (code == CINE_UI_FADE) {
            // One three-word payload is read through two types: word 0 is a float, words 1 and 2
            // are integers. The scene test's fade comes out as 0.5 0xff000000 7.
            auto* f = (const float*)payload;
            auto* u = (const uint32_t*)payload;
            Add("Broadcast %#x %g %#x %u", code, f[0], u[1], u[2]);
        } else {
            Add("Broadcast %#x", code);
        }
    }
    void GetViewCamera(CineVec3* eye, CineVec3* lookAt, float* fov) override {
        *eye = viewEye, *lookAt = viewLookAt, *fov = viewFov;
    }
    void ShowText(const wchar_t* text, uint32_t ms) override {
        Add("ShowText %s %u", Narrow(text).c_str(), ms);
    }
    void ShowSay(const wchar_t* name, const wchar_t* line, uint32_t ms) override {
        Add("ShowSay %s %s %u", Narrow(name).c_str(), Narrow(line).c_str(), ms);
    }
    void ShowTextPair(const wchar_t* first, const wchar_t* second, uint32_t ms) override {
        Add("ShowTextPair %s %s %u", Narrow(first).c_str(), Narrow(second).c_str(), ms);
    }
    uint32_t MapId() override { return 42; }
    float GroundAltitude(float, float) override { return -7; }
    void MapFadeEnvironment(uint32_t a, uint32_t b, float s) override { Add("MapFadeEnvironment %u %u %g", a, b, s); }
    void MapSetTerrainUpdate(uint32_t on) override { Add("MapSetTerrainUpdate %u", on); }
    bool AgentPosition(uint32_t agent, CineVec3* p) override {
        auto it = agents.find(agent);
        if (it == agents.end())
            return false;
        *p = it->second;
        return true;
    }
    // Every agent in the map is 100 high; an unknown one gives false and leaves *h alone.
    bool AgentHeight(uint32_t agent, float* h) override {
        if (!agents.count(agent))
            return false;
        *h = 100;
        return true;
    }
    void CharFadeTo(uint32_t agent, float alpha, uint32_t ms) override { Add("CharFadeTo %u %g %u", agent, alpha, ms); }
    void CharStartLipSync(uint32_t agent, uint32_t sound) override { Add("CharStartLipSync %u %u", agent, sound); }
    void CharStopLipSync(uint32_t agent) override { Add("CharStopLipSync %u", agent); }
    void CharRestoreWeapons(uint32_t agent, uint32_t a) override { Add("CharRestoreWeapons %u %u", agent, a); }
    void CharPlayScriptAnim(uint32_t agent, uint32_t seq, bool loop, uint32_t offset) override {
        Add("CharPlayScriptAnim %u %u %d %u", agent, seq, loop, offset);
    }
    void CharEndScript(uint32_t agent) override { Add("CharEndScript %u", agent); }
    void CharBlendSequence(uint32_t agent, uint32_t seq, uint32_t loop) override { Add("CharBlendSequence %u %u %u", agent, seq, loop); }
    void CharStopSequence(uint32_t agent, uint32_t seq) override { Add("CharStopSequence %u %u", agent, seq); }
    void CharSetSequenceSpeed(uint32_t agent, uint32_t seq, float speed) override { Add("CharSetSequenceSpeed %u %u %g", agent, seq, speed); }
    uint32_t SoundPlay(uint32_t file, uint32_t flags, const CineVec3* position, float volume) override {
        // Only the presence of a position is recorded, as "at" or "-", not its coordinates.
        Add("SoundPlay %u %#x %s %g", file, flags, position ? "at" : "-", volume);
        return nextSound++;
    }
    void SoundStop(uint32_t handle, uint32_t fadeMs) override { Add("SoundStop %u %u", handle, fadeMs); }
    // Differs by type, such as 0.8 for type 3, so a volume given back to the wrong type shows in
    // the lines.
    float SoundGetTypeVolume(uint32_t type) override { return 0.5f + type * 0.1f; }
    void SoundSetTypeVolume(uint32_t type, float v) override { Add("SoundSetTypeVolume %u %g", type, v); }
    void SoundSetTypeScale(uint32_t type, float scale, uint32_t ms) override { Add("SoundSetTypeScale %u %g %u", type, scale, ms); }
    void SoundSetParam(uint32_t key, int32_t value) override { Add("SoundSetParam %#x %d", key, value); }
    void SoundRegisterScript(CineScript* script) override { soundScript = script; Add("SoundRegisterScript"); }
    void SoundUnregisterScript(CineScript* script) override {
        // A script that is not the registered one cannot clear the pointer, yet its call is still
        // recorded.
        if (soundScript == script)
            soundScript = nullptr;
        Add("SoundUnregisterScript");
    }
    void PostFadeIn(float s) override { Add("PostFadeIn %g", s); }
    void PostFadeOut(float s) override { Add("PostFadeOut %g", s); }
    void PostTint(float strength, uint32_t color, float sat) override { Add("PostTint %g %#x %g", strength, color, sat); }
    void PostMotionBlur(float amount, float zoom) override { Add("PostMotionBlur %g %g", amount, zoom); }
    void MapSetPaused() override { Add("MapSetPaused"); }
    void MapSetRunning() override { Add("MapSetRunning"); }
    void AvCinematicBegin() override { Add("AvCinematicBegin"); }
    void AvCinematicEnd() override { Add("AvCinematicEnd"); }
    void DownloadPause(bool pause) override { Add("DownloadPause %d", pause); }
    void SendSkip() override { Add("SendSkip"); }
};
