// Material programs and their constant name lists, interned.

#include "engine/gr/grmatprog.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"

namespace {

constexpr uint32_t GRMATPROG_INITIAL_SLOTS = 8;
constexpr uint32_t PROGRAM_KEY = HANDLE_KEY("grmp");

// Gives each node type its own table, set up on first use because Init needs the offset of the
// link inside the node. The plain flag has no lock, so calls must stay on one thread.
template <class T>
THash<T, T>& GrmatprogTableOf() {
    static THash<T, T> s_table;
    static bool s_init;
    if (!s_init) {
        s_table.Init(HASH_LINK_OFFSET(T, m_hashLink), GRMATPROG_INITIAL_SLOTS);
        s_init = true;
    }
    return s_table;
}

// Hashes the count and then each name with its terminating zero. The zero keeps the borders apart:
// "ab", "c" and "a", "bc" would otherwise feed the same bytes.
uint32_t HashNames(uint32_t count, const char* const* names) {
    uint32_t h = HashBytes(HASH_BYTES_START, &count, 4);
    for (uint32_t i = 0; i < count; ++i)
        h = HashBytes(h, names[i], (uint32_t)std::strlen(names[i]) + 1);
    return h;
}

// The interned list of the names, with one reference for the caller.
CIGrProgramConstants* InternConstants(uint32_t count, const char* const* names) {
    const uint32_t hash = HashNames(count, names);
    THash<CIGrProgramConstants, CIGrProgramConstants>& table = GrmatprogTableOf<CIGrProgramConstants>();
    // Equal hashes do not prove equal lists, so the names are compared too. Order counts: the same
    // names in another order make another list.
    CIGrProgramConstants* found = table.FindMatch(hash, [&](const CIGrProgramConstants* node) {
        if (node->m_names.size() != count)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (node->m_names[i] != names[i])
                return false;
        }
        return true;
    });
    if (!found) {
        found = new CIGrProgramConstants;
        found->m_names.assign(names, names + count);
        // The pointers are taken only after the list is filled, since short strings may keep their
        // text inside the string object and move with it. m_names must not change afterwards.
        for (const std::string& name : found->m_names)
            found->m_pointers.push_back(name.c_str());
        table.Add(found, hash);
    }
    // Taken for a found list as well as a new one; the destructor of the program gives it back.
    found->IncRef();
    return found;
}

// Hands out pointers into the program and its name list rather than copies, so they are good only
// while the program lives. The cast relies on the type passed in matching the object.
void Get(uint32_t type, uint32_t programId, uint32_t* byteCount, const void** bytes,
         uint32_t* constantCount, const char* const** constantNames) {
    auto* program = static_cast<CIGrMaterialProgram*>(IGrIdDeref(type, programId));
    *byteCount = (uint32_t)program->m_bytes.size();
    *bytes = program->m_bytes.data();
    const CIGrProgramConstants* constants = program->m_constants;
    *constantCount = constants ? (uint32_t)constants->m_pointers.size() : 0;
    *constantNames = constants && !constants->m_pointers.empty() ? constants->m_pointers.data()
                                                                 : nullptr;
}

}  // namespace

// The table reaches its nodes through this link, so a node left in it would be found by later
// searches after its memory is gone.
CIGrProgramConstants::~CIGrProgramConstants() {
    m_hashLink.Unlink();
}

// The id type and m_kind are derived from the same test and must agree: lookups by id use the
// first, matching in GrMaterialProgramCreate the second. Kind 7, for example, becomes a vertex
// program with m_kind 1.
CIGrMaterialProgram::CIGrMaterialProgram(uint32_t kind)
    : CGrIdObject(kind == GR_PROGRAM_PIXEL ? DDI_ID_MATERIAL_PROGRAM
                                           : DDI_ID_MATERIAL_PROGRAM_VERTEX),
      m_kind(kind == GR_PROGRAM_PIXEL ? 0 : 1) {}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    m_hashLink.Unlink();
    if (m_constants)
        m_constants->DecRef();
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants) {
    ASSERT(PropIsInteractive());
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    // Repeats the asserted conditions so that a bad request still returns null if execution goes
    // on after an assertion.
    if (!size || !data || (constantCount && !constants))
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Folds all vertex kinds into 1 before hashing, so the same bytes requested as kind 1 and kind
    // 5 share one program.
    const uint32_t normalKind = kind == GR_PROGRAM_PIXEL ? 0 : 1;
    const uint32_t hash = HashBytes(HashBytes(HASH_BYTES_START, &normalKind, 4), bytes, size);
    THash<CIGrMaterialProgram, CIGrMaterialProgram>& table = GrmatprogTableOf<CIGrMaterialProgram>();
    CIGrMaterialProgram* program = table.FindMatch(hash, [&](const CIGrMaterialProgram* node) {
        // The sizes are compared before the bytes, which keeps MemCmp within the shorter of the
        // two programs.
        return node->m_kind == normalKind && node->m_bytes.size() == size &&
               !MemCmp(node->m_bytes.data(), bytes, size);
    });
    // Names are interned only for a new program; for a found one the constants argument has no
    // effect. The bytes are in place before the program enters the table, where matching reads
    // them.
    if (!program) {
        program = new CIGrMaterialProgram(kind);
        program->m_bytes.assign(bytes, bytes + size);
        if (constantCount)
            program->m_constants = InternConstants(constantCount, constants);
        table.Add(program, hash);
    }
    return HandleCreate<HGrMaterialProgram>(program, "HGrMaterialProgram", PROGRAM_KEY);
}

CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program) {
    // The key must be the one given to HandleCreate in GrMaterialProgramCreate.
    auto* object = static_cast<CIGrMaterialProgram*>(HandleGetObject(program, PROGRAM_KEY));
    ASSERT_TEXT(object, "programPtr");
    return object;
}

void IGrMaterialProgramGet(uint32_t programId, uint32_t* byteCount, const void** bytes,
                           uint32_t* constantCount, const char* const** constantNames) {
    Get(DDI_ID_MATERIAL_PROGRAM, programId, byteCount, bytes, constantCount, constantNames);
}

void IGrMaterialProgramGetVertex(uint32_t programId, uint32_t* byteCount, const void** bytes,
                                 uint32_t* constantCount, const char* const** constantNames) {
    Get(DDI_ID_MATERIAL_PROGRAM_VERTEX, programId, byteCount, bytes, constantCount,
        constantNames);
}
