// The decode thread ("DsDecodeThread") and its tasks: whole decodes of MP3
// files into one device buffer, streams that keep a looping device buffer
// filled from an MP3 file or the music plug-in, and fades of buffers whose
// sound is gone. The game thread creates tasks, polls them through
// HDecodeTask handles and reaps the finished ones; it never waits for a
// decode.
//
// Threads: the decode thread runs the tasks; everything here is called on
// the game thread. One lock guards the pending and done lists and each
// task's owner and completion callback; a task's results are read only after
// its done flag (stored with release, read with acquire) or once it is on
// the done list.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/snddev.h"

class CSndFilter;

// A decode task as its creator holds it (handle type "HDecodeTask", key
// 'sdec'). Closing the last handle orphans the task; the thread's reaping
// deletes it once it is done.
HANDLE_DECLARE(HDecodeTask);

// Builds the MP3 tables, loads the music plug-in and starts the thread.
bool SndDecodeThreadStart();
// Stops the thread, deletes every task (no completion callback runs) and
// unloads the plug-in.
void SndDecodeThreadStop();
// Deletes the done tasks that are orphaned or have a callback (running the
// callbacks); at most once per 166 ms. Called by SndUpdate.
void SndDecodeReap();
// Static decodes not yet deleted.
uint32_t SndDecodeGetPendingStatic();

// A task for an MP3 file: data (bytes bytes) stays valid while the task
// lives; file is the object that keeps it (a reference is taken; may be
// null). With SND_FLAG_STREAMING a stream, else a whole decode; meter (may
// be null) watches the PCM (the task takes a reference).
HDecodeTask SndDecodeCreate(CHandleObject* file, const void* data, uint32_t bytes, uint32_t flags,
                            CSndFilter* meter);
// A stream of the music plug-in's instance (not 0).
HDecodeTask SndDecodeCreatePlugin(uint32_t instance);
// False while the task works. True once it is done: *buffer (with one more
// device reference for the caller, or null when the task made none), *bytes
// and *format are given; the handle is closed and nulled unless the task
// streams into a buffer. A handle whose task is gone is closed and nulled
// too (nothing is given).
bool SndDecodePoll(HDecodeTask* task, SndDevBuffer** buffer, uint32_t* bytes,
                   SndWaveFormat* format);
// True once the task has finished its work (a stream: it no longer refills
// its ring), or when the handle has no task.
bool SndDecodeIsFinished(HDecodeTask task);
// Called (on the game thread, by reaping) once the task is done and deleted;
// at once when the task is gone already. A stream stops refilling once a
// callback is set.
void SndDecodeSetCallback(HDecodeTask task, void (*callback)(void* user), void* user);

// Whether a sound file streams: files above 256 KB do, except looping and
// timed sounds whose file carries skips (trimming needs the whole decode).
bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags);
// The skip header: "AMP", then the start and end skip (u32 each, samples of
// one channel); the audio begins at byte 11. With the header *data and
// *bytes move past it, skips receive the two values and the result is true;
// otherwise skips are 0 and the result false.
bool SndReadSkipHeader(const uint8_t** data, uint32_t* bytes, uint32_t skips[2]);

// ---------------------------------------------------------------------------
// For tests.

// Starts as SndDecodeThreadStart does, but without the thread: the test
// runs the passes (SndDecodeThreadStop ends it).
void ISndDecodeStartWithoutThread();
// One pass over the pending tasks on the calling thread (the thread must not
// run): the smallest wait of the tasks that keep running, all ones when none.
uint32_t ISndDecodePass();
// The clock of fades and reaping (null: TimeGetMs).
void ISndDecodeSetClock(uint32_t (*now)());
// Tasks alive (pending and done).
uint32_t ISndDecodeTaskCount();
// Whether the thread runs.
bool ISndDecodeThreadRunning();
// The pending fades, as SndFadeOut queued them.
struct SndFadeRecord;
uint32_t ISndDecodeFadeCount();
SndFadeRecord ISndDecodeFade(uint32_t index);
