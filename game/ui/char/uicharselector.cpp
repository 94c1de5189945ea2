// The card selector of the character selection: a card-select control with
// one card per list entry. Each frame the cards in view have their
// character's model drawn into the next of eight small render targets,
// which the card then shows; a card whose model is not drawn shows the
// picture of the character's region.
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharselect_int.h"

#include <cwchar>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/uicardselect.h"

namespace {

// The card pictures: 22 files from the first; picture 0 is the default.
constexpr uint32_t UI_CHARSELECTOR_PICTURE_FIRST_FILE = 389000;
constexpr uint32_t UI_CHARSELECTOR_TEXTURE_OP = 7;
constexpr uint32_t UI_CHARSELECTOR_LAYER_FLAGS = 402;
constexpr uint32_t UI_CHARSELECTOR_MATERIAL_FLAGS = 0x180;
constexpr float UI_CHARSELECTOR_DEPTH = 1000.0f;
// The view of a model on its card: an orthographic box around the figure.
constexpr float UI_CHARSELECTOR_HALF_WIDTH = 60.0f;
// The projection is orthographic, so this distance does not change the size of the figure.
constexpr float UI_CHARSELECTOR_EYE_DISTANCE = 500.0f;
// The point looked at when the model query returns no position.
const MathVec3 UI_CHARSELECTOR_DEFAULT_POSITION = {0, 0, -60};
// The strip behind the cards: a picture of 1024 x 256 pixels.
constexpr uint32_t UI_CHARSELECTOR_STRIP_FILE = 389022;
constexpr float UI_CHARSELECTOR_STRIP_HEIGHT = 256.0f;
constexpr uint32_t UI_CHARSELECTOR_STRIP_LAYER = 1;
// As many cards in view at once as there are targets.
const UiCardSelectParams UI_CHARSELECTOR_CARDS = {0.6f, 0.8f, 0.0f, 0.5f, 1.0f, UI_CHARSELECTOR_TARGETS};

// Used for each render target made. IUiCharSelectorSetTargetMaker can replace it.
IUiCharSelectorTargetMaker s_uiCharSelectorTargetMaker = GrTextureCreateRenderTarget;

// The selector's own copy of one list entry. A model held here carries a reference taken in
// UiCharSelectorAddCard, which must be given back when the card goes.
struct UiCharSelectorCard {
    int32_t slot;
    GcCharSummary summary;
    Uichmodel* model;
    uint32_t picture;
};

struct UiCharSelectorInstance {
    uint32_t frame;
    // Kept in the same order as the cards in the control, because messages in both directions name
    // a card by its index.
    std::vector<UiCharSelectorCard> cards;
    int32_t selected;  // card index, -1 none
    // Either the whole set exists or none of it, so testing targets[0] is enough.
    HGrTexture targets[UI_CHARSELECTOR_TARGETS];
    HGrMaterial targetMaterials[UI_CHARSELECTOR_TARGETS];
    HGrMaterial pictures[UI_CHARSELECTOR_PICTURES];
    // Carries on from frame to frame, so the targets are used in rotation.
    uint32_t nextTarget;
};

// Gives null before creation and after destruction, when the frame's parameter holds no instance,
// so the handlers test the result.
UiCharSelectorInstance* UiCharSelectorOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<UiCharSelectorInstance*>(*hdr->param) : nullptr;
}

uint32_t UiCharSelectorCards(const UiCharSelectorInstance* p) {
    return FrameGetChild(p->frame, UI_CHARSELECTOR_CHILD_CARDS);
}

// The material has one layer, so the addresses of single values serve as the arrays of textures,
// operations and flags.
HGrMaterial UiCharSelectorMaterial(HGrTexture texture) {
    return GrMaterialCreate(1, &texture, &UI_CHARSELECTOR_TEXTURE_OP, &UI_CHARSELECTOR_LAYER_FLAGS, nullptr, nullptr,
                            UI_CHARSELECTOR_MATERIAL_FLAGS, 0);
}

// Also clears up a half-made set, where later entries are still null. Setting the handles to null
// marks the set as absent for UiCharSelectorPreRender.
void UiCharSelectorDropTargets(UiCharSelectorInstance* p) {
    for (uint32_t i = 0; i < UI_CHARSELECTOR_TARGETS; ++i) {
        HandleCloseSafe(p->targetMaterials[i]);
        HandleCloseSafe(p->targets[i]);
        p->targetMaterials[i] = nullptr;
        p->targets[i] = nullptr;
    }
}

// All eight targets, or none when one cannot be made.
void UiCharSelectorMakeTargets(UiCharSelectorInstance* p) {
    const uint32_t dims[2] = {UI_CHARSELECTOR_TARGET_SIZE, UI_CHARSELECTOR_TARGET_SIZE};
    for (uint32_t i = 0; i < UI_CHARSELECTOR_TARGETS; ++i) {
        p->targets[i] = s_uiCharSelectorTargetMaker(dims, 1);
        p->targetMaterials[i] = p->targets[i] ? UiCharSelectorMaterial(p->targets[i]) : nullptr;
        // A target without its material is of no use to a card, so either failure drops the ones
        // already made too.
        if (!p->targets[i] || !p->targetMaterials[i]) {
            LogMsgA(LOG_WARNING, "Character cards: render target %u of %u not made; the cards show pictures", i,
                    UI_CHARSELECTOR_TARGETS);
            UiCharSelectorDropTargets(p);
            return;
        }
    }
}

// Loads a picture on first use and keeps its material until the selector is destroyed. A failed
// load leaves the entry null, so the next request tries again.
HGrMaterial UiCharSelectorPicture(UiCharSelectorInstance* p, uint32_t picture) {
    if (picture >= UI_CHARSELECTOR_PICTURES)
        picture = 0;
    if (!p->pictures[picture]) {
        wchar_t path[3];
        if (!FileIdToPath(UI_CHARSELECTOR_PICTURE_FIRST_FILE + picture, path))
            return nullptr;
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        if (!texture)
            return nullptr;
        p->pictures[picture] = UiCharSelectorMaterial(texture);
        // The local texture handle is closed whether or not a material was made; only the material
        // is kept.
        HandleClose(texture);
    }
    return p->pictures[picture];
}

// The control is told only the picture. Calls must follow the order of p->cards so that the
// indices agree. Without a control the card stays in the selector's list alone.
void UiCharSelectorAddToControl(UiCharSelectorInstance* p, const UiCharSelectorCard& card) {
    const uint32_t cards = UiCharSelectorCards(p);
    if (!cards)
        return;
    UiCardSelectAdd add = {1, UiCharSelectorPicture(p, card.picture), 0, 0, 1, 1};
    FrameSendMessage(cards, UI_CARDSELECT_MSG_ADD, &add, nullptr);
}

// Gives back the model references before the cards that hold them are dropped, then empties the
// control so that no index there outlives its card.
void UiCharSelectorClear(UiCharSelectorInstance* p) {
    for (UiCharSelectorCard& card : p->cards)
        if (card.model)
            UichmodelDestroy(card.model);
    p->cards.clear();
    p->selected = -1;
    if (const uint32_t cards = UiCharSelectorCards(p))
        FrameSendMessage(cards, UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
}

// An add without an entry gives a card with a zeroed summary: it has no name, shows picture 0 and
// cannot be found by name.
void UiCharSelectorAddCard(UiCharSelectorInstance* p, const UiCharSelectorAdd& add) {
    UiCharSelectorCard card = {};
    card.slot = add.slot;
    if (add.entry)
        card.summary = *add.entry;
    // The name is later handed out as a plain string, so it must end inside the array even if the
    // copied one fills it.
    card.summary.name[GC_NAME_CHARS - 1] = 0;
    card.model = add.model;
    // The card takes its own reference, which UichmodelDestroy gives back when the card is
    // removed, cleared or destroyed.
    if (card.model)
        UichmodelAddRef(card.model);
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    int32_t invalid = 0;
    const uint32_t bytes = card.summary.summaryBytes <= GC_SUMMARY_MAX_BYTES ? card.summary.summaryBytes : 0;
    // Without an entry nothing is decoded. If the result is not valid, IUiCharSelectorPicture
    // returns 0 without using the map id.
    const bool valid = add.entry && UiCharSummaryDecode(&summary, bytes, card.summary.summary, &invalid) && !invalid;
    card.picture = IUiCharSelectorPicture(valid, summary.mapId);
    p->cards.push_back(card);
    UiCharSelectorAddToControl(p, p->cards.back());
}

// Returns the index of the first card with exactly this name, case included, or -1. Cards without
// a name never match, and a null or empty name finds nothing.
int32_t UiCharSelectorFind(const UiCharSelectorInstance* p, const wchar_t* name) {
    if (!name || !name[0])
        return -1;
    for (size_t i = 0; i < p->cards.size(); ++i)
        if (p->cards[i].summary.name[0] && wcsncmp(p->cards[i].summary.name, name, GC_NAME_CHARS) == 0)
            return (int32_t)i;
    return -1;
}

// A name that is not found sets the selection here to -1, and the control is then sent no message.
void UiCharSelectorSelect(UiCharSelectorInstance* p, const wchar_t* name) {
    p->selected = UiCharSelectorFind(p, name);
    const uint32_t cards = UiCharSelectorCards(p);
    if (cards && p->selected >= 0) {
        const uint32_t index = (uint32_t)p->selected;
        FrameSendMessage(cards, UI_CARDSELECT_MSG_SET_SELECTED, const_cast<uint32_t*>(&index), nullptr);
    }
}

// Removes the named card: the control is given the cards again.
void UiCharSelectorRemove(UiCharSelectorInstance* p, const wchar_t* name) {
    const int32_t index = UiCharSelectorFind(p, name);
    if (index < 0)
        return;
    // The reference must be given back before the erase, which discards the only pointer to the
    // model kept here.
    if (p->cards[(size_t)index].model)
        UichmodelDestroy(p->cards[(size_t)index].model);
    p->cards.erase(p->cards.begin() + index);
    // The selection follows its card: with card 3 selected, removing card 1 makes it 2, removing
    // card 3 makes it -1 and removing card 5 leaves it at 3.
    p->selected = p->selected == index ? -1 : p->selected > index ? p->selected - 1 : p->selected;
    if (const uint32_t cards = UiCharSelectorCards(p))
        FrameSendMessage(cards, UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
    // Adding the remaining cards in list order gives the control the same indices as p->cards
    // again.
    for (const UiCharSelectorCard& card : p->cards)
        UiCharSelectorAddToControl(p, card);
}

// Changes only the name kept on the card; its index, slot, model and picture stay. An unknown old
// name changes nothing.
void UiCharSelectorRename(UiCharSelectorInstance* p, const UiCharSelectRename* rename) {
    if (!rename || !rename->newName)
        return;
    const int32_t index = UiCharSelectorFind(p, rename->oldName);
    if (index >= 0)
        StrCopy(p->cards[(size_t)index].summary.name, rename->newName, GC_NAME_CHARS);
}

// Draws the card's model into target.
bool UiCharSelectorDrawModel(UiCharSelectorInstance* p, Uichmodel* model, uint32_t target) {
    TArray<HGrModel> models;
    UichmodelGetModels(model, &models);
    // A model that has no parts to draw yet is updated with a time step of 0, which may supply
    // them.
    if (!models.Count())
        UichmodelUpdate(model, 0.0f, &models);
    // Leaves before any device state is touched, so the caller can use the same target for the
    // next card.
    if (!models.Count())
        return false;
    // A target is taken outside a sub-frame: what was drawn so far goes
    // out first.
    GrDeviceEndSubFrame(nullptr);
    GrDeviceSetRenderTarget(nullptr, p->targets[target], true);
    const GrColor clear = {0};
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    // Both stacks are pushed so that the rest of the frame gets its own projection and view back;
    // each push needs its pop below.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const GrRect box = {-UI_CHARSELECTOR_HALF_WIDTH, -UI_CHARSELECTOR_HALF_WIDTH, UI_CHARSELECTOR_HALF_WIDTH,
                        UI_CHARSELECTOR_HALF_WIDTH};
    // The stacks' operations multiply onto what the frame left there: the
    // card's camera starts from identities.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &box, UI_CHARSELECTOR_DEPTH);
    TArray<MathVec3> positions, directions;
    UichmodelQueryModel(model, 0, &positions, &directions);
    const MathVec3 look = positions.Count() ? positions[0] : UI_CHARSELECTOR_DEFAULT_POSITION;
    // The eye is moved along y only, so the figure is seen straight on: the default point (0, 0,
    // -60) gives an eye at (0, 500, -60).
    const MathVec3 eye = {look.x, look.y + UI_CHARSELECTOR_EYE_DISTANCE, look.z};
    // Negative z points up here.
    const MathVec3 up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &look, &up);
    // The view must be attached while the card's camera is on the stacks, since both are popped
    // before the draw call.
    GrModelsAttachView(models.Count(), models.Ptr());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
    // The model's drawing is closed off while its target is still set; only then is the default
    // target put back.
    GrDeviceEndSubFrame(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    return true;
}

// Each card in view gets its model drawn into the next target.
void UiCharSelectorPreRender(UiCharSelectorInstance* p) {
    const uint32_t cards = UiCharSelectorCards(p);
    // Without targets the cards keep their region pictures, and a hidden selector draws no models.
    if (!cards || !p->targets[0] || !FrameIsShown(p->frame))
        return;
    for (uint32_t i = 0; i < p->cards.size(); ++i) {
        Uichmodel* model = p->cards[i].model;
        uint32_t inView = 0;
        // i is the card's index in the control as well, which holds only while both lists have the
        // same order.
        FrameSendMessage(cards, UI_CARDSELECT_MSG_IS_ON_TRACK, &i, &inView);
        if (!model || !inView)
            continue;
        const uint32_t target = p->nextTarget;
        // A failed draw does not use up a target, and the card keeps the material it had.
        if (!UiCharSelectorDrawModel(p, model, target))
            continue;
        // With eight targets, three cards in view use 0, 1, 2 in one frame, then 3, 4, 5, then 6,
        // 7, 0.
        p->nextTarget = (target + 1) % UI_CHARSELECTOR_TARGETS;
        // The target changes from frame to frame, so the card must be given the matching material
        // after each draw.
        UiCardSelectSetMaterial material = {i, p->targetMaterials[target]};
        FrameSendMessage(cards, UI_CARDSELECT_MSG_SET_MATERIAL, &material, nullptr);
    }
}

void UiCharSelectorPaintStrip(uint32_t frame, const FrameMsgPaint& paint) {
    // Art is added only when the strip's own layer is being painted.
    if (!(paint.layers & (1u << UI_CHARSELECTOR_STRIP_LAYER)))
        return;
    wchar_t path[3];
    if (!FileIdToPath(UI_CHARSELECTOR_STRIP_FILE, path))
        return;
    IUiCharSelectorStripPart parts[3];
    const uint32_t count = IUiCharSelectorStripParts(paint.clientWidth, parts);
    const FrameDims dims = {(uint32_t)UI_CHARSELECTOR_STRIP_PICTURE_WIDTH, (uint32_t)UI_CHARSELECTOR_STRIP_HEIGHT};
    // Position and size in the picture are given in its pixels: u0 is where a part starts and u1 -
    // u0 how wide it is. The full height is used, so parts are stretched only sideways.
    for (uint32_t i = 0; i < count; ++i)
        FrameAddArt(frame, {parts[i].x0, 0, parts[i].x1, UI_CHARSELECTOR_STRIP_HEIGHT}, path, dims,
                    {parts[i].u0, 0}, {parts[i].u1 - parts[i].u0, UI_CHARSELECTOR_STRIP_HEIGHT},
                    UI_CHARSELECTOR_TEXTURE_OP, 0, UI_CHARSELECTOR_STRIP_LAYER, nullptr);
}

void UiCharSelectorCreate(const FrameMsgHdr* hdr) {
    // Placement new on allocated memory: UiCharSelectorDestroy must therefore call the destructor
    // itself before freeing. The braces zero the handles, which the clean-up and the picture cache
    // rely on.
    auto* p = new (MEM_ALLOC(sizeof(UiCharSelectorInstance), 0)) UiCharSelectorInstance{};
    *hdr->param = p;
    p->frame = hdr->frameId;
    p->selected = -1;
    // Without a graphics device no targets are made, and the cards show pictures.
    if (GrDeviceHasDefault())
        UiCharSelectorMakeTargets(p);
    // Created after the instance has been stored in the frame, so a notification from the control
    // can already find it.
    FrameCreate(p->frame, FRAME_STYLE_FILL_PARENT, UI_CHARSELECTOR_CHILD_CARDS, UiCardSelectProc,
                const_cast<UiCardSelectParams*>(&UI_CHARSELECTOR_CARDS), L"Cards");
    // The models are drawn in answer to this broadcast, which the frame receives by registering
    // for it.
    FrameRegisterBroadcast(p->frame, FRAME_MSG_PRE_RENDER);
}

// Handles and model references are released while the instance is still alive, then it is
// destructed and freed. Clearing the frame's parameter last makes UiCharSelectorOf return null
// from then on.
void UiCharSelectorDestroy(const FrameMsgHdr* hdr, UiCharSelectorInstance* p) {
    for (UiCharSelectorCard& card : p->cards)
        if (card.model)
            UichmodelDestroy(card.model);
    p->cards.clear();
    UiCharSelectorDropTargets(p);
    for (HGrMaterial picture : p->pictures)
        HandleCloseSafe(picture);
    p->~UiCharSelectorInstance();
    MemFree(p);
    *hdr->param = nullptr;
}

void UiCharSelectorOnChosen(UiCharSelectorInstance* p, const UiCardSelectNotify& n) {
    // The index comes from the control, so it is checked against the cards held here.
    if (n.index >= p->cards.size())
        return;
    const UiCharSelectorCard& card = p->cards[n.index];
    p->selected = (int32_t)n.index;
    // A card without a name is reported with a null name and can be told by its slot. The name
    // points into the card itself, so a receiver must not keep it after the cards change.
    UiCharSelectorChosen chosen = {card.summary.name[0] ? card.summary.name : nullptr, n.value, card.slot};
    FrameNotifyParent(p->frame, UI_CHARSELECTOR_NOTIFY_CHOSEN, &chosen, nullptr);
}

}  // namespace

// Fills parts and returns how many are set; the caller must provide room for three. The ends keep
// their width and the middle stretches: for a width of two ends plus 100, the middle part is 100
// wide.
uint32_t IUiCharSelectorStripParts(float width, IUiCharSelectorStripPart parts[3]) {
    const float end = UI_CHARSELECTOR_STRIP_END, picture = UI_CHARSELECTOR_STRIP_PICTURE_WIDTH;
    // Too narrow for both ends: each is squeezed into half the width and the middle is left out.
    // At exactly two ends the three-part form applies, with a middle of width 0.
    if (width < 2 * end) {
        parts[0] = {0, width / 2, 0, end};
        parts[1] = {width / 2, width, picture - end, picture};
        return 2;
    }
    parts[0] = {0, end, 0, end};
    parts[1] = {end, width - end, end, picture - end};
    parts[2] = {width - end, width, picture - end, picture};
    return 3;
}

// Null restores the default maker. Targets that already exist are not remade, so a change counts
// for selectors created afterwards.
void IUiCharSelectorSetTargetMaker(IUiCharSelectorTargetMaker maker) {
    s_uiCharSelectorTargetMaker = maker ? maker : GrTextureCreateRenderTarget;
}

// Cases that return 1 end the message here; those that break also go on to FrameDefProc.
int UiCharSelectorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    UiCharSelectorInstance* p = UiCharSelectorOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiCharSelectorCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p)
            UiCharSelectorDestroy(hdr, p);
        break;
    case FRAME_MSG_PRE_RENDER:
        if (p)
            UiCharSelectorPreRender(p);
        break;
    case FRAME_MSG_PAINT:
        // The strip depends only on the frame and the paint data, so it is painted without an
        // instance.
        UiCharSelectorPaintStrip(hdr->frameId, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_LAYOUT:
        // The strip's parts are worked out from the client width, so a new layout needs the layer
        // painted again.
        FrameInvalidateLayers(hdr->frameId, 1u << UI_CHARSELECTOR_STRIP_LAYER);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        // Only a choice made in the card control is handled; other notifications go on to
        // FrameDefProc.
        if (p && n.childCode == UI_CHARSELECTOR_CHILD_CARDS && n.notifyId == UI_CARDSELECT_NOTIFY_CHOSEN && n.param) {
            UiCharSelectorOnChosen(p, *static_cast<const UiCardSelectNotify*>(n.param));
            return 1;
        }
        break;
    }
    case UI_CHARSELECTOR_MSG_ADD:
        if (p && param)
            UiCharSelectorAddCard(p, *static_cast<const UiCharSelectorAdd*>(param));
        return 1;
    case UI_CHARSELECTOR_MSG_CLEAR:
        if (p)
            UiCharSelectorClear(p);
        return 1;
    case UI_CHARSELECTOR_MSG_SELECT:
        if (p)
            UiCharSelectorSelect(p, static_cast<const wchar_t*>(param));
        return 1;
    case UI_CHARSELECTOR_MSG_GET_SLOT:
        // Reports the list slot of the selected card, not its index, and -1 when none is selected.
        // Without an instance, out is left as it was.
        if (p && out)
            *static_cast<int32_t*>(out) = p->selected >= 0 ? p->cards[(size_t)p->selected].slot : -1;
        return 1;
    case UI_CHARSELECTOR_MSG_REMOVE:
        if (p)
            UiCharSelectorRemove(p, static_cast<const wchar_t*>(param));
        return 1;
    case UI_CHARSELECTOR_MSG_RENAME:
        if (p)
            UiCharSelectorRename(p, static_cast<const UiCharSelectRename*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
