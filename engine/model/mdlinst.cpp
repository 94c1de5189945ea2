// Model instances: construction from the shared file objects, building
// into graphics objects (geosets in three detail levels, lights, one
// graphics model) and ambient 3-D sounds, destruction, new geometry, and
// the creation and query functions of the model API.
//
// File data that cannot be built (a material index past the materials, a
// texture binding the geometry did not reserve, an index past the
// vertices) makes the instance an unloaded placeholder with one log line:
// model files are outside input.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdloverlay.h"
#include "engine/model/mdlmtl.h"

namespace {

// Builds a model instance in two steps: Init takes references to the skeleton and geometry and
// sets the defaults, then Build checks the file data, binds the geometry once for its sharers and
// makes materials, effects, the graphics model, lights and sounds. When a step cannot be done,
// Build leaves a sphere and the loaded flag clear. Adding geometry tears the graphics down,
// combines the named parts into a private geometry and runs Build again. The API functions turn a
// handle into its instance and work on that. The live count, the live list and the keep setting
// are shared by all instances; the last one destroyed flushes the files unless keeping is on.
uint32_t s_liveCount;
// Nonzero keeps files and textures loaded after the last instance is gone.
int s_keepUnused;
// The live instances in creation order, for tests that find a model by
// its file.
std::vector<ModelInstance*> s_live;

// Marks what is not set: the position of an action point before the first pose, and a switch
// distance that no camera reaches.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t SOUND_FLAGS_AMBIENT = 0x811;

// Copies bytes because the packed records are not aligned: a sound event takes 18 bytes, so the
// floats of every second one are off a 4-byte boundary. The caller must have checked that the
// bytes exist.
template <class T>
T Read(const uint8_t* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// The file reference of a name for log lines.
struct Ref {
    // A temporary Ref in a log call lives until the end of the full expression, so the pointer
    // from Str stays valid during the call.
    explicit Ref(const wchar_t* name) { FileRefInit(&ref, name); }
    const wchar_t* Str() const { return ref.Str(); }
    FileRef ref;
};

// One index range covers both kinds of material: with 3 layered and 2 binary ones, a geoset may
// name 0 to 4.
uint32_t MaterialCount(const ModelGeometry* geom) {
    return (uint32_t)(geom->m_layeredMtls.size() + geom->m_binaryMtls.mtls.size());
}

// Headers take 20 bytes with the hash in the last 4: track 2 needs 60 bytes and reads at offset
// 56. A table that is too short gives 0, which no nonzero hash matches.
uint32_t VectorTrackHash(const ModelSkeleton* skel, size_t i) {
    return i * 20 + 20 <= skel->m_vectorHeaders.size() ? Read<uint32_t>(&skel->m_vectorHeaders[i * 20 + 16]) : 0;
}

// What of the file data the build cannot use; null when all of it fits.
const char* CheckBuildable(const ModelGeometry* geom, const ModelSkeleton* skel) {
    // Must run before BindGeometry, which uses the material, vertex and slot numbers of the file
    // without checking them again. The result is a literal naming the broken condition, for the
    // log line.
    const uint32_t mtlCount = MaterialCount(geom);
    for (const ModelGeoset& g : geom->m_geosets) {
        if (g.material >= mtlCount)
            return "mtlIndex < mtlCount";
        // The three levels are checked because each has an index list of its own and BindGeometry
        // makes a geoset handle for each.
        for (uint32_t level = 0; level < 3; ++level) {
            uint32_t count = 0;
            const uint16_t* list = g.Lod(level, &count);
            for (uint32_t i = 0; i < count; ++i)
                if (list[i] >= g.vertexCount)
                    return "index < vertexCount";
        }
    }
    const ModelTextureTable& t = geom->m_textures;
    const size_t vectorCount = skel->m_vectorTracks.size();
    for (size_t i = 0; i < t.texSource.size(); ++i) {
        if (t.texSource[i] >= 0 || i >= t.texTransformHash.size() || i >= t.texFlags.size())
            continue;
        if (t.texFlags[i] & 0x800) {
            // The track bound by hash (0 when none matches) must exist.
            size_t bound = 0;
            for (size_t j = 0; j < vectorCount; ++j) {
                if (VectorTrackHash(skel, j) == t.texTransformHash[i]) {
                    bound = j;
                    break;
                }
            }
            if (bound >= vectorCount)
                return "projective track < vector track count";
        } else {
            // Such a texture takes the reserved projection slot whatever its hash says, so a hash
            // here contradicts the flags.
            if (t.texTransformHash[i])
                return "!texAnimHash";
            if (!(geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
                return "MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM";
        }
    }
    // Binary texture animations without a hash take a reserved slot.
    const ModelBinaryMaterials& bin = geom->m_binaryMtls;
    // Entries past the shorter of the two arrays are ignored, the same limit that
    // BindBinaryMaterials uses.
    for (size_t i = 0; i < bin.animHashes.size() && i < bin.animFlags.size(); ++i) {
        if (bin.animHashes[i])
            continue;
        // Bit 0x01 chooses the projection slot, otherwise the identity slot is used. A slot exists
        // only if the geometry's flags reserve it; without this test the binding would point past
        // the transforms that Build sets.
        if ((bin.animFlags[i] & 0x01) && !(geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM))
            return "MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM";
        if (!(bin.animFlags[i] & 0x01) && !(geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM))
            return "MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM";
    }
    return nullptr;
}

// The 1-based entry of a hash-keyed table with the hash, 0 when none.
uint32_t HashIndex(const std::vector<ModelHashTrack>& table, uint32_t hash) {
    // Hash 0 means no track, so the loop does not start. The result is one more than the position
    // to leave 0 free for unbound: a match in entry 0 gives 1. With duplicate hashes the first
    // entry wins.
    for (size_t j = 0; hash && j < table.size(); ++j)
        if (table[j].hash == hash)
            return (uint32_t)j + 1;
    return 0;
}

// The binary materials' bindings: colour tracks, constant tracks by the
// constant's flags (0x04 alone the colour tracks, 0x02 alone the float
// tracks, both the byte tracks, neither the 4-float tracks) and texture
// transform slots.
void BindBinaryMaterials(ModelGeometry* geom, const ModelSkeleton* skel, uint32_t identitySlot,
                         uint32_t projectionSlot) {
    ModelBinaryMaterials& bin = geom->m_binaryMtls;
    bin.bindings.assign(bin.mtls.size(), 0);
    for (size_t i = 0; i < bin.mtls.size(); ++i)
        bin.bindings[i] = HashIndex(skel->m_colorTracks, bin.mtls[i].hash);
    // The two words of a constant lie in parallel arrays; a constant lacking one of them is
    // dropped.
    const size_t constCount = std::min(bin.constWords0.size(), bin.constWords1.size());
    bin.constTracks.assign(constCount, 0);
    for (size_t i = 0; i < constCount; ++i) {
        const uint32_t flags = bin.constWords0[i] & 0x06;
        const std::vector<ModelHashTrack>& table = flags == 0x04   ? skel->m_colorTracks
                                                   : flags == 0x02 ? skel->m_floatTracks
                                                   : flags == 0x06 ? skel->m_byteTracks
                                                                   : skel->m_vec4Tracks;
        bin.constTracks[i] = HashIndex(table, bin.constWords1[i]);
    }
    const size_t animCount = std::min(bin.animHashes.size(), bin.animFlags.size());
    bin.animTransforms.assign(animCount, 0);
    for (size_t i = 0; i < animCount; ++i) {
        if (!bin.animHashes[i]) {
            bin.animTransforms[i] = bin.animFlags[i] & 0x01 ? projectionSlot : identitySlot;
            continue;
        }
        // Unlike the bindings above, this is the plain position of the track, without the added 1.
        // A hash that matches nothing leaves 0, the first slot.
        for (size_t j = 0; j < skel->m_vectorTracks.size(); ++j) {
            if (VectorTrackHash(skel, j) == bin.animHashes[i]) {
                bin.animTransforms[i] = (uint32_t)j;
                break;
            }
        }
    }
}

// The first build of a geometry: its geosets in three levels of detail and
// the texture bindings, shared by every later instance.
void BindGeometry(ModelGeometry* geom, const ModelSkeleton* skel) {
    // Later instances of the same geometry reuse the bindings and geosets.
    // ModelInstanceAddGeometry clears the mark after combining new parts, to have this run again.
    if (geom->m_built)
        return;
    // Set before the work: if a geoset cannot be created, later instances do not try again but
    // find the null handle through GeosetsComplete.
    geom->m_built = true;
    for (ModelMaterial& m : geom->m_layeredMtls) {
        m.binding = 0;
        for (size_t j = 0; m.hash && j < skel->m_colorTracks.size(); ++j) {
            if (skel->m_colorTracks[j].hash == m.hash) {
                m.binding = (uint32_t)j + 1;
                break;
            }
        }
    }
    ModelTextureTable& t = geom->m_textures;
    const uint32_t vectorCount = (uint32_t)skel->m_vectorTracks.size();
    // The reserved slots follow the vector tracks, identity first. With 5 tracks and both flags
    // they are 5 and 6; with the projection flag alone the projection slot is 5.
    // ModelInstanceBuild counts the slots in the same way when it sets the transforms, so the two
    // places must change together.
    const uint32_t identitySlot = vectorCount;
    const uint32_t projectionSlot =
        vectorCount + (geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM ? 1 : 0);
    t.transformIndex.assign(t.texSource.size(), 0);
    for (size_t i = 0; i < t.texSource.size() && i < t.texTransformHash.size() && i < t.texFlags.size(); ++i) {
        // Stays 0 when the hash is 0 or unknown, which is the slot of the first vector track.
        uint32_t index = 0;
        for (uint32_t j = 0; t.texTransformHash[i] && j < vectorCount; ++j) {
            if (VectorTrackHash(skel, j) == t.texTransformHash[i]) {
                index = j;
                break;
            }
        }
        if (t.texSource[i] < 0 && !(t.texFlags[i] & 0x800)) {
            index = projectionSlot;
            t.texFlags[i] |= 0x800;
        }
        t.transformIndex[i] = index;
    }
    BindBinaryMaterials(geom, skel, identitySlot, projectionSlot);

    // Three handles per geoset record: full, medium and low detail, a
    // level equal in count to the one above sharing its handle.
    const size_t n = geom->m_geosets.size();
    // Geoset i owns entries i * 3 to i * 3 + 2, so geoset 2 has 6, 7 and 8. Entries start as null
    // so that a failed creation can be seen.
    geom->m_grGeosets.assign(n * 3, nullptr);
    for (size_t i = 0; i < n; ++i) {
        const ModelGeoset& g = geom->m_geosets[i];
        uint32_t count = 0;
        const uint16_t* full = g.Lod(0, &count);
        const uint32_t groupCount = (uint32_t)g.groups.size();
        HGrGeoset h0 = GrGeosetCreateGrouped(g.vertexCount, g.grFvf, g.vertices.data(), count, full, groupCount,
                                             groupCount ? g.groups.data() : nullptr,
                                             (uint32_t)g.matrixIndices.size(),
                                             g.matrixIndices.empty() ? nullptr : g.matrixIndices.data(), 0);
        HGrGeoset h1 = nullptr, h2 = nullptr;
        if (h0) {
            uint32_t c1 = 0, c2 = 0;
            const uint16_t* l1 = g.Lod(1, &c1);
            const uint16_t* l2 = g.Lod(2, &c2);
            // With counts 300, 300 and 120, the medium level is a duplicate of the full handle and
            // the low level a copy made from the full geoset with the 120 indices. If the full
            // geoset fails, the lower two stay null as well.
            h1 = c1 == g.indexCount ? HandleDuplicate(h0) : GrGeosetCreateCopy(h0, c1, l1, 0);
            if (h1)
                h2 = c2 == c1 ? HandleDuplicate(h1) : GrGeosetCreateCopy(h0, c2, l2, 0);
        }
        geom->m_grGeosets[i * 3] = h0;
        geom->m_grGeosets[i * 3 + 1] = h1;
        geom->m_grGeosets[i * 3 + 2] = h2;
    }
}

// True for a geometry without geosets, whose components may be effects only.
bool GeosetsComplete(const ModelGeometry* geom) {
    for (HGrGeoset h : geom->m_grGeosets)
        if (!h)
            return false;
    return true;
}

// Expects that no graphics model is held, because the pointer is overwritten without closing.
// Build reaches it on its failure paths, and clearing the loaded flag makes queries such as the
// action point positions return nothing for the sphere.
void BuildPlaceholder(ModelInstance* inst) {
    inst->m_flags &= ~MODEL_FLAG_LOADED;
    inst->m_geosetCount = 0;
    const GrColor white = {0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColorEx(&white);
    const float centre[2] = {0, 0};
    inst->m_grModel = GrBuildSphereModel(centre, 36.0f, -72.0f, 0.0f, 4, material);
    HandleCloseSafe(material);
}

// The ambient sounds: the skeleton's sound events that belong to no
// sequence, placed by the instance's position and axes.
void StartAmbientSounds(ModelInstance* inst) {
    const ModelSkeleton* skel = inst->m_skel;
    // An event is a sequence number in one table and an 18-byte record in the other. If there are
    // fewer records than events, no sound is started at all.
    const size_t events = skel->m_soundEventSeq.size();
    if (skel->m_soundEvents.size() < events * 18)
        return;
    // Walks back from the end while the sequence number is not a real sequence. With 3 sequences
    // and the numbers 0, 1, 3, 3 the ambient events start at 2. One placed before an ordinary
    // event would not be found, so they must come last in the file.
    size_t first = events;
    while (first > 0 && skel->m_soundEventSeq[first - 1] >= skel->m_seqCount)
        --first;
    // The right axis is forward cross up. For the default forward (0, 1, 0) and up (0, 0, -1) it
    // is (-1, 0, 0).
    const MathVec3 f = inst->m_forward, u = inst->m_up;
    const MathVec3 right = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    for (size_t e = first; e < events; ++e) {
        const uint8_t* rec = &skel->m_soundEvents[e * 18];
        const uint32_t fileIndex = Read<uint32_t>(rec + 4);
        if (fileIndex >= skel->m_soundFiles.size())
            continue;
        const float volume = Read<float>(rec + 8);
        // Offsets are whole numbers along right, forward and up. With the default axes, a local z
        // of 10 lands 10 below the instance's position in world z, since up points to negative z.
        const MathVec3 local = {(float)Read<int16_t>(rec + 12), (float)Read<int16_t>(rec + 14),
                                (float)Read<int16_t>(rec + 16)};
        const wchar_t* entry = skel->m_soundFiles[fileIndex].c_str();
        wchar_t path[260];
        // Entries that carry an archive file id, and absolute paths, are taken as they stand;
        // others are looked up in the folder of the model's skeleton file.
        if (ExtractArchiveFileId(entry, nullptr) || !PathIsRelative(entry)) {
            StrCopy(path, entry, 260);
        } else {
            wchar_t directory[260];
            PathGetDirectory(directory, skel->m_name.c_str(), 260);
            PathCombine(path, directory, entry, 260);
        }
        const MathVec3& p = inst->m_position;
        const float world[3] = {p.x + local.x * right.x + local.y * f.x + local.z * u.x,
                                p.y + local.x * right.y + local.y * f.y + local.z * u.y,
                                p.z + local.x * right.z + local.y * f.z + local.z * u.z};
        HSound sound = SndPlay3d(path, SOUND_FLAGS_AMBIENT, world, volume);
        if (!sound)
            continue;
        // Parameters already given to the instance are passed on here, because a rebuild starts
        // new sounds that have not received them.
        for (const auto& [param, value] : inst->m_soundParams)
            SndSetScriptParam(sound, param, value);
        inst->m_ambientSounds.push_back({sound, local});
    }
    if (!inst->m_ambientSounds.empty())
        inst->m_flags |= MODEL_FLAG_SOUNDS;
}

void ReleaseSounds(std::vector<ModelSound>* sounds) {
    for (ModelSound& s : *sounds)
        HandleCloseSafe(s.sound);
    sounds->clear();
}

// Gives back the reference held on each linked child. The children's clouds are detached first,
// while both instances still exist.
void ReleaseChildren(ModelInstance* inst) {
    for (size_t i = inst->m_actionPoints.size(); i-- > 0;) {
        std::vector<ModelInstance*>* children = inst->m_actionPoints[i].children;
        // Taken off the action point before the children are released, so that code reached from
        // there does not find a list that is about to be deleted.
        inst->m_actionPoints[i].children = nullptr;
        if (!children)
            continue;
        for (ModelInstance* child : *children) {
            ModelInstanceAttachClouds(inst, child, false);
            child->m_flags &= ~MODEL_FLAG_LINKED;
            child->m_linkParent = nullptr;
            // Last, because dropping the reference may destroy the child.
            child->DecRef();
        }
        delete children;
    }
    inst->m_actionPoints.clear();
    inst->m_childCount = 0;
}

// Rebuilds the records from the skeleton and drops the old ones along with their child pointers,
// so callers must have moved or released the children before. The count is limited by the data: a
// count of 5 with 72 bytes of 24-byte records gives 3.
void InitActionPoints(ModelInstance* inst) {
    inst->m_actionPoints.clear();
    const ModelSkeleton* skel = inst->m_skel;
    const uint32_t count = std::min<uint32_t>(skel->m_actionPointCount, (uint32_t)(skel->m_actionPoints.size() / 24));
    inst->m_actionPoints.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ModelActionPoint& ap = inst->m_actionPoints[i];
        ap.position = {INF, INF, INF};
        ap.direction = {0, 0, 0};
        ap.enabled = 1;
        ap.key = Read<uint32_t>(&skel->m_actionPoints[i * 24]);
        ap.children = nullptr;
    }
}

// A private copy of a loaded skeleton: it shares every table of its parent
// and holds a reference to it.
ModelSkeleton* CopySkeleton(ModelSkeleton* parent) {
    // The copy comes back without a reference of its own; the caller or ModelInstanceInit adds it.
    // The reference on the parent keeps the original tables available for ResetFromParent.
    ModelSkeleton* copy = new ModelSkeleton(parent->m_name.c_str());
    static_cast<ModelSkeletonData&>(*copy) = static_cast<const ModelSkeletonData&>(*parent);
    copy->m_flags = parent->m_flags;
    // The copy must not point at the loaded lineage entries; PrivateSkeleton fills the list with
    // private ones.
    copy->m_lineage.clear();
    copy->m_parent = parent;
    ModelFileAddRef(parent);
    return copy;
}

// The private skeleton of ModelCreateFromSkeleton, with private copies of
// its lineage. Null when a lineage entry is missing.
ModelSkeleton* PrivateSkeleton(ModelSkeleton* loaded) {
    // The copy is returned in either case; a missing entry shows as null in its lineage slot.
    ModelSkeleton* copy = CopySkeleton(loaded);
    copy->m_lineage.assign(loaded->m_lineage.size(), nullptr);
    for (size_t i = 0; i < loaded->m_lineage.size(); ++i) {
        ModelSkeleton* entry = loaded->m_lineage[i];
        // The slot stays null, and ModelInstanceAddGeometry then refuses to combine and leaves the
        // placeholder.
        if (!entry || entry->m_parent)
            continue;
        ModelSkeleton* entryCopy = CopySkeleton(entry);
        ModelFileAddRef(entryCopy);
        copy->m_lineage[i] = entryCopy;
    }
    return copy;
}

// The key must be the one ModelInstanceFromHandle asks for, or the lookup fails.
HModel MakeHandle(ModelInstance* inst) {
    return HandleCreate<HModel>(inst, "HModel", MODEL_HANDLE_KEY);
}

ModelInstance* NewInstance(ModelSkeleton* skel, ModelGeometry* geom, uint32_t flags, const float position[3],
                           const HGrTexture* blitTextures) {
    ModelInstance* inst = new ModelInstance;
    ModelInstanceInit(inst, skel, geom, flags, position);
    // Done between Init and Build so that the textures are in place when the materials are made.
    // The instance holds duplicates, closed by its destructor; the caller keeps its own handles. A
    // null array or a null entry leaves the slot empty.
    for (uint32_t i = 0; blitTextures && i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (blitTextures[i])
            inst->m_blitTextures[i] = HandleDuplicate(blitTextures[i]);
    ModelInstanceBuild(inst);
    return inst;
}

}  // namespace

// ---------------------------------------------------------------------------
// The instance.

ModelInstance* ModelInstanceFromHandle(HModel model, const char* text) {
    ModelInstance* inst = static_cast<ModelInstance*>(HandleGetObject(model, MODEL_HANDLE_KEY));
    ASSERT_TEXT(inst, text);
    return inst;
}

void ModelInstanceInit(ModelInstance* inst, ModelSkeleton* skel, ModelGeometry* geom, uint32_t flags,
                       const float position[3]) {
    // Init runs once for an instance; a second run would overwrite references that nobody then
    // releases.
    ASSERT_TEXT(!inst->m_geom, "!m_geom");
    inst->m_position = {position[0], position[1], position[2]};
    inst->m_forward = {0, 1, 0};
    inst->m_up = {0, 0, -1};
    inst->m_scale = 1.0f;
    // Creation flags and state flags share one word, so new state bits must stay clear of the
    // MODEL_CREATE values. Later code tests both kinds here.
    inst->m_flags = flags | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
    inst->m_visBits = 0xFFFFFFFF;
    inst->m_fadeRequested = inst->m_fadeApplied = 255;
    ++s_liveCount;
    s_live.push_back(inst);
    ModelFileAddRef(geom);
    inst->m_geom = geom;
    ModelFileAddRef(skel);
    inst->m_skel = skel;
    // Reads the skeleton through the instance, so it has to follow the assignment above.
    InitActionPoints(inst);
    inst->m_sequence = 0;
    ModelSequencesInit(inst);
    inst->m_impostor = 0;
    inst->m_impostorDistance = INF;
    // Needs the skeleton's permission as well as the caller's. Without both, the id stays 0 and
    // the distance infinite.
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (skel->m_flags & MODEL_SKELETON_FLAG_IMPOSTORS)) {
        inst->m_impostor = ModelImpostorCreate(geom, skel, inst->m_position, inst->m_forward, inst->m_up,
                                               MODEL_IMPOSTOR_ANGLES, flags & MODEL_CREATE_IMPOSTOR_OPTION);
        inst->m_flags |= MODEL_FLAG_IMPOSTOR;
        // Stored squared so that it can be compared with a squared camera distance without a root:
        // a file value of 50 becomes 2500.
        inst->m_impostorDistance = skel->m_impostorDistance * skel->m_impostorDistance;
    }
    inst->m_tint[0] = 0.4f;
    inst->m_tint[1] = 0.4f;
    inst->m_tint[2] = 0.5f;
    inst->m_tint[3] = 1.0f;
}

void ModelInstanceBuild(ModelInstance* inst) {
    // A rebuild must close the previous graphics model first, as ModelInstanceAddGeometry does.
    ASSERT_TEXT(!inst->m_grModel, "!m_grModel");
    ModelGeometry* geom = inst->m_geom;
    ModelSkeleton* skel = inst->m_skel;
    // Missing content is no error and is not logged: a model made from a skeleton comes through
    // here with an empty geometry and shows the sphere until parts are added.
    const bool content = geom->ComponentCount() && skel->m_seqCount;
    if (!content) {
        BuildPlaceholder(inst);
        return;
    }
    // Nothing has been created at this point, so there is nothing to undo before the sphere is
    // made.
    if (const char* fault = CheckBuildable(geom, skel)) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: '%S' cannot be built (%s)", Ref(skel->m_name.c_str()).Str(), fault);
        BuildPlaceholder(inst);
        return;
    }
    BindGeometry(geom, skel);
    if (!GeosetsComplete(geom)) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: '%S' cannot be built (geosets)", Ref(skel->m_name.c_str()).Str());
        BuildPlaceholder(inst);
        return;
    }
    // Set before the graphics model exists; if that fails below, BuildPlaceholder clears it again.
    inst->m_flags |= MODEL_FLAG_LOADED;
    if ((skel->m_flags & MODEL_SKELETON_FLAG_ANIMATED) || (geom->m_flags & MODEL_GEOMETRY_FLAG_EFFECTS) ||
        geom->m_lightCount || !geom->m_lightAnims.empty() || geom->m_clothCount || geom->m_streakCount ||
        !skel->m_vectorTracks.empty())
        inst->m_flags |= MODEL_FLAG_POSE_ALWAYS;
    if (!skel->m_colorTracks.empty())
        inst->m_flags |= MODEL_FLAG_COLOR_TRACKS;
    if (!geom->m_binaryMtls.mtls.empty())
        inst->m_flags |= MODEL_FLAG_BINARY_MTLS;

    // Components: the full-detail geosets, then the clouds, lightnings and
    // streaks, each with the material of its index and the colour word
    // (fade, then the tint).
    ModelMtlsCreate(inst);
    const uint32_t n = (uint32_t)geom->m_geosets.size();
    std::vector<HGrGeoset> geosets(n);
    std::vector<uint32_t> mtlIndices(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Entry i * 3 is the full-detail handle, in agreement with the detail state set after the
        // model is created.
        geosets[i] = geom->m_grGeosets[i * 3];
        mtlIndices[i] = geom->m_geosets[i].material;
    }
    // Taken before the effects are added, so it counts the geosets alone; components from this
    // index on are effects.
    inst->m_geosetCount = n;
    ModelInstanceBuildEffects(inst, &geosets, &mtlIndices);
    inst->m_componentMtls = mtlIndices;
    // Read after the effects had the chance to extend both lists.
    const uint32_t count = (uint32_t)geosets.size();
    std::vector<HGrMaterial> materials(count);
    std::vector<GrColor> colors(count);
    // The fade goes into the top byte and the tint into the colour bytes, with fractions cut off.
    // Fade 255 and the default tint 0.4, 0.4, 0.5 give 255, 102, 102 and 127, that is 0xFF66667F.
    const uint32_t word = (uint32_t)inst->m_fadeApplied << 24 | (uint32_t)(255.0f * inst->m_tint[0]) << 16 |
                          (uint32_t)(255.0f * inst->m_tint[1]) << 8 | (uint32_t)(255.0f * inst->m_tint[2]);
    for (uint32_t i = 0; i < count; ++i) {
        materials[i] = mtlIndices[i] < inst->m_mtls.size() ? inst->m_mtls[mtlIndices[i]] : nullptr;
        ASSERT_TEXT(materials[i], "mtls[mtlIndex]");
        colors[i].argb = word;
    }
    // With no components the result is null as well and takes the failure path below.
    inst->m_grModel = count ? GrModelCreate(count, geosets.data(), materials.data(), nullptr, colors.data()) : nullptr;
    if (!inst->m_grModel) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: '%S' cannot be built (graphics model)", Ref(skel->m_name.c_str()).Str());
        // Undoes the materials and effects made above, so that the placeholder is left with its
        // sphere only.
        ModelMtlsRelease(inst);
        ModelInstanceReleaseEffects(inst);
        BuildPlaceholder(inst);
        return;
    }
    // A rebuilt instance keeps its fade, but the new graphics model does not know it yet. This has
    // to follow the creation, because ModelInstanceApplyFade skips the graphics while there is no
    // model.
    if (inst->m_fadeApplied != 255)
        ModelInstanceApplyFade(inst, inst->m_fadeApplied);
    inst->m_state = (inst->m_state & ~MODEL_STATE_LOD_MASK) | MODEL_STATE_LOD_FULL;
    if (inst->m_flags & MODEL_CREATE_NO_TEXTURE_WAIT)
        inst->m_state |= MODEL_STATE_TEXTURES_READY;

    // Models of the same archive file get equal keys. The top four bits tell a geometry with a
    // file name (0xF) from a private, unnamed one (0xE).
    const uint32_t fileId = ExtractArchiveFileId(skel->m_name.c_str(), nullptr);
    GrModelSetSortKey(inst->m_grModel, fileId | (geom->m_name.empty() ? 0xE0000000u : 0xF0000000u));

    // Reserved texture transforms after the skeleton's vector tracks.
    uint32_t slot = (uint32_t)skel->m_vectorTracks.size();
    // Goes through the slots in the order BindGeometry numbered them: identity first if reserved,
    // then projection.
    if (geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(inst->m_grModel, slot);
        ++slot;
    }
    if (geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // With the scale applied before the offset, projected x and y from -1 to 1 become texture
        // coordinates from 0 to 1 with v turned round: (-1, 1) goes to (0, 0) and (1, -1) to (1,
        // 1).
        const MathVec3 half = {0.5f, 0.5f, 0.0f};
        const MathVec3 flip = {0.5f, -0.5f, 1.0f};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &flip);
        GrModelSetTextureTransform(inst->m_grModel, slot);
    }
    // The extra world transform of components bound to no bone (clouds,
    // lightnings, streaks) comes with those components; the geosets alone
    // never use it.

    // Lights: stored type 0 is an omni light, 1 a directional one.
    const uint32_t lightCount = std::min<uint32_t>(geom->m_lightCount, (uint32_t)(geom->m_lights.size() / 28));
    // The loop stops at the smaller of the stated count and the whole 28-byte records present. A
    // light that cannot be created is left out and the model still loads.
    for (uint32_t i = 0; i < lightCount; ++i) {
        const uint8_t* rec = &geom->m_lights[i * 28];
        const uint32_t type = rec[0] == 1 ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        HGrLight light = GrLightCreate(type, rec + 1, Read<float>(rec + 4));
        if (!light)
            continue;
        const float farDist = Read<float>(rec + 12);
        // A far distance of 0 leaves the range as created, and directional lights get none.
        if (farDist != 0.0f && type == GR_LIGHT_OMNI)
            GrLightSetRange(light, Read<float>(rec + 8), farDist);
        inst->m_lights.push_back(light);
    }

    if (!(inst->m_flags & MODEL_CREATE_NO_SOUNDS))
        StartAmbientSounds(inst);
    if (inst->m_childCount)
        ModelInstanceAttachChildClouds(inst, true);
    ModelInstanceFireBuildSpawn(inst);
}

// May be called before there are graphics: the level is stored and Build applies it later. On a
// placeholder only the level and the flags change.
void ModelInstanceApplyFade(ModelInstance* inst, uint8_t level) {
    inst->m_fadeApplied = level;
    inst->m_flags |= MODEL_FLAG_FADE_CHANGED | MODEL_FLAG_DIRTY;
    if (inst->m_grModel && (inst->m_flags & MODEL_FLAG_LOADED)) {
        GrModelSetSubmodelFlagByte(inst->m_grModel, level);
        // Faded models draw with the translucent set.
        ModelInstanceBindMaterials(inst);
    }
}

// Pointers, lists and the impostor id are reset after closing, so a second call finds nothing left
// to release. An instance without an impostor passes id 0.
void ModelInstanceReleaseGraphics(ModelInstance* inst) {
    ModelMtlsRelease(inst);
    ModelInstanceReleaseEffects(inst);
    for (HGrLight light : inst->m_lights)
        HandleCloseSafe(light);
    inst->m_lights.clear();
    HandleCloseSafe(inst->m_grModel);
    HandleCloseSafe(inst->m_grEffectModel);
    inst->m_grModel = inst->m_grEffectModel = nullptr;
    ModelImpostorDestroy(inst->m_impostor);
    inst->m_impostor = 0;
}

ModelInstance::~ModelInstance() {
    // Children go first, while this instance still has the graphics that their clouds are attached
    // to.
    ReleaseChildren(this);
    ModelInstanceReleaseGraphics(this);
    for (HGrTexture& t : m_blitTextures) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    ReleaseSounds(&m_seqSounds);
    ReleaseSounds(&m_ambientSounds);
    // The file objects are released after the graphics that were built from them.
    if (m_geom)
        ModelFileRelease(m_geom, false);
    if (m_skel)
        ModelFileRelease(m_skel, false);
    m_geom = nullptr;
    m_skel = nullptr;
    const auto live = std::find(s_live.begin(), s_live.end(), this);
    if (live != s_live.end())
        s_live.erase(live);
    // Comes after this instance has given up its files, so the flush finds them without its
    // references.
    if (--s_liveCount == 0 && !s_keepUnused) {
        ModelFileFlushAll();
        ModelTexturesFree();
    }
}

// A private skeleton's tables back to its parent's; the lineage and the
// parent stay.
static void ResetFromParent(ModelSkeleton* skel) {
    ModelSkeleton* parent = skel->m_parent;
    // Held aside during the assignment: the list points to private copies that this skeleton owns
    // references to.
    std::vector<ModelSkeleton*> lineage = std::move(skel->m_lineage);
    static_cast<ModelSkeletonData&>(*skel) = static_cast<const ModelSkeletonData&>(*parent);
    skel->m_lineage = std::move(lineage);
    skel->m_parent = parent;
}

void ModelInstanceAddGeometry(ModelInstance* inst, uint32_t count, const wchar_t* const* names, uint32_t* out) {
    // The given names are the whole new set, not an addition: the geometry is cleared below, so a
    // second call with two names leaves a model of just those two parts.
    ModelSkeleton* skel = inst->m_skel;
    // Only a model made from a skeleton takes geometry; whether that
    // skeleton is meant for parts is the file's word.
    ASSERT_TEXT(skel->m_parent, "m_parent");
    // Returns before anything is torn down, so the model stays as it was. An invalid skeleton goes
    // on instead and ends as a placeholder.
    if (skel->IsValid() && !(skel->m_flags & MODEL_SKELETON_FLAG_COMPOSITED)) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: '%S' is not a skeleton for parts", Ref(skel->m_name.c_str()).Str());
        return;
    }
    // The children's clouds are detached while the graphics model still exists; it is closed just
    // below.
    if (inst->m_childCount)
        ModelInstanceAttachChildClouds(inst, false);
    ModelMtlsRelease(inst);
    ModelInstanceReleaseEffects(inst);
    HandleCloseSafe(inst->m_grModel);
    inst->m_grModel = nullptr;
    for (HGrLight light : inst->m_lights)
        HandleCloseSafe(light);
    inst->m_lights.clear();
    ReleaseSounds(&inst->m_ambientSounds);
    inst->m_flags &= ~MODEL_FLAG_SOUNDS;

    // The children of the current action points, by key.
    std::vector<ModelActionPoint> old = std::move(inst->m_actionPoints);
    // A moved-from vector has no guaranteed content, and Build must not meet the old child lists.
    inst->m_actionPoints.clear();

    // The instance's own geometry, emptied and loaded again from the parts.
    ModelGeometry* geom = inst->m_geom;
    // Clearing a geometry that others use, or that the file cache holds, would empty it for them
    // too. A private one from an earlier call is simply reused.
    if (geom->m_instanceCount > 1 || geom->m_cached) {
        // Shared (a file's geometry): the instance moves to a private one.
        ModelGeometry* own = new ModelGeometry(L"");
        ModelFileAddRef(own);
        ModelFileRelease(geom, false);
        inst->m_geom = geom = own;
    }
    geom->Clear();
    // Without this flag Build does not mark the textures as ready, so a model that is still fading
    // in waits for those of the new parts.
    if (inst->m_state & MODEL_STATE_FADE_IN)
        inst->m_flags &= ~MODEL_CREATE_NO_TEXTURE_WAIT;
    inst->m_state = (inst->m_state & ~(MODEL_STATE_LOD_MASK | 0x70000000u)) | MODEL_STATE_LOD_FULL;
    inst->m_flags &= ~MODEL_FLAG_LOADED;

    // The parts, combined into the instance's geometry; the composited
    // skeleton (and each lineage copy) starts again from its parent, since
    // combining cuts it down to the bones the parts use.
    std::vector<ModelGeometry*> parts;
    // Each part is held by a reference until the combining is done.
    for (uint32_t i = 0; i < count; ++i) {
        ModelGeometry* part = nullptr;
        ModelFileLoad(names[i], &part, nullptr, nullptr);
        ModelFileAddRef(part);
        parts.push_back(part);
    }
    // It is all or nothing: one part without components, or a missing lineage entry, leaves the
    // geometry empty and the whole model a placeholder.
    bool usable = skel->IsValid() && !parts.empty();
    for (ModelGeometry* part : parts)
        usable = usable && part->ComponentCount();
    for (const ModelSkeleton* entry : skel->m_lineage)
        usable = usable && entry && entry->IsValid();
    // Cleared first, so that the caller reads zeros when nothing is combined.
    if (out)
        std::fill(out, out + count, 0u);
    if (usable) {
        ResetFromParent(skel);
        for (ModelSkeleton* entry : skel->m_lineage)
            if (entry->m_parent)
                ResetFromParent(entry);
        geom->m_flags = inst->m_flags & MODEL_CREATE_COMBINE_FLAG ? (uint32_t)MODEL_GEOMETRY_FLAG_COMBINED : 0u;
        MdlCombineGeometry(geom, count, parts.data(), skel, inst->m_blitTextures, out);
        // Makes BindGeometry run again in the coming Build; the old bindings and handles belong to
        // the previous parts.
        geom->m_built = false;
        geom->m_grGeosets.clear();
    }
    for (ModelGeometry* part : parts)
        ModelFileRelease(part, false);

    // If the parts were not usable, the geometry is still empty and this makes the sphere.
    ModelInstanceBuild(inst);
    ModelInstanceRebuildOverlay(inst);
    if (inst->m_grModel)
        GrModelSetRenderFlags(inst->m_grModel, 1);

    // New action point records; children at keys that remain stay linked.
    InitActionPoints(inst);
    for (ModelActionPoint& was : old) {
        if (!was.children)
            continue;
        ModelActionPoint* now = nullptr;
        // There is no break, so with duplicate keys the last free record wins. Two old points of
        // one key and two new ones are paired in reverse order, and the check for children keeps a
        // record from being taken twice.
        for (ModelActionPoint& ap : inst->m_actionPoints)
            if (ap.key == was.key && !ap.children)
                now = &ap;
        if (now) {
            // The list itself changes owner, so it is not deleted here and the child count stays.
            now->children = was.children;
            continue;
        }
        // No record with this key is left: the children are unlinked as in ReleaseChildren, but
        // the count drops one by one because others may remain.
        for (ModelInstance* child : *was.children) {
            ModelInstanceAttachClouds(inst, child, false);
            child->m_flags &= ~MODEL_FLAG_LINKED;
            child->m_linkParent = nullptr;
            --inst->m_childCount;
            child->DecRef();
        }
        delete was.children;
    }
    // Build ran while the list of action points was empty, so the clouds of the children linked
    // again above are attached now.
    if (inst->m_childCount)
        ModelInstanceAttachChildClouds(inst, true);
    inst->m_visBits = 0xFFFFFFFF;
    inst->m_flags |= MODEL_FLAG_DIRTY;
    if (inst->m_fadeApplied != 255)
        inst->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_FADE_CHANGED;
}

uint32_t ModelGetLiveInstanceCount() {
    return s_liveCount;
}

ModelInstance* ModelFindLiveInstance(uint32_t fileId) {
    // The list is in creation order, so the oldest instance wins when several use the file.
    for (ModelInstance* inst : s_live)
        if (inst->m_skel && ExtractArchiveFileId(inst->m_skel->m_name.c_str(), nullptr) == fileId)
            return inst;
    return nullptr;
}

int ModelGetKeepUnusedFiles() {
    return s_keepUnused;
}

// ---------------------------------------------------------------------------
// Creation and loading state.

HModel ModelCreate(const wchar_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture* blitTextures) {
    ASSERT_TEXT(fileName, "fileName");
    ASSERT_TEXT(position, "position");
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    HFile file = nullptr;
    ModelFileLoad(fileName, &geom, &skel, &file);
    ModelInstance* inst = NewInstance(skel, geom, flags, position, blitTextures);
    if (file)
        HandleClose(file);
    // A handle is returned even if the file could not be built; ModelIsLoaded then gives 0 and the
    // model is the placeholder.
    return MakeHandle(inst);
}

HModel ModelCreateSimple(const wchar_t* fileName, const float position[3]) {
    return ModelCreate(fileName, position, 0, nullptr);
}

HModel ModelCreateFromSkeleton(const wchar_t* skelFileName, const float position[3], uint32_t flags,
                               const HGrTexture* blitTextures) {
    ASSERT_TEXT(skelFileName, "skelFileName");
    ASSERT_TEXT(position, "position");
    // Pictures are shared between models of the same files, while the geometry here is put
    // together later from parts.
    flags |= MODEL_CREATE_NO_IMPOSTOR;
    ModelSkeleton* loaded = nullptr;
    ModelFileLoad(skelFileName, nullptr, &loaded, nullptr);
    ASSERT_TEXT(!loaded->m_parent, "!m_parent");
    // Holds the loaded skeleton while its copies are made. They take references of their own, so
    // this one can be dropped right after.
    ModelFileAddRef(loaded);
    ModelSkeleton* skel = PrivateSkeleton(loaded);
    ModelFileRelease(loaded, false);
    // An empty geometry private to the instance; the model is a placeholder until ModelAddGeometry
    // fills it.
    ModelGeometry* geom = new ModelGeometry(L"");
    ModelInstance* inst = NewInstance(skel, geom, flags, position, blitTextures);
    return MakeHandle(inst);
}

void ModelAddGeometry(HModel model, uint32_t count, const wchar_t* const* fileNames, uint32_t* out) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(count > 0, "geomCount");
    ASSERT_TEXT(fileNames, "geomFileNames");
    // All names are checked before the instance is touched, because the rebuild tears down the old
    // graphics before it loads the parts.
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TEXT(fileNames[i], "geomFileNames");
    ModelInstanceAddGeometry(inst, count, fileNames, out);
}

int ModelIsLoaded(HModel model) {
    return ModelInstanceFromHandle(model)->m_flags & MODEL_FLAG_LOADED ? 1 : 0;
}

// Takes effect when the last live instance is destroyed. Turning it off with no instance alive
// does not flush by itself.
void ModelSetKeepUnusedFiles(int keep) {
    s_keepUnused = keep;
}

// Ends the preloads and the collision data before the files are flushed, and flushes whatever the
// keep setting says.
void ModelShutdown() {
    ModelPreloadShutdown();
    ModelCollisionShutdown();
    ModelFileFlushAll();
    ModelTexturesFree();
    ModelReleaseGameThread();
}

// ---------------------------------------------------------------------------
// Action points and bounds.

void ModelGetActionPointPositions(HModel model, uint32_t key, TArray<MathVec3>* positions,
                                  TArray<MathVec3>* directions) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(positions, "positions");
    if (!(inst->m_flags & MODEL_FLAG_LOADED))
        return;
    // Before the first pose the points still lie at infinity, so the instance's own position and
    // forward direction are given instead.
    const bool posed = inst->m_flags & MODEL_FLAG_POSED;
    for (const ModelActionPoint& ap : inst->m_actionPoints) {
        if (ap.key != key)
            continue;
        // Results are appended and the arrays are not cleared. Several points may have the same
        // key, and directions, if wanted, get one entry for each position.
        positions->Add(posed ? ap.position : inst->m_position);
        if (directions)
            directions->Add(posed ? ap.direction : inst->m_forward);
    }
}

void ModelGetActionPointKeys(HModel model, TArray<uint32_t>* keys) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(keys, "keys");
    const ModelSkeleton* skel = inst->m_skel;
    // Reads the skeleton and not the instance's records, so a placeholder gives its keys too. A
    // key used twice is listed twice.
    const uint32_t count = std::min<uint32_t>(skel->m_actionPointCount, (uint32_t)(skel->m_actionPoints.size() / 24));
    for (uint32_t i = 0; i < count; ++i)
        keys->Add(Read<uint32_t>(&skel->m_actionPoints[i * 24]));
}

void ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(index < 3, "index < 3");
    const ModelCylinder& c = inst->m_skel->m_cylinders[index];
    if (radius)
        *radius = c.radius;
    if (top)
        *top = c.top;
    if (bottom)
        *bottom = c.bottom;
}

// Answers only for kind 2, and only if exactly one action point has the key: none, as on a
// placeholder, or several give 0 and leave the outputs untouched. Before the first pose the centre
// is the instance's position.
int ModelGetBounds(HModel model, uint32_t kind, MathVec3* centre, float* radius) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(radius, "radius");
    if (kind != 2)
        return 0;
    TArray<MathVec3> points;
    ModelGetActionPointPositions(model, 0x64B0B3FA, &points, nullptr);
    if (points.Count() != 1)
        return 0;
    if (centre)
        *centre = points[0];
    *radius = inst->m_skel->m_cylinders[2].radius;
    return 1;
}

// ---------------------------------------------------------------------------
// Queries.

void ModelGetFileName(HModel model, uint32_t maxChars, wchar_t* fileName) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(fileName, "filename");
    StrCopy(fileName, inst->m_skel->m_name.c_str(), maxChars);
}

uint32_t ModelGetFlags(HModel model) {
    return ModelInstanceFromHandle(model)->m_geom->m_classFlags;
}

uint32_t ModelGetSkeletonFlags(HModel model) {
    return ModelInstanceFromHandle(model)->m_skel->m_classFlags;
}

// The scale of the file, not the one set on the instance. A stored 0 is reported as 1 so that it
// does not scale things away.
float ModelGetScale(HModel model) {
    const float scale = ModelInstanceFromHandle(model)->m_skel->m_scale;
    return scale == 0.0f ? 1.0f : scale;
}

uint32_t ModelGetLinkKey(HModel model) {
    return ModelInstanceFromHandle(model)->m_skel->m_linkKey;
}

uint32_t ModelGetEffectFlags(HModel model) {
    return ModelInstanceFromHandle(model)->m_skel->m_word4;
}

int ModelHasTransforms(HModel model) {
    return ModelInstanceFromHandle(model)->m_flags & MODEL_FLAG_POSED ? 1 : 0;
}

// Only places a request; the level in use changes in ModelInstanceApplyFade.
void ModelSetFadeLevel(HModel model, uint8_t level) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ModelInstanceSetFadeRequest(inst, level);
}

void ModelSetImpostorDistance(HModel model, float distance) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    if (!(inst->m_flags & MODEL_FLAG_LOADED) || !(inst->m_skel->m_flags & MODEL_SKELETON_FLAG_IMPOSTORS))
        return;
    // 0 asks for the distance given in the file.
    if (distance == 0.0f)
        distance = inst->m_skel->m_impostorDistance;
    // Squaring would lose the sign, so it is put back: -20 becomes -400 and 20 becomes 400.
    inst->m_impostorDistance = distance < 0.0f ? -(distance * distance) : distance * distance;
    // Infinity switches the impostor off but keeps its id, so a later finite distance can switch
    // it on again. A model created without one has id 0 and stays off.
    if (distance == INF) {
        inst->m_flags = (inst->m_flags & ~MODEL_FLAG_IMPOSTOR) | MODEL_FLAG_DIRTY;
    } else if (inst->m_impostor) {
        inst->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

void ModelSetRenderFlags(HModel model, uint32_t flags) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    if (inst->m_grModel)
        GrModelSetRenderFlags(inst->m_grModel, flags);
    if (inst->m_grEffectModel)
        GrModelSetRenderFlags(inst->m_grEffectModel, flags);
}

// Returned textures are duplicates that the caller must close. An empty slot gives null, and so
// does the companion of a model that is not loaded.
void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* texture, HGrTexture* companion) {
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (texture)
        *texture = inst->m_blitTextures[slot] ? HandleDuplicate(inst->m_blitTextures[slot]) : nullptr;
    if (companion) {
        HGrTexture c = nullptr;
        if (inst->m_flags & MODEL_FLAG_LOADED)
            c = ModelGeometryGetCompanionTexture(inst->m_geom, slot, (inst->m_flags & 0x80) != 0, inst->m_flags);
        *companion = c ? HandleDuplicate(c) : nullptr;
    }
}
