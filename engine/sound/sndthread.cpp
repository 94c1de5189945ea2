// The decode thread and its tasks.
#include "engine/sound/sndthread.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndsound_int.h"

namespace {

// Decodes MP3 data and plug-in music into device buffers and fades buffers out, as tasks on one
// worker thread. A task is built, tied to a handle if its creator will poll it, and queued on the
// pending list, which wakes the worker. Each pass runs the pending tasks one after another and
// moves those with no work left to the done list. The game thread polls through the handle and
// later reaps done tasks. List links, owners and callbacks change under one lock, while Run, task
// deletion and callbacks happen outside it.
constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFF;
constexpr uint32_t REAP_PERIOD_MS = 166;
constexpr uint32_t STATIC_DECODE_THRESHOLD = 0x40000;
constexpr uint32_t SKIP_HEADER_BYTES = 11;
constexpr uint32_t PCM_GROWTH = 256;
constexpr uint32_t STREAM_CHUNKS = 152;
constexpr uint32_t REFILL_GAP = 32;
constexpr uint32_t DECODE_TASK_KEY = HANDLE_KEY("sdec");

// Intrusive ring link: a node that points at itself is in no list, so an empty list is a head
// linked to itself. Unlink restores that state and may be repeated, but InsertBefore needs a node
// that is not linked, because it overwrites the old links without repairing the neighbours.
struct TaskNode {
    TaskNode* prev = this;
    TaskNode* next = this;

    bool Linked() const { return next != this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Inserts this node before `at`.
    void InsertBefore(TaskNode* at) {
        prev = at->prev;
        next = at;
        at->prev->next = this;
        at->prev = this;
    }
};

class DecodeTask;
struct CDecodeHandle;

// Shared state.
CStaticCritSect s_lock;
TaskNode s_pending;   // list heads
TaskNode s_done;
std::atomic<bool> s_running{false};
OsThread s_decodeThread = nullptr;
// Counts static tasks from constructor to destructor, so a finished decode that has not been
// reaped is still included.
std::atomic<uint32_t> s_pendingStatic{0};
uint32_t s_lastReap = 0;
// False until the first reap, which therefore runs whatever the clock reads.
bool s_reaped = false;
uint32_t (*s_clock)() = nullptr;

// The wake event: auto-reset, not signalled at start.
std::mutex s_wakeLock;
std::condition_variable s_wakeCondition;
bool s_wakeSignalled = false;

uint32_t SndThreadNow() {
    return s_clock ? s_clock() : TimeGetMs();
}

void Wake() {
    {
        // The flag is set under the mutex, so a wake sent while the thread is busy in a pass is
        // kept and ends its next wait at once.
        std::lock_guard<std::mutex> lock(s_wakeLock);
        s_wakeSignalled = true;
    }
    s_wakeCondition.notify_one();
}

void WaitForWake(uint32_t ms) {
    std::unique_lock<std::mutex> lock(s_wakeLock);
    if (ms == WAIT_INFINITE)
        s_wakeCondition.wait(lock, [] { return s_wakeSignalled; });
    else
        s_wakeCondition.wait_for(lock, std::chrono::milliseconds(ms),
                                 [] { return s_wakeSignalled; });
    // Cleared after a timeout too. Several wakes before this point count as one, which is enough
    // because a pass walks the whole pending list.
    s_wakeSignalled = false;
}

// Base of the work items. Run and WaitMs are called by the pass without the lock. The results
// (buffer, size, format) are written before m_done is set, and the destructor gives back the
// references to meter and buffer.
class DecodeTask : public TaskNode {
public:
    explicit DecodeTask(uint32_t flags) : m_flags(flags) {}
    virtual ~DecodeTask();
    DecodeTask(const DecodeTask&) = delete;
    DecodeTask& operator=(const DecodeTask&) = delete;
    // True: keep the task running.
    virtual bool Run() = 0;
    virtual uint32_t WaitMs() = 0;
    virtual bool IsFade() const { return false; }

    // A stream asks this after each run: once its handle is closed or a callback is set, it stops
    // refilling and goes to the done list.
    bool HasOwnerAndNoCallback() {
        CCritSectLock lock(&s_lock.section);
        return m_owner && !m_callback;
    }

    CDecodeHandle* m_owner = nullptr;    // under s_lock
    // Differs from m_done: a stream sets m_done as soon as opening has been tried, but m_finished
    // only when it leaves the pending list.
    bool m_finished = false;             // on the done list; under s_lock
    uint32_t m_flags;
    // The task holds one device reference, released in the destructor; a poller gets a reference
    // of its own.
    SndDevBuffer* m_buffer = nullptr;
    std::atomic<bool> m_done{false};
    uint32_t m_bufferBytes = 0;
    SndWaveFormat m_format{};
    CSndFilter* m_meter = nullptr;
    void (*m_callback)(void* user) = nullptr;  // under s_lock
    void* m_user = nullptr;
};

// The object behind a handle. It and its task point at each other, and whichever dies first clears
// the other's pointer under the lock, so neither is left dangling.
struct CDecodeHandle : CHandleObject {
    DecodeTask* task = nullptr;  // under s_lock
    ~CDecodeHandle() override {
        CCritSectLock lock(&s_lock.section);
        if (task)
            task->m_owner = nullptr;
    }
};

DecodeTask::~DecodeTask() {
    if (m_meter)
        SndFilterRelease(m_meter);
    if (m_buffer)
        SndGetDevice()->ReleaseBuffer(m_buffer);
    // The callback is copied under the lock and called after it is released, so that it can call
    // back into this code without the lock held. By then the task is detached from its handle and
    // its list.
    void (*callback)(void*);
    {
        CCritSectLock lock(&s_lock.section);
        if (m_owner)
            m_owner->task = nullptr;
        m_owner = nullptr;
        callback = m_callback;
        if (Linked())
            Unlink();
    }
    // The stop function clears s_running before it deletes tasks, which is what keeps callbacks
    // from running during shutdown.
    if (callback && s_running.load())
        callback(m_user);
}

// ---------------------------------------------------------------------------
// Fades.

class FadeTask final : public DecodeTask {
public:
    // The start time is taken here, on the creating thread, so time spent waiting in the queue
    // counts towards the fade. The caller must add the buffer reference that the base destructor
    // releases.
    FadeTask(SndDevBuffer* buffer, uint32_t fadeMs, int32_t baseVolume)
        : DecodeTask(0), m_fadeMs(fadeMs), m_start(SndThreadNow()), m_baseVolume(baseVolume) {
        m_buffer = buffer;
    }
    bool Run() override {
        float f = 0.0f;
        // A fade of 0 ms is silent at once (rather than 0 / 0).
        if (m_fadeMs)
            f = 1.0f - (float)(SndThreadNow() - m_start) / (float)m_fadeMs;
        // Written as a negated test so that a late pass, where the value falls below zero, and a
        // NaN both end at exactly 0, the value that finishes the task.
        if (!(f > 0.0f))
            f = 0.0f;
        // The base volume is an offset in the same unit, so a sound that was already quiet fades
        // down from its own level.
        SndGetDevice()->SetVolume(m_buffer, SndVolumeToMillibels(f) + m_baseVolume);
        return f != 0.0f;
    }
    uint32_t WaitMs() override { return 50; }
    bool IsFade() const override { return true; }

    uint32_t m_fadeMs;
    uint32_t m_start;
    int32_t m_baseVolume;
};

// ---------------------------------------------------------------------------
// Whole decodes.

class StaticTask : public DecodeTask {
public:
    StaticTask(uint32_t flags, uint32_t chunksPerPass) : DecodeTask(flags), m_chunks(chunksPerPass) {
        m_pcm.reserve(PCM_GROWTH);
        s_pendingStatic.fetch_add(1);
    }
    ~StaticTask() override { s_pendingStatic.fetch_sub(1); }
    // True: more to decode.
    virtual bool DecodeChunk() = 0;
    bool Run() override {
        if (!m_chunks)
            return true;
        for (uint32_t i = 0; i < m_chunks; ++i) {
            if (!DecodeChunk()) {
                Finish();
                return false;
            }
        }
        return true;
    }
    uint32_t WaitMs() override { return 1; }

protected:
    void Finish() {
        // With no PCM no buffer is made, yet the task still counts as done: the poller sees true
        // and a null m_buffer in the task.
        m_bufferBytes = (uint32_t)m_pcm.size();
        if (m_bufferBytes) {
            m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, m_bufferBytes, m_pcm.data());
            // Initialised again here because the size given at creation was that of the compressed
            // file; now the PCM size is known.
            if (m_meter)
                m_meter->Init(&m_format, m_bufferBytes);
        }
        // Must stay the last write: the release store publishes the buffer, size and format to the
        // acquire load in SndDecodePoll.
        m_done.store(true, std::memory_order_release);
    }

    uint32_t m_chunks;
    std::vector<uint8_t> m_pcm;
};

// Keeps a reference to the file object for its whole life, since the decoder reads straight from
// the file's memory.
class Mp3StaticTask final : public StaticTask {
public:
    Mp3StaticTask(uint32_t flags, uint32_t chunksPerPass, CHandleObject* file, const uint8_t* data,
                  uint32_t bytes)
        : StaticTask(flags, chunksPerPass), m_file(file), m_data(data), m_bytes(bytes) {
        if (m_file)
            m_file->IncRef();
        m_stream = new Mp3Stream;
    }
    ~Mp3StaticTask() override {
        delete m_stream;
        if (m_file)
            m_file->DecRef();
    }
    // Runs on the creating thread before the task is queued, so the format is known at once. The
    // skips are stored for Trim, which can apply them only when the whole length is known.
    bool Open(uint32_t skips[2]) {
        const uint8_t* data = m_data;
        uint32_t bytes = m_bytes;
        SndReadSkipHeader(&data, &bytes, skips);
        m_startSkip = skips[0];
        m_endSkip = skips[1];
        m_opened = Mp3Open(m_stream, data, bytes, &m_format);
        return m_opened;
    }
    bool DecodeChunk() override {
        // Stays 0 when opening failed, so the first chunk goes directly to Trim with no PCM and
        // the task finishes without a buffer.
        int result = 0;
        if (m_opened) {
            const size_t old = m_pcm.size();
            // Capacity at least doubles when it runs out, so the repeated appends do not copy the
            // whole PCM for each frame.
            if (m_pcm.capacity() < old + MP3_FRAME_PCM_BYTES_MAX)
                m_pcm.reserve(m_pcm.capacity() * 2 > old + MP3_FRAME_PCM_BYTES_MAX
                                  ? m_pcm.capacity() * 2
                                  : old + MP3_FRAME_PCM_BYTES_MAX + PCM_GROWTH);
            // Makes room for the largest possible frame, then cuts off the part the decoder left
            // unused. If 1000 bytes stay free, the vector shrinks by 1000.
            m_pcm.resize(old + MP3_FRAME_PCM_BYTES_MAX);
            uint8_t* dst = m_pcm.data() + old;
            uint32_t space = MP3_FRAME_PCM_BYTES_MAX;
            result = Mp3Decode(m_stream, &dst, &space);
            m_pcm.resize(m_pcm.size() - space);
        }
        if (result > 0)
            return true;
        Trim();
        return false;
    }

private:
    // The skips, in samples of one channel, counted in bytes of one sample
    // and rounded down to whole frames, so that a stereo file keeps its
    // channels in order; each is cut to what was decoded.
    void Trim() {
        const uint64_t sampleBytes = m_format.bitsPerSample / 8;
        uint64_t frameBytes = (uint64_t)m_format.channels * sampleBytes;
        // The format can still be all zero when opening failed; 1 avoids a division by zero below.
        if (!frameBytes)
            frameBytes = 1;
        const uint64_t length = m_pcm.size();
        // The product is 64 bits wide, so a large skip cannot overflow. For 16-bit stereo a skip
        // of 5 gives 10 bytes, rounded down to 8, which is two whole frames.
        uint64_t start = m_startSkip * sampleBytes;
        start -= start % frameBytes;
        if (start > length)
            start = length;
        uint64_t end = m_endSkip * sampleBytes;
        end -= end % frameBytes;
        // The start is cut first and the end gets only what remains, so the two can never remove
        // more than was decoded.
        if (end > length - start)
            end = length - start;
        if (!start && !end)
            return;
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + (ptrdiff_t)start);
        m_pcm.resize((size_t)(length - start - end));
    }

    CHandleObject* m_file;
    const uint8_t* m_data;
    uint32_t m_bytes;
    Mp3Stream* m_stream;
    bool m_opened = false;
    uint32_t m_startSkip = 0;
    uint32_t m_endSkip = 0;
};

// ---------------------------------------------------------------------------
// Streams.

class StreamTask : public DecodeTask {
public:
    explicit StreamTask(uint32_t flags) : DecodeTask(flags) {}
    bool Run() override {
        bool more;
        if (!m_buffer) {
            more = Open();
            // Set even when opening failed, so that the poller does not wait forever; it then
            // finds no buffer and closes the handle.
            m_done.store(true, std::memory_order_release);
        } else {
            more = Refill();
        }
        return more && HasOwnerAndNoCallback();
    }
    uint32_t WaitMs() override { return 166; }

    virtual bool Refill() {
        CSndDevice* device = SndGetDevice();
        uint32_t play;
        if (!device->GetPlayPosition(m_buffer, &play))
            return true;
        // Bytes already played and free to overwrite. In a ring of 64000 with the write position
        // at 57600 and playback at 2000, this is 2000 - 57600 + 64000 = 8400. Equal positions give
        // 0 and so mean a full ring.
        uint32_t free = play - m_write;
        if (play < m_write)
            free += m_size;
        if (free <= m_chunk + REFILL_GAP)
            return true;
        // Whole chunks only, and the gap keeps the write position from catching up with playback,
        // which would read as a full ring. With 8400 free and chunks of 640, (8400 - 32) / 640 is
        // 13, so 8320 bytes are written: 6400 up to the ring's end and 1920 at its start.
        const uint32_t n = (free - REFILL_GAP) / m_chunk * m_chunk;
        if (!n)
            return true;
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (!device->LockBuffer(m_buffer, m_write, n, &part1, &bytes1, &part2, &bytes2))
            return false;
        uint32_t written = 0;
        bool more = ReadInto(part1, bytes1, &written);
        // Data read into the second part (the ring's start) plays only after
        // the ring's end: the buffer must loop once more to reach it.
        bool wrappedData = false;
        if (more && part2 && bytes2) {
            more = ReadInto(part2, bytes2, &written);
            wrappedData = true;
        }
        device->UnlockBuffer(m_buffer, part1, bytes1, part2, bytes2);
        // Looping ends only when a refill reaches the ring's end, finds no more data and put none
        // at its start. Before that, the range after the last sound is filled with zeros and the
        // stream goes on, so old data is not heard again.
        if (more || wrappedData || m_write + n < m_size) {
            m_write = (m_write + written) % m_size;
            return true;
        }
        device->EndLoop(m_buffer);
        OnEnd();
        return false;
    }
    // Fills the whole range (data, then zeros): true while data follows.
    virtual bool Open() = 0;
    // Stores in *written how many bytes of real data it produced, which may be fewer than asked;
    // ReadInto pads the rest.
    virtual bool Read(void* dst, uint32_t bytes, uint32_t* written) = 0;
    virtual void OnEnd() {}

protected:
    // The common part of opening, once the kind set the format, size and
    // chunk.
    bool OpenBuffer() {
        CSndDevice* device = SndGetDevice();
        m_buffer = device->CreateSound(m_flags, &m_format, m_size, nullptr);
        if (!m_buffer)
            return false;
        if (m_meter)
            m_meter->Init(&m_format, m_size);
        void* part1 = nullptr;
        uint32_t bytes1 = 0;
        if (!device->LockBuffer(m_buffer, 0, m_size, &part1, &bytes1, nullptr, nullptr)) {
            device->ReleaseBuffer(m_buffer);
            // Nulled so that the destructor does not release the buffer a second time and the
            // poller sees that opening failed.
            m_buffer = nullptr;
            return false;
        }
        uint32_t written = 0;
        const bool more = ReadInto(part1, bytes1, &written);
        device->UnlockBuffer(m_buffer, part1, bytes1, nullptr, 0);
        // The whole ring is full, so the next write belongs at its start. That equals the initial
        // play position, and Refill finds nothing free until playback moves.
        m_write = 0;
        (void)more;
        // True even when the data already ended in the first fill: a later Refill notices the end
        // and stops the loop at the right place.
        return true;
    }
    // The meter sees only real data, not the padding. The whole range is added to *written, so the
    // write position also moves over the zeros.
    bool ReadInto(void* dst, uint32_t bytes, uint32_t* written) {
        uint32_t got = 0;
        const bool more = Read(dst, bytes, &got);
        if (got)
            SndFilterProcessChain(m_meter, static_cast<const int16_t*>(dst), got);
        if (got < bytes)
            memset(static_cast<uint8_t*>(dst) + got, 0, bytes - got);
        *written += bytes;
        return more;
    }

    uint32_t m_write = 0;
    uint32_t m_chunk = 0;
    uint32_t m_size = 0;
};

class Mp3StreamTask final : public StreamTask {
public:
    Mp3StreamTask(uint32_t flags, CHandleObject* file, const uint8_t* data, uint32_t bytes)
        : StreamTask(flags), m_file(file), m_data(data), m_bytes(bytes) {
        if (m_file)
            m_file->IncRef();
        m_stream = new Mp3Stream;
    }
    ~Mp3StreamTask() override {
        delete m_stream;
        if (m_file)
            m_file->DecRef();
    }
    bool Open() override {
        if (!Mp3Open(m_stream, m_data, m_bytes, &m_format))
            return false;
        // The poller uses this flag to tell that the handle must stay open while the ring is being
        // refilled.
        m_flags |= SND_FLAG_STREAMING;
        m_chunk = Mp3GetFrameBytes(m_format.samplesPerSec, m_format.channels,
                                   m_format.bitsPerSample / 8);
        // The ring holds 152 decoded frames; at 4608 bytes a frame that is 700416 bytes.
        m_size = STREAM_CHUNKS * m_chunk;
        return OpenBuffer();
    }
    // Decodes whole frames into a frame buffer and copies from it, so that a
    // range need not end on a frame's end.
    bool Read(void* dst, uint32_t bytes, uint32_t* written) override {
        uint8_t* out = static_cast<uint8_t*>(dst);
        uint32_t done = 0;
        // Starts true in each call, so one restart is allowed even if this call has decoded
        // nothing yet. A second end without a decoded frame between them ends the stream instead
        // of looping forever.
        bool decodedSinceOpen = true;
        while (done < bytes) {
            // Bytes left from the previous call go out first, which keeps the PCM continuous
            // across ranges and across the ring's end.
            if (m_frameAt < m_frameBytes) {
                uint32_t take = m_frameBytes - m_frameAt;
                if (take > bytes - done)
                    take = bytes - done;
                memcpy(out + done, m_frame + m_frameAt, take);
                m_frameAt += take;
                done += take;
                continue;
            }
            if (m_ended)
                break;
            uint8_t* frameDst = m_frame;
            uint32_t space = sizeof(m_frame);
            if (Mp3Decode(m_stream, &frameDst, &space) > 0) {
                m_frameBytes = sizeof(m_frame) - space;
                m_frameAt = 0;
                decodedSinceOpen = true;
                continue;
            }
            // The end of the data: a loop starts again at its start; a
            // file that gives nothing after a restart ends instead.
            if ((m_flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) && decodedSinceOpen &&
                Mp3Open(m_stream, m_data, m_bytes, nullptr)) {
                decodedSinceOpen = false;
                continue;
            }
            m_ended = true;
        }
        *written = done;
        // Data that ends exactly with the range still gives true; the next call then finds the end
        // and returns false.
        return done == bytes;
    }

private:
    CHandleObject* m_file;
    const uint8_t* m_data;
    uint32_t m_bytes;
    Mp3Stream* m_stream;
    uint8_t m_frame[MP3_FRAME_PCM_BYTES_MAX];
    uint32_t m_frameBytes = 0;
    uint32_t m_frameAt = 0;
    bool m_ended = false;
};

// The plug-in's PCM: 16-bit PCM, one or two channels, 8 to 48 kHz, with
// consistent block alignment and byte rate. Anything else fails the stream
// (music then plays its file); it also keeps the ring within what every
// device accepts.
bool IsUsablePluginFormat(const SndWaveFormat& f) {
    // The limits also protect the arithmetic in Open: blockAlign is not zero, and the chunk size,
    // a divisor in Refill, is at least 640. For example, 44100 Hz stereo must have blockAlign 4
    // and 176400 bytes per second.
    return f.formatTag == 1 && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2) &&
           f.samplesPerSec >= 8000 && f.samplesPerSec <= 48000 &&
           f.blockAlign == f.channels * 2 && f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

// Takes over the plug-in instance and closes it in the destructor, so plug-in tasks must be
// deleted before the plug-in is unloaded.
class PluginStreamTask final : public StreamTask {
public:
    explicit PluginStreamTask(uint32_t instance)
        : StreamTask(SND_FLAG_STREAMING), m_instance(instance) {}
    ~PluginStreamTask() override { ArtistryClose(m_instance); }
    bool Open() override {
        if (!ArtistryQueryFormat(m_instance, &m_format) || !IsUsablePluginFormat(m_format))
            return false;
        // Four seconds of sound, with chunks of a hundredth of that (40 ms). The largest accepted
        // rate is 192000 bytes per second, and 192000 * 4000 still fits in 32 bits.
        m_size = m_format.avgBytesPerSec * 4000 / 1000;
        m_size -= m_size % m_format.blockAlign;
        m_chunk = m_size / 100;
        return OpenBuffer();
    }
    bool Read(void* dst, uint32_t bytes, uint32_t* written) override {
        *written = ArtistryRead(m_instance, dst, bytes);
        // A short read keeps the stream going with silence after it; only a read of 0 bytes counts
        // as the end.
        return *written != 0;
    }

private:
    uint32_t m_instance;
};

// ---------------------------------------------------------------------------
// Lists and the thread.

void DeleteAll(TaskNode* head) {
    for (;;) {
        DecodeTask* task;
        {
            CCritSectLock lock(&s_lock.section);
            if (!head->Linked())
                return;
            task = static_cast<DecodeTask*>(head->next);
            task->Unlink();
        }
        delete task;
    }
}

// Runs each pending task once. The marker separates tasks already run from those still to run,
// which keeps the place while the lock is released. Tasks queued meanwhile join at the tail and
// run in the same pass.
uint32_t DecodePass() {
    uint32_t result = WAIT_INFINITE;
    TaskNode marker;
    CritSectEnter(&s_lock.section);
    marker.InsertBefore(s_pending.next);
    while (marker.next != &s_pending) {
        DecodeTask* task = static_cast<DecodeTask*>(marker.next);
        CritSectLeave(&s_lock.section);
        const bool keep = task->Run();
        const uint32_t wait = keep ? task->WaitMs() : 0;
        CritSectEnter(&s_lock.section);
        task->Unlink();
        if (keep) {
            // Placed before the marker, so the task keeps its order and is not run again in this
            // pass.
            task->InsertBefore(&marker);
            // The shortest wait wins: a static decode asking for 1 ms beside a stream asking for
            // 166 gives 1. With no task left, the result stays infinite and the thread sleeps
            // until woken.
            if (wait < result)
                result = wait;
        } else {
            task->m_finished = true;
            task->InsertBefore(&s_done);
        }
    }
    marker.Unlink();
    CritSectLeave(&s_lock.section);
    return result;
}

uint32_t DecodeThread(ThreadRecord*) {
    const bool com = ThreadComInitialize();
    ThreadSetPriorityAboveNormal();
    uint32_t timeout = WAIT_INFINITE;
    for (;;) {
        WaitForWake(timeout);
        timeout = DecodePass();
        // Tested after the pass, so a stop still lets one last pass run. A failed device also ends
        // the thread, but its handle stays set for SndDecodeThreadStop to wait on and close.
        if (!s_running.load() || SndGetDevice()->IsFailed())
            break;
    }
    if (com)
        ThreadComUninitialize();
    return 0;
}

void Queue(DecodeTask* task) {
    {
        CCritSectLock lock(&s_lock.section);
        task->InsertBefore(&s_pending);
    }
    Wake();
}

// Must run before Queue: it sets m_owner without the lock, and a stream that ran without an owner
// would stop after opening.
HDecodeTask MakeHandle(DecodeTask* task) {
    CDecodeHandle* object = new CDecodeHandle;
    object->task = task;
    task->m_owner = object;
    return HandleCreate<HDecodeTask>(object, "HDecodeTask", DECODE_TASK_KEY);
}

CDecodeHandle* HandleOf(HDecodeTask task) {
    return static_cast<CDecodeHandle*>(HandleGetObject(task, DECODE_TASK_KEY));
}

}  // namespace

bool SndDecodeThreadStart() {
    ASSERT_TEXT(!s_decodeThread, "!s_decodeThread");
    Mp3Startup();
    ArtistryLoad();
    // Set before the thread exists, since the thread leaves after the first pass that finds it
    // false.
    s_running.store(true);
    s_decodeThread = ThreadCreate(DecodeThread, nullptr, L"DsDecodeThread");
    return true;
}

void SndDecodeThreadStop() {
    s_running.store(false);
    if (s_decodeThread) {
        // Needed because the thread may be in an infinite wait. Only after it has ended can the
        // pending tasks be deleted, as it runs them without the lock.
        Wake();
        ThreadWaitAndClose(s_decodeThread);
        s_decodeThread = nullptr;
    }
    DeleteAll(&s_pending);
    DeleteAll(&s_done);
    // Comes after the deletions, because plug-in tasks close their instances in their destructors.
    ArtistryUnload();
    std::lock_guard<std::mutex> lock(s_wakeLock);
    // Drops a wake nobody consumed, so that a later start begins unsignalled.
    s_wakeSignalled = false;
}

void SndDecodeReap() {
    const uint32_t now = SndThreadNow();
    // The unsigned difference stays right when the clock wraps.
    if (s_reaped && now - s_lastReap < REAP_PERIOD_MS)
        return;
    s_reaped = true;
    s_lastReap = now;
    TaskNode reaped;
    {
        CCritSectLock lock(&s_lock.section);
        TaskNode* node = s_done.next;
        while (node != &s_done) {
            DecodeTask* task = static_cast<DecodeTask*>(node);
            node = node->next;
            task->Unlink();
            if (!task->m_owner || task->m_callback) {
                task->InsertBefore(&reaped);
            } else {
                // A task still held through its handle goes to the tail and ends the walk. The
                // move lets the next reap reach the tasks behind it, and the break is essential:
                // with two held tasks the loop would otherwise move them round forever.
                task->InsertBefore(&s_done);
                break;
            }
        }
    }
    while (reaped.Linked()) {
        DecodeTask* task = static_cast<DecodeTask*>(reaped.next);
        // Deleted outside the lock because the destructor may run a callback. It also unlinks the
        // task, which is what moves this loop on.
        delete task;  // leaves the local list
    }
}

uint32_t SndDecodeGetPendingStatic() {
    return s_pendingStatic.load();
}

HDecodeTask SndDecodeCreate(CHandleObject* file, const void* data, uint32_t bytes, uint32_t flags,
                            CSndFilter* meter) {
    ASSERT_TEXT(data, "fileDataPtr");
    const uint8_t* bytesPtr = static_cast<const uint8_t*>(data);
    DecodeTask* task;
    if (flags & SND_FLAG_STREAMING) {
        task = new Mp3StreamTask(flags, file, bytesPtr, bytes);
    } else {
        Mp3StaticTask* decode =
            new Mp3StaticTask(flags, SndGetPreset().decodeChunks, file, bytesPtr, bytes);
        uint32_t skips[2];
        // The result can be ignored: a decode that did not open finishes with no PCM and is
        // reported through the normal poll.
        decode->Open(skips);
        task = decode;
    }
    if (meter) {
        // The destructor's release matches this reference, so it must be taken before the task is
        // queued.
        SndFilterAddRef(meter);
        task->m_meter = meter;
        if (!(flags & SND_FLAG_STREAMING))
            meter->Init(&task->m_format, bytes);
    }
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

HDecodeTask SndDecodeCreatePlugin(uint32_t instance) {
    ASSERT_TEXT(instance, "m_context");
    DecodeTask* task = new PluginStreamTask(instance);
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

bool SndDecodePoll(HDecodeTask* handle, SndDevBuffer** buffer, uint32_t* bytes,
                   SndWaveFormat* format) {
    CDecodeHandle* object = HandleOf(*handle);
    DecodeTask* task;
    {
        CCritSectLock lock(&s_lock.section);
        // The pointer stays valid after the lock is released because tasks are deleted by reaping,
        // which happens on this same thread.
        task = object ? object->task : nullptr;
    }
    if (!task) {
        HandleCloseSafe(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->m_done.load(std::memory_order_acquire))
        return false;
    if (task->m_buffer) {
        ASSERT_TEXT(format, "wfx");
        // The caller's own reference, which outlives the task. For a stream, each further
        // successful poll adds another one.
        SndGetDevice()->AddRefBuffer(task->m_buffer);
        *buffer = task->m_buffer;
        *bytes = task->m_bufferBytes;
        *format = task->m_format;
    }
    // Closing the handle orphans the task, which is right for a whole decode since reaping can
    // then delete it. A stream would stop refilling, so its handle stays open.
    if (!((task->m_flags & SND_FLAG_STREAMING) && task->m_buffer)) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

bool SndDecodeIsFinished(HDecodeTask handle) {
    CDecodeHandle* object = HandleOf(handle);
    CCritSectLock lock(&s_lock.section);
    DecodeTask* task = object ? object->task : nullptr;
    return !task || task->m_finished;
}

void SndDecodeSetCallback(HDecodeTask handle, void (*callback)(void* user), void* user) {
    CDecodeHandle* object = HandleOf(handle);
    {
        CCritSectLock lock(&s_lock.section);
        DecodeTask* task = object ? object->task : nullptr;
        if (task) {
            // This also lets reaping delete the task although its handle is still open; the handle
            // then simply has no task.
            task->m_callback = callback;
            task->m_user = user;
            return;
        }
    }
    if (callback)
        callback(user);
}

void SndFadeOut(SndDevBuffer* buffer, uint32_t fadeMs, int32_t baseVolume) {
    ASSERT_TEXT(buffer, "buffer");
    FadeTask* task = new FadeTask(buffer, fadeMs, baseVolume);
    // Taken before queueing, since the finished task releases it. The task has no handle, so
    // reaping deletes it once the fade is over.
    SndGetDevice()->AddRefBuffer(buffer);
    Queue(task);
}

bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= STATIC_DECODE_THRESHOLD)
        return false;
    if (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) {
        // Works on copies, so the caller's data and size do not move past the header. A header
        // whose two skips are both 0 does not prevent streaming.
        const uint8_t* at = static_cast<const uint8_t*>(data);
        uint32_t left = bytes;
        uint32_t skips[2];
        if (SndReadSkipHeader(&at, &left, skips) && (skips[0] || skips[1]))
            return false;
    }
    return true;
}

bool SndReadSkipHeader(const uint8_t** data, uint32_t* bytes, uint32_t skips[2]) {
    ASSERT_TEXT(data, "srcPtr");
    ASSERT_TEXT(bytes, "srcBytes");
    ASSERT_TEXT(skips, "header");
    skips[0] = skips[1] = 0;
    const uint8_t* p = *data;
    if (*bytes < SKIP_HEADER_BYTES || memcmp(p, "AMP", 3))
        return false;
    // Little-endian, put together byte by byte, so neither alignment nor the machine's byte order
    // matters. The bytes 10 02 00 00 (hex) give 0x210, or 528.
    skips[0] = (uint32_t)p[3] | (uint32_t)p[4] << 8 | (uint32_t)p[5] << 16 | (uint32_t)p[6] << 24;
    skips[1] = (uint32_t)p[7] | (uint32_t)p[8] << 8 | (uint32_t)p[9] << 16 | (uint32_t)p[10] << 24;
    *data = p + SKIP_HEADER_BYTES;
    *bytes -= SKIP_HEADER_BYTES;
    return true;
}

void ISndDecodeStartWithoutThread() {
    ASSERT_TEXT(!s_decodeThread, "!s_decodeThread");
    Mp3Startup();
    ArtistryLoad();
    s_running.store(true);
}

uint32_t ISndDecodePass() {
    ASSERT(!s_decodeThread);
    return DecodePass();
}

void ISndDecodeSetClock(uint32_t (*now)()) {
    s_clock = now;
    // Times from the old clock cannot be compared with the new one, so the next reap runs at once.
    s_reaped = false;
}

uint32_t ISndDecodeTaskCount() {
    CCritSectLock lock(&s_lock.section);
    uint32_t count = 0;
    for (TaskNode* head : {&s_pending, &s_done})
        for (TaskNode* node = head->next; node != head; node = node->next)
            ++count;
    return count;
}

bool ISndDecodeThreadRunning() {
    return s_decodeThread != nullptr;
}

uint32_t ISndDecodeFadeCount() {
    CCritSectLock lock(&s_lock.section);
    uint32_t count = 0;
    for (TaskNode* node = s_pending.next; node != &s_pending; node = node->next)
        count += static_cast<DecodeTask*>(node)->IsFade();
    return count;
}

SndFadeRecord ISndDecodeFade(uint32_t index) {
    CCritSectLock lock(&s_lock.section);
    for (TaskNode* node = s_pending.next; node != &s_pending; node = node->next) {
        DecodeTask* task = static_cast<DecodeTask*>(node);
        // The index is decremented only for fades, since the left side is tested first. With a
        // decode and two fades pending, index 1 skips the decode, passes the first fade and
        // returns the second.
        if (task->IsFade() && !index--) {
            const FadeTask* fade = static_cast<FadeTask*>(task);
            return SndFadeRecord{fade->m_buffer, fade->m_fadeMs, fade->m_baseVolume};
        }
    }
    // An index past the last fade gives an empty record.
    return SndFadeRecord{};
}
