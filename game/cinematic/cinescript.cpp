// The cinematic script: parser, timelines, timed events and script camera.
#include "game/cinematic/cinescript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/log.h"

namespace {

// Turns the script bytes of a cut scene into a moving camera and timed calls to the host. Parse
// fills the actions, the named positions, the text pool and the group index; StartGroup then turns
// one group's actions into keys on the angle, field of view and look-at timelines, or into queued
// events. Advance moves the clock, steps the three timelines and runs the events that are due,
// after which GetCamera computes the eye from the stepped values. Begin has to come before the
// first group, because it takes the default camera that keys and Abort fall back on. The
// destructor gives sounds, characters and screen effects back to the host.
constexpr double PI = 3.14159265358979323846;
constexpr float FOV_DEFAULT = 1.308997f;   // 75 degrees
constexpr float FOV_MIN = (float)(30.0 * PI / 180.0);
// StepFov accepts up to 180 degrees and GetCamera up to 135. The script's own field is a signed
// byte, at most 127 degrees, so it fits under both.
constexpr float FOV_MAX_STEP = (float)(180.0 * PI / 180.0);
constexpr float FOV_MAX_CAMERA = (float)(135.0 * PI / 180.0);

// Field encodings of a statement: byte, unsigned 16, unsigned 32, wide
// string, signed 16-bit angle, signed 8-bit angle.
enum Field : char { B = 'B', W = 'W', D = 'D', S = 'S', A16 = 'a', A8 = 'b' };

// Each letter of fields fills the next slot of an action's u and f: "DDB" reads 4 + 4 + 1 bytes
// into slots 0 to 2. An S reads 16-bit characters up to and including the zero.
struct StatementDef {
    const char* fields;   // after the common header (8 and 9: after the kind)
    bool timed;           // runs as a timed event
};

// Indexed by kind; a null field list is an undefined kind.
const StatementDef* StatementGet(unsigned kind) {
    static const struct Entry {
        unsigned kind;
        StatementDef def;
    } s_entries[] = {
        {1, {"D", true}},     {8, {"BDDD", false}}, {9, {"BDD", false}},   {10, {"W", true}},
        {11, {"W", true}},    {12, {"WB", true}},   {13, {"BBW", true}},   {14, {"DB", true}},
        {15, {"DDB", true}},  {16, {"DB", true}},   {17, {"DDB", true}},   {18, {"DB", true}},
        {19, {"DDB", true}},  {20, {"WWW", true}},  {21, {"BD", true}},    {22, {"BBD", true}},
        {23, {"WabB", false}}, {24, {"B", false}},  {25, {"bB", false}},   {26, {"B", false}},
        {27, {"D", true}},    {28, {"", true}},     {29, {"BB", false}},   {30, {"BB", false}},
        {31, {"BBB", false}}, {32, {"B", false}},   {33, {"B", false}},    {34, {"SB", true}},
        {37, {"DBW", true}},  {40, {"DS", true}},   {41, {"DSS", true}},   {44, {"DB", true}},
        {50, {"DD", true}},   {51, {"DD", true}},   {52, {"DDD", true}},   {53, {"DDD", true}},
        {54, {"D", true}},    {55, {"DD", true}},   {56, {"DD", true}},    {57, {"DDB", true}},
        {58, {"DD", true}},   {76, {"SSW", true}},  {82, {"W", true}},     {83, {"B", true}},
        {84, {"BB", true}},   {85, {"W", true}},    {86, {"BBB", true}},   {89, {"B", true}},
        {90, {"B", true}},
    };
    static const StatementDef* s_table[CINE_STATEMENTS] = {};
    static bool s_built = false;
    // Filled from the sparse list on the first call, so that a lookup is a single index. Kinds
    // that are not listed, such as 2, keep the null that Parse takes as unknown.
    if (!s_built) {
        for (const Entry& e : s_entries)
            s_table[e.kind] = &e.def;
        s_built = true;
    }
    // The kind comes from a script byte and can be as high as 255, so it is checked against the
    // table size before the index.
    return kind < CINE_STATEMENTS ? s_table[kind] : nullptr;
}

// Kinds that a Repeat re-inserts.
bool Repeatable(unsigned kind) {
    // Kind 90 is left out because its count has to go down on each pass; RunEvent inserts it
    // separately.
    switch (kind) {
    case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51:
    case 54: case 55: case 56: case 57: case 58: case 76: case 89:
        return true;
    default:
        return false;
    }
}

struct ColorEntry {
    uint8_t r, g, b, a, mode;
};
const ColorEntry s_colors[10] = {
    {0, 0, 0, 255, 7},      {0, 24, 3, 140, 7},   {0, 0, 0, 85, 7},    {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},      {255, 85, 0, 20, 4},  {240, 0, 80, 90, 4}, {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

// Packs alpha, red, green and blue from the top byte down. Entry 0 gives 0xFF000000, the same
// opaque black a fade uses when it names no colour.
uint32_t ColorValue(const ColorEntry& c) {
    return (uint32_t)c.a << 24 | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}

// fmod keeps the sign and leaves less than one full turn, so a single correction is enough: 270
// degrees becomes -90 and -200 becomes 160. Exactly half a turn stays as it is, with either sign.
float WrapAngle(float angle) {
    float r = std::fmod(angle, (float)(2 * PI));
    if (r > (float)PI)
        r -= (float)(2 * PI);
    else if (r < (float)-PI)
        r += (float)(2 * PI);
    return r;
}

// A little-endian cursor over bytes it does not own. A read that does not fit returns false and
// changes neither the position nor *value, so callers must test the result.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_p(bytes), m_end(bytes + size) {}
    bool Get(size_t n, uint32_t* value) {
        // Comparing the bytes left with n avoids forming a pointer beyond the end of the data.
        if ((size_t)(m_end - m_p) < n)
            return false;
        uint32_t v = 0;
        // The bytes E8 03 give 0x03E8, which is 1000. No more than four bytes fit the result.
        for (size_t i = 0; i < n; ++i)
            v |= (uint32_t)m_p[i] << (8 * i);
        m_p += n;
        *value = v;
        return true;
    }
    bool AtEnd() const { return m_p == m_end; }
    const uint8_t* m_p;
    const uint8_t* m_end;
};

}  // namespace

float CineDegreesToAngle(float degrees) {
    return WrapAngle((float)(degrees * PI / 180.0));
}

// Any non-zero blend byte makes the key blend. Bits 0x18 pick the easing (8 eases in, 0x10 or 0x18
// eases out) and bits 6 the yaw direction (2 down, 4 or 6 up). So 0x14 on an angle key means
// blend, ease out, yaw up; on other keys the yaw bits are ignored.
uint32_t CineBlendFlags(uint32_t blend, bool angle) {
    if (!blend)
        return 0;
    uint32_t flags = CINE_KEY_BLEND;
    if ((blend & 0x18) == 8)
        flags |= CINE_KEY_EASE_IN;
    else if (blend & 0x18)
        flags |= CINE_KEY_EASE_OUT;
    if (angle) {
        if ((blend & 6) == 2)
            flags |= CINE_KEY_YAW_DOWN;
        else if (blend & 6)
            flags |= CINE_KEY_YAW_UP;
    }
    return flags;
}

// ---------------------------------------------------------------------------
// Life

CineScript::CineScript(CineHost* host, const uint8_t* bytes, size_t size)
    : m_host(host), m_cameraFov(FOV_DEFAULT), m_defaultFov(FOV_DEFAULT) {
    // Parse already asks the host for ground heights, so the host must be usable here. A failed
    // parse still leaves a registered script with the statements read before the failure.
    Parse(bytes, size);
    m_host->SoundRegisterScript(this);
    m_host->SoundSetParam(CINE_SOUND_PARAM, 1);
}

// Sets the sound type scales back to 1 but not the type volumes, which Stop restores. The host
// must outlive the script, as nearly every step here calls it.
CineScript::~CineScript() {
    // Every character the server named is shown in full again (once each).
    for (uint32_t i = 0; i < m_tokens.size(); ++i) {
        uint32_t agent;
        // A token counts at its first place in the list: with tokens 7, 9, 7 the third finds 7 at
        // index 0 and is passed over.
        if (std::find(m_tokens.begin(), m_tokens.begin() + i, m_tokens[i]) == m_tokens.begin() + i &&
            CharacterAgent(m_tokens[i], &agent))
            m_host->CharFadeTo(agent, 1, 0);
    }
    for (uint32_t agent : m_speaking)
        m_host->CharStopLipSync(agent);
    for (uint32_t handle : m_sounds)
        m_host->SoundStop(handle, 500);
    m_host->SoundSetParam(CINE_SOUND_PARAM, 0);
    m_host->SoundUnregisterScript(this);
    m_hasPendingLine = false;
    m_host->PostFadeOut(0);
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        m_host->SoundSetTypeScale(type, 1, 250);
}

// Logs once per script and leaves the flag set. It does not stop anything: the caller decides
// whether to end parsing, skip one statement or carry on.
void CineScript::Invalid() {
    if (!m_parseFailed)
        LogMsgA(LOG_DIAGNOSTIC, "Invalid cinematic script received");
    m_parseFailed = true;
}

// ---------------------------------------------------------------------------
// Parsing

void CineScript::Parse(const uint8_t* bytes, size_t size) {
    // An empty script is invalid, while one holding just the version byte is valid and has no
    // actions.
    if (!size) {
        Invalid();
        return;
    }
    Reader in(bytes, size);
    uint32_t version = 0;
    // Needs no check, since size is at least 1 here.
    in.Get(1, &version);
    while (!in.AtEnd()) {
        uint32_t kind = 0;
        in.Get(1, &kind);
        const StatementDef* def = StatementGet(kind);
        if (!def) {
            Invalid();   // the length of an unknown statement is unknown: stop
            break;
        }
        CineAction action{};
        action.kind = (uint8_t)kind;
        bool ok = true;
        // Kinds 8 and 9 define positions for the whole script, so they carry no block, group or
        // time.
        if (kind != 8 && kind != 9) {
            uint32_t v = 0;
            // Version 0 has no block byte and its actions stay in block 0, so a Repeat there
            // covers the whole script.
            if (version)
                ok = in.Get(1, &v), action.block = (uint8_t)v;
            ok = ok && in.Get(1, &v);
            action.group = (uint8_t)v;
            ok = ok && in.Get(4, &v);
            // The time is in milliseconds from the start of the group: 1500 becomes 1.5 seconds.
            action.time = v / 1000.0;
        }
        // Remembers the end of the text pool, so that strings of a statement that breaks off can
        // be taken out again.
        size_t textMark = m_text.size();
        unsigned n = 0;
        for (const char* f = def->fields; ok && *f; ++f, ++n) {
            uint32_t v = 0;
            switch (*f) {
            case B: ok = in.Get(1, &v); action.f[n] = (float)v; break;
            case W: ok = in.Get(2, &v); action.f[n] = (float)v; break;
            case D: ok = in.Get(4, &v); action.f[n] = (float)v; break;
            case A16:
                ok = in.Get(2, &v);
                action.f[n] = CineDegreesToAngle((float)(int16_t)v);
                break;
            case A8:
                ok = in.Get(1, &v);
                action.f[n] = CineDegreesToAngle((float)(int8_t)v);
                break;
            case S: {
                // The slot keeps where the string starts in m_text instead of a pointer, because
                // the pool moves when it grows. The zero is stored too, which lets Text hand out a
                // terminated string.
                v = (uint32_t)m_text.size();
                for (;;) {
                    uint32_t c;
                    if (!in.Get(2, &c)) {
                        ok = false;
                        break;
                    }
                    // The limit is for the pool as a whole, shared by all strings and the
                    // character names, and counts the zeros.
                    if (m_text.size() >= CINE_MAX_TEXT_CHARS) {
                        ok = false;
                        break;
                    }
                    m_text.push_back((wchar_t)c);
                    if (!c)
                        break;
                }
                break;
            }
            }
            // Keeps the raw value beside the float. For a signed angle the two differ: the byte
            // 0xA6 is 166 in u but -90 degrees, in radians, in f.
            action.u[n] = v;
        }
        // After a short read the next statement's start is unknown, so parsing ends here with the
        // earlier actions kept.
        if (!ok) {
            m_text.resize(textMark);
            Invalid();
            break;
        }
        if (kind == 8 || kind == 9) {
            CineVec3 p{(float)action.u[1], (float)action.u[2], 0};
            // Kind 8 brings its own height. Kind 9 asks the host for the ground at parse time,
            // once, and not when a key uses the position.
            p.z = kind == 8 ? (float)action.u[3] : m_host->GroundAltitude(p.x, p.y);
            // A token defined twice keeps the later position.
            m_positions[action.u[0]] = p;
            continue;
        }
        // Values the camera and the mixer cannot take: the statement goes.
        if ((kind == 23 && action.u[0] == 0) ||
            (kind == 13 && (action.u[0] >= CINE_SOUND_CATEGORIES || action.u[1] > 100))) {
            m_text.resize(textMark);
            Invalid();
            // The statement was read in full, so the reader stands at the next one and parsing can
            // go on.
            continue;
        }
        m_actions.push_back(action);
    }
    // The group index: each group's run of records.
    for (uint32_t i = 0; i < m_actions.size(); ++i) {
        uint32_t g = m_actions[i].group;
        // The group is one byte, so there are at most 256 entries. Skipped numbers get {0, 0},
        // where a count of 0 means no records seen.
        if (g >= m_groups.size())
            m_groups.resize(g + 1, {0, 0});
        if (!m_groups[g].second) {
            m_groups[g] = {i, 1};
        } else if (m_groups[g].first + m_groups[g].second == i) {
            // For actions in groups 0, 0, 1, 0 this gives {0, 2} for group 0 and {2, 1} for group
            // 1; the last action extends no run and marks the script as failed.
            ++m_groups[g].second;
        } else {
            // A group in two runs: only its first run plays.
            Invalid();
        }
    }
}

// An index past the pool gives an empty string. The pointer holds until the pool next grows, which
// AddCharacter can cause, so use it at once.
const wchar_t* CineScript::Text(uint32_t position) const {
    return position < m_text.size() ? &m_text[position] : L"";
}

void CineScript::AddCharacter(uint32_t token, uint32_t agent, const wchar_t* name) {
    // Counts the names received, not distinct tokens: naming a token again replaces its character
    // and still takes another place.
    if (m_tokens.size() >= CINE_MAX_CHARACTER_TOKENS) {
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic character token %u dropped: too many characters", token);
        return;
    }
    uint32_t position = (uint32_t)m_text.size();
    size_t length = 0;
    while (name[length])
        ++length;
    // The extra 1 is for the terminating zero, which is stored with the name.
    if (m_text.size() + length + 1 > CINE_MAX_TEXT_CHARS) {
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic character token %u dropped: too many characters", token);
        return;
    }
    m_text.insert(m_text.end(), name, name + length + 1);
    m_characters[token] = {agent, position};
    m_tokens.push_back(token);
}

const CineScript::Character* CineScript::FindCharacter(uint32_t token) const {
    auto it = m_characters.find(token);
    return it == m_characters.end() ? nullptr : &it->second;
}

// For an unknown token *agent is left untouched.
bool CineScript::CharacterAgent(uint32_t token, uint32_t* agent) const {
    const Character* c = FindCharacter(token);
    if (!c)
        return false;
    *agent = c->agent;
    return true;
}

// ---------------------------------------------------------------------------
// Beginning, groups, ending

void CineScript::DefaultCamera() {
    // Infinity marks a value the host did not fill in; the finite test below finds it.
    const float inf = HUGE_VALF;
    CineVec3 eye{inf, inf, inf};
    m_defaultLookAt = {inf, inf, inf};
    m_defaultFov = inf;
    m_host->GetViewCamera(&eye, &m_defaultLookAt, &m_defaultFov);
    float dx = eye.x - m_defaultLookAt.x, dy = eye.y - m_defaultLookAt.y;
    float dz = eye.z - m_defaultLookAt.z;
    // With no sideways offset between eye and target there is no yaw to derive, so that case takes
    // the fallback as well.
    if (!std::isfinite(eye.x) || !std::isfinite(m_defaultLookAt.x) || (!dx && !dy)) {
        // Nobody answered (no game view): a view from above and behind.
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic camera: no view to start from");
        if (!std::isfinite(m_defaultLookAt.x) || !std::isfinite(m_defaultLookAt.y) ||
            !std::isfinite(m_defaultLookAt.z))
            m_defaultLookAt = {0, 0, 0};
        // An offset of one unit gives distance 1, which keeps the division for the pitch away from
        // zero.
        dx = 1, dy = 0, dz = 0;
        eye = {m_defaultLookAt.x + dx, m_defaultLookAt.y, m_defaultLookAt.z};
    }
    // Turns the view into distance, yaw and pitch around the target, the inverse of GetCamera. Eye
    // (100, 200, 300) looking at (110, 200, 300) gives distance 10, yaw PI and pitch 0.
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    m_defaultAngle.distance = distance;
    m_defaultAngle.yaw = WrapAngle(std::atan2(dy, dx));
    m_defaultAngle.pitch = WrapAngle(std::asin((m_defaultLookAt.z - eye.z) / distance));
    m_defaultAngle.blend = 0;
}

void CineScript::Begin() {
    m_flags |= CINE_FLAG_BEGUN;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        // Saved before a script event can change the mixer, so that Stop can put the player's
        // volumes back.
        m_savedVolumes[type] = m_host->SoundGetTypeVolume(type);
        m_host->SoundSetTypeScale(type, 1, 0);
    }
    DefaultCamera();
    // Replaces the field of view the host reported: the script starts from 75 degrees, while angle
    // and target continue from the current view.
    m_defaultFov = m_cameraFov = FOV_DEFAULT;
    m_cameraAngle = m_defaultAngle;
    m_lookAt = m_defaultLookAt;
}

// Due reads the keys from the front, so their times must not go down. An equal time is accepted,
// and the later key then wins.
void CineScript::AddKey(Timeline* timeline, const Key& key) {
    // A key before the last one cannot be reached in stream order.
    if (!timeline->keys.empty() && key.time < timeline->keys.back().time) {
        Invalid();
        return;
    }
    timeline->keys.push_back(key);
}

namespace {

// Heap order of the timed events: the earliest on top, ties by scheduling.
template <typename E>
bool CineEventLater(const E& a, const E& b) {
    // The standard heap functions keep the greatest element in front, so ordering by "later" puts
    // the earliest there.
    return b.time < a.time || (!(a.time < b.time) && b.order < a.order);
}

}  // namespace

void CineScript::InsertEvent(const Event& event) {
    if (EventCount() >= CINE_MAX_EVENTS) {
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic event of kind %u dropped: too many events", event.kind);
        return;
    }
    // A NaN time compares false with everything and would upset the order of both queues.
    if (std::isnan(event.time)) {
        LogMsgA(LOG_DIAGNOSTIC, "Cinematic event of kind %u dropped: no time", event.kind);
        return;
    }
    Event e = event;
    // Numbers the events as they are scheduled, so two with the same time run in that order.
    e.order = m_eventOrder++;
    if (m_eventHead == m_eventRun.size()) {
        m_eventRun.clear();
        m_eventHead = 0;
    }
    // Events that come in time order are appended to a plain run and the rest go to the heap.
    // Times 1, 2, 5, 3 leave 1, 2, 5 in the run and 3 in the heap.
    if (m_eventRun.empty() || !(e.time < m_eventRun.back().time)) {
        m_eventRun.push_back(e);
    } else {
        m_eventHeap.push_back(e);
        std::push_heap(m_eventHeap.begin(), m_eventHeap.end(), CineEventLater<Event>);
    }
}

// Picks the earlier of the run's head and the heap's top, or null when both are empty. The pointer
// is good until the next insert or pop.
const CineScript::Event* CineScript::NextEvent() const {
    const Event* run = m_eventHead < m_eventRun.size() ? &m_eventRun[m_eventHead] : nullptr;
    const Event* heap = m_eventHeap.empty() ? nullptr : &m_eventHeap.front();
    if (!run || !heap)
        return run ? run : heap;
    return CineEventLater(*run, *heap) ? heap : run;
}

void CineScript::PopEvent(const Event* event) {
    // The address tells which queue the event came from, so pass exactly what NextEvent returned,
    // with no insert in between.
    if (m_eventHead < m_eventRun.size() && event == &m_eventRun[m_eventHead]) {
        ++m_eventHead;
        // The read part goes once it is the larger half.
        if (m_eventHead == m_eventRun.size()) {
            m_eventRun.clear();
            m_eventHead = 0;
        } else if (m_eventHead > 64 && m_eventHead * 2 > m_eventRun.size()) {
            // Dropping the read part in bulk keeps the cost per event low: with 120 entries it
            // happens after 65 are read and moves the 55 that remain.
            m_eventRun.erase(m_eventRun.begin(), m_eventRun.begin() + (ptrdiff_t)m_eventHead);
            m_eventHead = 0;
        }
        return;
    }
    std::pop_heap(m_eventHeap.begin(), m_eventHeap.end(), CineEventLater<Event>);
    m_eventHeap.pop_back();
}

void CineScript::ClearEvents() {
    m_eventRun.clear();
    m_eventHead = 0;
    m_eventHeap.clear();
}

void CineScript::StartGroup(uint32_t group) {
    if (group >= m_groups.size())
        return;
    if (group == 1) {
        // Group 1 starts the clock again but leaves queued events alone. One that group 0 set for
        // 2 s now runs 2 s after this point.
        m_time = 0;
        DefaultCamera();
        m_defaultFov = FOV_DEFAULT;
        m_cameraAngle = m_defaultAngle;
        m_lookAt = m_defaultLookAt;
        m_cameraFov = m_defaultFov;
        m_flags |= CINE_FLAG_CAMERA_STARTED;
    }
    if (group >= 1) {
        // Continuity keys: the camera blends on from where it is. Keys of the
        // earlier group after now would run backwards: they go.
        for (Timeline* t : {&m_angle, &m_fov, &m_look}) {
            // AddKey would refuse the continuity key if a later one were still in the timeline.
            while (!t->keys.empty() && t->keys.back().time > m_time)
                t->keys.pop_back();
            if (t->keys.empty())
                t->cur = false;
        }
        Key angle{m_time, 23, 0, {m_cameraAngle.distance, m_cameraAngle.yaw, m_cameraAngle.pitch},
                  m_cameraAngle.blend, 0, 0, 0};
        AddKey(&m_angle, angle);
        AddKey(&m_fov, Key{m_time, 25, 0, {m_cameraFov, 0, 0}, 0, 0, 0, 0});
        // Marked as resolved because the values are real coordinates; otherwise token 0 would be
        // looked up among the positions.
        AddKey(&m_look, Key{m_time, 30, CINE_KEY_RESOLVED, {m_lookAt.x, m_lookAt.y, m_lookAt.z},
                            0, 0, 0, 0});
    }
    auto [first, count] = m_groups[group];
    for (uint32_t i = first; i < first + count; ++i) {
        const CineAction& a = m_actions[i];
        // Action times count from the moment the group starts: 1.5 s in a group started at 4 s is
        // due at 5.5 s.
        double t = m_time + a.time;
        switch (a.kind) {
        case 23:
            AddKey(&m_angle, Key{t, 23, CineBlendFlags(a.u[3], true), {a.f[0], a.f[1], a.f[2]},
                                 a.u[3], 0, 0, 0});
            break;
        case 24:
            AddKey(&m_angle, Key{t, 24, CineBlendFlags(a.u[0], true), {0, 0, 0}, a.u[0], 0, 0, 0});
            break;
        case 25:
            AddKey(&m_fov, Key{t, 25, CineBlendFlags(a.u[1], false), {a.f[0], 0, 0}, 0, 0, 0, 0});
            break;
        case 26:
            AddKey(&m_fov, Key{t, 26, CineBlendFlags(a.u[0], false), {0, 0, 0}, 0, 0, 0, 0});
            break;
        case 29:
            // The follow flag makes StepLookAt look up the character again each frame while the
            // camera blends towards it.
            AddKey(&m_look, Key{t, 29, CineBlendFlags(a.u[1], false) | CINE_KEY_FOLLOW, {0, 0, 0},
                                0, a.u[0], a.u[1], 0});
            break;
        case 30:
            AddKey(&m_look, Key{t, 30, CineBlendFlags(a.u[1], false), {0, 0, 0}, 0, a.u[0], a.u[1], 0});
            break;
        case 31:
            AddKey(&m_look, Key{t, 31, CineBlendFlags(a.u[1], false), {0, 0, 0}, 0, a.u[0], a.u[1],
                                a.u[2]});
            break;
        case 32:
            AddKey(&m_look, Key{t, 32, CineBlendFlags(a.u[0], false), {0, 0, 0}, 0, 0, a.u[0], 0});
            break;
        case 33:
            // With both flags set the target is tracked each frame while this key is current, and
            // the camera cuts to the next key instead of blending.
            AddKey(&m_look, Key{t, 33, CINE_KEY_FOLLOW | CINE_KEY_NO_BLEND_OUT, {0, 0, 0}, 0, a.u[0],
                                0, 0});
            break;
        default:
            // Three values are enough for the kinds that get here; the one with four fields, 23,
            // became a key above.
            InsertEvent(Event{t, a.kind, a.block, {a.u[0], a.u[1], a.u[2]}, 0});
            break;
        }
    }
}

// Empties the timelines and the queue and puts the camera back on the default view. Sounds and
// characters are left to the destructor.
void CineScript::Abort() {
    m_flags |= CINE_FLAG_END_REQUESTED;
    m_angle = Timeline();
    m_fov = Timeline();
    m_look = Timeline();
    ClearEvents();
    m_cameraAngle = m_defaultAngle;
    m_lookAt = m_defaultLookAt;
    m_cameraFov = m_defaultFov;
}

void CineScript::Stop() {
    // The flag is set by the sound category event, so without one there is nothing to restore.
    if (!(m_flags & CINE_FLAG_SOUND_TYPES))
        return;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        m_host->SoundSetTypeVolume(type, m_savedVolumes[type]);
        m_host->SoundSetTypeScale(type, 1, 0);
    }
}

// The line is the second text of a kind 41 event, stored when its first text was shown.
void CineScript::OnSoundParam() {
    if (m_hasPendingLine)
        m_host->ShowText(Text(m_pendingLine), 10000);
}

// ---------------------------------------------------------------------------
// Timelines

double CineScript::BlendT(const Key& current, const Key& next) const {
    // Keys with equal times count as fully blended, which avoids a division by zero. Halfway, t is
    // 0.5; easing in makes it 0.125 and easing out about 0.79.
    double t = next.time == current.time ? 1.0 : (m_time - current.time) / (next.time - current.time);
    t = std::clamp(t, 0.0, 1.0);
    if (next.flags & CINE_KEY_EASE_IN)
        t = t * t * t;
    else if (next.flags & CINE_KEY_EASE_OUT)
        t = std::pow(t, 0.333);
    return t;
}

void CineScript::PrepareAngles(Key* current, Key* next) {
    for (Key* k : {current, next}) {
        if (k->kind == 24) {
            k->kind = 23;
            k->v[0] = m_defaultAngle.distance, k->v[1] = m_defaultAngle.yaw;
            k->v[2] = m_defaultAngle.pitch;
        }
        k->v[1] = WrapAngle(k->v[1]);
    }
    // Without a direction from the script the shorter way is taken. From 170 to -170 degrees the
    // difference is -340, below -180, so the yaw goes up.
    if (!(next->flags & (CINE_KEY_YAW_DOWN | CINE_KEY_YAW_UP))) {
        float diff = next->v[1] - current->v[1];
        bool up = diff >= 0 ? diff <= (float)PI : diff < (float)-PI;
        next->flags |= up ? CINE_KEY_YAW_UP : CINE_KEY_YAW_DOWN;
    }
    // Moves the target by a full turn so that plain interpolation runs the chosen way: 170 to -170
    // degrees becomes 170 to 190.
    if ((next->flags & CINE_KEY_YAW_UP) && next->v[1] < current->v[1])
        next->v[1] += (float)(2 * PI);
    else if ((next->flags & CINE_KEY_YAW_DOWN) && !(next->flags & CINE_KEY_YAW_UP) &&
             next->v[1] > current->v[1])
        next->v[1] -= (float)(2 * PI);
    current->flags |= CINE_KEY_RESOLVED;
    next->flags |= CINE_KEY_RESOLVED;
}

// Common part of the three steps: drops passed keys, reports whether a
// current key exists and whether one just became current.
namespace {
template <typename TL>
bool Due(TL* t, double time, bool* changed) {
    *changed = false;
    // Until the first key's time comes the step changes nothing, and the camera keeps its earlier
    // values.
    if (!t->cur) {
        if (t->keys.empty() || t->keys[0].time > time)
            return false;
        t->cur = true;
        *changed = true;
    }
    size_t n = 0;
    // A long frame can pass several keys. With keys at 0, 1, 2 and 5 s and the clock at 3, the key
    // at 2 s moves to index 0 and the next one is at index 1.
    while (n + 1 < t->keys.size() && t->keys[n + 1].time <= time)
        ++n;
    if (n) {
        t->keys.erase(t->keys.begin(), t->keys.begin() + n);
        *changed = true;
    }
    return true;
}
}  // namespace

void CineScript::StepAngle() {
    bool changed;
    if (!Due(&m_angle, m_time, &changed))
        return;
    Key& cur = m_angle.keys[0];
    if (!(cur.flags & CINE_KEY_RESOLVED)) {
        if (cur.kind == 24) {
            cur.kind = 23;
            cur.v[0] = m_defaultAngle.distance, cur.v[1] = m_defaultAngle.yaw;
            cur.v[2] = m_defaultAngle.pitch;
        }
        cur.flags |= CINE_KEY_RESOLVED;
    }
    // If the next key does not blend, the current one holds until that key's time and the camera
    // then cuts.
    if (m_angle.keys.size() > 1 && (m_angle.keys[1].flags & CINE_KEY_BLEND)) {
        Key& next = m_angle.keys[1];
        if (!(next.flags & CINE_KEY_RESOLVED))
            PrepareAngles(&cur, &next);
        float t = (float)BlendT(cur, next);
        m_cameraAngle.distance = cur.v[0] + (next.v[0] - cur.v[0]) * t;
        m_cameraAngle.yaw = cur.v[1] + (next.v[1] - cur.v[1]) * t;
        m_cameraAngle.pitch = cur.v[2] + (next.v[2] - cur.v[2]) * t;
        m_cameraAngle.blend = next.blend;
    } else {
        m_cameraAngle = {cur.v[0], cur.v[1], cur.v[2], cur.blend};
    }
}

void CineScript::StepFov() {
    bool changed;
    if (!Due(&m_fov, m_time, &changed))
        return;
    Key& cur = m_fov.keys[0];
    if (!(cur.flags & CINE_KEY_RESOLVED)) {
        if (cur.kind == 26)
            cur.kind = 25, cur.v[0] = m_defaultFov;
        cur.flags |= CINE_KEY_RESOLVED;
    }
    float fov = cur.v[0];
    if (m_fov.keys.size() > 1 && (m_fov.keys[1].flags & CINE_KEY_BLEND)) {
        Key& next = m_fov.keys[1];
        if (next.kind == 26)
            next.kind = 25, next.v[0] = m_defaultFov;
        next.flags |= CINE_KEY_RESOLVED;
        fov = cur.v[0] + (next.v[0] - cur.v[0]) * (float)BlendT(cur, next);
    }
    // An unusable angle is replaced, not clamped: 20 degrees becomes 75, not 30.
    if (!std::isfinite(fov) || fov < FOV_MIN || fov > FOV_MAX_STEP)
        fov = FOV_DEFAULT;
    m_cameraFov = fov;
}

void CineScript::ResolveLookAt(Key* key) {
    // Starting from the present target means that a missing token or agent leaves the camera
    // looking where it was.
    CineVec3 p = m_lookAt;
    switch (key->kind) {
    case 29:
    case 33: {
        const Character* c = FindCharacter(key->a);
        CineVec3 pos;
        float height;
        if (!c)
            LogMsgA(LOG_DIAGNOSTIC, "Character token %d unavailable for resolution", (int)key->a);
        else if (m_host->AgentPosition(c->agent, &pos) && m_host->AgentHeight(c->agent, &height))
            p = {pos.x, pos.y, pos.z - 0.75f * height};
        break;
    }
    case 30:
    case 31: {
        auto it = m_positions.find(key->a);
        if (it == m_positions.end()) {
            LogMsgA(LOG_DIAGNOSTIC, "Position token %d unavailable for resolution", (int)key->a);
            break;
        }
        p = it->second;
        // Kind 31 takes a position and subtracts the height of a second character from its z.
        if (key->kind == 31) {
            const Character* c = FindCharacter(key->c);
            float height;
            if (!c)
                LogMsgA(LOG_DIAGNOSTIC, "Relative token %d unavailable for resolution", (int)key->c);
            else if (m_host->AgentHeight(c->agent, &height))
                p.z -= height;
        }
        break;
    }
    case 32:
        p = m_defaultLookAt;
        break;
    default:
        break;
    }
    key->v[0] = p.x, key->v[1] = p.y, key->v[2] = p.z;
    key->flags |= CINE_KEY_RESOLVED;
}

void CineScript::StepLookAt() {
    bool changed;
    if (!Due(&m_look, m_time, &changed))
        return;
    Key& cur = m_look.keys[0];
    const uint32_t followFixed = CINE_KEY_FOLLOW | CINE_KEY_NO_BLEND_OUT;
    // Fixed keys are resolved once; kind 33, which has both flags, is resolved again on each step.
    if (!(cur.flags & CINE_KEY_RESOLVED) || (cur.flags & followFixed) == followFixed)
        ResolveLookAt(&cur);
    if (m_look.keys.size() > 1 && (m_look.keys[1].flags & CINE_KEY_BLEND) &&
        !(cur.flags & CINE_KEY_NO_BLEND_OUT)) {
        Key& next = m_look.keys[1];
        if (!(next.flags & CINE_KEY_RESOLVED) || (next.flags & CINE_KEY_FOLLOW))
            ResolveLookAt(&next);
        float t = (float)BlendT(cur, next);
        m_lookAt = {cur.v[0] + (next.v[0] - cur.v[0]) * t, cur.v[1] + (next.v[1] - cur.v[1]) * t,
                    cur.v[2] + (next.v[2] - cur.v[2]) * t};
        m_flags |= CINE_FLAG_LOOKAT_BLENDING;
    } else {
        m_lookAt = {cur.v[0], cur.v[1], cur.v[2]};
        m_flags &= ~CINE_FLAG_LOOKAT_BLENDING;
    }
}

void CineScript::Advance(double dt) {
    // The clock cannot run backwards or become infinite through dt. With a dt of 0 the steps and
    // due events still run.
    if (std::isfinite(dt) && dt > 0)
        m_time += dt;
    StepAngle();
    StepFov();
    StepLookAt();
    for (const Event* next; (next = NextEvent()) && next->time <= m_time;) {
        // Copied first, because the pop ends the pointer's life and a Repeat inserts more events.
        // Those already due run in this same loop.
        const Event e = *next;
        PopEvent(next);
        RunEvent(e);
    }
}

void CineScript::GetCamera(CineVec3* eye, CineVec3* lookAt, float* fov, uint32_t* flags) {
    *lookAt = m_lookAt;
    float d = m_cameraAngle.distance;
    // Written this way round so that NaN is caught along with zero and negative distances.
    if (!(d > 0)) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                "lookAtStart=(%g,%g,%g), flags=%x",
                (int)m_host->MapId(), m_time, m_lookAt.x, m_lookAt.y, m_lookAt.z,
                m_cameraAngle.yaw, m_cameraAngle.pitch, (int)m_cameraAngle.blend,
                m_defaultLookAt.x, m_defaultLookAt.y, m_defaultLookAt.z, m_flags);
        d = m_defaultAngle.distance > 0 ? m_defaultAngle.distance : 1;
    }
    const float y = m_cameraAngle.yaw, p = m_cameraAngle.pitch;
    uint32_t yawBits, pitchBits;
    // Comparing the bits lets a NaN angle match itself, so it too is computed just once.
    memcpy(&yawBits, &y, sizeof yawBits);
    memcpy(&pitchBits, &p, sizeof pitchBits);
    // A blend usually turns one angle while the other holds: each pair of
    // sines is computed again only when its own angle changed.
    if (!m_trigYawValid || yawBits != m_trigYawBits) {
        m_cosYaw = std::cos(y), m_sinYaw = std::sin(y);
        m_trigYawBits = yawBits, m_trigYawValid = true;
    }
    if (!m_trigPitchValid || pitchBits != m_trigPitchBits) {
        m_cosPitch = std::cos(p), m_sinPitch = std::sin(p);
        m_trigPitchBits = pitchBits, m_trigPitchValid = true;
    }
    // Distance 10, yaw PI and pitch 0 around (110, 200, 300) put the eye at (100, 200, 300), less
    // the height base that a kind 27 event may have set.
    eye->x = m_lookAt.x + m_cosYaw * m_cosPitch * d;
    eye->y = m_lookAt.y + m_sinYaw * m_cosPitch * d;
    eye->z = m_lookAt.z - m_sinPitch * d - m_heightBase;
    *fov = (m_cameraFov < FOV_MIN || m_cameraFov > FOV_MAX_CAMERA || !std::isfinite(m_cameraFov))
               ? FOV_DEFAULT
               : m_cameraFov;
    // The bit is added to what the caller passed, so the flags must be initialised; the ended bit
    // is not set here.
    if (m_flags & CINE_FLAG_LOOKAT_BLENDING)
        *flags |= 2;
}

// ---------------------------------------------------------------------------
// Timed events

void CineScript::PlaySound(uint32_t flags, uint32_t file, uint32_t volume, const uint32_t* character,
                           const uint32_t* position) {
    if (!file)
        return;
    CineVec3 at;
    const CineVec3* where = nullptr;
    uint32_t agent;
    // The character goes before the position. If neither can be found, the sound plays without a
    // place.
    if (character && CharacterAgent(*character, &agent) && m_host->AgentPosition(agent, &at)) {
        where = &at;
        // Applies to flags such as kind 19's 4, which becomes 0x10004; kind 15's 1 stays as it is.
        if (!(flags & 3))
            flags |= 0x10000;
    } else if (position) {
        auto it = m_positions.find(*position);
        if (it != m_positions.end())
            at = it->second, where = &at;
    }
    // The volume is a percentage: 50 becomes 0.5, and 100 or more plays at full volume.
    uint32_t handle = m_host->SoundPlay(file, flags | 0x2000, where, volume < 100 ? volume / 100.0f : 1);
    if (handle && m_sounds.size() < CINE_MAX_EVENTS)
        m_sounds.push_back(handle);
}

void CineScript::RunEvent(const Event& e) {
    const uint32_t* u = e.u;
    uint32_t agent = 0;
    switch (e.kind) {
    case 10: {
        float s = u[0] / 1000.0f;
        m_host->Broadcast(CINE_UI_FADE_CLEAR, &s);
        break;
    }
    case 11:
    case 12: {
        struct {
            float seconds;
            uint32_t color, mode;
        } fade{u[0] / 1000.0f, 0xFF000000u, 7};
        // A colour number of 10 or more keeps the opaque black that kind 11 uses.
        if (e.kind == 12 && u[1] < 10)
            fade.color = ColorValue(s_colors[u[1]]), fade.mode = s_colors[u[1]].mode;
        m_host->Broadcast(CINE_UI_FADE, &fade);
        break;
    }
    case 13: {
        // Maps the script's category to the host's sound type, so category 2 sets type 3.
        static const uint32_t s_types[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
        m_host->SoundSetTypeScale(s_types[u[0] % CINE_SOUND_CATEGORIES], u[1] / 100.0f, u[2]);
        m_flags |= CINE_FLAG_SOUND_TYPES;
        break;
    }
    case 14: PlaySound(1, u[0], u[1], nullptr, nullptr); break;
    case 15: PlaySound(1, u[1], u[2], &u[0], nullptr); break;
    case 16: PlaySound(3, u[0], u[1], nullptr, nullptr); break;
    case 17: PlaySound(1, u[1], u[2], nullptr, &u[0]); break;
    case 18: PlaySound(4, u[0], u[1], nullptr, nullptr); break;
    case 19: {
        // A larger count afterwards shows that PlaySound got a handle and kept it; without one
        // there is no sound to move the lips to.
        size_t before = m_sounds.size();
        PlaySound(4, u[1], u[2], &u[0], nullptr);
        if (CharacterAgent(u[0], &agent) && m_sounds.size() > before) {
            m_host->CharStartLipSync(agent, m_sounds.back());
            if (std::find(m_speaking.begin(), m_speaking.end(), agent) == m_speaking.end() &&
                m_speaking.size() < CINE_MAX_CHARACTER_TOKENS)
                m_speaking.push_back(agent);
        }
        break;
    }
    case 20: m_host->MapFadeEnvironment(u[0], u[1], u[2] / 1000.0f); break;
    case 21: {
        float shake[2] = {u[0] * 0.32f, u[1] / 1000.0f};
        m_host->Broadcast(CINE_UI_SHAKE, shake);
        break;
    }
    case 22: {
        float shake[3] = {(float)u[0], u[1] * 0.01f, u[2] / 1000.0f};
        m_host->Broadcast(CINE_UI_SHAKE_SMOOTH, shake);
        break;
    }
    case 27: {
        float height;
        if (!CharacterAgent(u[0], &agent))
            break;
        // A height of 100 gives a base of 20, which GetCamera subtracts from the eye's z.
        if (m_host->AgentHeight(agent, &height))
            m_heightBase = height - 80;
        else
            LogMsgA(LOG_DIAGNOSTIC, "Character token %d invalid agent", (int)u[0]);
        break;
    }
    case 28: m_heightBase = 0; break;
    case 34: m_host->ShowText(Text(u[0]), u[1] * 1000); break;
    case 37:
        if (CharacterAgent(u[0], &agent))
            m_host->CharFadeTo(agent, u[1] / 100.0f, u[2]);
        break;
    case 40:
    case 41: {
        const Character* c = FindCharacter(u[0]);
        if (!c)
            break;
        m_host->ShowSay(Text(c->name), Text(u[1]), 10000);
        if (e.kind == 41)
            m_pendingLine = u[2], m_hasPendingLine = true;
        break;
    }
    case 44:
        if (CharacterAgent(u[0], &agent))
            m_host->CharRestoreWeapons(agent, u[1]);
        break;
    case 50:
    case 51:
    case 52:
    case 53:
        if (!CharacterAgent(u[0], &agent))
            break;
        if (e.kind >= 52 && !u[2])
            LogMsgA(LOG_DIAGNOSTIC, e.kind == 52
                        ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                        : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        // Kinds 50 and 51 pass 0 as offset; 52 and 53 pass the script's value, and a 0 there is
        // logged but still sent.
        m_host->CharPlayScriptAnim(agent, u[1], e.kind == 51 || e.kind == 53, e.kind >= 52 ? u[2] : 0);
        break;
    case 54:
        if (CharacterAgent(u[0], &agent))
            m_host->CharEndScript(agent);
        break;
    case 55:
    case 58:
        if (CharacterAgent(u[0], &agent))
            m_host->CharBlendSequence(agent, u[1], e.kind == 58);
        break;
    case 56:
        if (CharacterAgent(u[0], &agent))
            m_host->CharStopSequence(agent, u[1]);
        break;
    case 57:
        if (CharacterAgent(u[0], &agent))
            m_host->CharSetSequenceSpeed(agent, u[1], u[2] / 100.0f);
        break;
    case 76: m_host->ShowTextPair(Text(u[0]), Text(u[1]), u[2]); break;
    case 82: m_host->PostFadeIn(u[0] / 1000.0f); break;
    case 83:
        // Changes just the saturation and sends the strength and colour kept from the last kind 86
        // along with it.
        m_tintSaturation = u[0] / 100.0f;
        m_host->PostTint(m_tintStrength, m_tintColor, m_tintSaturation);
        break;
    case 84: m_host->PostMotionBlur(u[0] / 100.0f, u[1] / 100.0f); break;
    case 85: m_host->PostFadeOut(u[0] / 1000.0f); break;
    case 86: {
        m_tintStrength = u[0] / 100.0f;
        m_tintSaturation = u[1] / 100.0f;
        m_tintColor = u[2] < 10 ? (ColorValue(s_colors[u[2]]) & 0xFFFFFF) : 0;
        m_host->PostTint(m_tintStrength, m_tintColor, m_tintSaturation);
        break;
    }
    case 89: m_host->MapSetTerrainUpdate(u[0]); break;
    case 90: {
        if (!u[0])
            break;
        // Schedules the block again, counted from this event's time. With kind 10 at 1 s and a
        // Repeat of count 2 at 4 s, kind 10 runs at 1, 5 and 9 s; the Repeat returns at 8 and 12
        // s, where its count is 0 and it ends.
        for (const CineAction& a : m_actions) {
            if (a.block != e.block)
                continue;
            if (!Repeatable(a.kind) && a.kind != 90)
                continue;
            // One budget serves the whole script. It bounds blocks with several Repeats, where
            // each pass would insert more of them.
            if (!m_repeatBudget) {
                LogMsgA(LOG_DIAGNOSTIC, "Cinematic Repeat dropped: too many repeated events");
                return;
            }
            --m_repeatBudget;
            if (a.kind == 90)
                InsertEvent(Event{e.time + a.time, a.kind, a.block, {u[0] - 1, 0, 0}, 0});
            else
                InsertEvent(Event{e.time + a.time, a.kind, a.block, {a.u[0], a.u[1], a.u[2]}, 0});
        }
        break;
    }
    default:
        break;
    }
}
