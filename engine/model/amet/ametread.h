// Effects files ("AMET"): the layers an effect code appends to layered
// materials and the AMAT files that replace binary materials, read in place.
//
// Layout (little-endian u32 throughout; a rel field holds a signed byte
// offset counted from the field's own address): a 76-byte header {magic
// "AMET", version 1, a size word below the file size, flags (bit 0: id
// mode), codeCount, rel codes, -, rel layered entries, keyCount, rel keys,
// rel binary entries, -, rel constant names, texCount, rel textures,
// colorCount, rel colours, -, rel constant values}; layered entries of seven
// words {flags, layerCount, rel ops, rel texType, rel texIndex, rel texFlags,
// rel texArray}; binary entries of eight words {replacement, texCount, rel
// texType, rel texIndex, bindCount, rel bindName, rel bindType, rel
// bindIndex}.
//
// The file comes from the data archive or the disk, so nothing in it is
// trusted: ModelEffectsCheck walks every reference once and refuses the file
// unless each target and its extent lie inside the bytes, the strings end
// inside them, the codes and keys are sorted, every index the materials will
// follow is in range and every path stays below the art root. The readers
// below rely on that check and read nothing else.
//
// Layer operations and texture flags stay in the file as the exporter wrote
// them; the readers convert them on each read, so the bytes are never
// written (two entries may share one array).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MODEL_EFFECTS_MAGIC = 0x54454D41;  // "AMET"
constexpr uint32_t MODEL_EFFECTS_VERSION = 1;
constexpr uint32_t MODEL_EFFECTS_HEADER_BYTES = 76;
constexpr uint32_t MODEL_EFFECTS_FLAG_ID_MODE = 0x1;
constexpr uint32_t MODEL_EFFECTS_BINARY_BYTES = 32;

// Texture types of a layered effect layer, and of a binary entry's textures.
enum : uint32_t {
    MODEL_EFFECT_TEX_COLOR = 0,    // colour texture at texIndex (layers)
    MODEL_EFFECT_TEX_EFFECT = 1,   // effect texture at texIndex
    MODEL_EFFECT_TEX_NONE = 2,     // layers: no texture
    MODEL_EFFECT_TEX_REPLACED = 2, // binary: the replaced material's texture entry at texIndex
};

// Stored layer operation and texture flags to the graphics layer's values
// (engine/model/mdlparse.cpp; the model files' layers convert alike).
uint32_t ModelConvertTexOp(uint32_t stored);
uint32_t ModelConvertTexFlags(uint32_t stored);

// Binding types of a binary entry.
enum : uint32_t {
    MODEL_EFFECT_BIND_VALUE = 3,     // constant value at bindIndex
    MODEL_EFFECT_BIND_ANIMATED = 4,  // the replaced material's constant bindIndex
};

// Checks a whole effects file as described above. On refusal returns false
// and, when why is not null, names the check that failed.
bool ModelEffectsCheck(const uint8_t* data, size_t bytes, const char** why);

// The layers of one effect code.
struct ModelEffectLayers {
    uint32_t flags;       // bit 0: tints by the colour parameter; bit 1: projection transform
    uint32_t layerCount;
    const uint8_t* ops;
    const uint8_t* texType;
    const uint8_t* texIndex;
    const uint8_t* texFlags;
    const uint8_t* texArray;
    uint32_t Op(uint32_t i) const;         // graphics operation
    uint32_t TexType(uint32_t i) const;
    uint32_t TexIndex(uint32_t i) const;
    uint32_t TexFlags(uint32_t i) const;   // graphics texture flags
    int32_t TexArray(uint32_t i) const;    // coordinate set, or -1..-3
};

// The replacement of one binary material under one effect code.
struct ModelEffectBinary {
    const uint8_t* replacementName;  // name mode: UTF-16 path (empty: none)
    uint32_t replacementId;          // id mode: archive file id (0: none)
    uint32_t texCount;
    const uint8_t* texType;
    const uint8_t* texIndex;
    uint32_t bindCount;
    const uint8_t* bindName;
    const uint8_t* bindType;
    const uint8_t* bindIndex;
    uint32_t TexType(uint32_t i) const;
    uint32_t TexIndex(uint32_t i) const;
    uint32_t BindName(uint32_t i) const;
    uint32_t BindType(uint32_t i) const;
    uint32_t BindIndex(uint32_t i) const;
    bool HasReplacement() const;
};

// A view of a file that ModelEffectsCheck accepted. All indices are below
// the counts the view gives ("index < ..." asserted).
class CModelEffects {
public:
    explicit CModelEffects(const uint8_t* header) : m_hdr(header) {}

    bool IdMode() const;
    uint32_t CodeCount() const;
    uint32_t Code(uint32_t index) const;
    // Binary search over the sorted codes: the index of the code, or false.
    bool FindCode(uint32_t code, uint32_t* index) const;
    void GetLayers(uint32_t codeIndex, ModelEffectLayers* out) const;

    uint32_t KeyCount() const;
    // Name mode: the key (a lower-case path relative to the art root) by a
    // case-insensitive binary search, then an exact comparison.
    bool FindKeyName(const wchar_t* key, uint32_t* index) const;
    // Id mode: the archive file id.
    bool FindKeyId(uint32_t fileId, uint32_t* index) const;
    void GetBinary(uint32_t codeIndex, uint32_t keyIndex, ModelEffectBinary* out) const;

    const char* ConstName(uint32_t nameIndex) const;
    void ConstValue(uint32_t valueIndex, float out[4]) const;

    uint32_t TexCount() const;
    const uint8_t* TexName(uint32_t index) const;  // name mode: UTF-16 path
    uint32_t TexId(uint32_t index) const;          // id mode
    uint32_t ColorCount() const;
    uint32_t Color(uint32_t index) const;          // ARGB

private:
    uint32_t Word(uint32_t offset) const;
    const uint8_t* Target(const uint8_t* field) const;
    const uint8_t* m_hdr;
};

// Copies a UTF-16 string of the file into out (at most chars units with the
// terminator); false when it does not fit.
bool ModelEffectsCopyString(const uint8_t* utf16, wchar_t* out, size_t chars);
