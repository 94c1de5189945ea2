// Sound scripts: the code objects, the contexts and the stack machine.
#include "engine/sound/sndscript.h"

#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndmusic.h"

namespace {

// Turns sound scripts stored as RIFF images into reference-counted code objects and runs them on a
// small stack machine. Each context holds a reference to its code and has its own stack,
// registers, locals, play parameters and the handles of what it started. Instructions build up the
// parameters, and a play instruction hands them to the host. SndScriptRun goes on until a wait, a
// hold or the end, and returns the ms until it wants to run again, or 0 when nothing is left.
// Sounds and music go through one shared host pointer, so handles must return to the host that
// made them.
constexpr unsigned NAME_CHARS = 260;

// Bytes of each instruction, opcode included.
constexpr uint8_t kInstructionBytes[SND_SCRIPT_OPCODES] = {
    2, 2, 5, 1, 1, 1, 1, 3, 3, 3,  // 0-9
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 10-19
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20-29
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 30-39
    1, 1, 1, 1, 1, 1, 1, 1,        // 40-47
};

// The product's host: the common play path, the front's keyed values.
class CProductHost final : public ISndScriptHost {
public:
    HSound Play(const wchar_t* name, const SndPlayParams& params,
                const SndEnvelopes* envelopes) override {
        return ISndPlay(name, params, envelopes);
    }
    bool IsPlaying(HSound child) override { return SndIsPlaying(child); }
    void Stop(HSound child, uint32_t fadeMs) override { SndStop(child, fadeMs); }
    void Close(HSound child) override { HandleClose(child); }
    void SetPosition(HSound child, const float position[3]) override {
        SndSetPosition(child, position);
    }
    void SetVolume(HSound child, float volume) override { SndSetVolume(child, volume); }
    float GetLevel(HSound child) override { return SndGetLevel(child); }
    // Instruction 26 hands (b, c, d) as popped last to first: the request
    // takes them as (d, c, b).
    void* MusicPlay(const wchar_t* name, const SndPlayParams& params, int32_t b, int32_t c,
                    int32_t d) override {
        // The values are set before the track is played, so the request already holds them when
        // the play begins. A script that pushes 1, 2, 3 and then the name index arrives here with
        // b = 1, c = 2, d = 3 and sets (3, 2, 1).
        SndMusicSetRequestValues(d, c, b);
        SndPlayParams music = params;
        // The context keeps the returned handle to ask for, re-volume and close its track, so the
        // no-handle flag is removed, in a copy because params belongs to the context.
        music.flags &= ~SND_FLAG_NO_HANDLE;
        return SndMusicPlay(name, music);
    }
    bool MusicIsPlaying(void* music) override {
        return SndMusicIsPlaying(static_cast<HMusic>(music));
    }
    void MusicClose(void* music) override { HandleClose(static_cast<HMusic>(music)); }
    void MusicSetVolume(void* music, float volume) override {
        SndMusicSetVolume(static_cast<HMusic>(music), volume);
    }
    void MusicStop() override { SndMusicStop(); }
    void MusicStopFade(uint32_t ms) override { SndMusicStopFade(ms); }
    uint32_t MusicGetMask() override { return (uint32_t)SndMusicGetMask(); }
    int32_t GetParamDefault() override { return SndGetParamDefault(); }
    void SetParamPair(int32_t a, int32_t b) override { SndSetParamPair(a, b); }
    void SetParam(uint32_t key, int32_t value) override { SndSetParam(key, value); }
    int32_t GetParam(uint32_t key) override { return SndGetParam(key); }
    void RunCallback(uint32_t key) override { SndRunScriptCallback(key); }
    void SetTypeScale(uint32_t type, float scale, uint32_t ms) override {
        SndSetTypeScale(type, scale, ms);
    }
    void SetEnvironmentScale(float scale, uint32_t ms) override {
        SndSetEnvironmentScale(scale, ms);
    }
    int32_t CategorySoundType(uint32_t key) override {
        return SndCategoryFind(key)->GetSoundType();
    }
    int32_t Category3dMode(uint32_t key) override { return SndCategoryFind(key)->Get3DMode(); }
    int32_t Random(int32_t lo, int32_t hi) override {
        // Unsigned subtraction gives the true width even where hi - lo would overflow an int32_t.
        // The width is 0xFFFFFFFF only for INT32_MIN..INT32_MAX; that case skips Range and joins
        // one draw, shifted up a bit, with the lowest bit of another.
        const uint32_t span = (uint32_t)hi - (uint32_t)lo;
        if (span == 0xFFFFFFFFu)
            return (int32_t)(SndGetRandom()->Next() * 2u + (SndGetRandom()->Next() & 1u));
        return (int32_t)SndGetRandom()->Range((uint32_t)lo, (uint32_t)hi);
    }
};

CProductHost s_productHost;
uint32_t s_lastSteps = 0;
// One pointer serves every context. Changing it while contexts hold children or music would hand
// their handles to a host that did not create them.
ISndScriptHost* s_host = &s_productHost;

ISndScriptHost* H() {
    return s_host;
}

// ---------------------------------------------------------------------------
// The stack.

int32_t Pop(SndScriptContext* c) {
    // Popping an empty stack is no error: it gives whatever slot 0 last held and leaves count at
    // 0.
    if (!c->count)
        return c->stack[0];
    return c->stack[--c->count];
}

// Gives a reference, so binary instructions pop one operand and overwrite the other in place. On
// an empty stack slot 0 becomes the top with its old content: with only 5 pushed, instruction 4
// pops 5, finds the same 5 here and leaves 10.
int32_t& Top(SndScriptContext* c) {
    if (!c->count)
        c->count = 1;
    return c->stack[c->count - 1];
}

// A full stack drops the value without a sign, so the instructions that follow work on the older
// top.
void Push(SndScriptContext* c, int32_t value) {
    if (c->count < SND_SCRIPT_STACK)
        c->stack[c->count++] = value;
}

// The index is a raw byte of the script; one past the last register falls back to register 0 and
// so cannot reach outside the array.
int32_t& Register(SndScriptContext* c, uint8_t index) {
    return c->registers[index < SND_SCRIPT_REGISTERS ? index : 0];
}

// value within lo..hi, else lo.
int32_t InRange(int32_t value, int32_t lo, int32_t hi) {
    // This is not a clamp: a value above hi also becomes lo. A pan of 101 in -100..100 gives -100,
    // and a volume of 150 in 0..100 gives 0.
    return value < lo || value > hi ? lo : value;
}

// A time in ms: a negative one is 0.
uint32_t Ms(int32_t value) {
    return value < 0 ? 0u : (uint32_t)value;
}

// Keeps the keys in rising time order by dropping one earlier than the last. After a key at 500
// ms, one at 400 ms is ignored, while a second one at 500 ms is added.
template <class V>
void AddEnvelopeKey(TSndEnvelope<V>* envelope, V value, uint32_t timeMs) {
    const unsigned count = envelope->keys.Count();
    if (count && timeMs < envelope->keys[count - 1].timeMs)
        return;
    envelope->AddKey(value, timeMs);
}

// Empties the envelope and rewinds its playing position as well, so the keys of the next play
// start from the beginning.
template <class V>
void ClearEnvelope(TSndEnvelope<V>* envelope) {
    envelope->keys.Truncate(0);
    envelope->current = 0;
    envelope->elapsed = 0;
}

// Name i of the code joined to its base directory: false for an index past
// the names.
bool ResolveName(const SndScriptContext* c, int32_t index, wchar_t out[NAME_CHARS]) {
    const SndScriptCode* code = c->code;
    // The index comes from the script's stack, so negative and too large ones are expected here;
    // callers then skip the play.
    if (index < 0 || (uint32_t)index >= code->names.size())
        return false;
    const wchar_t* name = code->text.data() + code->names[(uint32_t)index];
    // The base directory stays empty for a script whose path names an archive file; its names are
    // then used as they stand.
    if (!code->baseDir.empty() && code->baseDir[0])
        PathCombine(out, code->baseDir.data(), name, NAME_CHARS);
    else
        StrCopy(out, name, NAME_CHARS);
    return true;
}

void PlayMusic(SndScriptContext* c, int32_t index, int32_t b, int32_t cv, int32_t d) {
    wchar_t name[NAME_CHARS];
    // An unknown name returns before anything changes, so the track already held by the context
    // stays.
    if (!ResolveName(c, index, name))
        return;
    c->params.flags = (c->params.flags & ~SND_TYPE_MASK) | SND_TYPE_MUSIC;
    // The context holds at most one track; its old handle is given back before the new one
    // overwrites it.
    if (c->music)
        H()->MusicClose(c->music);
    c->music = H()->MusicPlay(name, c->params, b, cv, d);
}

// Plays name index with the parameters gathered so far, as music or as a child sound depending on
// the type bits. Whatever the outcome, even with an unknown name, the gathered flags and envelopes
// are used up afterwards.
void ScriptPlay(SndScriptContext* c, int32_t index) {
    if ((c->params.flags & SND_TYPE_MASK) == SND_TYPE_MUSIC) {
        c->params.flags |= SND_FLAG_NO_PLUGIN;
        PlayMusic(c, index, 0, 0, 0);
    } else {
        if (c->modeCache == 3)
            c->modeCache = H()->Category3dMode(c->params.categoryKey);
        c->params.flags |= SndCategory3dModeFlags(c->modeCache);
        wchar_t name[NAME_CHARS];
        if (ResolveName(c, index, name)) {
            // Envelopes are passed only if an instruction since the last play added a key. The
            // pointer is to the context's own envelopes, which are cleared below, so a host must
            // take what it needs during the call.
            const bool enveloped = (c->params.flags & (SND_FLAG_VOLUME_ENV | SND_FLAG_PAN_ENV |
                                                       SND_FLAG_PITCH_ENV)) != 0;
            if (HSound child = H()->Play(name, c->params, enveloped ? &c->env : nullptr))
                c->children.push_back(child);
        }
    }
    // Flags go back to those given at creation, so pan, pitch, looping, category and type hold for
    // one play only. The numbers in params, such as pan or distance, remain, but those that need a
    // flag are not marked as set for the next play.
    c->params.flags = c->baseFlags;
    ClearEnvelope(&c->env.volume);
    ClearEnvelope(&c->env.pan);
    ClearEnvelope(&c->env.pitch);
}

// Counts held handles, not sounding ones: a finished sound still counts until RemoveFinished has
// dropped it, which SndScriptRun does first.
bool Keeps(const SndScriptContext* c) {
    return !c->children.empty() || c->music;
}

void RemoveFinished(SndScriptContext* c) {
    for (size_t i = 0; i < c->children.size();) {
        if (H()->IsPlaying(c->children[i])) {
            ++i;
            continue;
        }
        H()->Close(c->children[i]);
        // The last child fills the gap and i stays, so the moved one is tested next. The order of
        // the children is therefore not kept.
        c->children[i] = c->children.back();
        c->children.pop_back();
    }
    if (c->music && !H()->MusicIsPlaying(c->music)) {
        H()->MusicClose(c->music);
        c->music = nullptr;
    }
}

// Stop must come before Close, as the handle is given up there. The music track is only closed,
// even when stop is true, so fadeMs reaches the child sounds alone.
void CloseAll(SndScriptContext* c, bool stop, uint32_t fadeMs) {
    for (HSound child : c->children) {
        if (stop)
            H()->Stop(child, fadeMs);
        H()->Close(child);
    }
    c->children.clear();
    c->children.shrink_to_fit();
    if (c->music) {
        H()->MusicClose(c->music);
        c->music = nullptr;
    }
}

// Read byte by byte, since operands follow a one-byte opcode and need not be aligned. The bytes
// are widened to unsigned so that shifting the top one by 24 cannot overflow a signed int.
int32_t Le32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

uint16_t Le16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// What SndScriptRun does with pc after an instruction: Next moves past it, Jump leaves the target
// already set, Wait moves past it and returns, Hold returns without moving so the same instruction
// runs again, and End sets pc to -1.
enum class Step { Next, Jump, Wait, Hold, End };

}  // namespace

// ---------------------------------------------------------------------------
// Code.

SndScriptCode* SndScriptCodeCreate(const wchar_t* path, HRiff riff) {
    FileRef ref;
    FileRefInit(&ref, path);
    unsigned codeBytes = 0;
    const uint8_t* codeData =
        static_cast<const uint8_t*>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes));
    if (!codeData) {
        LogMsg(LOG_DIAGNOSTIC, L"Sound script '%s' has no code", ref.Str());
        return nullptr;
    }
    unsigned nameBytes = 0;
    const uint8_t* nameData =
        static_cast<const uint8_t*>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_NAMES, &nameBytes));
    bool namesOk = true;
    // Names are 16-bit characters, so an odd byte count or a last character other than 0 means a
    // damaged chunk. A script without a names chunk is accepted; it just has no names to play.
    if (nameData && (nameBytes % 2 || nameData[nameBytes - 1] || nameData[nameBytes - 2]))
        namesOk = false;
    SndScriptCode* code = nullptr;
    if (!namesOk) {
        LogMsg(LOG_DIAGNOSTIC, L"Sound script '%s' has malformed names", ref.Str());
    } else {
        code = new SndScriptCode;
        code->code.assign(codeData, codeData + codeBytes);
        // Instruction 10 ends a script, so code that runs off its last instruction meets a proper
        // end.
        code->code.push_back(10);
        const unsigned chars = nameBytes / 2;
        code->text.reserve(chars + 1);
        bool atStart = true;
        for (unsigned i = 0; i < chars; ++i) {
            const wchar_t ch = (wchar_t)(nameData[2 * i] | nameData[2 * i + 1] << 8);
            // Records where each name starts in text. The characters "a", 0, "b", "c", 0 give the
            // offsets 0 and 2, so index 1 is "bc". Two zeros in a row make an empty name, which
            // still takes an index.
            if (atStart)
                code->names.push_back((uint32_t)code->text.size());
            code->text.push_back(ch);
            atStart = ch == 0;
        }
        code->text.push_back(0);
        if (!ExtractArchiveFileId(path, nullptr)) {
            wchar_t dir[NAME_CHARS];
            PathGetDirectory(dir, path, NAME_CHARS);
            // The + 1 copies the terminating zero too, because ResolveName passes the data on as a
            // C string.
            code->baseDir.assign(dir, dir + StrLen(dir) + 1);
        }
    }
    if (nameData)
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
    RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    return code;
}

SndScriptCode* SndScriptCodeFromImage(const wchar_t* path, const void* data, uint32_t bytes) {
    if (!data || RiffGetType(bytes, data) != SND_SCRIPT_RIFF_TYPE) {
        FileRef ref;
        FileRefInit(&ref, path);
        LogMsg(LOG_DIAGNOSTIC, L"Sound script '%s' is not a script file", ref.Str());
        return nullptr;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    SndScriptCode* code = SndScriptCodeCreate(path, riff);
    // The image can go after this: SndScriptCodeCreate copied the code and the names, so nothing
    // in the result points into data.
    HandleClose(riff);
    return code;
}

void SndScriptCodeAddRef(SndScriptCode* code) {
    ++code->refs;
}

// Accepts null and deletes the code with its last reference. Contexts hold one each, so code
// outlives its other owners while a script still runs.
void SndScriptCodeRelease(SndScriptCode* code) {
    if (code && !--code->refs)
        delete code;
}

// Counts code and text only; the name offsets, the base directory and the object itself are left
// out.
uint32_t SndScriptCodeBytes(const SndScriptCode* code) {
    return (uint32_t)(code->code.size() + code->text.size() * sizeof(wchar_t));
}

// Null brings back the product's host.
void SndScriptSetHost(ISndScriptHost* host) {
    s_host = host ? host : &s_productHost;
}

ISndScriptHost* SndScriptGetProductHost() {
    return &s_productHost;
}

// ---------------------------------------------------------------------------
// Contexts.

SndScriptContext* SndScriptContextCreate(SndScriptCode* code, const float position[3],
                                         float distance, uint32_t flags) {
    SndScriptContext* c = new SndScriptContext;
    SndScriptCodeAddRef(code);
    c->code = code;
    // Only these four flags of the caller pass into the script. The result is kept apart from
    // params.flags because ScriptPlay returns to it after each play.
    c->baseFlags =
        (flags & (SND_FLAG_UNOWNED | SND_FLAG_LEVEL | SND_FLAG_QUEUE | SND_FLAG_IMPORTANT)) |
        SND_TYPE_EFFECT;
    c->params.flags = c->baseFlags;
    if (position)
        std::copy(position, position + 3, c->params.position);
    c->params.distance = distance;
    return c;
}

void SndScriptContextDelete(SndScriptContext* context) {
    if (!context)
        return;
    // Children are closed without a stop, so deleting a context asks for no fade;
    // SndScriptStopContext is the one that stops them.
    CloseAll(context, false, 0);
    SndScriptCodeRelease(context->code);
    delete context;
}

void SndScriptStopContext(SndScriptContext* context, uint32_t fadeMs) {
    ASSERT_TEXT(context, "context");
    // With pc at -1 and no handles left, a later SndScriptRun executes nothing and returns 0.
    context->pc = -1;
    CloseAll(context, true, fadeMs);
}

void SndScriptSetPosition(SndScriptContext* context, const float position[3]) {
    ASSERT_TEXT(context, "context");
    // Stored as well as passed on, so sounds the script starts later use the new position too.
    std::copy(position, position + 3, context->params.position);
    for (HSound child : context->children)
        H()->SetPosition(child, position);
}

// Reaches only the sounds and the track held now. The volume is not stored, so later plays of the
// script do not take it over.
void SndScriptSetVolume(SndScriptContext* context, float volume) {
    ASSERT_TEXT(context, "context");
    for (HSound child : context->children)
        H()->SetVolume(child, volume);
    if (context->music)
        H()->MusicSetVolume(context->music, volume);
}

int32_t SndScriptGetEnvironment(const SndScriptContext* context) {
    ASSERT_TEXT(context, "context");
    return context->environment;
}

bool SndScriptTakeSignal(SndScriptContext* context) {
    ASSERT_TEXT(context, "context");
    const bool signal = context->signal;
    // Reading clears the signal, so each instruction 29 is reported once at most; two of them
    // between calls count as one. The environment value itself stays.
    context->signal = false;
    return signal;
}

float SndScriptGetLevel(SndScriptContext* context) {
    ASSERT_TEXT(context, "context");
    // Gives the first level that is not 0, not the highest one.
    for (HSound child : context->children) {
        const float level = H()->GetLevel(child);
        if (level != 0.0f)
            return level;
    }
    return 0.0f;
}

// Restarts the script from its first instruction with a zeroed stack and registers. Locals, play
// parameters and the environment are left as they are.
void SndScriptResetContext(SndScriptContext* context) {
    ASSERT_TEXT(context, "context");
    CloseAll(context, false, 0);
    context->pc = 0;
    context->count = 0;
    std::fill(context->stack, context->stack + SND_SCRIPT_STACK, 0);
    std::fill(context->registers, context->registers + SND_SCRIPT_REGISTERS, 0);
}

void SndScriptSetLocal(SndScriptContext* context, uint32_t key, int32_t value) {
    ASSERT_TEXT(context, "context");
    // Writes the same table that instructions 44 and 45 use, so this is how a caller hands values
    // to a running script.
    context->locals[key] = value;
}

// ---------------------------------------------------------------------------
// The machine.

namespace {

// Runs the instruction at c->pc (its bytes in code); *result is the wait of
// an instruction 11 or 27.
Step Execute(SndScriptContext* c, const uint8_t* at, uint32_t* result) {
    // Operands are popped in reverse of the order the script pushed them. Each pop that must come
    // first has its own statement, since C++ does not fix the order in which call arguments are
    // evaluated.
    const uint8_t op = at[0];
    switch (op) {
    case 0:
        Push(c, Register(c, at[1]));
        return Step::Next;
    case 1:
        // Copies the top without popping it; a script that is done with the value needs an
        // instruction 3.
        Register(c, at[1]) = Top(c);
        return Step::Next;
    case 2:
        Push(c, Le32(at + 1));
        return Step::Next;
    case 3:
        Pop(c);
        return Step::Next;
    case 4: {
        const int32_t a = Pop(c);
        int32_t& top = Top(c);
        // Added as unsigned so that overflow wraps instead of being undefined: 2147483647 + 1
        // gives -2147483648.
        top = (int32_t)((uint32_t)top + (uint32_t)a);
        return Step::Next;
    }
    case 5: {
        const int32_t a = Pop(c);
        int32_t& top = Top(c);
        // The value popped first is the right-hand operand: pushing 7 and then 3 leaves 4.
        // Instruction 6 compares the same way, so 2 and then 5 leaves 1.
        top = (int32_t)((uint32_t)top - (uint32_t)a);
        return Step::Next;
    }
    case 6: {
        const int32_t a = Pop(c);
        int32_t& top = Top(c);
        top = top < a ? 1 : 0;
        return Step::Next;
    }
    case 7:
    case 8: {
        const int32_t a = Pop(c);
        // Instruction 7 jumps on zero and 8 on anything else. For 8 with a = 5 both sides are
        // false, so they are equal and the jump is taken.
        if ((a == 0) == (op == 7)) {
            // The target is an absolute offset into the code, not relative to this instruction.
            // SndScriptRun checks it before the next step.
            c->pc = Le16(at + 1);
            return Step::Jump;
        }
        return Step::Next;
    }
    case 9:
        c->pc = Le16(at + 1);
        return Step::Jump;
    case 10:
        return Step::End;
    case 11: {
        const int32_t ms = Pop(c);
        // A wait outside 1..SND_SCRIPT_MAX_WAIT ends the script, yet asks for one more run after 1
        // ms; that run then reports whether sounds are still held.
        if (ms < 1 || ms > SND_SCRIPT_MAX_WAIT) {
            *result = 1;
            return Step::End;
        }
        *result = (uint32_t)ms;
        return Step::Wait;
    }
    case 12: {
        const int32_t a = Pop(c);
        const int32_t b = Pop(c);
        Push(c, H()->Random(std::min(a, b), std::max(a, b)));
        return Step::Next;
    }
    case 13:
        ScriptPlay(c, Pop(c));
        return Step::Next;
    case 14:
        c->params.pan = (float)InRange(Pop(c), -100, 100) / 100.0f;
        c->params.flags |= SND_FLAG_PAN;
        return Step::Next;
    case 15:
        c->params.volumeOffset = SndVolumeToMillibels((float)InRange(Pop(c), 0, 100) / 100.0f);
        c->params.flags |= SND_FLAG_KEEP_VOLUME;
        return Step::Next;
    case 16:
        c->params.pitch = (float)InRange(Pop(c), 20, 200) / 100.0f;
        c->params.flags |= SND_FLAG_PITCH;
        return Step::Next;
    case 17: {
        const int32_t m = Pop(c);
        // A pan set earlier for this play wins: the 3-D mode is then ignored.
        if ((m == 1 || m == 2) && !(c->params.flags & SND_FLAG_PAN))
            c->params.flags |= SndCategory3dModeFlags(m);
        return Step::Next;
    }
    case 18:
        Pop(c);
        return Step::Next;
    case 19: {
        const uint32_t ms = Ms(Pop(c));
        c->params.durationMs = ms;
        // A time of 0 or less means endless, but only for a context without SND_FLAG_UNOWNED; with
        // that flag the sound plays neither timed nor looping.
        if (ms)
            c->params.flags |= SND_FLAG_TIMED;
        else if (!(c->baseFlags & SND_FLAG_UNOWNED))
            c->params.flags |= SND_FLAG_LOOPING;
        return Step::Next;
    }
    case 20: {
        // The value lies on top and its time below, so a script pushes the time first.
        // Instructions 21 and 22 do the same.
        const int32_t mb = InRange(Pop(c), -10000, 0);
        AddEnvelopeKey(&c->env.volume, mb, Ms(Pop(c)));
        c->params.flags |= SND_FLAG_VOLUME_ENV | SND_FLAG_KEEP_VOLUME;
        return Step::Next;
    }
    case 21: {
        const float pan = (float)InRange(Pop(c), -100, 100) / 100.0f;
        AddEnvelopeKey(&c->env.pan, pan, Ms(Pop(c)));
        c->params.flags |= SND_FLAG_PAN_ENV | SND_FLAG_PAN;
        return Step::Next;
    }
    case 22: {
        const float pitch = (float)InRange(Pop(c), 20, 200) / 100.0f;
        AddEnvelopeKey(&c->env.pitch, pitch, Ms(Pop(c)));
        c->params.flags |= SND_FLAG_PITCH_ENV | SND_FLAG_PITCH;
        return Step::Next;
    }
    case 23:
        // Sets the same field as instruction 15, here directly in millibels instead of percent;
        // the later of the two counts.
        c->params.volumeOffset = InRange(Pop(c), -10000, 0);
        c->params.flags |= SND_FLAG_KEEP_VOLUME;
        return Step::Next;
    case 24: {
        const uint32_t key = (uint32_t)Pop(c);
        // The old type bits must go first, or the category's own type would be mixed with them.
        c->params.flags = (c->params.flags & ~SND_TYPE_MASK) | SND_FLAG_CATEGORY;
        c->params.categoryKey = key;
        c->params.flags |= (uint32_t)H()->CategorySoundType(key) & SND_TYPE_MASK;
        return Step::Next;
    }
    case 25:
        Push(c, H()->GetParamDefault());
        return Step::Next;
    case 26: {
        const int32_t index = Pop(c);
        const int32_t d = Pop(c);
        const int32_t cv = Pop(c);
        const int32_t b = Pop(c);
        PlayMusic(c, index, b, cv, d);
        return Step::Next;
    }
    case 27:
        // Waits for everything the script started. The instruction is repeated on each run until
        // RemoveFinished has dropped the last handle, and only then does the script go on.
        if (Keeps(c)) {
            *result = SND_SCRIPT_WAIT_SOUNDS_MS;
            return Step::Hold;
        }
        return Step::Next;
    case 28: {
        const int32_t a = Pop(c);
        int32_t& top = Top(c);
        top = top == a ? 1 : 0;
        return Step::Next;
    }
    case 29:
        c->environment = Pop(c);
        c->signal = true;
        return Step::Next;
    case 30:
        Push(c, c->music && H()->MusicIsPlaying(c->music) ? 1 : 0);
        return Step::Next;
    case 31:
        H()->MusicStop();
        return Step::Next;
    case 32:
        H()->SetParamPair(Pop(c), 0);
        return Step::Next;
    case 33:
        // Pushes the flag's own bit or 0, not 1 or 0, so scripts should test it against 0.
        Push(c, (int32_t)(c->params.flags & SND_FLAG_IMPORTANT));
        return Step::Next;
    case 34:
        Push(c, (int32_t)H()->MusicGetMask());
        return Step::Next;
    case 35: {
        // Only the low five bits count, which keeps the shift inside 32 bits: 33 acts as 1. The
        // result is the bit itself, so n = 3 gives 8 or 0.
        const uint32_t n = (uint32_t)Pop(c) & 31u;
        Push(c, (int32_t)((1u << n) & H()->MusicGetMask()));
        return Step::Next;
    }
    case 36:
        c->params.flags |= SND_FLAG_LEVEL;
        return Step::Next;
    case 37:
        H()->RunCallback((uint32_t)Pop(c));
        return Step::Next;
    case 38:
        H()->MusicStopFade(Ms(Pop(c)));
        return Step::Next;
    case 39: {
        const int32_t a = Pop(c);
        const int32_t b = Pop(c);
        const int32_t x = Pop(c);
        const int32_t lo = std::min(a, b);
        const int32_t hi = std::max(a, b);
        // Draws from lo..hi while avoiding x, such as the last choice made. A hit on x moves on
        // and wraps past hi: with 1..4 and x = 4, a step of 1 gives 5, which becomes 1. Should lo
        // equal hi, the single value comes back even if it is x. The sum is 64-bit so that it
        // cannot overflow near INT32_MAX.
        int64_t r = H()->Random(lo, hi);
        if (r == x) {
            const int64_t span = std::max<int64_t>((int64_t)hi - lo - 1, 1);
            r += H()->Random(1, (int32_t)std::min<int64_t>(span, INT32_MAX));
            if (r > hi)
                r = r - hi - 1 + lo;
        }
        Push(c, (int32_t)r);
        return Step::Next;
    }
    case 40: {
        const int32_t a = Pop(c);
        int32_t& top = Top(c);
        top = top != a ? 1 : 0;
        return Step::Next;
    }
    case 41: {
        const int32_t type = Pop(c);
        const int32_t scale = Pop(c);
        const uint32_t ms = Ms(Pop(c));
        const bool typeOk = type >= 0 && type < 5;
        const bool scaleOk = scale >= 0 && scale <= 100;
        // Logged once per context, as a looping script could otherwise fill the log. A type
        // outside 0..4 is ignored, while a bad scale is clamped: 130 becomes 1.0.
        if ((!typeOk || !scaleOk) && !c->loggedTypeScale) {
            c->loggedTypeScale = true;
            LogMsg(LOG_DIAGNOSTIC, L"Sound script: type scale of type %d, scale %d ignored or clamped",
                   type, scale);
        }
        if (typeOk)
            H()->SetTypeScale((uint32_t)type, (float)std::clamp(scale, 0, 100) / 100.0f, ms);
        return Step::Next;
    }
    case 42: {
        const int32_t scale = Pop(c);
        const uint32_t ms = Ms(Pop(c));
        H()->SetEnvironmentScale((float)scale / 100.0f, ms);
        return Step::Next;
    }
    case 43:
        c->params.distance = (float)Pop(c) * 12.0f;
        return Step::Next;
    case 44: {
        const uint32_t key = (uint32_t)Pop(c);
        c->locals[key] = Pop(c);
        return Step::Next;
    }
    case 45: {
        // A key never set reads as 0, and find avoids adding an entry for it.
        const auto found = c->locals.find((uint32_t)Pop(c));
        Push(c, found == c->locals.end() ? 0 : found->second);
        return Step::Next;
    }
    case 46: {
        const uint32_t key = (uint32_t)Pop(c);
        H()->SetParam(key, Pop(c));
        return Step::Next;
    }
    case 47:
        Push(c, H()->GetParam((uint32_t)Pop(c)));
        return Step::Next;
    default:
        return Step::End;
    }
}

}  // namespace

// Finished sounds are dropped before any instruction runs, so instructions 27 and 30 and the
// return value see the present state. A script that reaches SND_SCRIPT_MAX_STEPS without a wait is
// ended for good, so an endless loop cannot hang the caller.
uint32_t SndScriptRun(SndScriptContext* c) {
    ASSERT_TEXT(c, "context");
    RemoveFinished(c);
    const std::vector<uint8_t>& code = c->code->code;
    const int64_t size = (int64_t)code.size();
    s_lastSteps = 0;
    for (unsigned steps = 0; c->pc >= 0 && steps < SND_SCRIPT_MAX_STEPS; ++steps) {
        s_lastSteps = steps;
        // Jump targets and code bytes are not checked at load, so each step is checked here: pc
        // inside the code, a known opcode, then all its bytes present. The order matters, as each
        // test relies on the one before. Code that is the single byte 2 has size 2 with the added
        // end, needs 5 bytes, and ends at once.
        if (c->pc >= size || code[(size_t)c->pc] >= SND_SCRIPT_OPCODES ||
            c->pc + kInstructionBytes[code[(size_t)c->pc]] > size) {
            c->pc = -1;
            break;
        }
        // Counted only after the check, so an instruction that was refused is not included.
        s_lastSteps = steps + 1;
        const uint8_t* at = code.data() + c->pc;
        const int32_t next = c->pc + kInstructionBytes[at[0]];
        uint32_t result = 0;
        switch (Execute(c, at, &result)) {
        case Step::Next:
            c->pc = next;
            break;
        case Step::Jump:
            break;
        case Step::Wait:
            // Moved on before returning, so the next run continues behind the wait instead of
            // waiting again.
            c->pc = next;
            return result;
        case Step::Hold:
            return result;
        case Step::End:
            c->pc = -1;
            // Nonzero only after an instruction 11 with a bad time; a normal end leaves the loop
            // and gets the return value below.
            if (result)
                return result;
            break;
        }
    }
    c->pc = -1;
    // An ended script with sounds still held asks to be run again, since it is RemoveFinished in
    // those later runs that closes them. 0 tells the caller that the context is finished.
    return Keeps(c) ? SND_SCRIPT_ENDED_KEEP_MS : 0;
}

uint32_t ISndScriptLastSteps() {
    return s_lastSteps;
}

// ---------------------------------------------------------------------------
// The sound instances' side.

void SndScriptStop(void* context, uint32_t fadeMs) {
    // The sound instances hold their context as void*. The cast is unchecked, so the pointer must
    // be one that SndScriptContextCreate returned and that has not been closed.
    SndScriptStopContext(static_cast<SndScriptContext*>(context), fadeMs);
}

void SndScriptSetParam(void* context, uint32_t key, int32_t value) {
    SndScriptSetLocal(static_cast<SndScriptContext*>(context), key, value);
}

void SndScriptReset(void* context) {
    SndScriptResetContext(static_cast<SndScriptContext*>(context));
}

void SndScriptClose(void* context) {
    // Deletes the context, so the pointer must not be used afterwards.
    SndScriptContextDelete(static_cast<SndScriptContext*>(context));
}

float SndScriptLevel(void* context) {
    return SndScriptGetLevel(static_cast<SndScriptContext*>(context));
}

uint32_t SndScriptRunContext(void* context) {
    return SndScriptRun(static_cast<SndScriptContext*>(context));
}
