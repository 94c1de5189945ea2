#include "engine/gr/img/imgpal.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"

namespace {

// The grid over the RGB cube: 15 cells a channel. Cell c covers the channel
// values 16c to 16c + 31 (neighbours overlap by 16) and has its centre at
// 16c + 16.
constexpr int CELLS = 15;
constexpr int GRID_CELLS = CELLS * CELLS * CELLS;
// Every opaque entry sits in at most 8 cells; each empty cell gets one node.
constexpr int POOL_NODES = 256 * 8 + GRID_CELLS;
constexpr uint16_t NO_NODE = 0xFFFF;
constexpr int16_t NO_ENTRY = -1;

struct CandidateNode {
    int16_t entry;  // palette index, NO_ENTRY in an empty cell's node
    uint16_t next;  // the next node of the cell's list, or NO_NODE
};

struct InverseBuild {
    CandidateNode pool[POOL_NODES];
    uint16_t head[GRID_CELLS];  // per cell, its most recently linked node
    int used;

    void Link(int cell, int entry) {
        ASSERT(used < POOL_NODES);
        pool[used] = {(int16_t)entry, head[cell]};
        head[cell] = (uint16_t)used++;
    }
};

int ImgPalChannel(uint32_t argb, int shift) {
    return (int)((argb >> shift) & 0xFF);
}

bool IsOpaque(uint32_t argb) {
    return (argb >> 24) >= 128;
}

int Dist2(uint32_t argb, int r, int g, int b) {
    const int dr = ImgPalChannel(argb, 16) - r, dg = ImgPalChannel(argb, 8) - g, db = ImgPalChannel(argb, 0) - b;
    return dr * dr + dg * dg + db * db;
}

// The cells whose ranges hold channel value x: (x >> 4) - 1 and x >> 4,
// clipped to the grid.
void CellRange(int x, int* first, int* last) {
    *first = (x >> 4) - 1 < 0 ? 0 : (x >> 4) - 1;
    *last = (x >> 4) > CELLS - 1 ? CELLS - 1 : (x >> 4);
}

int CellIndex(int cr, int cg, int cb) {
    return cb + CELLS * cg + CELLS * CELLS * cr;
}

// The cell whose centre is nearest to channel value x.
int NearestCell(int x) {
    const int c = ((x + 8) >> 4) - 1;
    return c < 0 ? 0 : (c > CELLS - 1 ? CELLS - 1 : c);
}

}  // namespace

uint8_t* ImgPalBuildInverse(const uint32_t* palette) {
    ASSERT(palette);
    uint8_t* inverse = static_cast<uint8_t*>(MEM_ALLOC(IMG_PAL_INVERSE_BYTES, 0));
    InverseBuild* build = static_cast<InverseBuild*>(MEM_ALLOC(sizeof(InverseBuild), 0));
    build->used = 0;
    for (uint16_t& head : build->head)
        head = NO_NODE;

    // Transparent pixels: the first entry of the lowest alpha.
    int transparent = 0;
    for (int i = 1; i < 256; ++i)
        if ((palette[i] >> 24) < (palette[transparent] >> 24))
            transparent = i;

    // Every opaque entry joins each cell whose range holds it on all three
    // channels.
    for (int i = 0; i < 256; ++i) {
        if (!IsOpaque(palette[i]))
            continue;
        int r0, r1, g0, g1, b0, b1;
        CellRange(ImgPalChannel(palette[i], 16), &r0, &r1);
        CellRange(ImgPalChannel(palette[i], 8), &g0, &g1);
        CellRange(ImgPalChannel(palette[i], 0), &b0, &b1);
        for (int cr = r0; cr <= r1; ++cr)
            for (int cg = g0; cg <= g1; ++cg)
                for (int cb = b0; cb <= b1; ++cb)
                    build->Link(CellIndex(cr, cg, cb), i);
    }

    // A cell no entry falls into takes the opaque entry nearest its centre
    // (the later one on a tie) as its only candidate.
    for (int cell = GRID_CELLS - 1; cell >= 0; --cell) {
        if (build->head[cell] != NO_NODE)
            continue;
        const int cr = cell / (CELLS * CELLS), cg = cell / CELLS % CELLS, cb = cell % CELLS;
        int best = NO_ENTRY;
        int bestDist = 0;
        for (int i = 0; i < 256; ++i) {
            if (!IsOpaque(palette[i]))
                continue;
            const int dist = Dist2(palette[i], 16 * cr + 16, 16 * cg + 16, 16 * cb + 16);
            if (best == NO_ENTRY || dist <= bestDist) {
                best = i;
                bestDist = dist;
            }
        }
        build->Link(cell, best);
    }

    // Each 5:6:5 colour: the nearest candidate of its cell, the later one in
    // the list on a tie (the list runs from the last linked, so the lowest
    // palette index wins among the entries distributed into the cell).
    for (uint32_t v = 0; v < 65536; ++v) {
        const int r = (int)ImgPrec(IMG_PREC_5_8, v >> 11);
        const int g = (int)ImgPrec(IMG_PREC_6_8, (v >> 5) & 0x3F);
        const int b = (int)ImgPrec(IMG_PREC_5_8, v & 0x1F);
        const int cell = CellIndex(NearestCell(r), NearestCell(g), NearestCell(b));
        int best = NO_ENTRY;
        int bestDist = 0;
        for (uint16_t n = build->head[cell]; n != NO_NODE; n = build->pool[n].next) {
            const int entry = build->pool[n].entry;
            if (entry == NO_ENTRY)
                continue;
            const int dist = Dist2(palette[entry], r, g, b);
            if (best == NO_ENTRY || dist <= bestDist) {
                best = entry;
                bestDist = dist;
            }
        }
        // No opaque entry at all: no colour of this palette can be shown, and
        // every pixel becomes transparent.
        inverse[v] = (uint8_t)(best == NO_ENTRY ? transparent : best);
    }
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = (uint8_t)transparent;

    MemFree(build);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

uint32_t ImgPalHasAlpha(const uint32_t* palette) {
    ASSERT(palette);
    for (int i = 0; i < 256; ++i)
        if ((palette[i] >> 24) != 255)
            return 1;
    return 0;
}
