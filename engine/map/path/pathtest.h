// What the path tests share: a writer of full Path chunks for hand-made
// fixtures (written from the chunk's layout, not from the reader), a walk
// over a chunk's records, and the files that tools/content/gen_map.py and
// tools/refs/pathref.py write at build time into VH_MAP_TESTDATA.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/path/pathmap.h"

namespace pathtest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t Y = 0x40000000;     // Y node reference base
constexpr uint32_t SINK = 0x80000000;  // sink node reference base

// Links left at NONE lead nowhere; the six coordinates have no default and must be set before
// Write.
struct Trap {
    uint32_t above0 = NONE, above1 = NONE, below0 = NONE, below1 = NONE;
    uint16_t portalLeft = 0xFFFF, portalRight = 0xFFFF;
    float topY, bottomY, topLeft, topRight, bottomLeft, bottomRight;
};

// Written field by field, so a portal takes nine bytes in the chunk whatever padding the struct
// has.
struct Portal {
    uint16_t count, first, otherMap, key;
    uint8_t flags;
};

struct Map {
    std::vector<std::pair<float, float>> starts, vertices;
    std::vector<Trap> traps;
    // The two makers below use 1 with a Y node as the root and 2 with a sink node.
    uint8_t rootType = 1;
    // Write puts out the inner values as they stand, so an entry must hold exactly four, and three
    // in yNodes.
    std::vector<std::vector<uint32_t>> xNodes;  // {first vertex, second vertex, left, right}
    std::vector<std::vector<uint32_t>> yNodes;  // {vertex, above, below}
    std::vector<uint32_t> sinks, refs;
    std::vector<Portal> portals;
};

struct Circle {
    float x, y, r;
};

// The defaults make a chunk without maps. Write checks nothing, so a fixture can also carry a
// wrong magic, version or link.
struct Chunk {
    uint32_t magic = 0xEEFE704C, version = 12, sequence = 1;
    Bytes startRecord = {0, 0};  // tag 7's content
    std::vector<Map> maps;
    std::vector<uint16_t> props = {0xFFFF};
    uint16_t gridWidth = 0, gridHeight = 0;
    std::vector<std::pair<uint8_t, uint16_t>> cells;  // {count, first circle}
    std::vector<Circle> circles;
    uint8_t differs = 0;
};

// Copies the bytes in the host's order, so the chunk comes out little-endian on a little-endian
// machine.
inline void Put(Bytes* b, const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b->insert(b->end(), q, q + n);
}
inline void U8(Bytes* b, uint8_t v) { b->push_back(v); }
inline void U16(Bytes* b, uint16_t v) { Put(b, &v, 2); }
inline void U32(Bytes* b, uint32_t v) { Put(b, &v, 4); }
inline void F32(Bytes* b, float v) { Put(b, &v, 4); }

// A record is a tag byte, a four-byte content size that excludes these five bytes, then the
// content. Tag 7 with {0, 0} takes seven bytes.
inline void Record(Bytes* b, uint8_t tag, const Bytes& content) {
    U8(b, tag);
    U32(b, (uint32_t)content.size());
    b->insert(b->end(), content.begin(), content.end());
}

// Three header words, then the records 7, 8, 12, 13, 14 and the empty 255 that ends the walk in
// FindRecords. Record 8 nests the maps, built in a buffer of their own because its size goes in
// front.
inline Bytes Write(const Chunk& c) {
    Bytes out;
    U32(&out, c.magic);
    U32(&out, c.version);
    U32(&out, c.sequence);
    Record(&out, 7, c.startRecord);
    Bytes maps;
    U32(&maps, (uint32_t)c.maps.size());
    // Ten records per map, in the tag order 0, 11, 1, 2, 3, 4, 5, 6, 10, 9. FindRecords counts on
    // ten, so a record added here must be added there.
    for (const Map& m : c.maps) {
        Bytes r;
        // Here the portal count comes before the ref count, though the refs' record 10 is written
        // before the portals' record 9.
        for (uint32_t v : {(uint32_t)m.starts.size(), (uint32_t)m.vertices.size(), (uint32_t)m.traps.size(),
                           (uint32_t)m.xNodes.size(), (uint32_t)m.yNodes.size(), (uint32_t)m.sinks.size(),
                           (uint32_t)m.portals.size(), (uint32_t)m.refs.size()})
            U32(&r, v);
        Record(&maps, 0, r);
        r.clear();
        for (auto& p : m.starts)
            F32(&r, p.first), F32(&r, p.second);
        Record(&maps, 11, r);
        r.clear();
        for (auto& p : m.vertices)
            F32(&r, p.first), F32(&r, p.second);
        Record(&maps, 1, r);
        r.clear();
        // 44 bytes a trapezoid: four links, two portal numbers and six floats.
        for (const Trap& t : m.traps) {
            U32(&r, t.above0), U32(&r, t.above1), U32(&r, t.below0), U32(&r, t.below1);
            U16(&r, t.portalLeft), U16(&r, t.portalRight);
            F32(&r, t.topY), F32(&r, t.bottomY), F32(&r, t.topLeft), F32(&r, t.topRight);
            F32(&r, t.bottomLeft), F32(&r, t.bottomRight);
        }
        Record(&maps, 2, r);
        Record(&maps, 3, {m.rootType});
        r.clear();
        for (auto& n : m.xNodes)
            for (uint32_t v : n)
                U32(&r, v);
        Record(&maps, 4, r);
        r.clear();
        for (auto& n : m.yNodes)
            for (uint32_t v : n)
                U32(&r, v);
        Record(&maps, 5, r);
        r.clear();
        for (uint32_t v : m.sinks)
            U32(&r, v);
        Record(&maps, 6, r);
        r.clear();
        for (uint32_t v : m.refs)
            U32(&r, v);
        Record(&maps, 10, r);
        r.clear();
        for (const Portal& p : m.portals)
            U16(&r, p.count), U16(&r, p.first), U16(&r, p.otherMap), U16(&r, p.key), U8(&r, p.flags);
        Record(&maps, 9, r);
    }
    Record(&out, 8, maps);
    Bytes r;
    U16(&r, (uint16_t)c.props.size());
    for (uint16_t p : c.props)
        U16(&r, p);
    Record(&out, 12, r);
    r.clear();
    // The record stores the grid's sides and the number of circles but no number of cells.
    U16(&r, c.gridWidth), U16(&r, c.gridHeight), U16(&r, (uint16_t)c.circles.size());
    for (auto& cell : c.cells)
        U8(&r, cell.first), U16(&r, cell.second);
    for (const Circle& k : c.circles)
        F32(&r, k.x), F32(&r, k.y), F32(&r, k.r);
    Record(&out, 13, r);
    r.clear();
    U32(&r, 0x12345678);
    U8(&r, c.differs);
    Record(&out, 14, r);
    Record(&out, 255, {});
    return out;
}

// A map of one trapezoid under one sink node as its root.
inline Map OneTrapezoid(float bottom, float top, float left, float right) {
    Map m;
    m.rootType = 2;
    Trap t;
    t.topY = top, t.bottomY = bottom, t.topLeft = left, t.topRight = right, t.bottomLeft = left,
    t.bottomRight = right;
    m.traps = {t};
    // Sink 0 leads to trapezoid 0.
    m.sinks = {0};
    return m;
}

// OneTrapezoid under two Y nodes at its top and bottom edge (through x 0):
// above the top and below the bottom the query structure finds nothing.
inline Map BoundedTrapezoid(float bottom, float top, float left, float right) {
    Map m = OneTrapezoid(bottom, top, left, right);
    m.vertices = {{0.0f, top}, {0.0f, bottom}};
    m.rootType = 1;
    // An entry is {vertex, above, below}. A point between the edges goes below node 0 to node 1,
    // above that to sink 0, and so to the trapezoid.
    m.yNodes = {{0, NONE, Y + 1}, {1, SINK + 0, NONE}};
    return m;
}

// Where each record of a chunk begins: top-level tags as (-1, tag), map
// records as (map, tag); the offset of the record's tag byte.
using RecordOffsets = std::map<std::pair<int, int>, size_t>;

// Copied rather than cast, since record fields fall on unaligned offsets. The caller makes sure
// that four bytes follow.
inline uint32_t ReadU32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Takes a well-formed chunk, as Write makes it: the sizes in it are followed as they stand. If a
// tag occurs twice, the later offset stays.
inline RecordOffsets FindRecords(const Bytes& chunk) {
    RecordOffsets out;
    // Past magic, version and sequence, four bytes apiece.
    size_t at = 12;
    while (at + 5 <= chunk.size()) {
        const int tag = chunk[at];
        const uint32_t size = ReadU32(chunk, at + 1);
        out[{-1, tag}] = at;
        if (tag == 8) {
            const uint32_t maps = ReadU32(chunk, at + 5);
            // Five bytes of record header and four of map count come before the first map record.
            size_t in = at + 9;
            for (uint32_t m = 0; m < maps; ++m)
                for (int i = 0; i < 10; ++i) {
                    out[{(int)m, chunk[in]}] = in;
                    in += 5 + ReadU32(chunk, in + 1);
                }
        }
        at += 5 + size;
        if (tag == 255)
            break;
    }
    return out;
}

// A file that can't be opened gives an empty result, the same as an empty file.
inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

inline std::string DataPath(const char* name) {
    return std::string(VH_MAP_TESTDATA) + "/" + name;
}

// The "key value..." lines of a generator's .info file.
inline std::map<std::string, std::vector<std::string>> ReadInfo(const char* name) {
    std::map<std::string, std::vector<std::string>> out;
    const Bytes text = ReadFile(DataPath(name));
    std::string line;
    // The step at i == size closes a last line that has no newline.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            std::vector<std::string> words;
            std::string word;
            // The added space ends the last word.
            for (char ch : line + " ") {
                if (ch == ' ') {
                    if (!word.empty())
                        words.push_back(word);
                    word.clear();
                } else {
                    word += ch;
                }
            }
            if (!words.empty()) {
                const std::string key = words[0];
                words.erase(words.begin());
                // A repeated key collects its values: "size 4 5" and "size 6" give 4, 5, 6.
                auto& slot = out[key];
                slot.insert(slot.end(), words.begin(), words.end());
            }
            line.clear();
        } else {
            line += (char)text[i];
        }
    }
    return out;
}

const uint32_t GUID[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

inline PathState* Import(const Bytes& chunk) {
    return PathImportData(GUID, chunk.empty() ? nullptr : chunk.data(), (uint32_t)chunk.size(), nullptr);
}

}  // namespace pathtest
