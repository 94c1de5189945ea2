// Mannequins: the table of figures, their composites and models.
#include "game/agentview/avmannequin.h"

#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmannequin_int.h"
#include "game/download/dnapi.h"

namespace {

// Keeps a table of figures addressed by the caller's index. An entry is made on first use and
// holds its placement apart from its composite and model, so the figure can be released and
// rebuilt on the same spot. The placement is handed to a model only while a figure is being built,
// so it has to be set before the create call; drawing then measures distance from the stored
// point. Calls to other modules go through the mannequins' own test hooks or the agent views'
// seam.
constexpr float AV_MANNEQUIN_SCALE = 2.5f;
constexpr uint32_t AV_MANNEQUIN_IDLE = 0x8985FC38;
constexpr uint32_t AV_MANNEQUIN_COMPOSITE_FLAGS = 2;
constexpr uint32_t AV_MANNEQUIN_DOWNLOAD_FLAGS = 0x10;  // high priority

// One table entry. It outlives its figure: a release empties the two handles and leaves the
// direction and point alone.
struct AvMannequin {
    // Faces +x by default, so an entry created without a placement still has a unit direction, not
    // a zero vector.
    float directionX = 1.0f;
    float directionY = 0.0f;
    float x = 0, y = 0, z = 0;
    HComposite composite = nullptr;
    // Filled in by the composite's creation through a pointer. It can stay null beside a valid
    // composite, so the two are tested separately.
    HModel model = nullptr;
};

// Holds pointers, so an entry keeps its address when the table grows, and indices never used stay
// null.
TArray<AvMannequin*> s_avMannequins;
const AvMannequinTestHooks* s_avMannequinHooks;

HComposite AvMannequinCompositeCreate(uint32_t appearance, const float position[3], HModel* model) {
    // Needed only as an argument: whatever comes back is dropped, and the figure's scale is set on
    // the model afterwards.
    float scale = 1.0f;
    if (s_avMannequinHooks && s_avMannequinHooks->compositeCreatePlayer)
        return s_avMannequinHooks->compositeCreatePlayer(AV_MANNEQUIN_COMPOSITE_FLAGS, 0, appearance, position, model,
                                                         &scale);
    return CompositeCreatePlayer(AV_MANNEQUIN_COMPOSITE_FLAGS, 0, appearance, position, model, &scale);
}

void AvMannequinSetItem(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye) {
    if (s_avMannequinHooks && s_avMannequinHooks->compositeSetItem)
        s_avMannequinHooks->compositeSetItem(composite, compositeId, color, dye);
    else
        CompositeSetItem(composite, compositeId, color, dye);
}

uint32_t AvMannequinManifest(uint32_t count, const uint32_t* ids, uint32_t* files, uint32_t capacity) {
    if (s_avMannequinHooks && s_avMannequinHooks->compositeGetManifestFiles)
        return s_avMannequinHooks->compositeGetManifestFiles(count, ids, files, capacity);
    return CompositeGetManifestFiles(count, ids, files, capacity);
}

// Asks the download step for the files of the items, high priority: the
// list is counted first, then filled.
void AvMannequinRequestFiles(uint32_t count, const uint32_t* compositeIds) {
    const uint32_t n = AvMannequinManifest(count, compositeIds, nullptr, 0);
    // No files needed means no request, rather than one with an empty list.
    if (!n)
        return;
    std::vector<uint32_t> files(n);
    const uint32_t filled = AvMannequinManifest(count, compositeIds, files.data(), n);
    // The second call may report a different number from the first. The smaller one is used: with
    // room for 4, a report of 3 sends 3 and a report of 5 sends 4, so nothing past the vector is
    // read.
    if (s_avMannequinHooks && s_avMannequinHooks->downloadRequestFiles)
        s_avMannequinHooks->downloadRequestFiles(filled < n ? filled : n, files.data(), AV_MANNEQUIN_DOWNLOAD_FLAGS);
    else
        DownloadRequestFiles(filled < n ? filled : n, files.data(), AV_MANNEQUIN_DOWNLOAD_FLAGS);
}

void AvMannequinPlay(HModel model, uint32_t sequence) {
    if (s_avMannequinHooks && s_avMannequinHooks->modelPlaySequence)
        s_avMannequinHooks->modelPlaySequence(model, sequence, 0);
    else
        ModelPlaySequence(model, sequence, 0);
}

// Closes the model before its composite. Clearing both handles makes a second release do nothing,
// which destroy, create and shutdown rely on.
void AvMannequinRelease(AvMannequin* entry) {
    const AvTestHooks* env = IAvHooks();
    if (entry->model)
        env->modelClose(entry->model);
    entry->model = nullptr;
    if (entry->composite)
        env->compositeClose(entry->composite);
    entry->composite = nullptr;
}

// The entry of an index, made (with the table grown) when new; null, with a
// log line, for an index the table cannot hold.
AvMannequin* AvMannequinEntry(uint32_t index, const char* call) {
    // Must come before the loop below: an index of 0xFFFFFFFF would keep it adding entries without
    // end.
    if (index >= AV_MANNEQUINS) {
        LogMsgA(LOG_WARNING, "%s: mannequin %u refused (the table holds %u)", call, index, AV_MANNEQUINS);
        return nullptr;
    }
    // Index 10 on an empty table adds 11 nulls; the entry then goes into the last, and 0 to 9 stay
    // null.
    while (s_avMannequins.Count() <= index)
        s_avMannequins.Add(nullptr);
    if (!s_avMannequins[index])
        s_avMannequins[index] = new AvMannequin;
    return s_avMannequins[index];
}

}  // namespace

// ---------------------------------------------------------------------------

void AvMannequinSetTestHooks(const AvMannequinTestHooks* hooks) {
    // Keeps the pointer, not a copy, so the table must live until it is replaced or reset to null.
    s_avMannequinHooks = hooks;
}

// The three arrays run in parallel and must each hold count elements. The old figure goes first,
// so a failed creation leaves an empty entry, not the previous figure.
void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* compositeIds,
                       const uint32_t* colourWords, const uint8_t* dyeBytes) {
    AvMannequin* entry = AvMannequinEntry(index, "AvMannequinCreate");
    if (!entry)
        return;
    // The creation below overwrites both handles, so the old figure has to be closed while they
    // are still known.
    AvMannequinRelease(entry);
    const float position[3] = {entry->x, entry->y, entry->z};
    entry->composite = AvMannequinCompositeCreate(appearance, position, &entry->model);
    if (!entry->composite)
        return;
    for (uint32_t i = 0; i < count; ++i)
        AvMannequinSetItem(entry->composite, compositeIds[i], colourWords[i], dyeBytes[i]);
    AvMannequinRequestFiles(count, compositeIds);
    // The composite stays, dressed and with its files requested, but there is nothing to place or
    // play. Drawing skips such an entry.
    if (!entry->model)
        return;
    const AvTestHooks* env = IAvHooks();
    // The up vector is (0, 0, -1) because z grows downwards; a direction with z 0 keeps the figure
    // upright.
    env->modelSetPosition(entry->model, MathVec3{entry->x, entry->y, entry->z},
                          MathVec3{entry->directionX, entry->directionY, 0}, MathVec3{0, 0, -1});
    AvMannequinPlay(entry->model, AV_MANNEQUIN_IDLE);
    env->modelSetScale(entry->model, AV_MANNEQUIN_SCALE);
}

// Only stores the values: a model already standing is not moved until the next create, though the
// distance test in the collection uses the new point at once.
void AvMannequinSetPlacement(uint32_t index, const MathVec3* p, const float direction[2]) {
    AvMannequin* entry = AvMannequinEntry(index, "AvMannequinSetPlacement");
    if (!entry)
        return;
    entry->directionX = direction[0];
    entry->directionY = direction[1];
    entry->x = p->x;
    entry->y = p->y;
    entry->z = p->z;
}

void AvMannequinDestroy(uint32_t index) {
    // Tests the index without making an entry, so an unknown one neither grows the table nor logs.
    if (index < s_avMannequins.Count() && s_avMannequins[index])
        AvMannequinRelease(s_avMannequins[index]);
}

void AvMannequinCollect(const MathVec3& eye, float reach, float, TArray<HGrModel>* list) {
    const AvTestHooks* env = IAvHooks();
    // Squares are compared to save the root. With a reach of 5000, a figure at 4999 gives
    // 24,990,001 against 25,000,000 and is drawn; one at exactly 5000 is not.
    const float reachSq = reach * reach;
    for (unsigned i = 0; i < s_avMannequins.Count(); ++i) {
        const AvMannequin* entry = s_avMannequins[i];
        if (!entry || !entry->model)
            continue;
        const float dx = entry->x - eye.x, dy = entry->y - eye.y, dz = entry->z - eye.z;
        if (dx * dx + dy * dy + dz * dz < reachSq)
            env->modelDraw(entry->model, 0.0f, list);
    }
}

void AvMannequinShutdown() {
    for (unsigned i = 0; i < s_avMannequins.Count(); ++i) {
        AvMannequin* entry = s_avMannequins[i];
        if (!entry)
            continue;
        AvMannequinRelease(entry);
        ASSERT_TEXT(!entry->composite, "!m_composite");
        ASSERT_TEXT(!entry->model, "!m_model");
        delete entry;
    }
    // Drops the deleted pointers with the table, so the count is 0 and a later create starts
    // afresh.
    s_avMannequins.SetAlloc(0, 0);
}

uint32_t AvMannequinCount() {
    return s_avMannequins.Count();
}

bool AvMannequinExists(uint32_t index) {
    return index < s_avMannequins.Count() && s_avMannequins[index];
}

bool AvMannequinHasFigure(uint32_t index) {
    // The existence test comes first and guards the index. A composite without a model does not
    // count as a figure.
    return AvMannequinExists(index) && s_avMannequins[index]->model;
}
