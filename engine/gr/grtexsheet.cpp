/*
 * Packs rectangles into one shared texture and takes them back one at a time. A placement gets a
 * leaf of the exact size from the tree, lowers the free texel count and ties the leaf to a record,
 * whose id becomes the release parameter of a new texture reference on the sheet's data. Releasing
 * that reference leads through the id back to the record, and the leaf is freed at once or, in
 * deferred mode, when the waiting list is processed. Records live in a registry apart from the
 * sheets, so a release still resolves after its sheet is gone.
 */
#include "engine/gr/grtexsheet.h"

#include <vector>

#include "base/os/oserr.h"
#include "base/os/osalloc.h"
#include "base/rtl/prop.h"
#include "base/rtl/spare.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexsheet_int.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr uint32_t SHEET_KEY = HANDLE_KEY("grts");
constexpr uint32_t SHEET_TEXTURE_FLAGS = 0x10110;

struct CIGrSheetRect;

}  // namespace

// The packing tree. A node is a leaf (both children null) or split (both
// set); only leaves are used.
class CIGrRectangleSheet {
public:
    // x1 and y1 are exclusive, so width and height are plain differences. The children of a split
    // node tile it exactly, which is why a merge only has to drop them.
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        Node* parent;
        Node* child[2];
        uint32_t used;
        uint32_t x0, y0, x1, y1;
    };

    CIGrRectangleSheet(uint32_t width, uint32_t height) {
        m_width = width;
        m_height = height;
        m_freeTexels = width * height;
        m_root = NewNode(nullptr, 0, 0, width, height);
    }
    ~CIGrRectangleSheet() {
        // The pool's blocks hold every node.
        m_pool.FreeAll();
    }

    // Returns an unused leaf of exactly w by h, or null. With test false the leaf is marked used,
    // but lowering m_freeTexels is left to the caller. With test true it stays unused, yet the
    // splits made on the way remain, so the caller must pass it to FreeNode.
    Node* Find(uint32_t w, uint32_t h, bool test) { return Search(m_root, w, h, test); }

    // Keeps the rule that no split node is left with two unused leaves. The node itself may be
    // released by a merge, so the caller must drop its pointer afterwards.
    void FreeNode(Node* node) {
        ASSERT_TEXT(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        ASSERT_TEXT(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        // A leaf from a test search was never subtracted from the count, so its area must not be
        // added back.
        if (node->used) {
            m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
            ASSERT_TEXT(m_freeTexels <= m_width * m_height, "m_freeTexels <= rootWidth * rootHeight");
        }
        node->used = 0;
        // Example: a row holds a used (0,0,64,32), the leaf being freed (64,0,128,32) and a free
        // (128,0,256,32). The last two merge into (64,0,256,32), and the climb stops there because
        // the sibling of that node is in use.
        while (node->parent) {
            Node* parent = node->parent;
            Node* sibling = parent->child[parent->child[0] == node ? 1 : 0];
            if (sibling->child[0] || sibling->used)
                break;
            ReleaseNode(parent->child[0]);
            ReleaseNode(parent->child[1]);
            parent->child[0] = parent->child[1] = nullptr;
            node = parent;
        }
    }

    void Leaves(const Node* node, GrTextureSheetLeaf* out, uint32_t max, uint32_t* count) const {
        if (node->child[0]) {
            Leaves(node->child[0], out, max, count);
            Leaves(node->child[1], out, max, count);
            return;
        }
        if (*count < max)
            out[*count] = {node->x0, node->y0, node->x1, node->y1, node->used};
        // Counts past max as well, so the result is the full number of leaves even when out is too
        // short.
        ++*count;
    }

    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    Node* NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        auto* node = static_cast<Node*>(m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node"));
        *node = Node{Node::GUARD_VALUE, parent, {nullptr, nullptr}, 0, x0, y0, x1, y1};
        return node;
    }
    void ReleaseNode(Node* node) {
        ASSERT_TEXT(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        // A released node no longer passes the guard assertions, unless its memory has been handed
        // out again.
        node->guardValue = 0;
        m_pool.Free(node);
    }

    Node* Search(Node* node, uint32_t w, uint32_t h, bool test) {
        for (;;) {
            if (node->child[0]) {
                ASSERT_TEXT(node->child[1], "node->child[1]");
                // A child exactly as high as the request is tried first:
                // rows of one height stay together.
                const bool firstZero = h == node->child[0]->y1 - node->child[0]->y0;
                // Recursion covers the preferred child and the loop goes on with the other, so
                // both subtrees are tried before null is returned.
                if (Node* found = Search(node->child[firstZero ? 0 : 1], w, h, test))
                    return found;
                node = node->child[firstZero ? 1 : 0];
                continue;
            }
            const uint32_t width = node->x1 - node->x0;
            const uint32_t height = node->y1 - node->y0;
            // A leaf is split only after this check has shown that the request fits, so a failed
            // search leaves the tree unchanged.
            if (node->used || w > width || h > height)
                return nullptr;
            if (w == width && h == height) {
                if (!test)
                    node->used = 1;
                return node;
            }
            const bool isChildZero = node->parent && node->parent->child[0] == node;
            // A full-height request needs just a cut in x. Otherwise a child 0 is cut in x first,
            // while the root or a child 1 is cut in y first, which opens a new row. In an empty
            // 256x256 sheet, 64x32 first makes the row (0,0,256,32), then cuts (0,0,64,32) from
            // it.
            if (h == height || (isChildZero && w != width)) {
                node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
                node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
            } else {
                node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
                node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
            }
            // Child 0 holds the request and matches it in at least one dimension, so two splits at
            // most reach the exact size.
            node = node->child[0];
        }
    }

    CSpareAlloc m_pool;
};

namespace {

// One allocated rectangle. Its id is the release parameter of its texture
// reference (a u32, so the record is found through the registry below).
struct CIGrSheetRect {
    uint32_t id;
    CIGrTextureSheet* sheet;  // null once the sheet is gone
    // Null while the record is parked in m_freeRecords; not to be read once sheet is null, because
    // the tree has gone with the sheet.
    CIGrRectangleSheet::Node* node;
    bool waiting;             // released, in the sheet's waiting list
};

// Every rectangle record by id; free ids are reused.
std::vector<CIGrSheetRect*> s_records;
std::vector<uint32_t> s_freeIds;
// Changes only in NewRecord and DeleteRecord, so records parked in a sheet's m_freeRecords are
// counted too.
uint32_t s_recordCount;

CIGrSheetRect* NewRecord() {
    auto* record = new CIGrSheetRect{};
    if (!s_freeIds.empty()) {
        record->id = s_freeIds.back();
        s_freeIds.pop_back();
        s_records[record->id] = record;
    } else {
        record->id = (uint32_t)s_records.size();
        s_records.push_back(record);
    }
    ++s_recordCount;
    return record;
}

// The id can go to the next new record at once, so no texture reference may still carry it.
void DeleteRecord(CIGrSheetRect* record) {
    s_records[record->id] = nullptr;
    s_freeIds.push_back(record->id);
    --s_recordCount;
    delete record;
}

}  // namespace

// Each record of a sheet is in one of three lists: m_live while its reference exists, m_waiting
// after a deferred release, or m_freeRecords once its area is back in the tree.
class CIGrTextureSheet : public CHandleObject {
public:
    CIGrTextureSheet(const uint32_t dims[2], uint32_t format, uint32_t flags)
        : m_flags(flags), m_format(format), m_tree(dims[0], dims[1]) {}
    ~CIGrTextureSheet() override {
        if (m_texture)
            m_texture->DecRef();
        for (CIGrSheetRect* record : m_freeRecords)
            DeleteRecord(record);
        // Waiting rectangles go with the tree; their records die here.
        for (CIGrSheetRect* record : m_waiting)
            DeleteRecord(record);
        // References still carry the ids of live records, so these are only detached here;
        // ReleaseRect deletes each one later.
        for (CIGrSheetRect* record : m_live)
            record->sheet = nullptr;
    }

    // Makes the texture on the first call and keeps one reference for the sheet. Pixel storage is
    // not allocated here; IGrTextureSheetAllocBits does that on its first upload.
    CIGrTextureRef* Texture() {
        if (!m_texture) {
            auto* data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
            const Coord2u dims = {m_tree.m_width, m_tree.m_height};
            data->m_format = m_format;
            data->m_dims = dims;
            data->m_levels = (data->m_flags & GR_TEXTURE_NO_MIPS) ? 1 : ImgCalcLevelCount(dims);
            data->m_ready = 1;
            data->MarkWholeChanged();
            m_texture = IGrTextureWrap(data, false);
            m_texture->IncRef();
        }
        return m_texture;
    }

    void Unlink(CIGrSheetRect* record) {
        for (size_t i = 0; i < m_live.size(); ++i) {
            if (m_live[i] == record) {
                m_live.erase(m_live.begin() + (ptrdiff_t)i);
                return;
            }
        }
        ASSERT_TEXT(false, "record in the live list");
    }

    // The record keeps its id and serves a later placement in the same sheet. Its node is cleared
    // because FreeNode may have released it.
    void Return(CIGrSheetRect* record) {
        m_tree.FreeNode(record->node);
        record->node = nullptr;
        m_freeRecords.push_back(record);
    }

    uint32_t m_flags;
    uint32_t m_format;
    bool m_deferred = false;
    CIGrRectangleSheet m_tree;
    std::vector<CIGrSheetRect*> m_live;
    std::vector<CIGrSheetRect*> m_freeRecords;
    std::vector<CIGrSheetRect*> m_waiting;
    CIGrTextureRef* m_texture = nullptr;
};

namespace {

void ReleaseRect(uint32_t id) {
    ASSERT_TEXT(id < s_records.size() && s_records[id], "record");
    CIGrSheetRect* record = s_records[id];
    CIGrTextureSheet* sheet = record->sheet;
    if (!sheet) {
        DeleteRecord(record);
        return;
    }
    sheet->Unlink(record);
    // A waiting rectangle stays used in the tree and out of the free count, so its area cannot be
    // placed again yet.
    if (sheet->m_deferred) {
        record->waiting = true;
        sheet->m_waiting.push_back(record);
        return;
    }
    sheet->Return(record);
}

// Places a rectangle and takes a record for it; null when it does not fit.
CIGrSheetRect* GrTexSheetPlace(CIGrTextureSheet* sheet, uint32_t w, uint32_t h, uint32_t rect[4]) {
    CIGrRectangleSheet& tree = sheet->m_tree;
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass.
    if ((uint64_t)w * h > tree.m_freeTexels)
        return nullptr;
    CIGrRectangleSheet::Node* node = tree.Find(w, h, false);
    if (!node)
        return nullptr;
    // Matches the area FreeNode adds back, as the leaf is exactly w by h.
    tree.m_freeTexels -= w * h;
    ASSERT_TEXT(rect, "rect");
    rect[0] = node->x0;
    rect[1] = node->y0;
    rect[2] = node->x1;
    rect[3] = node->y1;
    sheet->Texture();
    CIGrSheetRect* record;
    if (!sheet->m_freeRecords.empty()) {
        record = sheet->m_freeRecords.back();
        sheet->m_freeRecords.pop_back();
    } else {
        record = NewRecord();
    }
    record->sheet = sheet;
    record->node = node;
    record->waiting = false;
    sheet->m_live.push_back(record);
    return record;
}

// Call this once per record: a second reference with the same id would release the rectangle
// twice.
CIGrTextureRef* RectRef(CIGrTextureSheet* sheet, CIGrSheetRect* record) {
    CIGrTextureRef* ref = IGrTextureWrap(sheet->Texture()->m_data, false);
    ref->m_releaseProc = ReleaseRect;
    ref->m_releaseParam = record->id;
    return ref;
}

}  // namespace

CIGrTextureSheet* IGrTextureSheetOf(HGrTextureSheet sheet) {
    auto* object = static_cast<CIGrTextureSheet*>(HandleGetObject(sheet, SHEET_KEY));
    ASSERT_TEXT(object, "ptr");
    return object;
}

HGrTextureSheet GrTextureSheetCreate(const uint32_t dims[2]) {
    ASSERT(PropIsInteractive());
    ASSERT(dims);
    auto* sheet = new CIGrTextureSheet(dims, GR_FORMAT_ARGB_8888, SHEET_TEXTURE_FLAGS);
    return HandleCreate<HGrTextureSheet>(sheet, "HGrTextureSheet", SHEET_KEY);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet handle, const uint32_t dims[2], uint32_t rect[4]) {
    ASSERT(dims);
    CIGrTextureSheet* sheet = IGrTextureSheetOf(handle);
    CIGrSheetRect* record = GrTexSheetPlace(sheet, dims[0], dims[1], rect);
    if (!record)
        return nullptr;
    return IGrTextureNewHandle(RectRef(sheet, record), "HGrTexture");
}

uint32_t IGrTextureSheetCanFit(CIGrTextureSheet* sheet, const uint32_t dims[2]) {
    ASSERT(dims);
    CIGrRectangleSheet& tree = sheet->m_tree;
    const uint64_t area = (uint64_t)dims[0] * dims[1];
    if (area > tree.m_freeTexels)
        return 0;
    // In a 256x256 sheet, 128x128 is 16384 texels, and four times that equals the sheet's 65536,
    // so the answer is 1 without a search; 128x64 goes on to the tree.
    if (area * 4 >= (uint64_t)tree.m_width * tree.m_height)
        return 1;
    CIGrRectangleSheet::Node* node = tree.Find(dims[0], dims[1], true);
    if (!node)
        return 0;
    // Merges whatever the search split.
    tree.FreeNode(node);
    return 1;
}

uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, const uint32_t dims[2]) {
    return IGrTextureSheetCanFit(IGrTextureSheetOf(sheet), dims);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet handle) {
    CIGrTextureSheet* sheet = IGrTextureSheetOf(handle);
    // No release procedure is set on this reference, so closing its handle frees no rectangle.
    return IGrTextureNewHandle(IGrTextureWrap(sheet->Texture()->m_data, false), "HGrTexture");
}

uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet) {
    return IGrTextureSheetOf(sheet)->m_tree.m_freeTexels == 0;
}

CIGrTextureSheet* IGrTextureSheetCreate(const uint32_t dims[2], uint32_t format, uint32_t flags) {
    ASSERT(dims);
    auto* sheet = new CIGrTextureSheet(dims, format, flags);
    // This reference belongs to the caller and is dropped by IGrTextureSheetDestroy.
    sheet->IncRef();
    return sheet;
}

CIGrTextureRef* IGrTextureSheetAllocBits(CIGrTextureSheet* sheet, const uint32_t dataDims[2],
                                         const void* const* levels, uint32_t format,
                                         const uint32_t imageDims[2], uint32_t levelCount,
                                         uint32_t rect[4]) {
    ASSERT(sheet && dataDims && levels && imageDims);
    ASSERT_TEXT(dataDims[0] <= imageDims[0] && dataDims[1] <= imageDims[1],
                "dataDims.x <= dims.x && dataDims.y <= dims.y");
    ASSERT_TEXT(!(sheet->m_flags & GR_TEXTURE_NO_MIPS) || levelCount == 1, "!mipLevels || levels == 1");
    CIGrSheetRect* record = GrTexSheetPlace(sheet, dataDims[0], dataDims[1], rect);
    if (!record)
        return nullptr;
    auto* data = static_cast<CIGrTexture2dData*>(sheet->Texture()->m_data);
    ASSERT_TEXT(data->m_ready, "m_ready");
    const bool fresh = !data->m_bits;
    if (fresh)
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
    // Levels beyond what either the sheet or the image has are left out: a sheet of 9 levels given
    // 1 gets only level 0.
    const uint32_t copyLevels = data->m_levels < levelCount ? data->m_levels : levelCount;
    uint32_t passes = 0;
    ImgBltRect(data->m_bits, nullptr, data->m_format, Coord2u{rect[0], rect[1]}, data->m_dims, nullptr,
               levels, nullptr, format, Rect2u{0, 0, dataDims[0], dataDims[1]},
               Coord2u{imageDims[0], imageDims[1]}, nullptr, copyLevels, 0, &passes);
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, "IGrTextureSheetAllocBits()", data->m_format, format, 0);
    // New storage must be marked as a whole; later uploads touch just their own rectangle.
    if (fresh)
        data->MarkWholeChanged();
    else
        data->AddDirtyRect(Rect2u{rect[0], rect[1], rect[0] + dataDims[0], rect[1] + dataDims[1]});
    CIGrTextureRef* ref = RectRef(sheet, record);
    ref->IncRef();
    return ref;
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet) {
    if (sheet)
        sheet->DecRef();
}

void IGrTextureSheetSetDeferred(CIGrTextureSheet* sheet, bool deferred) {
    // Turning this off does not return rectangles already waiting; they still need
    // IGrTextureSheetProcessReleased.
    sheet->m_deferred = deferred;
}

uint32_t IGrTextureSheetProcessReleased(CIGrTextureSheet* sheet) {
    const uint32_t count = (uint32_t)sheet->m_waiting.size();
    for (CIGrSheetRect* record : sheet->m_waiting)
        sheet->Return(record);
    // Return does not touch m_waiting, so the loop is sound, but the list must be emptied here or
    // the same records would be returned again.
    sheet->m_waiting.clear();
    return count;
}

uint32_t IGrTextureSheetFreeTexels(CIGrTextureSheet* sheet) {
    return sheet->m_tree.m_freeTexels;
}

uint32_t IGrTextureSheetGetLeaves(CIGrTextureSheet* sheet, GrTextureSheetLeaf* leaves, uint32_t max) {
    uint32_t count = 0;
    sheet->m_tree.Leaves(sheet->m_tree.m_root, leaves, max, &count);
    return count;
}

uint32_t IGrTextureSheetRecordCount() {
    return s_recordCount;
}

CIGrTextureRef* IGrTextureSheetGetTextureRef(CIGrTextureSheet* sheet) {
    return sheet->m_texture;
}
