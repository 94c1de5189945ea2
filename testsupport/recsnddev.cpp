/*
 * Implements a sound device that makes no sound but logs calls and keeps the state they set, and a
 * recorder for the sound front's calls as text. A buffer handle is the address of a Rec the device
 * owns, which Find checks before use; released records are kept. Playback moves only in Advance,
 * which turns milliseconds into byte positions. Public methods that touch the log or the buffers
 * take m_lock, and the private Find and Record rely on the caller holding it. SndCallRecorder
 * keeps its lines in file-level state under a separate lock.
 */
#include "testsupport/recsnddev.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vhtest {

// The object behind an SndDevBuffer handle. The device holds it by unique_ptr, so its address, and
// with it the handle, stays the same when m_buffers grows.
struct CRecordingSndDevice::Rec {
    Buffer data;
    bool released = false;
};

namespace {

// Text beyond 255 characters is cut off, still with its terminator. The attribute lets the
// compiler check the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

}  // namespace

CRecordingSndDevice::CRecordingSndDevice(const char* name) : description(name) {}

// Defined here because destroying the unique_ptrs needs the complete Rec, which the header only
// declares.
CRecordingSndDevice::~CRecordingSndDevice() = default;

void CRecordingSndDevice::Advance(uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_now += ms;
    for (auto& rec : m_buffers) {
        Buffer& b = rec->data;
        if (rec->released || !b.playing)
            continue;
        const uint32_t length = (uint32_t)b.pcm->size();
        // Carrying the remainder keeps short steps exact. At 22050 bytes per second, 10 ms is
        // 220500 byte-milliseconds: 220 bytes with 500 left over. The next 10 ms makes 221000,
        // which is 221 bytes with nothing left. The 64-bit product avoids overflow on long steps.
        const uint64_t byteMs = (uint64_t)ms * b.format.avgBytesPerSec + b.remainder;
        b.remainder = (uint32_t)(byteMs % 1000);
        const uint64_t position = b.position + byteMs / 1000;
        // An empty buffer stops at once; the cases below would divide by zero or wrap length - 1.
        if (!length) {
            b.playing = false;
        } else if (position < length) {
            b.position = (uint32_t)position;
        } else if (b.looping) {
            // The modulo also covers a step longer than the whole sound: with 1000 bytes, position
            // 2300 becomes 300.
            b.position = (uint32_t)(position % length);
        } else {
            b.playing = false;
            b.position = length - 1;
        }
    }
}

uint32_t CRecordingSndDevice::Now() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_now;
}

std::vector<CRecordingSndDevice::Call> CRecordingSndDevice::Calls() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

std::vector<std::string> CRecordingSndDevice::Ops() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> ops;
    for (const Call& call : m_calls)
        ops.push_back(call.op);
    return ops;
}

unsigned CRecordingSndDevice::Count(const std::string& op) const {
    std::lock_guard<std::mutex> lock(m_lock);
    unsigned count = 0;
    for (const Call& call : m_calls)
        count += call.op == op;
    return count;
}

void CRecordingSndDevice::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

// Goes through Find, so asking for a released buffer fails the test although its record is
// returned; GetById makes no such check. The copy shares the pcm pointer, so later writes to the
// PCM show in it, while its other fields stay as they were.
CRecordingSndDevice::Buffer CRecordingSndDevice::Get(SndDevBuffer* buffer) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return Find(buffer)->data;
}

CRecordingSndDevice::Buffer CRecordingSndDevice::GetById(uint32_t id) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Numbers start at 1. A bad one fails the test and then throws from at(); 0 does too, since id
    // - 1 wraps to a huge index.
    EXPECT_TRUE(id >= 1 && id <= m_buffers.size()) << id;
    return m_buffers.at(id - 1)->data;
}

uint32_t CRecordingSndDevice::BufferCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return (uint32_t)m_buffers.size();
}

uint32_t CRecordingSndDevice::LiveBuffers() const {
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t live = 0;
    for (const auto& rec : m_buffers)
        live += !rec->released;
    return live;
}

// The handle is looked up by address before anything is read through it. A foreign handle fails
// the test and throws, as there is no record to return. A released one is still in m_known, so it
// fails the test with its number and the call goes on.
CRecordingSndDevice::Rec* CRecordingSndDevice::Find(SndDevBuffer* buffer) const {
    Rec* rec = reinterpret_cast<Rec*>(buffer);
    if (m_known.count(rec)) {
        EXPECT_FALSE(rec->released) << "buffer " << rec->data.id << " used after its release";
        return rec;
    }
    ADD_FAILURE() << "a buffer this device did not make";
    throw std::runtime_error("unknown sound buffer");
}

// The caller must hold m_lock. The mutex is not recursive, which is why m_now is read directly
// here and not through Now().
void CRecordingSndDevice::Record(const char* op, uint32_t buffer, const std::string& args) {
    m_calls.push_back({m_now, op, buffer, args});
}

int32_t CRecordingSndDevice::AddRefBuffer(SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    Rec* rec = Find(buffer);
    Record("AddRefBuffer", rec->data.id);
    return ++rec->data.refs;
}

SndDevBuffer* CRecordingSndDevice::CreateSound(uint32_t flags, const SndWaveFormat* format,
                                               uint32_t bytes, const void* data) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Logged before the failure check, so a refused creation shows in the log too. The buffer
    // number is 0 because none has been given yet. Flags 0x20 with four bytes of data read "0x20,
    // 4, data".
    Record("CreateSound", 0, Format("%#x, %u, %s", flags, bytes, data ? "data" : "silent"));
    if (createFails)
        return nullptr;
    auto rec = std::make_unique<Rec>();
    Buffer& b = rec->data;
    // Records are never removed from m_buffers, so the number stays index + 1, which GetById
    // relies on.
    b.id = (uint32_t)m_buffers.size() + 1;
    b.format = *format;
    b.flags = flags;
    b.looping = (flags & SND_DEVICE_LOOP_FLAGS) != 0;
    // The vector starts zero-filled, so a sound made without data holds zero bytes.
    b.pcm = std::make_shared<std::vector<uint8_t>>(bytes);
    if (data && bytes)
        std::memcpy(b.pcm->data(), data, bytes);
    m_known.insert(rec.get());
    m_buffers.push_back(std::move(rec));
    return reinterpret_cast<SndDevBuffer*>(m_buffers.back().get());
}

void CRecordingSndDevice::Shutdown() {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("Shutdown", 0);
}

SndDevBuffer* CRecordingSndDevice::DuplicateBuffer(SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    Rec* source = Find(buffer);
    Record("DuplicateBuffer", source->data.id);
    if (duplicateFails)
        return nullptr;
    auto rec = std::make_unique<Rec>();
    Buffer& b = rec->data;
    b.id = (uint32_t)m_buffers.size() + 1;
    b.format = source->data.format;
    b.flags = source->data.flags;
    b.looping = source->data.looping;
    // Both buffers use the same PCM, so a write through one is seen in the other. Position,
    // volume, pan, writes and lock state are not taken over: the duplicate starts with the
    // defaults and one reference of its own.
    b.pcm = source->data.pcm;
    b.duplicateOf = source->data.id;
    m_known.insert(rec.get());
    m_buffers.push_back(std::move(rec));
    return reinterpret_cast<SndDevBuffer*>(m_buffers.back().get());
}

bool CRecordingSndDevice::IsFailed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return failed;
}

// The answer stays 0 whatever SetMaxHardwareBuffers was given, since that call is only logged.
uint32_t CRecordingSndDevice::GetHardwareBufferCount() {
    return 0;
}

const char* CRecordingSndDevice::GetDescription() {
    return description.c_str();
}

uint32_t CRecordingSndDevice::GetEaxLevel() {
    return eaxLevel;
}

uint32_t CRecordingSndDevice::Get2dChannels() {
    return voices2d;
}

uint32_t CRecordingSndDevice::Get3dChannels() {
    return voices3d;
}

// Polls such as this and IsPlaying are not logged, so how often the caller asks does not change
// the list of calls.
bool CRecordingSndDevice::GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) {
    std::lock_guard<std::mutex> lock(m_lock);
    *position = Find(buffer)->data.position;
    return true;
}

uint32_t CRecordingSndDevice::GetSpeakerKind() {
    return speakerKind;
}

const char* CRecordingSndDevice::GetVendor() {
    return vendor.c_str();
}

bool CRecordingSndDevice::Init() {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("Init", 0);
    return initResult;
}

// The range lies in the buffer's own PCM, in two parts when it wraps.
bool CRecordingSndDevice::LockBuffer(SndDevBuffer* buffer, uint32_t offset, uint32_t bytes,
                                     void** part1, uint32_t* bytes1, void** part2,
                                     uint32_t* bytes2) {
    std::lock_guard<std::mutex> lock(m_lock);
    Rec* rec = Find(buffer);
    Buffer& b = rec->data;
    Record("LockBuffer", b.id, Format("%u, %u", offset, bytes));
    const uint32_t length = (uint32_t)b.pcm->size();
    EXPECT_FALSE(b.locked) << "buffer " << b.id << " locked twice";
    // A refused lock leaves the output arguments and the lock state untouched. A request may be as
    // long as the whole buffer but must start inside it.
    if (lockFails || b.locked || offset >= length || bytes > length)
        return false;
    b.locked = true;
    b.lockOffset = offset;
    b.lockBytes = bytes;
    // With a length of 100, an offset of 80 and 50 bytes, the first part is the 20 bytes from 80
    // on and the second the 30 bytes from the start.
    const uint32_t first = bytes < length - offset ? bytes : length - offset;
    *part1 = b.pcm->data() + offset;
    *bytes1 = first;
    if (part2)
        *part2 = bytes > first ? b.pcm->data() : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    // A caller may leave out part2 only when the range does not wrap; otherwise it would not learn
    // of the bytes at the start.
    EXPECT_TRUE(part2 || bytes == first) << "a wrapping lock without a second part";
    return true;
}

void CRecordingSndDevice::PlayBuffer(const SndPlayParams* params, const SndWaveFormat*,
                                     SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("PlayBuffer", b.id, Format("%#x, %d", params->flags, params->finalVolume));
    b.params = *params;
    b.played = true;
    b.playing = true;
    b.volume = params->finalVolume;
    // Loop flags from either the play call or the creation are enough, so playing a buffer created
    // with them turns looping back on after EndLoop.
    b.looping = (params->flags & SND_DEVICE_LOOP_FLAGS) != 0 || (b.flags & SND_DEVICE_LOOP_FLAGS);
}

bool CRecordingSndDevice::IsPlaying(SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    return Find(buffer)->data.playing;
}

void CRecordingSndDevice::ReleaseBuffer(SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    Rec* rec = Find(buffer);
    Record("ReleaseBuffer", rec->data.id);
    EXPECT_GT(rec->data.refs, 0);
    // Only the last reference releases the buffer. Its record and PCM stay, and clearing playing
    // leaves it stopped for anyone who reads the record later.
    if (--rec->data.refs == 0) {
        rec->released = true;
        rec->data.playing = false;
    }
}

void CRecordingSndDevice::SetMaxEaxLevel(uint32_t level) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("SetMaxEaxLevel", 0, Format("%u", level));
}

void CRecordingSndDevice::SetMaxHardwareBuffers(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("SetMaxHardwareBuffers", 0, Format("%u", count));
}

void CRecordingSndDevice::SetForceStereo(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("SetForceStereo", 0, Format("%d", on));
}

void CRecordingSndDevice::SetListener3dFactors(float rolloff, float minScale, float maxScale,
                                               float defaultDistance) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("SetListener3dFactors", 0,
           Format("%g, %g, %g, %g", rolloff, minScale, maxScale, defaultDistance));
}

void CRecordingSndDevice::ClearFailed() {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("ClearFailed", 0);
    failed = false;
}

// The buffer goes on playing; without looping, the Advance that reaches its end stops it.
void CRecordingSndDevice::EndLoop(SndDevBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("EndLoop", b.id);
    b.looping = false;
}

void CRecordingSndDevice::Update() {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("Update", 0);
}

// Only stored and logged: Advance goes on using the format's avgBytesPerSec, so a new frequency
// does not change how fast the position moves.
void CRecordingSndDevice::SetFrequency(SndDevBuffer* buffer, uint32_t samplesPerSec) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("SetFrequency", b.id, Format("%u", samplesPerSec));
    b.frequency = samplesPerSec;
}

void CRecordingSndDevice::UpdateListener(const float position[3], const float front[3]) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("UpdateListener", 0,
           Format("%g, %g, %g; %g, %g, %g", position[0], position[1], position[2], front[0],
                  front[1], front[2]));
}

// The log holds roomEffect alone and nothing else is kept, unlike SetBufferEnvironment, which logs
// two fields but stores the whole structure.
void CRecordingSndDevice::SetEnvironment(const SndEnvironment* environment) {
    std::lock_guard<std::mutex> lock(m_lock);
    Record("SetEnvironment", 0, Format("%d", environment->roomEffect));
}

void CRecordingSndDevice::SetPan(SndDevBuffer* buffer, float pan) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("SetPan", b.id, Format("%g", pan));
    b.pan = pan;
}

void CRecordingSndDevice::SetPosition(SndDevBuffer* buffer, const float position[3]) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("SetPosition", b.id, Format("%g, %g, %g", position[0], position[1], position[2]));
    for (int i = 0; i < 3; ++i)
        b.position3d[i] = position[i];
}

void CRecordingSndDevice::SetBufferEnvironment(SndDevBuffer* buffer,
                                               const SndBufferEnvironment* environment) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("SetBufferEnvironment", b.id, Format("%d, %d", environment->room, environment->occlusion));
    b.environment = *environment;
}

// The log keeps the value as given and the buffer the limited one: -12000 is logged as "-12000"
// and stored as -10000. A value above 0 fails the test.
void CRecordingSndDevice::SetVolume(SndDevBuffer* buffer, int32_t millibels) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("SetVolume", b.id, Format("%d", millibels));
    EXPECT_LE(millibels, 0) << "buffer " << b.id;
    b.volume = millibels < -10000 ? -10000 : millibels;
}

// The parts point into the PCM itself, so the data is already in place and is copied here just to
// keep what was there at the unlock. A wrapped lock becomes a single Write: 20 bytes from 80 and
// 30 from the start are stored as 50 bytes at offset 80.
void CRecordingSndDevice::UnlockBuffer(SndDevBuffer* buffer, void* part1, uint32_t bytes1,
                                       void* part2, uint32_t bytes2) {
    std::lock_guard<std::mutex> lock(m_lock);
    Buffer& b = Find(buffer)->data;
    Record("UnlockBuffer", b.id, Format("%u, %u", bytes1, bytes2));
    EXPECT_TRUE(b.locked) << "buffer " << b.id << " unlocked without a lock";
    b.locked = false;
    Write write;
    write.offset = b.lockOffset;
    const uint8_t* p1 = (const uint8_t*)part1;
    const uint8_t* p2 = (const uint8_t*)part2;
    if (p1)
        write.bytes.insert(write.bytes.end(), p1, p1 + bytes1);
    if (p2)
        write.bytes.insert(write.bytes.end(), p2, p2 + bytes2);
    b.writes.push_back(std::move(write));
}

// ---------------------------------------------------------------------------

namespace {

// The call hook captures nothing, so its lines go to file-level state and not to a member; this
// lock guards both the lines and the live flag.
std::mutex s_recorderLock;
std::vector<std::wstring> s_lines;
bool s_recorderLive;

}  // namespace

SndCallRecorder::SndCallRecorder(CSndDevice* fmodDevice, CSndDevice* dsDevice) {
    std::lock_guard<std::mutex> lock(s_recorderLock);
    EXPECT_FALSE(s_recorderLive) << "one SndCallRecorder at a time";
    s_recorderLive = true;
    // Lines outlive the recorder that gathered them, so each new one starts by dropping them.
    s_lines.clear();
    m_hooks.fmodDevice = fmodDevice;
    m_hooks.dsDevice = dsDevice;
    m_hooks.call = [](const wchar_t* text) {
        std::lock_guard<std::mutex> lock(s_recorderLock);
        s_lines.push_back(text);
    };
    SndSetTestHooks(&m_hooks);
}

// The hooks are taken out before the recorder is marked as gone. The other way round, a new
// recorder could install its hooks in between and have them removed here.
SndCallRecorder::~SndCallRecorder() {
    SndSetTestHooks(nullptr);
    std::lock_guard<std::mutex> lock(s_recorderLock);
    s_recorderLive = false;
}

std::vector<std::wstring> SndCallRecorder::Lines() const {
    std::lock_guard<std::mutex> lock(s_recorderLock);
    return s_lines;
}

// Counts exact matches of the whole line, arguments included; part of a line does not match.
unsigned SndCallRecorder::Count(const std::wstring& line) const {
    std::lock_guard<std::mutex> lock(s_recorderLock);
    unsigned count = 0;
    for (const std::wstring& l : s_lines)
        count += l == line;
    return count;
}

void SndCallRecorder::Clear() {
    std::lock_guard<std::mutex> lock(s_recorderLock);
    s_lines.clear();
}

}  // namespace vhtest
