// Skeleton expansion: stored chunk 3001 into bloated chunk 4001, with the
// sequences of the animation files named by chunk 3005 merged in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbloat_int.h"

namespace {

// Reads a packed skeleton section by section, checking bounds, and writes it out with full-width
// times and quaternions behind an 88-byte header. MdlBloatSkeleton drives the work: it parses the
// stored sections into temporary arrays, because the output order differs from the stored order,
// and then AddAnimFiles collects further skeletons as Source entries. Their sequences and time
// marks are merged by id, and BindSoundEvents resolves sound events against the final sequence
// order. Source entries point into locked file memory or local arrays, so they are released only
// after the merged data has been copied. ParsePartialSkeleton walks the same layout that
// MdlBloatSkeleton writes, so a change to one needs the same change in the other.
enum : uint32_t {
    MDLBLOATSKEL_SKEL_ACTION_POINTS = 0x8, MDLBLOATSKEL_SKEL_BONES = 0x10, MDLBLOATSKEL_SKEL_VECTOR_TRACKS = 0x20,
    MDLBLOATSKEL_SKEL_COLOR_TRACKS = 0x40, MDLBLOATSKEL_SKEL_VIS_TRACKS = 0x80, SKEL_TIME_MARKS = 0x100,
    SKEL_SOUNDS = 0x200, MDLBLOATSKEL_SKEL_RECORDS_400 = 0x400, MDLBLOATSKEL_SKEL_FLOAT_TRACKS = 0x800,
    MDLBLOATSKEL_SKEL_VEC4_TRACKS = 0x1000, MDLBLOATSKEL_SKEL_BYTE_TRACKS = 0x2000, MDLBLOATSKEL_SKEL_DEFORMERS = 0x4000,
    MDLBLOATSKEL_SKEL_SPAWNS = 0x8000,
};

// Includes the skeleton being expanded, so at most 255 animation files can join it. The source
// index is written as one byte per sequence, and 256 sources give indexes 0 to 255.
constexpr unsigned MAX_SOURCES = 256;
// Counts the terminator: a listed name may have at most 259 characters.
constexpr unsigned MAX_PATH_CHARS = 260;

// Bounded read cursor over [p, end). The readers test the remaining length first, so a failed call
// returns false with the cursor, and the destination, untouched.
struct In {
    const uint8_t* p;
    const uint8_t* end;
    // The length is 64-bit so that callers can pass products such as 16ull * count, which would
    // wrap in 32 bits and pass the test wrongly.
    bool Has(uint64_t bytes) const { return bytes <= (uint64_t)(end - p); }
    bool Word(uint32_t* v) {
        if (!Has(4))
            return false;
        *v = MdlRead32(p);
        p += 4;
        return true;
    }
    bool Half(uint16_t* v) {
        if (!Has(2))
            return false;
        *v = MdlRead16(p);
        p += 2;
        return true;
    }
    bool Copy(uint64_t bytes, TArray<uint8_t>* out) {
        if (!Has(bytes))
            return false;
        ByteArrayAppend(out, p, (unsigned)bytes);
        p += bytes;
        return true;
    }
    bool Skip(uint64_t bytes) {
        if (!Has(bytes))
            return false;
        p += bytes;
        return true;
    }
};

void MdlbloatskelPut32(TArray<uint8_t>* out, uint32_t v) {
    ByteArrayAppend(out, &v, 4);
}
void Put16(TArray<uint8_t>* out, uint16_t v) {
    ByteArrayAppend(out, &v, 2);
}
// Patches a field already in the array. It takes an offset rather than a pointer because appends
// can move the buffer. The four bytes at that offset must exist.
void MdlbloatskelSet32(TArray<uint8_t>* out, unsigned at, uint32_t v) {
    memcpy(out->Ptr() + at, &v, 4);
}
// Keeps the low 16 bits of v, so callers check their counts against 0xFFFF before storing them
// here.
void MdlbloatskelSet16(TArray<uint8_t>* out, unsigned at, uint32_t v) {
    const uint16_t h = (uint16_t)v;
    memcpy(out->Ptr() + at, &h, 2);
}

// Decodes count packed times and appends them as 32-bit words, moving the cursor past the packed
// bytes. A failure leaves the output already lengthened, so the caller has to give up on it.
bool Times(In* in, uint32_t count, TArray<uint8_t>* out) {
    const unsigned at = out->Count();
    out->SetCount(0, at + count * 4);
    // Decoding goes through an aligned array because the destination can sit at any byte offset.
    // In a bone track, for example, the first times follow three 16-bit key counts.
    std::vector<uint32_t> values(count);
    if (!ExpandUnsignedDeltaDeltaVLEToDword(values.data(), &in->p, in->end, count))
        return false;
    if (count)
        memcpy(out->Ptr() + at, values.data(), (size_t)count * 4);
    return true;
}

// Row-major 3x3 product a * b. The result is written while the inputs are still being read, so out
// must not overlap a or b.
void Multiply(const float a[9], const float b[9], float out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Writes x, y, z, w with w in q[3]. The branches derive the other parts from a large component,
// which keeps the divisor away from zero. The identity has trace 3, so s = 2 and q = (0, 0, 0, 1).
void MatrixToQuat(const float m[9], float q[4]) {
    const float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5],
                m20 = m[6], m21 = m[7], m22 = m[8];
    const float t = m00 + m11 + m22;
    if (t > 0) {
        const float s = std::sqrt(t + 1.0f);
        const float k = 0.5f / s;
        q[3] = s / 2;
        q[0] = (m12 - m21) * k;
        q[1] = (m20 - m02) * k;
        q[2] = (m01 - m10) * k;
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        const float k = s != 0 ? 0.5f / s : 0.0f;
        q[0] = s / 2;
        q[3] = (m12 - m21) * k;
        q[1] = (m01 + m10) * k;
        q[2] = (m02 + m20) * k;
    } else if (m11 > m22) {
        const float s = std::sqrt(m11 - m22 - m00 + 1.0f);
        const float k = s != 0 ? 0.5f / s : 0.0f;
        q[1] = s / 2;
        q[3] = (m20 - m02) * k;
        q[0] = (m01 + m10) * k;
        q[2] = (m12 + m21) * k;
    } else {
        const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
        const float k = s != 0 ? 0.5f / s : 0.0f;
        q[2] = s / 2;
        q[3] = (m01 - m10) * k;
        q[0] = (m02 + m20) * k;
        q[1] = (m12 + m21) * k;
    }
}

}  // namespace

// Decodes count rotation keys, each three delta-coded 16-bit angles, into count * 4 floats at
// quats, and moves the cursor past them. On failure the keys before the bad one have already been
// written.
bool MdlBloatRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                          float* quats) {
    // Each axis has its own running value, and each delta is applied to the previous key's value.
    // The first key starts from 0, which stands for the angle -pi and not for no rotation.
    uint16_t prev[3] = {0, 0, 0};
    float last[4] = {};
    for (uint32_t i = 0; i < count; ++i) {
        float angle[3];
        for (int a = 0; a < 3; ++a) {
            if (!ExpandSignedDeltaVLEToWord(cursor, end, &prev[a], prev[a]))
                return false;
            // Maps the 16-bit range onto a full turn: 0 gives -pi, 65535 gives +pi, and 32768
            // lands within about 0.00005 of zero.
            angle[a] = (float)prev[a] * 9.5875264e-5f - 3.1415927f;
        }
        const float cx = std::cos(angle[0]), sx = std::sin(angle[0]);
        const float cy = std::cos(angle[1]), sy = std::sin(angle[1]);
        const float cz = std::cos(angle[2]), sz = std::sin(angle[2]);
        const float rx[9] = {1, 0, 0, 0, cx, sx, 0, -sx, cx};
        const float ry[9] = {cy, 0, -sy, 0, 1, 0, sy, 0, cy};
        const float rz[9] = {cz, sz, 0, -sz, cz, 0, 0, 0, 1};
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        float m1[9], m2[9], m[9];
        // The order x, then y, then z is part of the format. Matrix products do not commute, so
        // changing it yields different rotations from the same angles.
        Multiply(identity, rx, m1);
        Multiply(m1, ry, m2);
        Multiply(m2, rz, m);
        float q[4];
        MatrixToQuat(m, q);
        const float magSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Written as a negated <= so that a NaN, which fails every comparison, is rejected along
        // with lengths that are off.
        if (!(std::fabs(magSq - 1.0f) <= 0.1f)) {
            LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: rotation key %u is not of unit length", i);
            return false;
        }
        // q and -q are the same rotation. The first key gets a non-negative w, and each later key
        // takes the sign whose dot product with the key before it is not negative, so neighbouring
        // keys stay on the same side and blending between them takes the short way.
        const bool negate = i == 0 ? q[3] < 0
                                   : q[0] * last[0] + q[1] * last[1] + q[2] * last[2] +
                                             q[3] * last[3] <
                                         0;
        if (negate)
            for (float& v : q)
                v = -v;
        memcpy(last, q, sizeof q);
        memcpy(quats + (size_t)i * 4, q, sizeof q);
    }
    return true;
}

namespace {

// Bone tracks: slots of `headBytes` header bytes for every track first, then
// each track. Rotation keys only for bones.
bool KeyTracks(In* in, uint32_t count, bool bones, TArray<uint8_t>* out) {
    const unsigned headBytes = bones ? 16 : 20;
    const unsigned slots = out->Count();
    // Tests the least space that count tracks can take, their headers plus two or three 16-bit key
    // counts, before the output grows, so an absurd count is refused without a huge allocation.
    if (!in->Has((uint64_t)count * (headBytes + (bones ? 6 : 4))))
        return false;
    out->SetCount(0, slots + count * headBytes);
    for (uint32_t t = 0; t < count; ++t) {
        if (!in->Has(headBytes))
            return false;
        // The slot address is worked out anew for each track because the appends below can move
        // the output buffer.
        memcpy(out->Ptr() + slots + t * headBytes, in->p, headBytes);
        in->p += headBytes;
        // keys[1] stays 0 for tracks that are not bones, since neither the stored nor the bloated
        // form holds a rotation count for them.
        uint16_t keys[3] = {0, 0, 0};
        if (!in->Half(&keys[0]) || (bones && !in->Half(&keys[1])) || !in->Half(&keys[2]))
            return false;
        Put16(out, keys[0]);
        if (bones)
            Put16(out, keys[1]);
        Put16(out, keys[2]);
        if (!Times(in, keys[0], out) || !in->Copy((uint64_t)keys[0] * 12, out))
            return false;
        if (bones) {
            if (!Times(in, keys[1], out))
                return false;
            std::vector<float> quats((size_t)keys[1] * 4);
            if (!MdlBloatRotationKeys(&in->p, in->end, keys[1], quats.data()))
                return false;
            ByteArrayAppend(out, quats.data(), keys[1] * 16);
        }
        if (!Times(in, keys[2], out) || !in->Copy((uint64_t)keys[2] * 12, out))
            return false;
    }
    return true;
}

// Records {u32 hash, u32 n, n x (times? 4 : 0) + n x valueBytes}.
bool HashTracks(In* in, uint32_t count, bool times, unsigned valueBytes, TArray<uint8_t>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash, n;
        if (!in->Word(&hash) || !in->Word(&n))
            return false;
        MdlbloatskelPut32(out, hash);
        MdlbloatskelPut32(out, n);
        if (!in->Copy((uint64_t)n * ((times ? 4 : 0) + valueBytes), out))
            return false;
    }
    return true;
}

// Steps over what HashTracks wrote. The times and valueBytes arguments have to match the ones used
// there for the same section.
bool SkipHashTracks(In* in, uint32_t count, bool times, unsigned valueBytes) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash, n;
        if (!in->Word(&hash) || !in->Word(&n) || !in->Skip((uint64_t)n * ((times ? 4 : 0) + valueBytes)))
            return false;
    }
    return true;
}

// Steps over the output of KeyTracks: the headers together first, then the tracks. Keys of the
// first and last set take 4 + 12 = 16 bytes and rotation keys 4 + 16 = 20, so key counts 2, 3 and
// 1 skip 16 * 3 + 20 * 3 = 108 bytes.
bool SkipKeyTracks(In* in, uint32_t count, bool bones) {
    const unsigned headBytes = bones ? 16 : 20;
    if (!in->Skip((uint64_t)count * headBytes))
        return false;
    for (uint32_t t = 0; t < count; ++t) {
        uint16_t p = 0, r = 0, s = 0;
        if (!in->Half(&p) || (bones && !in->Half(&r)) || !in->Half(&s) ||
            !in->Skip(16ull * (p + s) + 20ull * r))
            return false;
    }
    return true;
}

// One skeleton taking part in the merge. The byte pointers are borrowed: for an animation file
// they lead into the locked chunk, for the skeleton being expanded into local arrays. There is no
// destructor, so a copy shares the handles and exactly one of the copies may go to ReleaseSource.
struct Source {
    std::wstring name;
    HFile file = nullptr;
    HRiff riff = nullptr;
    const void* fileData = nullptr;
    bool chunkLocked = false;
    // Position in the source list, written into byte 0 of each sequence taken from this source.
    // The skeleton being expanded is 0.
    unsigned skelIndex = 0;
    // Stays null for the skeleton being expanded, whose header fields are read from the stored
    // data instead.
    const uint8_t* header = nullptr;  // 88 bytes
    uint32_t markCount = 0;
    const uint8_t* markTimes = nullptr;
    const uint8_t* markTags = nullptr;
    uint32_t sequenceCount = 0;
    const uint8_t* sequences = nullptr;  // 23-byte records
};

// Undoes OpenAnimFile in reverse, including one that stopped halfway, which is why the locks are
// tested first. The riff lies in place over the locked file bytes, so it is closed before they are
// unlocked.
void ReleaseSource(Source* s) {
    if (s->chunkLocked)
        RiffChunkUnlock(s->riff, 4001);
    HandleCloseSafe(s->riff);
    if (s->fileData)
        FileHandleUnlock(s->file, s->fileData);
    HandleCloseSafe(s->file);
    *s = Source{};
}

// Walks a bloated skeleton chunk, recording where its parts begin.
bool ParsePartialSkeleton(const uint8_t* data, unsigned bytes, Source* s) {
    In in{data, data + bytes};
    if (!in.Has(88))
        return false;
    const uint8_t* h = data;
    s->header = h;
    const uint32_t flags = MdlRead32(h + 8);
    // The 88 bytes are the 44 stored header bytes and the 44 added for section counts.
    in.p += 88;
    if (!in.Skip(16ull * MdlRead32(h + 20)))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_ACTION_POINTS) && !in.Skip(24ull * MdlRead32(h + 52)))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_BONES) && !SkipKeyTracks(&in, MdlRead32(h + 44), true))
        return false;
    if (flags & MDLBLOATSKEL_SKEL_VIS_TRACKS) {
        for (uint32_t i = 0, n = MdlRead32(h + 56); i < n; ++i) {
            uint32_t gate, keys, parity;
            if (!in.Word(&gate) || !in.Word(&keys) || !in.Word(&parity))
                return false;
            if (keys > 65535) {
                LogMsgA(LOG_DIAGNOSTIC, "PartialSkeleton decomp error");
                return false;
            }
            if (!in.Skip(4ull * keys))
                return false;
        }
    }
    // Marks are stored as two columns, all 4-byte times and then all 1-byte tags, hence 5 bytes
    // each. No flag is tested, since the count is 0 when there are none.
    s->markCount = MdlRead16(h + 60);
    s->markTimes = in.p;
    s->markTags = in.p + 4 * s->markCount;
    if (!in.Skip(5ull * s->markCount))
        return false;
    s->sequenceCount = MdlRead32(h + 24);
    s->sequences = in.p;
    if (!in.Skip(23ull * s->sequenceCount))
        return false;
    if (flags & MDLBLOATSKEL_SKEL_DEFORMERS) {
        for (uint32_t i = 0, n = MdlRead16(h + 82); i < n; ++i) {
            uint32_t w[4];
            for (uint32_t& v : w)
                if (!in.Word(&v))
                    return false;
            if (!in.Skip(4ull * w[3]))
                return false;
        }
    }
    // Sound events take 22 bytes, a 4-byte sequence index and an 18-byte record, as
    // BindSoundEvents writes them. The 12-byte file entries follow.
    if (!in.Skip(22ull * MdlRead32(h + 64) + 12ull * MdlRead32(h + 68)))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_VECTOR_TRACKS) && !SkipKeyTracks(&in, MdlRead32(h + 72), false))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_COLOR_TRACKS) && !SkipHashTracks(&in, MdlRead16(h + 80), true, 4))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_RECORDS_400) && !SkipHashTracks(&in, h[84], false, 8))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_FLOAT_TRACKS) && !SkipHashTracks(&in, h[85], true, 4))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_BYTE_TRACKS) && !SkipHashTracks(&in, h[86], true, 1))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_VEC4_TRACKS) && !SkipHashTracks(&in, h[87], true, 16))
        return false;
    if ((flags & MDLBLOATSKEL_SKEL_SPAWNS) && !in.Skip(12ull * MdlRead16(h + 62)))
        return false;
    // The walk has to end exactly at the end of the chunk. Left-over bytes mean that the counts or
    // flags do not describe this data.
    return in.p == in.end;
}

bool IsIdPath(const wchar_t* path) {
    return ExtractArchiveFileId(path, nullptr) != 0;
}

// Compares paths without regard to ASCII case or slash direction. Other letters must match exactly
// and parts such as ".." are not resolved, so two spellings of one file can still count as
// different.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z')
            x = (wchar_t)(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z')
            y = (wchar_t)(y - L'A' + L'a');
        if (x == L'/')
            x = L'\\';
        if (y == L'/')
            y = L'\\';
        if (x != y)
            return false;
    }
    return true;
}

// Archive ids and absolute paths are taken as they are. A relative name is joined to the directory
// of base, the file that lists it, and not to the working directory.
void Resolve(const wchar_t* name, const wchar_t* base, wchar_t out[MAX_PATH_CHARS]) {
    if (IsIdPath(name) || !PathIsRelative(name)) {
        wcsncpy(out, name, MAX_PATH_CHARS - 1);
        // wcsncpy writes no terminator when the name fills the space, so one is set by hand.
        out[MAX_PATH_CHARS - 1] = 0;
        return;
    }
    wchar_t dir[MAX_PATH_CHARS];
    PathGetDirectory(dir, base, MAX_PATH_CHARS);
    PathCombine(out, dir, name, MAX_PATH_CHARS);
}

// Opens a stream (2: bloated, 0: stored) of an archive id or a disk file and
// locks it.
bool OpenLocked(const wchar_t* resolved, uint32_t stream, HFile* file, const void** data,
                unsigned* bytes) {
    *file = nullptr;
    *data = nullptr;
    *bytes = 0;
    if (const uint32_t fileId = ExtractArchiveFileId(resolved, nullptr)) {
        *file = MdlOpenStream(fileId, stream, FILE_OPEN_READ);
        if (!*file) {
            LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: unable to find anim file 0x%x", fileId);
            return false;
        }
    } else {
        if (stream)
            return false;  // a disk file has only its bloated form
        *file = FileHandleOpen(resolved, FILE_OPEN_READ);
        if (!*file) {
            LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: unable to find anim file %S", resolved);
            return false;
        }
    }
    *data = FileHandleLock(*file, bytes);
    if (!*bytes) {
        LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: unable to lock file %x",
                ExtractArchiveFileId(resolved, nullptr));
        FileHandleUnlock(*file, *data);
        *data = nullptr;
        HandleClose(*file);
        *file = nullptr;
        return false;
    }
    return true;
}

// Fills s from the bloated chunk of an animation file. After a false result s may still hold a
// file, a riff or a lock, so the caller has to pass it to ReleaseSource either way.
bool OpenAnimFile(const wchar_t* resolved, Source* s) {
    unsigned bytes = 0;
    // A disk file is opened with stream 0 because OpenLocked refuses any other for it, although
    // its contents are read as the bloated form.
    if (!OpenLocked(resolved, IsIdPath(resolved) ? 2 : 0, &s->file, &s->fileData, &bytes))
        return false;
    if (!RiffGetType(bytes, s->fileData)) {
        LogMsgA(LOG_DIAGNOSTIC, "failed to create riff");
        return false;
    }
    s->riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, s->fileData);
    unsigned chunkBytes = 0;
    const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkLock(s->riff, 4001, &chunkBytes));
    if (!chunk)
        return false;
    // Set only once the lock has succeeded, so ReleaseSource does not unlock a chunk that was not
    // locked.
    s->chunkLocked = true;
    return ParsePartialSkeleton(chunk, chunkBytes, s);
}

// State shared by the recursive walk through AddAnimFiles and WalkStored. The pointers refer to
// data of the MdlBloatSkeleton call, and the signatures and bone count are those each animation
// file has to match.
struct Merge {
    const wchar_t* relativeTo;
    uint32_t modelSignature, visSignature, boneCount;
    std::vector<Source>* sources;
    uint32_t* animCount;
    TArray<uint8_t>* animNames;
    std::vector<std::wstring> path;  // the files being walked, for cycles
};

bool AddAnimFiles(const wchar_t* fileName, HRiff container, Merge* m);

// Walks the references of a stored file; false breaks the skeleton.
bool WalkStored(const wchar_t* resolved, Merge* m) {
    HFile file = nullptr;
    const void* data = nullptr;
    unsigned bytes = 0;
    if (IsIdPath(resolved)) {
        if (!OpenLocked(resolved, 0, &file, &data, &bytes))
            return true;
    } else {
        return true;  // a disk animation file carries no stored form
    }
    bool ok = true;
    if (RiffGetType(bytes, data)) {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        ok = AddAnimFiles(resolved, riff, m);
        HandleClose(riff);
    } else {
        LogMsgA(LOG_DIAGNOSTIC, "failed to create riff");
    }
    FileHandleUnlock(file, data);
    HandleClose(file);
    return ok;
}

// Goes depth first: a file becomes a source before the files it names, and that order later
// decides which one wins a duplicate id. A broken list, a cycle or too many sources returns false
// and fails the whole skeleton, whereas a file that does not load or match is logged and passed
// over.
bool AddAnimFiles(const wchar_t* fileName, HRiff container, Merge* m) {
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(container, MDL_STORED_ANIM_FILES, &bytes));
    if (!data)
        return true;
    bool ok = true;
    // The chunk is a format word of 1, a count and then zero-terminated names. Any other format
    // word, or a count of 0, is treated as no animation files and not as an error.
    if (bytes >= 8 && MdlRead32(data) == 1 && MdlRead32(data + 4)) {
        const uint32_t count = MdlRead32(data + 4);
        // Strings are read as UTF-16 from possibly unaligned bytes.
        const uint8_t* p = data + 8;
        const uint8_t* end = data + bytes;
        m->path.push_back(fileName);
        for (uint32_t i = 0; ok && i < count; ++i) {
            std::wstring listed;
            bool terminated = false;
            while (end - p >= 2) {
                const wchar_t c = (wchar_t)MdlRead16(p);
                p += 2;
                if (!c) {
                    terminated = true;
                    break;
                }
                listed.push_back(c);
            }
            if (!terminated || listed.empty() || listed.size() >= MAX_PATH_CHARS) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: animation file list is broken");
                ok = false;
                break;
            }
            const bool idPath = IsIdPath(listed.c_str());
            // A disk name has to be relative, and the file listing it must itself be an absolute
            // disk path, as otherwise there is no directory to resolve it against. An archive file
            // can therefore list only archive ids.
            if (!idPath && (!PathIsRelative(listed.c_str()) || IsIdPath(fileName) ||
                            PathIsRelative(fileName))) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: animation file %S must be a relative path",
                        listed.c_str());
                ok = false;
                break;
            }
            wchar_t resolved[MAX_PATH_CHARS];
            Resolve(listed.c_str(), fileName, resolved);
            bool cycle = false;
            // Compares with the files now being walked, not with all sources. Two branches may
            // both name a file, which then becomes two sources, but a file leading back to itself
            // would recurse without end.
            for (const std::wstring& walked : m->path)
                cycle = cycle || SameFile(walked, resolved);
            if (cycle) {
                FileRef ref;
                FileRefInit(&ref, resolved);
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: animation file %S names itself", ref.Str());
                ok = false;
                break;
            }
            if (m->sources->size() >= MAX_SOURCES) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: more than %u skeleton sources", MAX_SOURCES);
                ok = false;
                break;
            }
            Source s;
            bool opened = OpenAnimFile(resolved, &s);
            // The header is read only after a successful open, since it is null when the parse did
            // not get that far. Equal bone counts and signatures are required before the file's
            // sequences may be used with this model.
            if (!opened) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: Parse error");
            } else if (MdlRead32(s.header + 12) != m->modelSignature) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: Model signatures differ");
                opened = false;
            } else if (MdlRead32(s.header + 44) != m->boneCount) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: Animation counts differ");
                opened = false;
            } else if (MdlRead32(s.header + 16) != m->visSignature) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: Vis signatures differ");
                opened = false;
            }
            if (!opened) {
                LogMsgA(LOG_DIAGNOSTIC, "failed to combine skeleton %S", resolved);
                ReleaseSource(&s);
                continue;
            }
            s.name = listed;
            // Taken before the push, so it equals the position the entry is about to get. The
            // merge relies on the two being the same.
            s.skelIndex = (unsigned)m->sources->size();
            // Raised only for accepted files, together with one name added to animNames, so the
            // count and the list of names stay in step.
            ++*m->animCount;
            // An archive id is recorded as listed. A disk path is rewritten relative to the model
            // being expanded when that model has an absolute path and the conversion succeeds;
            // otherwise the listed text stands.
            std::wstring entry = listed;
            if (!idPath) {
                wchar_t relative[MAX_PATH_CHARS];
                if (!PathIsRelative(m->relativeTo) &&
                    PathMakeRelative(relative, 0, m->relativeTo, PATH_RELATIVE_WHOLE, resolved,
                                     MAX_PATH_CHARS))
                    entry = relative;
            }
            for (wchar_t c : entry)
                Put16(m->animNames, (uint16_t)c);
            Put16(m->animNames, 0);
            // The copy takes over the handles, so s is not released here. The push comes before
            // the walk so that nested files get later indexes.
            m->sources->push_back(s);
            ok = WalkStored(resolved, m);
        }
        // The breaks above leave only the loop, so each push is matched by this pop and by the
        // chunk unlock below.
        m->path.pop_back();
    }
    RiffChunkUnlock(container, MDL_STORED_ANIM_FILES);
    return ok;
}

// One sequence that is a candidate for the merge. skel points into the source vector, so these are
// built only after the list of sources has stopped growing.
struct SeqInfo {
    const Source* skel;
    unsigned position;
    uint32_t sequence;
    const uint8_t* record;  // 23 bytes
};

// Binds the stored sound events to the sequences and appends the bloated
// block; header offsets 64 and 68 get the counts.
void BindSoundEvents(const wchar_t* name, uint32_t sequenceCount, const uint8_t* sequences,
                     const TArray<uint8_t>& events, uint32_t eventCount, uint32_t fileCount,
                     TArray<uint8_t>* output, unsigned header) {
    struct Kept {
        uint32_t index;
        int32_t time;
        uint8_t record[18];
    };
    std::vector<Kept> kept;
    FileRef ref;
    FileRefInit(&ref, name);
    for (uint32_t i = 0; i < eventCount; ++i) {
        const uint8_t* e = events.Ptr() + i * 21;
        const int32_t time = (int32_t)MdlRead32(e);
        const uint32_t id = MdlRead32(e + 4);
        const uint32_t occurrence = MdlRead16(e + 8);
        uint32_t low = 0, high = sequenceCount;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            if (MdlRead32(sequences + mid * 23 + 1) < id)
                low = mid + 1;
            else
                high = mid;
        }
        // low is the first sequence with this id or a greater one, and the occurrence selects
        // among equal ids. With ids 5, 7, 7, 9, id 7 and occurrence 1 give index 2; occurrence 2
        // gives index 3, whose id is 9, so the event is dropped. The sum is 64-bit so it cannot
        // wrap.
        const uint64_t index = (uint64_t)low + occurrence;
        Kept k{};
        const uint32_t path = e[10];
        if (index < sequenceCount && MdlRead32(sequences + index * 23 + 1) == id) {
            k.index = (uint32_t)index;
            k.time = time;
        } else if (id == MDL_SOUND_EVENT_UNBOUND) {
            // Lies past the last index a merge can give, as a merge keeps at most 65535 sequences,
            // so unbound events then sort to the end. They share time 0 and so keep their stored
            // order.
            k.index = 65536;
            k.time = 0;
        } else {
            LogMsgA(LOG_DIAGNOSTIC, "Model (%S): Sound effect missing sequence %u:%u", ref.Str(), id,
                    occurrence);
            continue;
        }
        // The 18 bytes are the time, the path byte widened to 32 bits and the 10 bytes that follow
        // it in the stored event.
        memcpy(k.record, &k.time, 4);
        memcpy(k.record + 4, &path, 4);
        memcpy(k.record + 8, e + 11, 10);
        kept.push_back(k);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.index != b.index ? a.index < b.index : a.time < b.time;
    });
    // Indexes form one column and the records another, so both loops have to run over the same
    // sorted order.
    for (const Kept& k : kept)
        MdlbloatskelPut32(output, k.index);
    for (const Kept& k : kept)
        ByteArrayAppend(output, k.record, 18);
    ByteArrayAppend(output, events.Ptr() + eventCount * 21, fileCount * 12);
    // Counts the events kept, which can be fewer than were stored. ParsePartialSkeleton uses this
    // number to find the sections that follow.
    MdlbloatskelSet32(output, header + 64, (uint32_t)kept.size());
    MdlbloatskelSet32(output, header + 68, fileCount);
}

}  // namespace

// Appends the bloated skeleton to output. Data of 4 bytes or less means no skeleton and succeeds
// with nothing appended. On failure the bytes appended so far stay in output and cylinders, so the
// caller must discard them.
bool MdlBloatSkeleton(const uint8_t* cursor, const uint8_t* end, TArray<uint8_t>* output,
                      const wchar_t* name, uint32_t* classFlags, uint32_t* cylinderCount,
                      HRiff source, TArray<uint8_t>* cylinders, uint32_t* animCount,
                      TArray<uint8_t>* animNames) {
    *classFlags = 0;
    *cylinderCount = 0;
    if (end - cursor <= 4)
        return true;
    In in{cursor, end};
    if (!in.Has(44) || MdlRead32(cursor) != MDL_FORMAT_VERSION)
        return false;
    // Start of the header within output, which may already hold other data. Later header writes
    // are relative to this offset, because the buffer moves as it grows.
    const unsigned h = output->Count();
    in.Copy(44, output);
    static const uint8_t zeros[44] = {};
    // Makes room for the section counts. Sections without a flag leave their counts at zero, and
    // the parser depends on that.
    ByteArrayAppend(output, zeros, sizeof zeros);
    const uint32_t flags = MdlRead32(cursor + 8);
    *classFlags = MdlRead32(cursor + 28);
    const uint32_t cylinderTotal = MdlRead32(cursor + 20);
    // Kept before Copy moves the cursor, because the same bytes are appended a second time to
    // cylinders.
    const uint8_t* cyl = in.p;
    if (!in.Copy(16ull * cylinderTotal, output))
        return false;
    ByteArrayAppend(cylinders, cyl, cylinderTotal * 16);
    *cylinderCount = cylinderTotal;

    uint32_t count = 0;
    if (flags & MDLBLOATSKEL_SKEL_ACTION_POINTS) {
        if (!in.Word(&count) || !in.Copy(24ull * count, output))
            return false;
        MdlbloatskelSet32(output, h + 52, count);
    }
    // The stored order is not the output order: colour tracks come before vector tracks when
    // stored and after them when bloated, and vis tracks move from near the end to just behind the
    // bones. Each section therefore waits here until it can be appended in its place.
    TArray<uint8_t> bones, marks, sequences, deformers, sounds, colours, vectors, floats, bytes4,
        vec4s, spawns, visTracks, records;
    for (TArray<uint8_t>* a : {&bones, &marks, &sequences, &deformers, &sounds, &colours, &vectors,
                               &floats, &bytes4, &vec4s, &spawns, &visTracks, &records})
        a->SetChunkSize(256);
    uint32_t boneCount = 0, markCount = 0, eventCount = 0, fileCount = 0;
    if (flags & MDLBLOATSKEL_SKEL_BONES) {
        uint32_t pop;
        if (!in.Word(&boneCount) || !in.Word(&pop) || !KeyTracks(&in, boneCount, true, &bones))
            return false;
        MdlbloatskelSet32(output, h + 44, boneCount);
        MdlbloatskelSet32(output, h + 48, pop);
    }
    if (flags & SKEL_TIME_MARKS) {
        // The limit comes from the 16-bit header field that holds the count. The sections below
        // are checked against the width of their own field in the same way.
        if (!in.Word(&markCount) || markCount > 0xFFFF || !in.Copy(5ull * markCount, &marks))
            return false;
        MdlbloatskelSet16(output, h + 60, markCount);
    }
    const uint32_t sequenceCount = MdlRead32(cursor + 24);
    // A skeleton without sequences is refused. The length test covers all records at once, so the
    // loop below needs no further checks.
    if (!sequenceCount || !in.Has(22ull * sequenceCount))
        return false;
    for (uint32_t i = 0; i < sequenceCount; ++i, in.p += 22) {
        uint8_t r[23];
        // The added first byte is the source index, 0 for this skeleton. It makes the record 23
        // bytes instead of 22, and the last two 4-byte fields change places.
        r[0] = 0;
        memcpy(r + 1, in.p, 14);        // id, start, end, first mark, stop mark
        memcpy(r + 15, in.p + 18, 4);   // loopStart
        memcpy(r + 19, in.p + 14, 4);   // extra
        ByteArrayAppend(&sequences, r, 23);
    }
    if (flags & MDLBLOATSKEL_SKEL_DEFORMERS) {
        if (!in.Word(&count) || !count || count > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // The 16 bytes are tested first because the length of the rest is read from offset 12
            // before Copy can check anything.
            if (!in.Has(16) || !in.Copy(16 + 4ull * MdlRead32(in.p + 12), &deformers))
                return false;
        }
        MdlbloatskelSet16(output, h + 82, count);
    }
    if (flags & SKEL_SOUNDS) {
        uint32_t word;
        if (!in.Word(&word) || !in.Word(&fileCount))
            return false;
        eventCount = word & 0xFFFF;
        // Bit 16 selects the event width and the low 16 bits are the count, so 0x10003 means three
        // events of 21 bytes.
        const bool wide = (word & 0x10000) != 0;
        if (!in.Has((uint64_t)eventCount * (wide ? 21 : 20) + 12ull * fileCount))
            return false;
        for (uint32_t i = 0; i < eventCount; ++i) {
            if (wide) {
                in.Copy(21, &sounds);
            } else {
                // The narrow form has a one-byte occurrence. Widening it to two turns 8 + 1 + 11 =
                // 20 bytes into 21, so BindSoundEvents has a single layout to read.
                ByteArrayAppend(&sounds, in.p, 8);
                Put16(&sounds, in.p[8]);
                ByteArrayAppend(&sounds, in.p + 9, 11);
                in.p += 20;
            }
        }
        in.Copy(12ull * fileCount, &sounds);
    }
    if (flags & MDLBLOATSKEL_SKEL_COLOR_TRACKS) {
        if (!in.Word(&count) || count > 0xFFFF || !HashTracks(&in, count, true, 4, &colours))
            return false;
        MdlbloatskelSet16(output, h + 80, count);
    }
    if (flags & MDLBLOATSKEL_SKEL_VECTOR_TRACKS) {
        uint32_t second;
        if (!in.Word(&count) || !in.Word(&second) || !KeyTracks(&in, count, false, &vectors))
            return false;
        MdlbloatskelSet32(output, h + 72, count);
        MdlbloatskelSet32(output, h + 76, second);
    }
    if (flags & MDLBLOATSKEL_SKEL_FLOAT_TRACKS) {
        // The track count goes into a single header byte, so 255 is the most that can be recorded.
        if (!in.Word(&count) || count > 255 || !HashTracks(&in, count, true, 4, &floats))
            return false;
        (*output)[h + 85] = (uint8_t)count;
    }
    if (flags & MDLBLOATSKEL_SKEL_BYTE_TRACKS) {
        if (!in.Word(&count) || count > 255 || !HashTracks(&in, count, true, 1, &bytes4))
            return false;
        (*output)[h + 86] = (uint8_t)count;
    }
    if (flags & MDLBLOATSKEL_SKEL_VEC4_TRACKS) {
        if (!in.Word(&count) || count > 255 || !HashTracks(&in, count, true, 16, &vec4s))
            return false;
        (*output)[h + 87] = (uint8_t)count;
    }
    if (flags & MDLBLOATSKEL_SKEL_SPAWNS) {
        if (!in.Word(&count) || count > 0xFFFF || !in.Has(6ull * count))
            return false;
        // Stored as three columns: count words, count bytes and count more bytes. The words stay
        // together, while the bytes are widened to 32 bits and paired up. With count 2, bytes 8 to
        // 11 come out in the order 8, 10, 9, 11, and each entry grows from 6 bytes to 12.
        ByteArrayAppend(&spawns, in.p, count * 4);
        for (uint32_t i = 0; i < count; ++i) {
            MdlbloatskelPut32(&spawns, in.p[count * 4 + i]);
            MdlbloatskelPut32(&spawns, in.p[count * 5 + i]);
        }
        in.p += 6 * count;
        MdlbloatskelSet16(output, h + 62, count);
    }
    if (flags & MDLBLOATSKEL_SKEL_VIS_TRACKS) {
        if (!in.Word(&count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // The key count sits at offset 4 of the 12-byte head, so the head is tested before it
            // is read. ParsePartialSkeleton enforces the same limit of 65535 keys.
            if (!in.Has(12) || MdlRead32(in.p + 4) > 65535 ||
                !in.Copy(12 + 4ull * MdlRead32(in.p + 4), &visTracks))
                return false;
        }
        MdlbloatskelSet32(output, h + 56, count);
    }
    if (flags & MDLBLOATSKEL_SKEL_RECORDS_400) {
        if (!in.Word(&count) || count > 255 || !HashTracks(&in, count, false, 8, &records))
            return false;
        (*output)[h + 84] = (uint8_t)count;
    }
    // The sections must use up the stored data exactly, so a wrong count or flag shows up here at
    // the latest.
    if (in.p != in.end)
        return false;
    // Checked before any animation file is opened, while returning directly leaves nothing to
    // release.
    for (uint32_t i = 0; i < sequenceCount; ++i) {
        if (!MdlRead32(sequences.Ptr() + i * 23 + 1)) {
            LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: sequence %u has the id 0", i);
            return false;
        }
    }

    // The sources: this skeleton, then the animation files.
    std::vector<Source> sources(1);
    {
        // Points into marks and sequences, which must not change until the merge is over. The
        // handles stay null, so releasing this entry has no lock to undo.
        Source& own = sources[0];
        own.name = name;
        own.markCount = markCount;
        own.markTimes = marks.Ptr();
        own.markTags = marks.Ptr() + markCount * 4;
        own.sequenceCount = sequenceCount;
        own.sequences = sequences.Ptr();
    }
    *animCount = 0;
    Merge merge{name, MdlRead32(cursor + 12), MdlRead32(cursor + 16), boneCount, &sources,
                animCount, animNames, {}};
    // From here on failures are carried in ok instead of returning, so that control reaches the
    // loop that releases the sources.
    bool ok = AddAnimFiles(name, source, &merge);

    TArray<uint8_t> mergedSequences, mergedMarks;
    uint32_t mergedCount = sequenceCount, mergedMarkCount = markCount;
    // Without animation files the stored sequences and marks are used as they are and keep their
    // order.
    if (ok && sources.size() > 1) {
        // Collect, sort by id then source, keep the lowest source per id.
        std::vector<SeqInfo> info;
        for (unsigned s = 0; s < sources.size(); ++s) {
            const Source& src = sources[s];
            for (uint32_t i = 0; i < src.sequenceCount; ++i) {
                const uint8_t* r = src.sequences + i * 23;
                // A nonzero first byte marks a sequence that the file had itself merged in from
                // another source. It is left out here, as WalkStored follows the references of
                // archive files and takes such sequences from where they come from.
                if (r[0])
                    continue;
                const uint32_t id = MdlRead32(r + 1);
                if (!id) {
                    LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: sequence %u has the id 0", i);
                    ok = false;
                }
                info.push_back({&src, s, id, r});
            }
        }
        // Several sequences of one source may share an id, and the stable sort keeps them in their
        // order. Sound events pick among them by occurrence, so a reordering would bind sounds to
        // the wrong one.
        std::stable_sort(info.begin(), info.end(), [](const SeqInfo& a, const SeqInfo& b) {
            return a.sequence != b.sequence ? a.sequence < b.sequence : a.position < b.position;
        });
        std::vector<SeqInfo> keptInfo;
        // Keeps an entry if its id is new or if it comes from the same source as the last one
        // kept. For id 7 from sources 0, 0 and 2, both entries of source 0 stay and that of source
        // 2 is dropped.
        for (size_t i = 0; i < info.size(); ++i)
            if (i == 0 || info[i].sequence != info[i - 1].sequence ||
                info[i].position == keptInfo.back().position)
                keptInfo.push_back(info[i]);
        // The list is sorted by id, so the cut removes the highest ids. This is logged but does
        // not fail the skeleton.
        if (keptInfo.size() > 65535) {
            LogMsgA(LOG_DIAGNOSTIC, "skeleton exceeds maximum sequences after combination");
            keptInfo.resize(65535);
        }
        // Sequences with their new marks, then the marks.
        uint32_t r = 0;
        TArray<uint8_t> times, tags;
        for (const SeqInfo& k : keptInfo) {
            const uint8_t* rec = k.record;
            // first and stop delimit a half-open range in the marks of the entry's own source. The
            // merged marks are a new list, so the range is copied and renumbered from r: with r =
            // 10, the range 3 to 5 becomes 10 to 12. Both ends are single bytes, which limits the
            // merged list to 255 marks.
            const uint32_t first = rec[13], stop = rec[14];
            if (first > stop || stop > k.skel->markCount || r + (stop - first) > 255) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: time marks of sequence %u do not fit",
                        k.sequence);
                ok = false;
                break;
            }
            uint8_t out[23];
            out[0] = (uint8_t)k.skel->skelIndex;
            memcpy(out + 1, rec + 1, 12);
            out[13] = (uint8_t)r;
            out[14] = (uint8_t)(r + (stop - first));
            memcpy(out + 15, rec + 15, 8);
            ByteArrayAppend(&mergedSequences, out, 23);
            ByteArrayAppend(&times, k.skel->markTimes + first * 4, (stop - first) * 4);
            ByteArrayAppend(&tags, k.skel->markTags + first, stop - first);
            r += stop - first;
        }
        // Times and tags are gathered separately because the layout wants the whole column of
        // times before the tags.
        ByteArrayAppend(&mergedMarks, times.Ptr(), times.Count());
        ByteArrayAppend(&mergedMarks, tags.Ptr(), tags.Count());
        mergedCount = (uint32_t)keptInfo.size();
        mergedMarkCount = r;
    }
    if (ok) {
        ByteArrayAppend(output, bones.Ptr(), bones.Count());
        ByteArrayAppend(output, visTracks.Ptr(), visTracks.Count());
        const bool merged = sources.size() > 1;
        const TArray<uint8_t>& m = merged ? mergedMarks : marks;
        const TArray<uint8_t>& s = merged ? mergedSequences : sequences;
        ByteArrayAppend(output, m.Ptr(), m.Count());
        ByteArrayAppend(output, s.Ptr(), s.Count());
        // Merging may have changed both counts, so the values copied or set earlier are
        // overwritten with the final ones.
        MdlbloatskelSet16(output, h + 60, mergedMarkCount);
        MdlbloatskelSet32(output, h + 24, mergedCount);
        ByteArrayAppend(output, deformers.Ptr(), deformers.Count());
        // Runs on the final sequence list, since the indexes it writes refer to positions there
        // and not in the stored list.
        BindSoundEvents(name, mergedCount, s.Ptr(), sounds, eventCount, fileCount, output, h);
    }
    // Reached on success and on failure alike. The merged arrays hold copies by now, so nothing
    // still needs the file memory.
    for (Source& s : sources)
        ReleaseSource(&s);
    if (!ok)
        return false;
    // The remaining sections follow the sound block in the order ParsePartialSkeleton expects.
    ByteArrayAppend(output, vectors.Ptr(), vectors.Count());
    ByteArrayAppend(output, colours.Ptr(), colours.Count());
    ByteArrayAppend(output, records.Ptr(), records.Count());
    ByteArrayAppend(output, floats.Ptr(), floats.Count());
    ByteArrayAppend(output, bytes4.Ptr(), bytes4.Count());
    ByteArrayAppend(output, vec4s.Ptr(), vec4s.Count());
    ByteArrayAppend(output, spawns.Ptr(), spawns.Count());
    return true;
}
