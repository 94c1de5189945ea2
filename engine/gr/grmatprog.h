// Material programs: pixel and vertex programs (compiled shader bytes the back
// end runs) with the names of the material constants they read. Programs are
// interned by their bytes and kind (equal requests give one object and one
// DDI id: type 8 for pixel programs, type 9 for vertex programs); constant
// name lists are interned by their names. Programs are held through
// HGrMaterialProgram handles (access key 'grmp') and by the program shaders
// of the materials made with them (grshader.h).
//
// Interactive thread only; the intern tables do not lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grid.h"

HANDLE_DECLARE(HGrMaterialProgram);

enum : uint32_t {
    GR_PROGRAM_PIXEL = 0,  // any other kind is a vertex program
};

// The constant names of a program, shared by equal lists (case-sensitive).
class CIGrProgramConstants : public CHandleObject {
public:
    ~CIGrProgramConstants() override;

    std::vector<std::string> m_names;
    std::vector<const char*> m_pointers;  // into m_names, for the back end
    THashLink<CIGrProgramConstants> m_hashLink;
};

class CIGrMaterialProgram : public CGrIdObject {
public:
    explicit CIGrMaterialProgram(uint32_t kind);
    ~CIGrMaterialProgram() override;

    std::vector<uint8_t> m_bytes;
    uint32_t m_kind;
    CIGrProgramConstants* m_constants = nullptr;  // one reference, or none
    THashLink<CIGrMaterialProgram> m_hashLink;
};

// A program of `size` bytes (copied) and its constant names; kind 0 makes a
// pixel program, any other a vertex program. An equal program (same bytes and
// kind) is returned again; its constant names stay those of its first
// request. Null after the assertion "size", "data" or
// "!constantCount || constants".
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants);

// The program behind a handle ("programPtr"); no reference is taken.
CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program);

// Back-end queries (query-table slots 27 and 28) by DDI id of type 8 (pixel)
// or 9 (vertex): the program's bytes and constant names (count 0 and null
// without names). A missing object or another type is fatal.
void IGrMaterialProgramGet(uint32_t programId, uint32_t* byteCount, const void** bytes,
                           uint32_t* constantCount, const char* const** constantNames);
void IGrMaterialProgramGetVertex(uint32_t programId, uint32_t* byteCount, const void** bytes,
                                 uint32_t* constantCount, const char* const** constantNames);
