// Model clusters: batches of simple model files that the world map draws as
// one. Each file that is simple enough (one geoset, one plain material of
// one texture) gives a new reference to its geoset and an index into a
// table of distinct textures.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeo.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"

#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CLUSTER_RENDER_FLAGS = 0x80;        // culling off
constexpr uint32_t CLUSTER_TEXTURE_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_TEXTURE_OP = 7;
constexpr uint32_t CLUSTER_TEXTURE_LOAD_FLAGS = 2;

// One distinct texture. Only the first folderLength characters of base, up to and including the
// last slash, take part in the comparison; the rest of base is the name of the file that first
// brought the texture in.
struct TextureRow {
    std::wstring base;
    size_t folderLength;
    std::wstring texture;
};

// Compares the given leading parts of two strings without regard to case. Each length must not
// exceed its string's size.
bool SameText(const std::wstring& a, size_t aLength, const std::wstring& b, size_t bLength) {
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// True for a drive letter, a leading slash of either kind, or a path in which ExtractArchiveFileId
// finds a nonzero id.
bool IsAbsolute(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) ||
           ExtractArchiveFileId(path.c_str(), nullptr) != 0;
}

// The slash is counted, so a folder prefix joins directly to a file name: "a/b.x" gives 2, and a
// bare name gives 0.
size_t FolderLength(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// Why a geometry cannot be drawn in a cluster; null when it can.
const char* Rejection(const ModelGeometry* geom) {
    if (geom->m_geosets.size() != 1)
        return "geoset count";
    // Materials of both kinds count towards the one allowed, but the flag and texture tests below
    // apply to a layered one only.
    if (geom->m_layeredMtls.size() + geom->m_binaryMtls.mtls.size() != 1)
        return "material count";
    if (geom->m_materialMode != 0)
        return "material mode";
    if (!geom->m_layeredMtls.empty()) {
        const ModelMaterial& mtl = geom->m_layeredMtls[0];
        // Fails on any bit other than the culling one; that bit may be set or clear.
        if (mtl.renderFlags & ~CLUSTER_RENDER_FLAGS)
            return "render flags";
        const ModelTextureTable& tex = geom->m_textures;
        if (!mtl.texCount || tex.texFlags.empty() || tex.texOp.empty())
            return "no texture layer";
        if (tex.texFlags[0] & ~CLUSTER_TEXTURE_FLAGS)
            return "texture flags";
        if (tex.texOp[0] != CLUSTER_TEXTURE_OP)
            return "texture operation";
    }
    return nullptr;
}

// Gives the caller a handle of its own in both cases, either a duplicate of the built geoset or a
// new one made from the level 0 indices. It reads geoset 0 unchecked, so Rejection must have
// passed first.
HGrGeoset FullDetailGeoset(const ModelGeometry* geom) {
    if (geom->m_built && !geom->m_grGeosets.empty() && geom->m_grGeosets[0])
        return HandleDuplicate(geom->m_grGeosets[0]);
    const ModelGeoset& g = geom->m_geosets[0];
    uint32_t count = 0;
    const uint16_t* full = g.Lod(0, &count);
    const uint32_t groupCount = (uint32_t)g.groups.size();
    return GrGeosetCreateGrouped(g.vertexCount, g.grFvf, g.vertices.data(), count, full, groupCount,
                                 groupCount ? g.groups.data() : nullptr, (uint32_t)g.matrixIndices.size(),
                                 g.matrixIndices.empty() ? nullptr : g.matrixIndices.data(), 0);
}

}  // namespace

// The arrays run parallel to fileNames and need fileNameCount entries each. A file that did not
// load or was refused gets a null geoset, index 0 and flags 0. Index 0 is also a real texture row,
// so a caller has to look at the geoset before using the index.
void ModelCreateCluster(uint32_t fileNameCount, const wchar_t* const* fileNames, HGrGeoset* geosets,
                        uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                        uint32_t* clusterFlags) {
    ASSERT_TEXT(fileNameCount, "fileNameCount");
    ASSERT_TEXT(fileNames, "fileNames");
    ASSERT_TEXT(geosets, "geosets");
    ASSERT_TEXT(textureIndices, "textureIndices");
    ASSERT_TEXT(textures, "textures");
    ASSERT_TEXT(clusterFlags, "clusterFlags");
    ASSERT_TEXT(textureCount, "textureCount");

    std::vector<ModelGeometry*> geoms(fileNameCount, nullptr);
    ModelLoadGeometryList(fileNameCount, fileNames, geoms.data());
    std::vector<TextureRow> rows;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        const ModelGeometry* geom = geoms[i];
        if (!geom)
            continue;
        FileRef ref;
        FileRefInit(&ref, fileNames[i]);
        if (const char* why = Rejection(geom)) {
            LogMsgA(LOG_DIAGNOSTIC, "Model: GetClusterInfo failed on '%S' %s", ref.Str(), "(undefined)");
            LogMsgA(LOG_VERBOSE, "Model: cluster file '%S' refused: %s", ref.Str(), why);
            continue;
        }
        // Only a warning: a material with culling left on is still accepted.
        if (!geom->m_layeredMtls.empty() && !(geom->m_layeredMtls[0].renderFlags & CLUSTER_RENDER_FLAGS))
            LogMsgA(LOG_WARNING, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", ref.Str());
        ASSERT_TEXT(geom->m_geosets.size() == 1, "m_geoCount == 1");
        geosets[i] = FullDetailGeoset(geom);

        const std::wstring texture = geom->m_texFiles.empty() ? std::wstring() : geom->m_texFiles[0];
        // A relative texture name belongs to the folder of its model file, so that file name
        // supplies the folder.
        const std::wstring base = IsAbsolute(texture) ? texture : std::wstring(fileNames[i]);
        const size_t folder = FolderLength(base);
        size_t row = 0;
        // Rows match on texture name and folder together. Two models in "maps/a/" that both name
        // "t.x" share a row, while one in "maps/b/" gets its own.
        for (; row < rows.size(); ++row) {
            const TextureRow& r = rows[row];
            if (SameText(r.texture, r.texture.size(), texture, texture.size()) && r.folderLength == folder &&
                SameText(r.base, folder, base, folder))
                break;
        }
        if (row == rows.size()) {
            // The new row's number is the table size before this push. A file adds at most one
            // row, so row never passes i and textures has room.
            rows.push_back({base, folder, texture});
            std::wstring path;
            if (folder)
                path = base.substr(0, folder) + texture;
            else
                path = texture;
            textures[row] =
                path.empty() ? nullptr : GrTextureCreateFromFile(path.c_str(), CLUSTER_TEXTURE_LOAD_FLAGS);
        }
        textureIndices[i] = (uint32_t)row;
        const uint32_t fvf = geom->m_geosets[0].grFvf;
        // Bit 0 comes from the geometry's flags and bit 1 from either of two vertex format bits;
        // with both the value is 3.
        clusterFlags[i] = ((geom->m_flags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? 0x1u : 0u) |
                          ((fvf & 0x300) ? 0x2u : 0u);
    }
    *textureCount = (uint32_t)rows.size();
    // Clears the entries beyond the distinct textures, so that the whole array is defined for the
    // caller.
    for (uint32_t i = *textureCount; i < fileNameCount; ++i)
        textures[i] = nullptr;
    // Comes last because the loop above reads the geometries. Refused ones are released as well;
    // the geosets handed out are separate handles.
    for (ModelGeometry* geom : geoms)
        if (geom)
            ModelFileRelease(geom, true);
}
