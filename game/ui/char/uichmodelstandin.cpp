// The character model before the character screens come: a record that
// remembers what it was told (engine/model has no character bodies yet), so
// it adds nothing to a render list. Heights, scale and link points are what a
// test scripts (game/ui/char/uichmodelstandin.h). Creation is logged
// ("Stand-in: ...").
#include "game/ui/char/uichmodelstandin.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

// Implements the Uichmodel calls as bookkeeping on reference-counted heap records. Script values
// set by a test are copied into a model at creation, except the link points, which stay shared and
// are searched at query time. Calls on a model write into its info, which a test reads back
// through UichmodelStandInGetInfo. A list of live models follows the counts from creation to the
// last release.
struct Uichmodel {
    UichmodelStandInInfo info;
    float heights[2];
    float scale;
};

namespace {

struct LinkPoint {
    uint32_t key;
    MathVec3 position, direction;
};

float s_heights[2];
float s_scale = 1;
std::vector<LinkPoint> s_linkPoints;
// Holds no references of its own; push_back and erase keep it in creation order.
std::vector<Uichmodel*> s_live;

}  // namespace

Uichmodel* UichmodelCreate() {
    LogMsgA(LOG_VERBOSE, "Stand-in: UichmodelCreate()");
    // The empty braces zero the counters and flags, so the later increments start from 0.
    Uichmodel* model = new Uichmodel{};
    // The caller owns this first reference and gives it back with UichmodelRelease.
    model->info.references = 1;
    model->heights[0] = s_heights[0];
    model->heights[1] = s_heights[1];
    model->scale = s_scale;
    s_live.push_back(model);
    return model;
}

void UichmodelAddRef(Uichmodel* model) {
    ASSERT(model && model->info.references);
    ++model->info.references;
}

void UichmodelRelease(Uichmodel* model) {
    ASSERT(model && model->info.references);
    // After a create and one UichmodelAddRef the count is 2: the first release leaves 1 and
    // returns, the second reaches 0 and deletes.
    if (--model->info.references)
        return;
    // Leaves the list before the delete, so UichmodelStandInLive never returns a freed model.
    s_live.erase(std::find(s_live.begin(), s_live.end(), model));
    delete model;
}

void UichmodelSetPlacement(Uichmodel* model, const MathVec3& position, const MathVec3& facing) {
    model->info.position = position;
    model->info.facing = facing;
}

void UichmodelPlaySequence(Uichmodel* model, uint32_t sequence, bool loop, uint32_t) {
    model->info.sequence = sequence;
    model->info.loop = loop;
}

void UichmodelUpdate(Uichmodel*) {}

void UichmodelSetAppearance(Uichmodel* model, const UiCharSummary* summary) {
    // The flag tells a null summary apart from one whose appearance is 0.
    model->info.hasAppearance = summary != nullptr;
    model->info.appearance = summary ? summary->appearance : 0;
}

void UichmodelEquipStarterItems(Uichmodel* model, const UichmodelOutfit& outfit) {
    ++model->info.dressDefaultCount;
    model->info.outfit = outfit;
}

void UichmodelEquipItem(Uichmodel* model, uint32_t part, uint32_t) {
    model->info.items.push_back(part);
}

void UichmodelAddBodyPart(Uichmodel* model, uint32_t part) {
    model->info.bodyParts.push_back(part);
}

void UichmodelClearItems(Uichmodel* model) {
    ++model->info.clearCount;
    // Body parts and the outfit survive a clear.
    model->info.items.clear();
}

void UichmodelRestartAnimation(Uichmodel*) {}

void UichmodelSetItemSlot(Uichmodel* model, uint32_t a, uint32_t b) {
    model->info.values[0] = a;
    model->info.values[1] = b;
}

void UichmodelAdvance(Uichmodel*, float) {}

void UichmodelGetModels(Uichmodel* model, float, TArray<HGrModel>*) {
    ++model->info.collectCount;
}

void UichmodelGetSizeRange(Uichmodel* model, float out[2]) {
    out[0] = model->heights[0];
    out[1] = model->heights[1];
}

float UichmodelGetAnimScale(Uichmodel* model) {
    return model->scale;
}

// Appends every match in the order added, so a key added twice yields two entries. positions must
// not be null; directions may be.
void UichmodelQueryModel(Uichmodel*, uint32_t key, TArray<MathVec3>* positions,
                              TArray<MathVec3>* directions) {
    for (const LinkPoint& point : s_linkPoints) {
        if (point.key != key)
            continue;
        positions->Add(point.position);
        if (directions)
            directions->Add(point.direction);
    }
}

// Live models keep their copied heights and scale and stay listed, but lose their link points at
// once.
void UichmodelStandInReset() {
    s_heights[0] = s_heights[1] = 0;
    s_scale = 1;
    s_linkPoints.clear();
}

void UichmodelStandInSetHeights(float first, float second) {
    s_heights[0] = first;
    s_heights[1] = second;
}

void UichmodelStandInSetScale(float scale) {
    s_scale = scale;
}

void UichmodelStandInAddLinkPoint(uint32_t key, const MathVec3& position, const MathVec3& direction) {
    s_linkPoints.push_back({key, position, direction});
}

void UichmodelStandInSetModelHeights(Uichmodel* model, float first, float second) {
    model->heights[0] = first;
    model->heights[1] = second;
}

// Returns a copy, which later creations and releases do not change; its pointers keep no model
// alive.
std::vector<Uichmodel*> UichmodelStandInLive() {
    return s_live;
}

// The reference shows later changes too and is valid until the model's last release.
const UichmodelStandInInfo& UichmodelStandInGetInfo(const Uichmodel* model) {
    return model->info;
}
