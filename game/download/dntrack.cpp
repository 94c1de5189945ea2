/*
 * Turns polled progress records into a fraction, a rate, a status and texts, with all state held
 * in the caller's tracker. DownloadTrackerReset comes first, since bytes and files are counted
 * from its snapshot. Each DownloadTrackerFigures call then runs the estimate and, while the client
 * is running or complete, the rate; both change the tracker, so the figures depend on the polls
 * before them.
 */
#include "game/download/dntrack.h"

#include "base/rtl/str.h"

namespace {

constexpr uint32_t FLUSH_INTERVAL_MS = 5000;
constexpr uint32_t FRACTION_LAST_STEP = DOWNLOAD_FRACTION_ONE - 1;
// The blend of the measured average file size with the default below 32 files.
constexpr uint32_t BLEND_FILES = 32;
constexpr uint32_t BLEND_SHIFT = 5;
constexpr uint32_t UNKNOWN_FILE_BYTES = 131072;  // for the files whose size is not known
constexpr uint32_t MEGABYTE = 1024000;

}  // namespace

// snapshot must not refer to the tracker's own copy, which is cleared before it is read.
void DownloadTrackerReset(DownloadTracker* tracker, const DownloadProgressRecord& snapshot,
                          uint32_t now) {
    const uint32_t bits = tracker->bits;
    *tracker = DownloadTracker{};
    tracker->bits = bits;
    tracker->snapshot = snapshot;
    tracker->lastBloatIndex = snapshot.bloatIndex;
    tracker->lastTime = now;
    tracker->lastFlushTime = now;
    // Slot 7 is empty and slot 0 comes next, so the first bytes received exceed its 0 and are
    // stored as a sample.
    tracker->current = DOWNLOAD_RATE_SAMPLES - 1;
    tracker->next = 0;
}

uint32_t DownloadTrackerEstimate(DownloadTracker* t, const DownloadProgressRecord& p,
                                 uint32_t now) {
    // Returning here leaves lastTime alone too, so the first poll after a hold measures its
    // expansion allowance over the whole held time.
    if ((t->bits & DOWNLOAD_TRACK_HOLD) || p.countIncomplete == 1)
        return t->fraction;
    if (p.bloatIndex == p.totalFileCount) {
        t->fraction = DOWNLOAD_FRACTION_ONE;
        return DOWNLOAD_FRACTION_ONE;
    }
    if (t->fraction == DOWNLOAD_FRACTION_ONE)
        return DOWNLOAD_FRACTION_ONE;
    const DownloadProgressRecord& s = t->snapshot;
    const uint32_t filesDone = (p.downloadIndex - p.presentIndex) - (s.downloadIndex - s.presentIndex);
    const uint32_t bytesDone = p.receivedBytes - s.receivedBytes;
    uint32_t avg = DOWNLOAD_AVERAGE_FILE_BYTES;
    if (filesDone) {
        avg = (bytesDone - p.currentFileBytes) / filesDone;
        // Weighs the measured average by filesDone / 32 and the default by the rest: 8 files
        // averaging 19456 bytes give (4096 * 8 + 15360 * 32) >> 5 = 16384. An average below the
        // default wraps the subtraction, but the sum comes out right again.
        if (filesDone < BLEND_FILES)
            avg = ((avg - DOWNLOAD_AVERAGE_FILE_BYTES) * filesDone +
                   DOWNLOAD_AVERAGE_FILE_BYTES * BLEND_FILES) >> BLEND_SHIFT;
    }
    // The record comes from the file client: a file in transfer past the
    // last counts as none rather than as a broken invariant.
    const uint32_t downloading =
        (p.downloadIndex != p.totalFileCount && p.currentFileSize != 0 &&
         p.downloadIndex < p.totalFileCount) ? 1 : 0;
    const uint32_t remaining = p.totalFileCount - p.downloadIndex - downloading;
    const uint32_t expected = remaining * avg + (remaining != 0 ? UNKNOWN_FILE_BYTES : 0) +
                              p.currentFileSize - p.currentFileBytes;

    // Allows one expanded file per 10 ms and keeps the surplus out of the cap: eight files in 10
    // ms add 7 to skipped.
    const uint32_t elapsed = (now - t->lastTime) / 10;
    const uint32_t delta = p.bloatIndex - t->lastBloatIndex;
    if (delta > elapsed)
        t->skipped += delta - elapsed;
    t->lastBloatIndex = p.bloatIndex;
    t->lastTime = now;

    const uint32_t expanded = p.bloatIndex - t->skipped - s.bloatIndex;
    const uint32_t left = p.totalFileCount - p.bloatIndex;
    const uint32_t total = expanded + left;
    // Allows for one file beyond those expanded, rounded to nearest: 8 of 10 give (9 * 4096 + 5) /
    // 10 = 3686.
    const uint32_t cap = total ? ((expanded + 1) * DOWNLOAD_FRACTION_ONE + total / 2) / total
                               : DOWNLOAD_FRACTION_ONE;

    // At 4095 the divisor below would be 0.
    if (t->fraction == FRACTION_LAST_STEP)
        return t->fraction;
    for (;;) {
        // The price of one step is the unspent and expected bytes spread over the steps left to
        // 4095, rounded up. It is worked out anew after each step, and a larger estimate only
        // raises the price: the fraction itself does not go back before a reset.
        const uint32_t step = (bytesDone - t->consumed + expected + FRACTION_LAST_STEP - 1 -
                               t->fraction) / (FRACTION_LAST_STEP - t->fraction);
        if (bytesDone - t->consumed < step || t->fraction >= cap)
            break;
        ++t->fraction;
        t->consumed += step;
        if (t->fraction == FRACTION_LAST_STEP)
            break;
    }
    return t->fraction;
}

uint32_t DownloadTrackerRate(DownloadTracker* t, const DownloadProgressRecord& p, uint32_t now) {
    const uint32_t received = p.receivedBytes - t->snapshot.receivedBytes;
    if (received > t->samples[t->current].bytes) {
        t->current = t->next;
        t->next = (t->next + 1) % DOWNLOAD_RATE_SAMPLES;
        t->samples[t->current] = {received, now};
    }
    uint32_t count = 0, bytes = 0, time = 0;
    for (uint32_t i = t->next; i != t->current; i = (i + 1) % DOWNLOAD_RATE_SAMPLES) {
        // A stored sample has more than 0 bytes, so 0 marks a slot not filled yet.
        if (!t->samples[i].bytes)
            continue;
        const DownloadRateSample& after = t->samples[(i + 1) % DOWNLOAD_RATE_SAMPLES];
        ++count;
        bytes += after.bytes - t->samples[i].bytes;
        time += after.time - t->samples[i].time;
    }
    if (!count)
        return 0;
    // Twice the mean gap between samples is the grace time; only waiting beyond it lengthens the
    // window, so the rate falls without a jump.
    const uint32_t avg = 2 * time / count;
    const uint32_t last = t->samples[t->current].time;
    if (now - last > avg)
        time += now - avg - last;
    // The product in 64 bits: a window of more than 4 MB would wrap.
    return time ? uint32_t(((uint64_t)bytes * 1000 + time / 2) / time) : 0;
}

void DownloadTrackerFiguresDisabled(uint32_t bits, DownloadFigures* f) {
    *f = DownloadFigures{};
    f->filesRemaining = -1;
    f->percent = (bits & DOWNLOAD_TRACK_HOLD) ? 0 : 100;
    f->changeKey = f->percent;
    f->status = DOWNLOAD_STATUS_LOADING;
}

void DownloadTrackerFigures(DownloadTracker* t, const DownloadProgressRecord& p,
                            uint32_t clientState, uint32_t now, DownloadFigures* f, bool* flush) {
    *f = DownloadFigures{};
    f->filesRemaining = -1;
    *flush = false;
    // lastFlushTime moves to now rather than by 5000, so a long pause between polls yields one
    // flush.
    if (now - t->lastFlushTime >= FLUSH_INTERVAL_MS) {
        t->lastFlushTime = now;
        *flush = true;
    }
    const uint32_t fraction = DownloadTrackerEstimate(t, p, now);
    // Rounds down, so 4095 shows as 99 and 100 needs the full 4096.
    f->percent = fraction * 100 >> 12;
    switch (clientState) {
    case DOWNLOAD_CLIENT_RUNNING:
    case DOWNLOAD_CLIENT_COMPLETE:
        f->bytes = p.receivedBytes - t->snapshot.receivedBytes;
        f->bytesPerSecond = DownloadTrackerRate(t, p, now);
        if (p.downloadIndex != p.totalFileCount)
            f->status = DOWNLOAD_STATUS_DOWNLOADING;
        else if (p.bloatIndex != p.totalFileCount)
            f->status = DOWNLOAD_STATUS_DECOMPRESSING;
        else
            f->status = fraction == DOWNLOAD_FRACTION_ONE ? DOWNLOAD_STATUS_LOADING
                                                          : DOWNLOAD_STATUS_CONNECTING;
        if (!(t->bits & DOWNLOAD_TRACK_HOLD) && p.countIncomplete != 1)
            f->filesRemaining = int32_t(p.totalFileCount - p.bloatIndex);
        break;
    case DOWNLOAD_CLIENT_CONNECT_FAILURE:
        f->status = DOWNLOAD_STATUS_FAILED;
        break;
    default:
        f->status = DOWNLOAD_STATUS_CONNECTING;
        break;
    }
    // Multiplying by 819200 puts the whole percentage in the top seven bits (4096 gives 100 <<
    // 25), so fraction steps within one percent leave the key alone. The bytes, rate and files are
    // added, not packed.
    f->changeKey = ((fraction * 819200) & 0xFE000000u) + (f->status << 22) + f->bytes +
                   f->bytesPerSecond + uint32_t(f->filesRemaining);
}

void DownloadFormatStatus(const DownloadFigures& f, wchar_t* out, size_t chars) {
    const unsigned n = unsigned(chars);
    const uint32_t rateKb = (f.bytesPerSecond + 512) >> 10;
    switch (f.status) {
    case DOWNLOAD_STATUS_CONNECTING:
        StrPrintf(out, n, L"Connecting to Brennick");
        break;
    case DOWNLOAD_STATUS_DOWNLOADING:
        // 1024000 bytes are 1000 KB, so this text ends at 999KB and the next begins at 1.0MB. The
        // tenth is cut, not rounded: 1536000 / 102400 = 15 gives 5.
        if (f.bytes < MEGABYTE)
            StrPrintf(out, n, L"Downloading %uKB (%uKB/sec)", f.bytes >> 10, rateKb);
        else
            StrPrintf(out, n, L"Downloading %u.%uMB (%uKB/sec)", f.bytes / MEGABYTE,
                      f.bytes / (MEGABYTE / 10) % 10, rateKb);
        break;
    case DOWNLOAD_STATUS_DECOMPRESSING:
        StrPrintf(out, n, L"Decompressing");
        break;
    case DOWNLOAD_STATUS_LOADING:
        StrPrintf(out, n, L"Loading");
        break;
    case DOWNLOAD_STATUS_FAILED:
        StrPrintf(out, n, L"Download failed!");
        break;
    default:
        if (chars)
            out[0] = 0;
        break;
    }
}

void DownloadFormatFilesRemaining(int32_t filesRemaining, wchar_t* out, size_t chars) {
    if (filesRemaining < 0) {
        if (chars)
            out[0] = 0;
        return;
    }
    StrPrintf(out, unsigned(chars),
              filesRemaining == 1 ? L"%u file remaining" : L"%u files remaining",
              unsigned(filesRemaining));
}
