// The cinematic script: the byte program of one cut scene as the game server
// sends it, parsed into statements grouped by scene, scheduled on four
// timelines (camera angle, field of view, look-at point and timed events)
// when a group starts, and advanced every frame into the script camera.
//
// The script is server input: a statement of an unknown kind ends the parse
// (what was read stays), a statement with a value the camera or the sound
// mixer cannot take is skipped, and each of these logs "Invalid cinematic
// script received". Everything the script does to the world goes through a
// CineHost, so the parser and the timelines need no operating system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

constexpr unsigned CINE_STATEMENTS = 95;
constexpr unsigned CINE_SOUND_CATEGORIES = 4;
constexpr unsigned CINE_SOUND_TYPES = 5;
constexpr uint32_t CINE_SOUND_SCRIPT_KEY = 0x9F04894D;
constexpr uint32_t CINE_SOUND_PARAM = 0x302FD00D;
// Bounds on what the server can make the script hold: the text table in
// characters and the character tokens added by the server (the token list).
constexpr size_t CINE_MAX_TEXT_CHARS = 1u << 20;
constexpr size_t CINE_MAX_CHARACTER_TOKENS = 1024;
// Timed events alive at once (a Repeat re-inserts its block; a chain of
// them cannot grow the queue past this).
constexpr size_t CINE_MAX_EVENTS = 1u << 16;
// Events that Repeat statements may insert over a script's life (nested
// repeats would otherwise multiply without end).
constexpr size_t CINE_MAX_REPEATED_EVENTS = 1u << 16;

// UI broadcasts.
enum : uint32_t {
    CINE_UI_GET_CAMERA = 0x1000006E,
    CINE_UI_SHAKE = 0x10000070,
    CINE_UI_SHAKE_SMOOTH = 0x10000071,
    CINE_UI_SKIP_VOTES = 0x10000074,
    CINE_UI_BEGIN = 0x10000075,
    CINE_UI_TEXT = 0x10000076,
    CINE_UI_TEXT_PAIR = 0x10000077,
    CINE_UI_END = 0x10000079,
    CINE_UI_NO_SKIP = 0x1000007A,
    CINE_UI_FADE_CLEAR = 0x1000007B,
    CINE_UI_FADE = 0x1000007C,
};

// Script flags.
enum : uint32_t {
    CINE_FLAG_CAMERA_STARTED = 0x1,
    CINE_FLAG_LOOKAT_BLENDING = 0x2,
    CINE_FLAG_SOUND_TYPES = 0x4,
    CINE_FLAG_BEGUN = 0x8,
    CINE_FLAG_END_REQUESTED = 0x10,
};

// Keyframe flags.
enum : uint32_t {
    CINE_KEY_EASE_IN = 0x1,      // t cubed
    CINE_KEY_YAW_DOWN = 0x2,
    CINE_KEY_YAW_UP = 0x4,
    CINE_KEY_EASE_OUT = 0x8,     // t to the power 0.333
    CINE_KEY_NO_BLEND_OUT = 0x10,
    CINE_KEY_BLEND = 0x20,
    CINE_KEY_FOLLOW = 0x40,
    CINE_KEY_RESOLVED = 0x80,
};

struct CineVec3 {
    float x, y, z;
};

struct CineAngle {
    float distance, yaw, pitch;
    uint32_t blend;
};

// What the script does to the world. The client binds it to the map, the
// agent views, the sound module, post-processing and the UI; tests record.
class CineHost {
public:
    virtual ~CineHost() = default;
    virtual void Broadcast(uint32_t code, const void* payload) = 0;
    // UI message 0x1000006E: the game view's eye, look-at and field of view
    // (left at infinity when nobody answers).
    virtual void GetViewCamera(CineVec3* eye, CineVec3* lookAt, float* fov) = 0;
    // Texts: the literal strings of the script, shown as subtitles.
    virtual void ShowText(const wchar_t* text, uint32_t ms) = 0;
    virtual void ShowSay(const wchar_t* name, const wchar_t* line, uint32_t ms) = 0;
    virtual void ShowTextPair(const wchar_t* first, const wchar_t* second, uint32_t ms) = 0;
    virtual uint32_t MapId() = 0;
    virtual float GroundAltitude(float x, float y) = 0;
    virtual void MapFadeEnvironment(uint32_t a, uint32_t b, float seconds) = 0;
    virtual void MapSetTerrainUpdate(uint32_t on) = 0;
    // Agents: false when the agent has no valid view.
    virtual bool AgentPosition(uint32_t agent, CineVec3* position) = 0;
    virtual bool AgentHeight(uint32_t agent, float* height) = 0;
    virtual void CharFadeTo(uint32_t agent, float alpha, uint32_t ms) = 0;
    virtual void CharStartLipSync(uint32_t agent, uint32_t sound) = 0;
    virtual void CharStopLipSync(uint32_t agent) = 0;
    virtual void CharRestoreWeapons(uint32_t agent, uint32_t a) = 0;
    virtual void CharPlayScriptAnim(uint32_t agent, uint32_t sequence, bool loop, uint32_t offset) = 0;
    virtual void CharEndScript(uint32_t agent) = 0;
    virtual void CharBlendSequence(uint32_t agent, uint32_t sequence, uint32_t loop) = 0;
    virtual void CharStopSequence(uint32_t agent, uint32_t sequence) = 0;
    virtual void CharSetSequenceSpeed(uint32_t agent, uint32_t sequence, float speed) = 0;
    // Sound: a handle (0: none) of a sound started with flags at position
    // (null: not positioned) and volume (1: full).
    virtual uint32_t SoundPlay(uint32_t file, uint32_t flags, const CineVec3* position, float volume) = 0;
    virtual void SoundStop(uint32_t handle, uint32_t fadeMs) = 0;
    virtual float SoundGetTypeVolume(uint32_t type) = 0;
    virtual void SoundSetTypeVolume(uint32_t type, float volume) = 0;
    virtual void SoundSetTypeScale(uint32_t type, float scale, uint32_t ms) = 0;
    virtual void SoundSetParam(uint32_t key, int32_t value) = 0;
    // The sound scripts' parameter callback of key CINE_SOUND_SCRIPT_KEY:
    // the host calls CineScript::OnSoundParam on the registered script.
    virtual void SoundRegisterScript(class CineScript* script) = 0;
    virtual void SoundUnregisterScript(class CineScript* script) = 0;
    virtual void PostFadeIn(float seconds) = 0;
    virtual void PostFadeOut(float seconds) = 0;
    virtual void PostTint(float strength, uint32_t color, float saturation) = 0;
    virtual void PostMotionBlur(float amount, float zoom) = 0;
};

// A parsed statement.
struct CineAction {
    uint8_t kind, block, group;
    double time;          // seconds after the group's start
    uint32_t u[4];        // raw fields (text positions for strings)
    float f[4];           // the same converted (angles in radians)
};

class CineScript {
public:
    // Parses bytes (size may be 0: logs and stays empty), registers the
    // sound-parameter callback and sets the sound parameter.
    CineScript(CineHost* host, const uint8_t* bytes, size_t size);
    // Undoes what the script did to characters, sounds and post effects.
    ~CineScript();
    CineScript(const CineScript&) = delete;
    CineScript& operator=(const CineScript&) = delete;

    void AddCharacter(uint32_t token, uint32_t agent, const wchar_t* name);
    void Begin();
    void StartGroup(uint32_t group);
    void Advance(double dt);
    void GetCamera(CineVec3* eye, CineVec3* lookAt, float* fov, uint32_t* flags);
    void Abort();
    void Stop();
    void RequestEnd() { m_flags |= CINE_FLAG_END_REQUESTED; }
    void OnSoundParam();

    bool Begun() const { return (m_flags & CINE_FLAG_BEGUN) != 0; }
    bool EndRequested() const { return (m_flags & CINE_FLAG_END_REQUESTED) != 0; }
    bool EventsPending() const { return EventCount() != 0; }
    uint32_t Flags() const { return m_flags; }
    double Time() const { return m_time; }
    unsigned GroupCount() const { return (unsigned)m_groups.size(); }
    const std::vector<CineAction>& Actions() const { return m_actions; }
    const wchar_t* Text(uint32_t position) const;
    // Whether the parse met a fault (logged once).
    bool ParseFailed() const { return m_parseFailed; }
    size_t EventCount() const { return m_eventRun.size() - m_eventHead + m_eventHeap.size(); }

private:
    struct Key {
        double time;
        uint32_t kind, flags;
        float v[3];          // angle: distance, yaw, pitch; fov: value; look-at: point
        uint32_t blend;      // angle keys
        uint32_t a, b, c;    // look-at: token fields
    };
    struct Timeline {
        std::vector<Key> keys;   // keys[0] is current once cur is true
        bool cur = false;
    };
    struct Event {
        double time;
        uint8_t kind, block;
        uint32_t u[3];
        uint64_t order;   // scheduling order: breaks ties of time
    };
    struct Character {
        uint32_t agent, name;
    };

    void Parse(const uint8_t* bytes, size_t size);
    void Invalid();
    void DefaultCamera();
    void AddKey(Timeline* timeline, const Key& key);
    void InsertEvent(const Event& event);
    const Event* NextEvent() const;
    void PopEvent(const Event* event);
    void ClearEvents();
    void StepAngle();
    void StepFov();
    void StepLookAt();
    void ResolveLookAt(Key* key);
    void PrepareAngles(Key* current, Key* next);
    void RunEvent(const Event& event);
    void PlaySound(uint32_t flags, uint32_t file, uint32_t volume, const uint32_t* character,
                   const uint32_t* position);
    const Character* FindCharacter(uint32_t token) const;
    bool CharacterAgent(uint32_t token, uint32_t* agent) const;
    double BlendT(const Key& current, const Key& next) const;

    CineHost* m_host;
    float m_heightBase = 0;
    CineAngle m_cameraAngle{}, m_defaultAngle{};
    float m_cameraFov, m_defaultFov;
    CineVec3 m_lookAt{}, m_defaultLookAt{};
    std::vector<std::pair<uint32_t, uint32_t>> m_groups;   // first, count
    std::vector<uint32_t> m_tokens;
    std::vector<CineAction> m_actions;
    Timeline m_angle, m_fov, m_look;
    // The timed events by time, ties in scheduling order. Most are scheduled
    // in time order (a group's statements come in stream order): they append
    // to a sorted run read from its head. The others (a Repeat's block, a
    // statement earlier than the one before it) go to a min-heap. Either way
    // an event costs at most a log, never a move of every later one.
    std::vector<Event> m_eventRun;
    size_t m_eventHead = 0;
    std::vector<Event> m_eventHeap;
    uint64_t m_eventOrder = 0;
    uint32_t m_flags = 0;
    std::vector<uint32_t> m_speaking;
    std::vector<uint32_t> m_sounds;
    float m_savedVolumes[CINE_SOUND_TYPES] = {};
    std::vector<wchar_t> m_text;
    double m_time = 0;
    std::unordered_map<uint32_t, Character> m_characters;
    std::unordered_map<uint32_t, CineVec3> m_positions;
    uint32_t m_pendingLine = 0;
    bool m_hasPendingLine = false;
    float m_tintStrength = 0, m_tintSaturation = 1;
    uint32_t m_tintColor = 0;
    // The script camera's sines and cosines of the angles they were taken
    // of (by bits): the angle mostly holds from frame to frame.
    uint32_t m_trigYawBits = 0, m_trigPitchBits = 0;
    bool m_trigYawValid = false, m_trigPitchValid = false;
    float m_cosYaw = 1, m_sinYaw = 0, m_cosPitch = 1, m_sinPitch = 0;
    bool m_parseFailed = false;
    size_t m_repeatBudget = CINE_MAX_REPEATED_EVENTS;
};

// Degrees to radians in [-pi, pi].
float CineDegreesToAngle(float degrees);
// Keyframe flags from a blend byte; angle keys also take the yaw direction.
uint32_t CineBlendFlags(uint32_t blend, bool angle);
