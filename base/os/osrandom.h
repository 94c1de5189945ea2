// The operating system's cryptographic random source.
//
// The client's own random pool (net/gamelib/gmrandom.h) mixes these bytes in
// at every draw; nothing else should need them directly.
#pragma once

// Fills `bytes` bytes of buffer from the system's random source. Returns
// false, with a log line naming the failed call (repeats within 10 s are
// dropped), when the source fails; the buffer's content is then unspecified.
// Any thread may call. A null buffer is fatal ("buffer || !bytes") unless
// bytes is 0.
bool OsRandomBytes(void* buffer, unsigned bytes);
