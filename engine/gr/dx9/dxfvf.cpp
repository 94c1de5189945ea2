// Vertex formats on the device: the graphics layer's format word becomes a
// Direct3D FVF code extended by three bits for tangent-space data. Plain
// codes go to SetFVF; extended ones get a vertex declaration, made once per
// context and code.
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "engine/gr/dx9/dx9_int.h"

// Translates format words into extended FVF codes, derives vertex size and element layout from a
// code, and selects the format on the device. A code with extended bits is looked up in a hash
// table hanging off the context; on a miss its element list is built, turned into a declaration
// and stored under the code. The table is made at first use and owns its nodes and their
// declarations until the release function empties and deletes it. Size and element list are
// computed separately and must agree on every field's width.
struct DxFvfNode : THashKeyVal<uint32_t> {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    THashLink<DxFvfNode> link;
};

struct DxFvfTable {
    THash<DxFvfNode, THashKeyVal<uint32_t>> table;
};

namespace {

// The graphics layer's bits and the code bits they become, taken in this
// order: position with a group is the one-weight position whose last weight
// holds the group as a colour.
struct FvfRow {
    uint32_t gr;
    uint32_t code;
};
// Order matters: the combined 0x3 row must precede 0x1. For 0x13, the first row takes 0x3 and
// leaves 0x10 for the tangent; were 0x1 taken first, 0x2 would be left over and trip the assert.
// The zero row ends the walk.
constexpr FvfRow FVF_MAP[] = {
    {0x3, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {0x1, D3DFVF_XYZ},
    {0x4, D3DFVF_NORMAL},
    {0x10, D3DFVF_TANGENT},
    {0x20, D3DFVF_BITANGENT},
    {0x8, D3DFVF_DIFFUSE},
    {0x40, D3DFVF_TANGENT_FRAME},
    {0, 0},
};

constexpr uint32_t GR_TEXCOORD_FIELD = 0xFF00;
constexpr uint32_t GR_PACKED_CONFLICT = 0x4 | 0x10 | 0x20;  // normal, tangent, bitangent

// Gives the zero-based index of the highest set bit; 0 and 1 both give 0, so the caller tests for
// an empty field first.
uint32_t HighBit(uint32_t value) {
    uint32_t bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

uint32_t TexCount(uint32_t fvf) {
    return (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

// The last-weight colour flag lies outside the position mask, so the comparison holds with or
// without it.
bool IsBlended(uint32_t fvf) {
    return (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1;
}

D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE index) {
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

void CheckTangentFrame(uint32_t fvf) {
    ASSERT_TEXT(!(fvf & D3DFVF_TANGENT_FRAME) ||
                    !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
                "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | "
                "D3DFVF_BITANGENT))");
}

IDirect3DVertexDeclaration9* Declaration(DxContext* context, uint32_t fvf) {
    if (!context->fvfDeclarations) {
        context->fvfDeclarations = new DxFvfTable;
        context->fvfDeclarations->table.Init(HASH_LINK_OFFSET(DxFvfNode, link), 8);
    }
    auto& table = context->fvfDeclarations->table;
    if (DxFvfNode* node = HashFind32(table, fvf))
        return node->declaration;
    D3DVERTEXELEMENT9 elements[DX_FVF_MAX_ELEMENTS];
    DxFvfElements(fvf, elements);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // A failure stores nothing, so a later call with the same code tries again.
    if (FAILED(context->device->CreateVertexDeclaration(elements, &declaration)) || !declaration)
        return nullptr;
    // The node keeps the reference that creation returned; callers borrow the pointer and must not
    // release it.
    auto* node = new DxFvfNode;
    node->SetValue(fvf);
    node->declaration = declaration;
    table.Add(node, node->GetHash());
    return declaration;
}

}  // namespace

uint32_t DxFvfFromGr(uint32_t grfvf) {
    ASSERT_TEXT(!(grfvf & 0x40) || !(grfvf & GR_PACKED_CONFLICT),
                "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    const uint32_t field = grfvf & GR_TEXCOORD_FIELD;
    // The highest bit alone sets the count: 0x7F00 has bit 14 on top, giving 14 - 7 = 7 sets, and
    // 0x100 gives one.
    const uint32_t count = field ? HighBit(field) - 7 : 0;
    uint32_t result = count << D3DFVF_TEXCOUNT_SHIFT;
    uint32_t currFlag = grfvf & ~GR_TEXCOORD_FIELD;
    for (const FvfRow* row = FVF_MAP; row->gr && currFlag; ++row) {
        // All bits of a row must be present, so a group bit without a position matches nothing and
        // stays behind for the assert below.
        if ((currFlag & row->gr) == row->gr) {
            result |= row->code;
            currFlag &= ~row->gr;
        }
    }
    ASSERT_TEXT(!currFlag, "currFlag");
    return result;
}

uint32_t DxFvfVertexSize(uint32_t fvf) {
    // The position's three floats are counted without testing for a position bit. Code 0x38256
    // adds up to 12 + 4 + 12 + 4 + 12 + 12 + 2 * 8 = 72.
    uint32_t size = 12;
    if (IsBlended(fvf))
        size += 4;
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_TANGENT)
        size += 12;
    if (fvf & D3DFVF_BITANGENT)
        size += 12;
    if (fvf & D3DFVF_TANGENT_FRAME)
        size += 12;
    return size + 8 * TexCount(fvf);
}

// The elements lie as the graphics layer's vertex conversion writes them:
// the diffuse colour follows the normal, ahead of the tangent space.
uint32_t DxFvfElements(uint32_t fvf, D3DVERTEXELEMENT9* elements) {
    CheckTangentFrame(fvf);
    uint32_t n = 0;
    // Each step advances by the width of the element just written, so a change in width or order
    // here must match both the vertex data and DxFvfVertexSize.
    WORD offset = 0;
    elements[n++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    offset += 12;
    if (IsBlended(fvf)) {
        elements[n++] = Element(offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0);
        offset += 4;
    }
    if (fvf & D3DFVF_NORMAL) {
        elements[n++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        elements[n++] = Element(offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
        offset += 4;
    }
    if (fvf & D3DFVF_TANGENT) {
        elements[n++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0);
        offset += 12;
    }
    if (fvf & D3DFVF_BITANGENT) {
        elements[n++] = Element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0);
        offset += 12;
    }
    // Three four-byte colours stand in for the float vectors and reuse their usages, which is why
    // a packed frame cannot sit beside a separate normal, tangent or bitangent.
    if (fvf & D3DFVF_TANGENT_FRAME) {
        static const BYTE USAGES[3] = {D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT,
                                       D3DDECLUSAGE_BINORMAL};
        for (BYTE usage : USAGES) {
            elements[n++] = Element(offset, D3DDECLTYPE_D3DCOLOR, usage, 0);
            offset += 4;
        }
    }
    for (uint32_t set = 0; set < TexCount(fvf); ++set) {
        elements[n++] = Element(offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, BYTE(set));
        offset += 8;
    }
    // The end mark is included in the returned count, so a position-only code returns 2.
    elements[n++] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};  // D3DDECL_END
    return n;
}

void DxFvfSet(DxContext* context, uint32_t fvf) {
    // Direct3D knows nothing of the extended bits, so only codes without them may reach SetFVF.
    if (!(fvf & DX_FVF_DECLARATION_BITS)) {
        DxCheck(context->device->SetFVF(fvf));
        return;
    }
    CheckTangentFrame(fvf);
    IDirect3DVertexDeclaration9* declaration = Declaration(context, fvf);
    if (declaration)
        DxCheck(context->device->SetVertexDeclaration(declaration));
}

void DxFvfReleaseDeclarations(DxContext* context) {
    DxFvfTable* table = context->fvfDeclarations;
    if (!table)
        return;
    // The head is fetched afresh each round because the node is unlinked and deleted inside the
    // loop.
    while (DxFvfNode* node = table->table.Head()) {
        table->table.Unlink(node);
        if (node->declaration)
            node->declaration->Release();
        delete node;
    }
    delete table;
    // With the pointer null, the next extended code builds a new table, and a second release
    // returns early.
    context->fvfDeclarations = nullptr;
}

uint32_t DxFvfDeclarationCount(const DxContext* context) {
    uint32_t count = 0;
    if (context->fvfDeclarations) {
        const auto& table = context->fvfDeclarations->table;
        for (DxFvfNode* node = table.Head(); node; node = table.Next(node))
            ++count;
    }
    return count;
}
