// Model expansion: the stored model file (archive stream 0, chunks
// 3000-3009) into the bloated model file (stream 2, chunks 4000-4014) and
// the collision file (stream 11) that the loader reads; the key-time and
// rotation codecs; skeleton expansion with the merging of borrowed
// animation files; the cloth records and their validation.
//
// Stored files come from the file servers: every flaw of their bytes fails
// the chunk it is in with a log line (severity 2), never the program.
// Expansion runs on the calling thread, one file at a time (the mesh
// simplifier it uses keeps process-wide scratch state).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/services/riff.h"

// Stored chunks.
enum : uint32_t {
    MDL_STORED_GEOMETRY = 3000,
    MDL_STORED_SKELETON = 3001,
    MDL_STORED_COLLISION_PATHS = 3002,
    MDL_STORED_TEXTURES = 3003,
    MDL_STORED_SOUNDS = 3004,
    MDL_STORED_ANIM_FILES = 3005,
    MDL_STORED_VERSION1 = 3006,
    MDL_STORED_SHAPES = 3007,
    MDL_STORED_AMATS = 3008,
    MDL_STORED_SPAWNS = 3009,
    MDL_UI_PICTURE_1 = 4003,
    MDL_UI_PICTURE_2 = 4010,
};

// Bloated chunks not named by the loader's header.
enum : uint32_t {
    MDL_BLOATED_PATHS = 4004,
    MDL_BLOATED_CYLINDERS = 4007,
    MDL_BLOATED_VERSION1 = 4009,
    MDL_BLOATED_SHAPES = 4011,
    MDL_BLOATED_CLASS_FLAGS = 4012,
};

constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535;
// The version word of the geometry and skeleton headers, stored and bloated.
constexpr uint32_t MDL_FORMAT_VERSION = 38;
// The sound event that belongs to no sequence.
constexpr uint32_t MDL_SOUND_EVENT_UNBOUND = 0xD3BDF2C9;

// Expands the open stored container source into bloated (same type) and
// collision (type 2), both created empty for writing. name is the file's id
// path or disk path (messages, base of relative animation-file paths).
// False when a chunk failed; every other chunk is still expanded.
bool MdlBloat(const wchar_t* name, HRiff source, HRiff bloated, HRiff collision);

// Expands stream 0 of fileId (locked by the caller as bytes, data) into
// streams 2 and 11; for a type-5 file also unpacks the UI pictures to
// streams 1 and 12. state: null, or a pointer that keeps the work between
// the two calls of a type-5 file (the first expands, the second unpacks and
// frees). True when the expansion succeeded or there was nothing to do.
bool ModelDecompress(uint32_t fileId, uint32_t bytes, const void* data, void* state);

// Writes chunks 4003 and 4010 of stream 0 of fileId to streams 1 and 12.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);

// The key codecs. Both advance *cursor; the first writes count values.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t* out, const uint8_t** cursor, const uint8_t* end,
                                        uint32_t count);
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                uint16_t previous);

// Packed unit vectors {u16 a, u16 b} into 3 floats each. False when one is
// not of unit length (squared length off by more than 0.14).
bool MdlDecodeUnitVectors(uint32_t count, const uint8_t* packed, float* out);

// Chunk 3000 into chunk 4000 (appended to *output); *classFlags gets the
// geometry's class flags.
bool MdlBloatGeometry(const uint8_t* cursor, const uint8_t* end, TArray<uint8_t>* output,
                      uint32_t* classFlags);

// Chunk 3001 into chunk 4001 (appended to *output), merging the animation
// files that chunk 3005 of source names. animNames gets the merged files'
// names (wide strings with their terminators) for chunk 4008.
bool MdlBloatSkeleton(const uint8_t* cursor, const uint8_t* end, TArray<uint8_t>* output,
                      const wchar_t* name, uint32_t* classFlags, uint32_t* cylinderCount,
                      HRiff source, TArray<uint8_t>* cylinders, uint32_t* animCount,
                      TArray<uint8_t>* animNames);

// The cloth block's stored records: sectionCount cloths in [cursor, end),
// each appended to *output as a bloated cloth record. False (with a log
// line) when a record does not fit, names a vertex out of range or locks
// more vertices than it has.
bool MdlDecompCloth(uint32_t clothCount, const uint8_t* cursor, const uint8_t* end,
                    TArray<uint8_t>* output);

// True when every locked vertex is used and every edge of the triangle list
// is joined to a locked vertex through the triangles. False (a broken
// precondition included) otherwise.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                      uint32_t lockCount);

// The byte size of a bloated cloth record, from its header (46 bytes);
// 0 when its counts do not add up (MdlClothReadLayout, mdlcloth.h).
uint32_t MdlClothRecordSize(const uint8_t* header);
