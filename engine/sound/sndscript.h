// Sound scripts: small stack-machine programs stored as chunk files of type 8
// that play other sound files with chosen volumes, pans, pitches, envelopes,
// loops and 3-D modes, wait, pick at random, read and set keyed values,
// drive the music and signal reverb environments.
//
// A script file has two chunks: 1 the file names (UTF-16, each ended by a 0)
// and 2 the code, run from offset 0. Values are 32-bit signed; fractions are
// hundredths, times ms. Malformed code never stops the game: stack faults
// and out-of-range values take fallbacks, an unknown opcode or a truncated
// operand ends the script.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/services/riff.h"
#include "engine/sound/sndsound_int.h"

constexpr uint32_t SND_SCRIPT_RIFF_TYPE = 8;
constexpr uint32_t SND_SCRIPT_CHUNK_NAMES = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;
constexpr unsigned SND_SCRIPT_STACK = 32;
constexpr unsigned SND_SCRIPT_REGISTERS = 32;
// Instructions one run executes at most.
constexpr unsigned SND_SCRIPT_MAX_STEPS = 499;
// Opcodes 0..47 exist.
constexpr unsigned SND_SCRIPT_OPCODES = 48;
// The longest wait, ms.
constexpr int32_t SND_SCRIPT_MAX_WAIT = 300000;
// Runs returns of a script that waits for its sounds.
constexpr uint32_t SND_SCRIPT_WAIT_SOUNDS_MS = 500;
constexpr uint32_t SND_SCRIPT_ENDED_KEEP_MS = 100;

// A script's code, shared by every sound that runs it (reference counted).
struct SndScriptCode {
    int32_t refs = 1;
    std::vector<uint8_t> code;        // chunk 2, then one end instruction
    std::vector<wchar_t> text;        // the names, each with its 0
    std::vector<uint32_t> names;      // offset of each name in text
    std::vector<wchar_t> baseDir;     // empty (archive id), else the script's directory
};

// Builds the code of an open script file; path is the script's own name
// (an archive id path or a disk path). Null, with a log line, when the file
// is not a well-formed script (no code, names that are not whole UTF-16
// strings each ended by a 0).
SndScriptCode* SndScriptCodeCreate(const wchar_t* path, HRiff riff);
// The same from a file image: null, with a log line, unless the image is a
// chunk file of type 8 that SndScriptCodeCreate accepts.
SndScriptCode* SndScriptCodeFromImage(const wchar_t* path, const void* data, uint32_t bytes);
void SndScriptCodeAddRef(SndScriptCode* code);
void SndScriptCodeRelease(SndScriptCode* code);
// The code's bytes as the loader counts them.
uint32_t SndScriptCodeBytes(const SndScriptCode* code);

// What a script asks of the rest of the sound system. The product's host
// plays through the common play path, the music and the front's keyed
// values; tests install one that records.
class ISndScriptHost {
public:
    virtual ~ISndScriptHost() = default;
    // Plays name with params (envelopes may be null); the child or null.
    virtual HSound Play(const wchar_t* name, const SndPlayParams& params,
                        const SndEnvelopes* envelopes) = 0;
    virtual bool IsPlaying(HSound child) = 0;
    virtual void Stop(HSound child, uint32_t fadeMs) = 0;
    virtual void Close(HSound child) = 0;
    virtual void SetPosition(HSound child, const float position[3]) = 0;
    virtual void SetVolume(HSound child, float volume) = 0;
    virtual float GetLevel(HSound child) = 0;
    // Music: request values are the script's (b, c, d).
    virtual void* MusicPlay(const wchar_t* name, const SndPlayParams& params, int32_t b,
                            int32_t c, int32_t d) = 0;
    virtual bool MusicIsPlaying(void* music) = 0;
    virtual void MusicClose(void* music) = 0;
    virtual void MusicSetVolume(void* music, float volume) = 0;
    virtual void MusicStop() = 0;
    virtual void MusicStopFade(uint32_t ms) = 0;
    virtual uint32_t MusicGetMask() = 0;
    // Keyed values and callbacks of the front.
    virtual int32_t GetParamDefault() = 0;
    virtual void SetParamPair(int32_t a, int32_t b) = 0;
    virtual void SetParam(uint32_t key, int32_t value) = 0;
    virtual int32_t GetParam(uint32_t key) = 0;
    virtual void RunCallback(uint32_t key) = 0;
    virtual void SetTypeScale(uint32_t type, float scale, uint32_t ms) = 0;
    virtual void SetEnvironmentScale(float scale, uint32_t ms) = 0;
    // A category's sound type and 3-D mode.
    virtual int32_t CategorySoundType(uint32_t key) = 0;
    virtual int32_t Category3dMode(uint32_t key) = 0;
    // A random integer lo..hi, both included (lo <= hi).
    virtual int32_t Random(int32_t lo, int32_t hi) = 0;
};
// Installs a host (null: the product's). For tests and the fuzz target.
void SndScriptSetHost(ISndScriptHost* host);
ISndScriptHost* SndScriptGetProductHost();

struct SndScriptContext {
    SndScriptCode* code = nullptr;
    SndPlayParams params{};          // the current flags at its head
    SndEnvelopes env;
    std::vector<HSound> children;
    void* music = nullptr;
    bool signal = false;
    int32_t environment = -1;
    uint32_t baseFlags = 0;
    int32_t modeCache = 3;           // 3: not yet taken from the category
    int32_t pc = 0;                  // -1: ended
    uint32_t count = 0;              // stack entries
    int32_t stack[SND_SCRIPT_STACK] = {};
    int32_t registers[SND_SCRIPT_REGISTERS] = {};
    std::unordered_map<uint32_t, int32_t> locals;
    bool loggedTypeScale = false;
};

// A context over code (a reference is taken). Base flags: flags' unowned,
// level, queue and important bits, then type 1.
SndScriptContext* SndScriptContextCreate(SndScriptCode* code, const float position[3],
                                         float distance, uint32_t flags);
// Stops every child and the music and frees the context.
void SndScriptContextDelete(SndScriptContext* context);
// Runs the script up to its next wait: the ms to the next run; 0 once it
// ended and no child sound or music lives.
uint32_t SndScriptRun(SndScriptContext* context);
void SndScriptStopContext(SndScriptContext* context, uint32_t fadeMs);
void SndScriptSetPosition(SndScriptContext* context, const float position[3]);
void SndScriptSetVolume(SndScriptContext* context, float volume);
int32_t SndScriptGetEnvironment(const SndScriptContext* context);
// The signal mark, cleared.
bool SndScriptTakeSignal(SndScriptContext* context);
float SndScriptGetLevel(SndScriptContext* context);
// Closes every child and the music; program, stack and registers to 0.
void SndScriptResetContext(SndScriptContext* context);
void SndScriptSetLocal(SndScriptContext* context, uint32_t key, int32_t value);
// Instructions the last SndScriptRun executed. For tests.
uint32_t ISndScriptLastSteps();
