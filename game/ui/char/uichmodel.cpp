// The select and creation screens' character figure.
#include "game/ui/char/uichmodel_int.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "game/char/chardata.h"
#include "game/const/constitem.h"

namespace {

// Builds and animates reference-counted character figures, with composite, model and graphics
// calls routed through a replaceable function table. An appearance word yields a composite and its
// model, which starts a sequence; each update then moves the fade, advances the time and draws
// into a list of handles the figure holds until the next one. Items and slots need a composite, so
// an appearance must be set first. Figures share the table, the random source, a live count and an
// uncounted pointer to the figure whose composite is controlled.
constexpr uint32_t UICHMODEL_FLAG_RESTART = 1u << 0;
constexpr uint32_t UICHMODEL_MODEL_FLAG_HIDDEN = 4;
constexpr uint32_t UICHMODEL_BLEND = 2;
constexpr uint32_t UICHMODEL_PLAYER_KIND = 3;
constexpr uint32_t UICHMODEL_STARTER_TYPES = 4;
constexpr uint32_t UICHMODEL_LINK_KEY = 0;
constexpr uint32_t UICHMODEL_ITEM_SLOTS = 8;
// Body size is signed in four bits: -8 is stored as 8 and 7 as 7.
constexpr int32_t UICHMODEL_SIZE_SMALLEST = -8;
constexpr int32_t UICHMODEL_SIZE_LARGEST = 7;
// In alpha units per second, so a full fade between 0 and 1 takes 1 / 4 = 0.25 s.
constexpr float UICHMODEL_FADE_RATE = 4.0f;
constexpr uint32_t UICHMODEL_SLOT_BODY_SIZE = 5;

// Seeded from the program's generator at the first draw unless a seed was
// given.
CRandom s_uichmodelRandom;
bool s_uichmodelSeeded;
// The figure's time at which each real model was last drawn: the engine
// animates a model by the seconds since its last draw.
std::vector<std::pair<HModel, float>> s_uichmodelDrawnAt;

HComposite UichmodelRealCreatePlayer(uint32_t appearance, const float position[3], HModel* model) {
    return CompositeCreatePlayer(UICHMODEL_PLAYER_KIND, 0, appearance, position, model, nullptr);
}
void UichmodelRealCloseComposite(HComposite composite) {
    HandleCloseSafe(composite);
}
void UichmodelRealCloseModel(HModel model) {
    // The entry goes before the handle is closed, so a later model that gets the same handle value
    // does not inherit a stale time.
    for (size_t i = 0; i < s_uichmodelDrawnAt.size(); ++i) {
        if (s_uichmodelDrawnAt[i].first == model) {
            s_uichmodelDrawnAt.erase(s_uichmodelDrawnAt.begin() + (ptrdiff_t)i);
            break;
        }
    }
    HandleCloseSafe(model);
}
void UichmodelRealEquip(HComposite composite, uint32_t itemId, uint32_t dye, uint32_t flags) {
    CompositeSetItem(composite, itemId, dye, flags);
}
void UichmodelRealSetSlot(HComposite composite, uint32_t index, uint32_t value) {
    CompositeSetSlot(composite, index, value, 0);
}
float UichmodelRealSequenceLength(HModel model, uint32_t index) {
    // Zeroed so that the length reads 0 if the call leaves the structure unfilled.
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model, index, &info);
    return info.duration;
}
// A time that went back (a restart at a random point) advances the looping
// animation by the whole time: another random phase.
void UichmodelRealDraw(HModel model, float seconds, TArray<HGrModel>* list) {
    float* last = nullptr;
    for (std::pair<HModel, float>& entry : s_uichmodelDrawnAt)
        if (entry.first == model)
            last = &entry.second;
    // A first draw counts from 0, so a new model in a figure whose time is 3 s is advanced by the
    // whole 3 s. The pointer is taken after push_back because growth may move the entries.
    if (!last) {
        s_uichmodelDrawnAt.push_back({model, 0.0f});
        last = &s_uichmodelDrawnAt.back().second;
    }
    // The figure passes an absolute time and ModelDraw takes a step: 2.0 after 1.9 gives 0.1,
    // while 0.4 after 3.0 gives 0.4 instead of a negative step.
    const float dt = seconds >= *last ? seconds - *last : seconds;
    *last = seconds;
    ModelDraw(model, dt, list, 0);
}
void UichmodelRealSetFlag(HModel model, uint32_t flag, bool on) {
    // The current flags are read first so that the others survive the change.
    const uint32_t flags = ModelGetFlags(model);
    ModelSetRenderFlags(model, on ? flags | flag : flags & ~flag);
}
bool UichmodelRealIsValid(HModel model) {
    return ModelIsLoaded(model) != 0;
}
float UichmodelRealHeight(HModel model, uint32_t, const HGrModel*) {
    float radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
    return top - bottom;
}
HModel UichmodelRealLoad(uint32_t fileId) {
    // An id outside the archive (0 included) loads nothing.
    wchar_t path[3];
    if (!fileId || !FileIdToPath(fileId, path))
        return nullptr;
    const float origin[3] = {0, 0, 0};
    return ModelCreate(path, origin, MODEL_CREATE_DEFAULT, nullptr);
}
void UichmodelRealLink(HModel parent, HModel child) {
    ModelLink(parent, UICHMODEL_LINK_KEY, child, 0);
}
void UichmodelRealUnlink(HModel parent, HModel child) {
    ModelUnlink(parent, UICHMODEL_LINK_KEY, child);
}
HGrModel UichmodelRealGrDuplicate(HGrModel model) {
    return HandleDuplicate(model);
}
void UichmodelRealGrClose(HGrModel model) {
    HandleClose(model);
}
uint32_t UichmodelRealRandom() {
    if (!s_uichmodelSeeded) {
        s_uichmodelRandom.Seed(RandomUnsigned());
        s_uichmodelSeeded = true;
    }
    return s_uichmodelRandom.Next();
}
uint32_t UichmodelRealStarter(uint32_t chapter, uint32_t profession, uint32_t type) {
    return ConstItemGetStarterItem(chapter, profession, type, nullptr);
}

// Entries are positional and must follow the member order of UichmodelEnv. Neighbours of equal
// signature, such as link and unlink, could be swapped without a compile error.
const UichmodelEnv s_uichmodelRealEnv = {
    UichmodelRealCreatePlayer,  CompositeSetAppearance,  CompositeSetControlledPlayer,
    UichmodelRealEquip,         CompositeClearItems,     UichmodelRealSetSlot,
    UichmodelRealCloseComposite, UichmodelRealCloseModel, ModelGetSequences,
    UichmodelRealSequenceLength, ModelPlaySequenceIndex, ModelSetFadeLevel,
    UichmodelRealDraw,          ModelSetPositionDir,     UichmodelRealSetFlag,
    UichmodelRealIsValid,       ModelGetUniformScale,    ModelGetActionPointPositions,
    UichmodelRealHeight,        UichmodelRealLoad,       UichmodelRealLink,
    UichmodelRealUnlink,        UichmodelRealGrDuplicate, UichmodelRealGrClose,
    UichmodelRealRandom,        ConstItemColorGetDye,    UichmodelRealStarter,
};

const UichmodelEnv* s_uichmodelEnv = &s_uichmodelRealEnv;
// Borrowed, not counted: the last UichmodelDestroy of that figure clears it.
Uichmodel* s_uichmodelCurrent;
uint32_t s_uichmodelLive;

}  // namespace

// The composite and model are created together and are null until the first appearance. The figure
// owns both, and the linked model too. Its time is a clock in seconds that runs on while the
// figure is faded out; length is the duration of the chosen sequence and scales the random restart
// point.
struct Uichmodel {
    uint32_t refCount = 1;
    uint32_t appearance = 0;
    HComposite composite = nullptr;
    uint32_t flags = 0;
    MathVec3 direction{0, 1, 0};
    MathVec3 position{0, 0, 0};
    TArray<HGrModel> frameModels;
    bool visible = true;
    HModel linked = nullptr;
    HModel model = nullptr;
    float targetAlpha = 1.0f;
    float alpha = 1.0f;
    TArray<uint32_t> sequence[UICHMODEL_SEQUENCE_LISTS];
    uint32_t itemSlot[UICHMODEL_ITEM_SLOTS] = {};
    float time = 0;
    float length = 0;
    uint32_t current = 0;
};

namespace {

// Closes the duplicates taken by UichmodelUpdate and empties the list, so that a second call
// closes nothing twice.
void UichmodelReleaseFrame(Uichmodel* model) {
    for (unsigned i = 0; i < model->frameModels.Count(); ++i)
        s_uichmodelEnv->grClose(model->frameModels[i]);
    model->frameModels = TArray<HGrModel>();
}

void UichmodelApplyPlacement(Uichmodel* model) {
    if (model->model)
        s_uichmodelEnv->place(model->model, model->position, model->direction);
}

}  // namespace

// Figures close their handles through whichever table is installed at that moment, so swap tables
// only while no figure holds handles from the old one.
const UichmodelEnv* UichmodelSetEnv(const UichmodelEnv* env) {
    const UichmodelEnv* old = s_uichmodelEnv;
    s_uichmodelEnv = env ? env : &s_uichmodelRealEnv;
    return old;
}

void UichmodelSeedRandom(uint32_t seed) {
    s_uichmodelRandom.Seed(seed);
    s_uichmodelSeeded = true;
}

Uichmodel* UichmodelCreate() {
    Uichmodel* model = new Uichmodel;
    ++s_uichmodelLive;
    // Zero marks a list that starts empty: lists 0 and 2, which fall back to the idle list when
    // played.
    static const uint32_t kUichmodelInitial[UICHMODEL_SEQUENCE_LISTS] = {
        0, 0x8985FC38, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4, 0x372E7A83};
    for (uint32_t i = 0; i < UICHMODEL_SEQUENCE_LISTS; ++i)
        if (kUichmodelInitial[i])
            model->sequence[i].Add(kUichmodelInitial[i]);
    return model;
}

void UichmodelAddRef(Uichmodel* model) {
    ASSERT(model && model->refCount);
    ++model->refCount;
}

void UichmodelDestroy(Uichmodel* model) {
    ASSERT(model && model->refCount);
    if (--model->refCount)
        return;
    ASSERT_TEXT(!model->refCount, "!m_refCount");
    UichmodelReleaseFrame(model);
    // Detached while both models are still open; only then is the linked one closed.
    if (model->linked) {
        if (model->model)
            s_uichmodelEnv->unlink(model->model, model->linked);
        s_uichmodelEnv->closeModel(model->linked);
    }
    // Done before the composite is closed and the figure deleted, so neither the controlled player
    // nor the static pointer keeps referring to them.
    if (s_uichmodelCurrent == model) {
        s_uichmodelEnv->setControlled(nullptr);
        s_uichmodelCurrent = nullptr;
    }
    if (model->composite)
        s_uichmodelEnv->closeComposite(model->composite);
    if (model->model)
        s_uichmodelEnv->closeModel(model->model);
    delete model;
    --s_uichmodelLive;
}

// One random draw picks a hash from the list and another a variant the model has for it: with 3
// variants from index 10, a draw of 2 gives 2 % 3 + 10 = 12. Without a model, a hash or a variant
// it returns early, and the sequence, time and length stay as they were.
void UichmodelPlaySequence(Uichmodel* model, uint32_t list, uint32_t blendFlags) {
    ASSERT_TEXT(list < UICHMODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    if (!model->model)
        return;
    const TArray<uint32_t>& hashes = model->sequence[list];
    uint32_t hash;
    if (hashes.Count())
        hash = hashes[s_uichmodelEnv->random() % hashes.Count()];
    else if (model->sequence[UICHMODEL_SEQUENCE_IDLE].Count())
        hash = model->sequence[UICHMODEL_SEQUENCE_IDLE][0];
    else
        return;
    uint32_t count = 0, first = 0;
    s_uichmodelEnv->getSequences(model->model, hash, &count, &first);
    if (!count)
        return;
    model->current = s_uichmodelEnv->random() % count + first;
    model->length = s_uichmodelEnv->sequenceLength(model->model, model->current);
    model->time = 0;
    s_uichmodelEnv->playSequence(model->model, model->current, blendFlags);
}

int UichmodelSetAppearance(Uichmodel* model, uint32_t appearance) {
    model->appearance = appearance;
    if (model->composite) {
        // Non-zero means the composite took the word in place, so model, sequence and time run on.
        // On 0 it is closed and a new one is built below.
        const int result = s_uichmodelEnv->setAppearance(model->composite, appearance, nullptr);
        if (result)
            return result;
        s_uichmodelEnv->closeComposite(model->composite);
        model->composite = nullptr;
    }
    const float position[3] = {model->position.x, model->position.y, model->position.z};
    HModel created = nullptr;
    model->composite = s_uichmodelEnv->createPlayer(appearance, position, &created);
    ASSERT_TEXT(model->composite, "m_composite");
    ASSERT_TEXT(created, "model");
    // The current figure must hand over its new composite, since the controlled one was just
    // closed.
    if (s_uichmodelCurrent == model)
        s_uichmodelEnv->setControlled(model->composite);
    if (model->model) {
        // Saved because UichmodelPlaySequence resets the time to 0; restoring it lets the new
        // model continue from the same point.
        const float time = model->time;
        if (model->linked)
            s_uichmodelEnv->unlink(model->model, model->linked);
        s_uichmodelEnv->closeModel(model->model);
        model->model = created;
        if (model->linked)
            s_uichmodelEnv->link(model->model, model->linked);
        UichmodelPlaySequence(model, UICHMODEL_SEQUENCE_IDLE, UICHMODEL_BLEND);
        model->time = time;
    } else {
        model->model = created;
        UichmodelPlaySequence(model, UICHMODEL_SEQUENCE_IDLE, 0);
    }
    UichmodelApplyPlacement(model);
    // These handles were drawn from the replaced model. Until the next update the list stays empty
    // and UichmodelGetSizeRange reports zeros.
    UichmodelReleaseFrame(model);
    return 1;
}

// Takes no reference. Before the first appearance it passes null, and UichmodelSetAppearance hands
// over the composite once there is one.
void UichmodelSetCurrent(Uichmodel* model) {
    s_uichmodelEnv->setControlled(model->composite);
    s_uichmodelCurrent = model;
}

void UichmodelEquipItem(Uichmodel* model, uint32_t itemId, uint32_t dye, uint32_t flags) {
    ASSERT_TEXT(model->composite, "m_composite");
    s_uichmodelEnv->equipItem(model->composite, itemId, dye, flags);
}

void UichmodelAddBodyPart(Uichmodel* model, uint32_t part) {
    UichmodelEquipItem(model, part, 0, 0);
}

HComposite UichmodelGetComposite(const Uichmodel* model) {
    return model->composite;
}

uint32_t UichmodelGetLiveCount() {
    return s_uichmodelLive;
}

void UichmodelClearItems(Uichmodel* model) {
    if (model->composite)
        s_uichmodelEnv->clearItems(model->composite);
}

void UichmodelEquipStarterItems(Uichmodel* model, uint32_t chapter, uint32_t dye) {
    UichmodelClearItems(model);
    uint32_t palette = 0;
    bool found = false;
    // Runs on after a match because palette must end as the entry count. With entries 2, 5, 9 and
    // dye 4, a draw of 7 picks 7 % 3 = 1, dye 5. An empty palette keeps the requested dye and
    // avoids a modulo by zero.
    for (uint32_t color; (color = s_uichmodelEnv->paletteDye(palette)) != ITEM_COLORS; ++palette)
        found = found || color == dye;
    if (!found && palette)
        dye = s_uichmodelEnv->paletteDye(s_uichmodelEnv->random() % palette);
    const uint32_t profession =
        CharDataAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, model->appearance);
    for (uint32_t type = 0; type < UICHMODEL_STARTER_TYPES; ++type)
        if (const uint32_t item = s_uichmodelEnv->starterItem(chapter, profession, type))
            UichmodelEquipItem(model, item, dye, 0);
}

void UichmodelSetItemSlot(Uichmodel* model, uint32_t value, uint32_t index) {
    ASSERT_TEXT(model->composite, "m_composite");
    ASSERT_TEXT(model->model, "m_model");
    ASSERT(index < UICHMODEL_ITEM_SLOTS);
    model->itemSlot[index] = value;
    s_uichmodelEnv->setSlot(model->composite, index, value);
}

void UichmodelUpdate(Uichmodel* model, float seconds, TArray<HGrModel>* out) {
    UichmodelReleaseFrame(model);
    if (!model->model)
        return;
    if (model->alpha != model->targetAlpha) {
        const float step = UICHMODEL_FADE_RATE * seconds;
        // The clamp lands exactly on the target, which the float comparisons before and after rely
        // on. Going from 1 to 0 over 0.125 s, the step is 0.5 and the level lround(127.5) = 128.
        if (model->alpha < model->targetAlpha)
            model->alpha = std::fmin(model->alpha + step, model->targetAlpha);
        else
            model->alpha = std::fmax(model->alpha - step, model->targetAlpha);
        s_uichmodelEnv->setFade(model->model, (uint8_t)std::lround(model->alpha * 255.0f));
    }
    model->time += seconds;
    if (model->alpha == 0)
        return;
    // Sits after the alpha test, so a restart asked for while faded out waits for the first drawn
    // frame. It overwrites the time just advanced: a draw of 49 with length 2 gives 0.98 s, and
    // 49% of the length is the latest point.
    if (model->flags & UICHMODEL_FLAG_RESTART) {
        model->flags &= ~UICHMODEL_FLAG_RESTART;
        model->time = (float)(s_uichmodelEnv->random() % 50) * 0.01f * model->length;
    }
    s_uichmodelEnv->draw(model->model, model->time, &model->frameModels);
    // Each drawn handle is replaced by a duplicate, which UichmodelReleaseFrame later closes.
    for (unsigned i = 0; i < model->frameModels.Count(); ++i)
        model->frameModels[i] = s_uichmodelEnv->grDuplicate(model->frameModels[i]);
    if (out)
        UichmodelGetModels(model, out);
}

// Appends without clearing out and without duplicating: the figure closes these handles at its
// next update.
void UichmodelGetModels(Uichmodel* model, TArray<HGrModel>* out) {
    ASSERT_TEXT(out, "models");
    for (unsigned i = 0; i < model->frameModels.Count(); ++i)
        out->Add(model->frameModels[i]);
}

void UichmodelQueryModel(Uichmodel* model, uint32_t key, TArray<MathVec3>* positions,
                         TArray<MathVec3>* directions) {
    if (model->model && s_uichmodelEnv->isValid(model->model))
        s_uichmodelEnv->query(model->model, key, positions, directions);
}

void UichmodelGetSizeRange(Uichmodel* model, float out[2], float* height) {
    out[0] = out[1] = 0;
    if (height)
        *height = 0;
    if (!model->composite || !model->model || !s_uichmodelEnv->isValid(model->model) ||
        !model->frameModels.Count())
        return;
    const uint32_t sizeMask = CharDataAppearanceMakeSlot(UICHMODEL_SLOT_BODY_SIZE, ~0u);
    const uint32_t others = model->appearance & ~sizeMask;
    float scale[2] = {0, 0};
    const int32_t sizes[2] = {UICHMODEL_SIZE_SMALLEST, UICHMODEL_SIZE_LARGEST};
    for (int i = 0; i < 2; ++i)
        s_uichmodelEnv->setAppearance(
            model->composite,
            others | CharDataAppearanceMakeSlot(UICHMODEL_SLOT_BODY_SIZE, (uint32_t)sizes[i]),
            &scale[i]);
    // Puts the figure's own word back after the two trial sizes.
    s_uichmodelEnv->setAppearance(model->composite, model->appearance, nullptr);
    const float tall = s_uichmodelEnv->height(model->model, model->frameModels.Count(),
                                              &model->frameModels[0]);
    const float animScale = UichmodelGetAnimScale(model);
    // Dividing the present height by the present scale gives the unscaled height, which each end's
    // scale multiplies: 1.5 * 80 / 2 = 60. A scale of 0 leaves both ends at 0.
    if (animScale != 0) {
        out[0] = scale[0] * tall / animScale;
        out[1] = scale[1] * tall / animScale;
    }
    if (height)
        *height = tall;
}

float UichmodelGetAnimScale(Uichmodel* model) {
    return model->model ? s_uichmodelEnv->animScale(model->model) : 1.0f;
}

// Holds one linked model at a time. A failed load leaves linked null, so another call may follow.
void UichmodelLinkModel(Uichmodel* model, uint32_t fileId) {
    ASSERT_TEXT(!model->linked, "!m_linked");
    HModel linked = s_uichmodelEnv->loadModel(fileId);
    if (!linked)
        return;
    if (!s_uichmodelEnv->isValid(linked)) {
        s_uichmodelEnv->closeModel(linked);
        return;
    }
    model->linked = linked;
    if (model->model)
        s_uichmodelEnv->link(model->model, linked);
}

// Only stores the choice; the model changes when UichmodelApplyVisibility runs.
void UichmodelSetVisible(Uichmodel* model, bool visible) {
    model->visible = visible;
}

void UichmodelApplyVisibility(Uichmodel* model) {
    if (model->model)
        s_uichmodelEnv->setFlag(model->model, UICHMODEL_MODEL_FLAG_HIDDEN, !model->visible);
}

void UichmodelRestartAnimation(Uichmodel* model) {
    model->flags |= UICHMODEL_FLAG_RESTART;
}

void UichmodelSetPlacement(Uichmodel* model, const MathVec3& position, const MathVec3& direction) {
    model->position = position;
    model->direction = direction;
    UichmodelApplyPlacement(model);
}

void UichmodelSetFade(Uichmodel* model, float alpha) {
    model->targetAlpha = std::fmin(std::fmax(alpha, 0.0f), 1.0f);
}

// Copies the hashes. A count of 0 empties the list, which then uses the idle fallback; the
// sequence in play is not touched.
void UichmodelSetSequences(Uichmodel* model, uint32_t list, uint32_t count, const uint32_t* hashes) {
    ASSERT_TEXT(list < UICHMODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    model->sequence[list] = TArray<uint32_t>();
    for (uint32_t i = 0; i < count; ++i)
        model->sequence[list].Add(hashes[i]);
}
