// Material program constants: a hash table of name nodes, each node and its
// name in one block.

#include "engine/gr/grmatconst.h"

#include <new>

#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// Interns constant names into small sequential ids held in one function-local static registry. A
// get call hashes the name and returns the existing node's id, or builds and adds a new node. The
// reverse queries walk the nodes by id, and a reset empties the registry, so ids obtained earlier
// no longer identify their names.
constexpr unsigned CONST_INITIAL_SLOTS = 8;

class CMaterialConst {
public:
    // Unlinking here is what lets Clear advance: each destroyed node stops being the table's head.
    virtual ~CMaterialConst() { m_link.Unlink(); }

    // The text starts right after the object, so this is valid only for nodes built in an
    // oversized block, as GrMaterialConstGetEx does.
    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }

    uint32_t m_id = 0;
    uint32_t m_registers = 0;
    THashLink<CMaterialConst> m_link;
};

// The key class of the table is the node itself: lookups go through
// FindMatch with the name's own comparison.
struct ConstRegistry {
    ConstRegistry() { table.Init(HASH_LINK_OFFSET(CMaterialConst, m_link), CONST_INITIAL_SLOTS); }
    ~ConstRegistry() { Clear(); }

    void Clear() {
        while (CMaterialConst* node = table.Head()) {
            // Placement new built the node, so the destructor runs explicitly before the raw block
            // is released.
            node->~CMaterialConst();
            MemDelete(node);
        }
        nextId = 0;
    }

    THash<CMaterialConst, CMaterialConst> table;
    uint32_t nextId = 0;
};

ConstRegistry& GrMatConstRegistry() {
    static ConstRegistry s_registry;
    return s_registry;
}

// The table is hashed by name, so finding an id takes a linear walk.
CMaterialConst* FindById(uint32_t id) {
    ConstRegistry& registry = GrMatConstRegistry();
    for (CMaterialConst* node = registry.table.Head(); node; node = registry.table.Next(node)) {
        if (node->m_id == id)
            return node;
    }
    return nullptr;
}

}  // namespace

uint32_t GrMaterialConstGetEx(const char* name, uint32_t registers) {
    ASSERT(name);
    ConstRegistry& registry = GrMatConstRegistry();
    const uint32_t hash = StrHashA(name);
    CMaterialConst* node = registry.table.FindMatch(
        hash, [name](const CMaterialConst* n) { return !StrCmpA(n->Name(), name); });
    if (node) {
        if (node->m_registers != registers) {
            LogMsgA(2, "Constant %s already specified as %u registers not %u.", name,
                    node->m_registers, registers);
            // The count only shrinks: 4 then 2 stores 2, and a later 4 logs again but leaves 2.
            if (registers < node->m_registers)
                node->m_registers = registers;
        }
        return node->m_id;
    }
    const unsigned length = StrLenA(name);
    // The extra byte holds the terminator: "abc" needs four bytes past the object.
    void* block = MemNew(sizeof(CMaterialConst) + length + 1);
    node = new (block) CMaterialConst;
    MemCopy(node + 1, name, length + 1);
    node->m_id = registry.nextId++;
    node->m_registers = registers;
    registry.table.Add(node, hash);
    return node->m_id;
}

uint32_t GrMaterialConstGet(const char* name) {
    return GrMaterialConstGetEx(name, 1);
}

const char* GrMaterialConstGetName(uint32_t id) {
    const CMaterialConst* node = FindById(id);
    return node ? node->Name() : "";
}

uint32_t GrMaterialConstGetRegisters(uint32_t id) {
    const CMaterialConst* node = FindById(id);
    return node ? node->m_registers : 0;
}

void IGrMaterialConstReset() {
    GrMatConstRegistry().Clear();
}
