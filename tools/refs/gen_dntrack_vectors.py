#!/usr/bin/env python3
"""Generates game/download/dntrack_vectors.inc: known answers for the
download tracker's figures (game/download/dntrack.h), computed here from the
description of the estimate, the rate and the figures, apart from the
client code. All arithmetic is unsigned 32-bit (wrapping), except the rate's
bytes * 1000, which is taken in 64 bits.

Record fields: receivedBytes, currentFileBytes, currentFileSize,
downloadIndex, presentIndex, bloatIndex, totalFileCount, countIncomplete.

Estimate: 1. hold bit or countIncomplete 1: the stored fraction. 2. all
expanded: 4096 (stored); stored 4096 stays. 3. filesDone and bytesDone
against the snapshot. 4. average 15360 with no file done, else
(bytesDone - currentFileBytes) / filesDone, blended below 32 files:
((avg - 15360) * filesDone + 491520) >> 5. 5-6. remaining files and the
expected bytes (+131072 when files remain). 7. expansion pace: elapsed =
(now - last time) / 10; a larger bloat delta adds the excess to skipped.
8. cap = ((expanded + 1) * 4096 + (expanded + left) / 2) / (expanded + left),
4096 when that sum is 0. 9. from 4095 nothing moves; else steps of
(bytesDone - consumed + expected + 4094 - fraction) / (4095 - fraction)
bytes while they are there and fraction < cap, stopping at 4095.

Rate: a ring of 8 {bytes, time} samples, current 7 and next 0 at the
start; a poll whose received count grows takes the next slot; the walk from
next to current sums the differences to each non-empty slot's successor; a
stall longer than twice the average interval adds to the time.

Figures: flush every 5000 ms; percent = fraction * 100 >> 12; states 0, 1
connecting; 2, 3 bytes, rate, status 2/3/4 (or 0 when all is expanded but
the fraction is not 4096), files remaining unless held or incomplete; 4
failed (5). changeKey = ((fraction * 819200) & 0xFE000000) + (status << 22)
+ bytes + rate + filesRemaining.

Each scenario: tracker bits, snapshot record, reset time, then polls
{now, client state, record} with the expected {fraction, flush, changeKey,
percent, status, bytes, bytesPerSecond, filesRemaining}.

Usage: gen_dntrack_vectors.py [--check] [output path]
"""
import os
import random
import sys

M = 0xFFFFFFFF
FIELDS = ("receivedBytes", "currentFileBytes", "currentFileSize", "downloadIndex",
          "presentIndex", "bloatIndex", "totalFileCount", "countIncomplete")


class Tracker:
    def __init__(self, bits, snap, now):
        self.bits = bits
        self.snap = dict(snap)
        self.fraction = 0
        self.consumed = 0
        self.skipped = 0
        self.last_bloat = snap["bloatIndex"]
        self.last_time = now
        self.last_flush = now
        self.samples = [[0, 0] for _ in range(8)]
        self.current = 7
        self.next = 0

    def estimate(self, p, now):
        if (self.bits & 1) or p["countIncomplete"] == 1:
            return self.fraction
        if p["bloatIndex"] == p["totalFileCount"]:
            self.fraction = 4096
            return 4096
        if self.fraction == 4096:
            return 4096
        s = self.snap
        files_done = ((p["downloadIndex"] - p["presentIndex"]) -
                      (s["downloadIndex"] - s["presentIndex"])) & M
        bytes_done = (p["receivedBytes"] - s["receivedBytes"]) & M
        if files_done == 0:
            avg = 15360
        else:
            avg = ((bytes_done - p["currentFileBytes"]) & M) // files_done
            if files_done < 32:
                avg = ((((avg - 15360) & M) * files_done + 491520) & M) >> 5
        downloading = 1 if (p["downloadIndex"] != p["totalFileCount"] and
                            p["currentFileSize"] != 0) else 0
        remaining = (p["totalFileCount"] - p["downloadIndex"] - downloading) & M
        expected = (remaining * avg + (131072 if remaining else 0) +
                    p["currentFileSize"] - p["currentFileBytes"]) & M
        elapsed = ((now - self.last_time) & M) // 10
        delta = (p["bloatIndex"] - self.last_bloat) & M
        if delta > elapsed:
            self.skipped = (self.skipped + delta - elapsed) & M
        self.last_bloat = p["bloatIndex"]
        self.last_time = now
        expanded = (p["bloatIndex"] - self.skipped - s["bloatIndex"]) & M
        left = (p["totalFileCount"] - p["bloatIndex"]) & M
        total = (expanded + left) & M
        if total == 0:
            cap = 4096
        else:
            cap = ((((expanded + 1) * 4096) & M) + total // 2) & M
            cap = cap // total
        if self.fraction == 4095:
            return 4095
        while True:
            step = ((bytes_done - self.consumed + expected + 4094 - self.fraction) & M) // \
                (4095 - self.fraction)
            if ((bytes_done - self.consumed) & M) < step or self.fraction >= cap:
                break
            self.fraction += 1
            self.consumed = (self.consumed + step) & M
            if self.fraction == 4095:
                break
        return self.fraction

    def rate(self, p, now):
        received = (p["receivedBytes"] - self.snap["receivedBytes"]) & M
        if received > self.samples[self.current][0]:
            self.current = self.next
            self.next = (self.next + 1) % 8
            self.samples[self.current] = [received, now]
        count = nbytes = time = 0
        i = self.next
        while i != self.current:
            if self.samples[i][0]:
                nxt = self.samples[(i + 1) % 8]
                count += 1
                nbytes = (nbytes + nxt[0] - self.samples[i][0]) & M
                time = (time + nxt[1] - self.samples[i][1]) & M
            i = (i + 1) % 8
        if count == 0:
            return 0
        avg = ((2 * time) & M) // count
        last = self.samples[self.current][1]
        if ((now - last) & M) > avg:
            time = (time + now - avg - last) & M
        return ((nbytes * 1000 + time // 2) // time) & M if time else 0

    def figures(self, p, state, now):
        flush = 0
        if ((now - self.last_flush) & M) >= 5000:
            self.last_flush = now
            flush = 1
        fraction = self.estimate(p, now)
        percent = (fraction * 100) >> 12
        nbytes = bps = 0
        remaining = -1
        if state in (2, 3):
            nbytes = (p["receivedBytes"] - self.snap["receivedBytes"]) & M
            bps = self.rate(p, now)
            if p["downloadIndex"] != p["totalFileCount"]:
                status = 2
            elif p["bloatIndex"] != p["totalFileCount"]:
                status = 3
            else:
                status = 4 if fraction == 4096 else 0
            if not (self.bits & 1) and p["countIncomplete"] != 1:
                remaining = (p["totalFileCount"] - p["bloatIndex"]) & M
                if remaining >= 0x80000000:
                    remaining -= 1 << 32
        elif state == 4:
            status = 5
        else:
            status = 0
        key = (((fraction * 819200) & 0xFE000000) + (status << 22) + nbytes + bps +
               (remaining & M)) & M
        return (fraction, flush, key, percent, status, nbytes, bps, remaining)


def record(**kw):
    r = {f: 0 for f in FIELDS}
    r.update(kw)
    return r


def download_run(rng, files, present, mean, rate, expand_lag, tick, stall_at=None,
                 stall_ms=0):
    """Polls of a download of `files` files (the first `present` found present
    without a transfer), `rate` bytes per ms, expansion trailing by up to
    `expand_lag` files, a poll every `tick` ms; a stall of stall_ms at poll
    stall_at."""
    sizes = [max(1, int(rng.expovariate(1.0 / mean))) for _ in range(files)]
    polls = []
    now = 1000
    received = 0
    index = present
    in_file = 0
    bloat = 0
    n = 0
    while bloat < files:
        n += 1
        step = tick
        if stall_at is not None and n == stall_at:
            for _ in range(stall_ms // tick):
                now += tick
                polls.append((now, 2, record(receivedBytes=received, currentFileBytes=in_file,
                                             currentFileSize=sizes[index] if index < files else 0,
                                             downloadIndex=index, presentIndex=present,
                                             bloatIndex=bloat, totalFileCount=files)))
        now += step
        budget = rate * step
        while budget and index < files:
            take = min(budget, sizes[index] - in_file)
            in_file += take
            received += take
            budget -= take
            if in_file == sizes[index]:
                index += 1
                in_file = 0
        bloat = max(bloat, min(index, bloat + rng.randint(0, 3), files), index - expand_lag)
        bloat = min(bloat, index)
        state = 3 if bloat == files else 2
        polls.append((now, state, record(receivedBytes=received, currentFileBytes=in_file,
                                         currentFileSize=sizes[index] if index < files else 0,
                                         downloadIndex=index, presentIndex=present,
                                         bloatIndex=bloat, totalFileCount=files)))
        if len(polls) > 300:
            break
    return polls


def scenarios():
    rng = random.Random(151)
    out = []
    # Named cases first (the tests name them by index).
    # 0: no file downloaded yet: the 15360 average; then 10 of 10 expanded.
    snap = record(totalFileCount=10)
    out.append((0, snap, 0, [
        (100, 2, record(receivedBytes=9000, currentFileBytes=9000, currentFileSize=40000,
                        totalFileCount=10)),
        (200, 2, record(receivedBytes=30000, currentFileBytes=30000, currentFileSize=40000,
                        totalFileCount=10)),
        (6000, 3, record(receivedBytes=400000, downloadIndex=10, bloatIndex=10,
                         totalFileCount=10)),
    ]))
    # 1: all downloaded, two not expanded: status 3, 2 files remaining.
    out.append((0, snap, 0, [
        (100, 2, record(receivedBytes=150000, currentFileBytes=0, downloadIndex=10,
                        bloatIndex=8, totalFileCount=10)),
    ]))
    # 2: a stall: the rate decays while nothing arrives.
    polls = []
    now, got = 0, 0
    for i in range(8):
        now += 100
        got += 50000
        polls.append((now, 2, record(receivedBytes=got, currentFileBytes=got,
                                     currentFileSize=10 ** 7, totalFileCount=5)))
    for i in range(12):
        now += 500
        polls.append((now, 2, record(receivedBytes=got, currentFileBytes=got,
                                     currentFileSize=10 ** 7, totalFileCount=5)))
    out.append((0, record(totalFileCount=5), 0, polls))
    # 3: held, 4: count incomplete, 5: connecting, failed.
    held = [(100 * i, 2, record(receivedBytes=1000 * i, downloadIndex=i, bloatIndex=i,
                                totalFileCount=20)) for i in range(1, 6)]
    out.append((1, record(totalFileCount=20), 0, held))
    incomplete = [(100 * i, 2, record(receivedBytes=1000 * i, downloadIndex=i, bloatIndex=i,
                                      totalFileCount=20, countIncomplete=1))
                  for i in range(1, 6)]
    out.append((0, record(totalFileCount=20), 0, incomplete))
    out.append((0, record(totalFileCount=3), 0, [
        (10, 0, record(totalFileCount=3)), (20, 1, record(totalFileCount=3)),
        (30, 4, record(receivedBytes=5, totalFileCount=3)),
    ]))
    # 6: expansion far behind the download: the cap holds the bar.
    out.append((0, record(totalFileCount=100), 0, [
        (100 * i, 2, record(receivedBytes=20000 * i, downloadIndex=min(100, 10 * i),
                            bloatIndex=0, totalFileCount=100)) for i in range(1, 12)
    ]))
    # 7: a snapshot taken part-way, 40 files (past the blend).
    base = record(receivedBytes=123456, downloadIndex=7, presentIndex=2, bloatIndex=6,
                  totalFileCount=47)
    polls = download_run(rng, 40, 0, 20000, 300, 5, 50)
    shifted = []
    for now, state, r in polls:
        r = dict(r)
        r["receivedBytes"] += 123456
        r["downloadIndex"] += 7
        r["presentIndex"] += 2
        r["bloatIndex"] += 6
        r["totalFileCount"] = 47
        r["bloatIndex"] = min(r["bloatIndex"], r["downloadIndex"])
        shifted.append((now, 3 if r["bloatIndex"] == 47 else state, r))
    out.append((0, base, 1000, shifted))
    # Random runs.
    for k in range(12):
        files = rng.choice([1, 3, 10, 31, 32, 33, 80])
        present = rng.randint(0, files // 4)
        stall = rng.choice([None, 5, 20])
        polls = download_run(rng, files, present, rng.choice([2000, 15360, 200000]),
                             rng.choice([5, 60, 900]), rng.choice([0, 3, 30]),
                             rng.choice([16, 100, 700]), stall, rng.choice([0, 3000, 12000]))
        out.append((0, record(totalFileCount=files, downloadIndex=present,
                              presentIndex=present), 1000, polls))
    return out


def render():
    lines = ["// Generated by tools/refs/gen_dntrack_vectors.py: do not edit.",
             "// {bits, snapshot, reset time, first poll, poll count}",
             "// polls: {now, client state, record, expected figures}", ""]
    records = []
    scen_rows = []
    for bits, snap, t0, polls in scenarios():
        tracker = Tracker(bits, snap, t0)
        first = len(records)
        for now, state, r in polls:
            exp = tracker.figures(r, state, now)
            records.append((now, state, r, exp))
        scen_rows.append((bits, snap, t0, first, len(records) - first))

    def rec(r):
        return "{" + ", ".join("%du" % r[f] for f in FIELDS) + "}"

    lines.append("const DnTrackPoll s_dnTrackPolls[] = {")
    for now, state, r, e in records:
        lines.append("    {%du, %du, %s, {%du, %du, %du, %du, %du, %du, %du, %d}}," %
                     ((now, state, rec(r)) + e))
    lines.append("};")
    lines.append("")
    lines.append("const DnTrackScenario s_dnTrackScenarios[] = {")
    for bits, snap, t0, first, count in scen_rows:
        lines.append("    {%du, %s, %du, %du, %du}," % (bits, rec(snap), t0, first, count))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = args[0] if args else os.path.join(root, "game", "download", "dntrack_vectors.inc")
    text = render()
    if check:
        with open(path) as f:
            if f.read() != text:
                print("%s differs from what the generator makes" % path)
                return 1
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
