// Internal to the frame system: the frame record and its members, the id
// table, and the entry points the frame system's own modules share.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/services/profile.h"
#include "engine/frame/frame.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"

struct Frame;
struct FrameRelation;

// ---------------------------------------------------------------------------
// Members that the later parts of the frame system fill in. Each has its
// final place in the record now; creation initialises and destruction
// releases them in the fixed order of frame.cpp.

// The frame's entry in the render cache: its draw order.
struct FrameRenderNode {
    int32_t depth = 0;
};

// The dimming quad of a frame that dims the screen.
struct FrameDimRecord {
    float elapsed = 0;
    HGrModel model = nullptr;
    TLink<FrameDimRecord> link;  // in the dim list while it fades in
};

// Content layers, opacity and fade state.
struct FrameContent {
    float fadeSeconds = 0;
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0;
    float fadeSource = 0;
    float fadeTarget = 0;
    int32_t invalidLayers = -1;  // bit n: layer n is rebuilt at the next paint
    FrameDimRecord* dim = nullptr;
    uint32_t layerCount = 0;     // layers in use
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];  // one reference each
    float opacity = 1.0f;
    TLink<FrameContent> fadeLink;     // in the fade or the destroy-after-fade list
    TLink<FrameContent> invalidLink;  // in the list of contents to paint
};

// The frame's own cursor image (none: null).
struct FrameCursor;

// The form control that places the frame and the form applied to it.
struct FrameFormLink {
    int32_t m_ctlSpec = -1;         // index of the frame's control, -1: none
    uint32_t formHash = 0xFFFFFFFFu;  // the form applied to the frame, ~0: none
};

// One key node: a registration (in its key record or the hook list) or a
// dispatch (a key down routed to the frame, in its record of keys down).
struct FrameKeyNode {
    uint32_t key;    // the key code; all ones for a hook; the routed code of a dispatch
    uint32_t flags;  // FRAME_KEY_ bits
    Frame* frame;
    TLink<FrameKeyNode> recordLink;  // in the key record's list or the hook list
    TLink<FrameKeyNode> frameLink;   // in the frame's list
};

// Key registrations of the frame and the keys down routed to it.
struct FrameKeyState {
    FrameKeyState();
    TList<FrameKeyNode> m_dispatchList;
    TList<FrameKeyNode> m_registerList;
};

// One layout item: places the child with childCode against the item of
// siblingCode (-1: the item before it).
struct FrameLayoutItem {
    int32_t childCode;
    uint32_t flags;
    int32_t siblingCode;
    float a0, a1, b0, b1;
};

// One pressed button captured by the frame it went down on.
struct FrameCaptureNode {
    uint32_t button;
    Frame* frame;
    TLink<FrameCaptureNode> globalLink;  // in the capture list, oldest first
    TLink<FrameCaptureNode> frameLink;   // in the frame's m_dispatchList
};

// Mouse flags, button state and captures.
constexpr uint32_t FRAME_MOUSE_FLAGS_INITIAL = 0x11;
struct FrameMouseState {
    FrameMouseState();
    uint32_t flags = FRAME_MOUSE_FLAGS_INITIAL;  // FRAME_MOUSE_ bits
    uint32_t m_buttonState = 0;                  // bit n while button n is captured here
    TList<FrameCaptureNode> m_dispatchList;
};

// Position, rectangles and size limits.
struct FrameGeometry {
    TLink<FrameGeometry> pendingLink;  // in the pending-layout list
    FramePosition position = {FRAME_POS_FORM, 0, 0, 0, 0};
    FrameRect clientRect = {};  // screen coordinates; children are placed from its corner
    FrameRect clipRect = {};    // where the children are visible
    FrameRect frameRect = {};   // the outer rectangle
    int16_t maxWidth = 0, maxHeight = 0;
    int16_t minWidth = 0, minHeight = 0;
    int16_t childOffsetX = 0, childOffsetY = 0;
};

// Text settings, started from the parent's.
struct FrameText {
    int32_t style = 0;      // the frame's text style
    uint32_t requests = 0;  // text requests waiting for their text
};

// Tool tip settings.
struct FrameTip;

// ---------------------------------------------------------------------------
// Messages and classes.

struct FrameClassEntry {
    FrameProc proc;
    void* param;          // the class's instance slot
    uint32_t classFlags;  // with CLASS_FLAG_DISPATCHABLE while it may receive messages
};

struct CMsg;

// One registration of a frame for one broadcast code.
struct FrameBroadcastNode {
    CMsg* msg;
    uint32_t msgId;
    TLink<FrameBroadcastNode> entryLink;  // in the code's entry
    TLink<FrameBroadcastNode> frameLink;  // in the frame's registration list
};

// The message object of a frame.
struct CMsg {
    CMsg();
    TArray<FrameClassEntry> m_classes;  // index 0 the base class, the last the top
    uint32_t childCode = 0;
    uint32_t frameId = 0;
    TList<FrameBroadcastNode> registrations;
};

// ---------------------------------------------------------------------------
// Relations.

// Key of the code table: a child code under a parent.
struct FrameCodeKey {
    FrameRelation* m_parent = nullptr;
    uint32_t code = 0;
    uint32_t GetHash() const;
    bool operator==(const FrameCodeKey& other) const {
        return m_parent == other.m_parent && code == other.code;
    }
};

// Key of the name table: a name hash under a parent.
struct FrameNameKey {
    FrameRelation* m_parent = nullptr;
    uint32_t nameHash = 0;  // 0: no name
    uint32_t GetHash() const;
    bool operator==(const FrameNameKey& other) const {
        return m_parent == other.m_parent && nameHash == other.nameHash;
    }
};

// A frame's place in the tree. A relation whose frame is null is an
// iteration cursor: a marker in a child or depth list that every lookup skips.
struct FrameRelation : FrameCodeKey, FrameNameKey {
    FrameRelation();
    FrameRelation* GetParent() const { return FrameCodeKey::m_parent; }

    Frame* frame = nullptr;
    TList<FrameRelation> m_childList;  // children in child order
    TList<FrameRelation> m_depthList;  // children sorted by layer
    int32_t layer = 0;
    TLink<FrameRelation> childLink;    // in the parent's m_childList
    TLink<FrameRelation> depthLink;    // in the parent's m_depthList
    THashLink<FrameRelation> codeLink;
    THashLink<FrameRelation> nameLink;
};

// ---------------------------------------------------------------------------
// Timers.

struct FrameTimerNode {
    uint32_t code;
    float seconds;  // the requested delay; +infinity marks a walk's cursor
    float elapsed;
    uint32_t pass;  // the last timer pass that counted this node, or the one it was set in
    TLink<FrameTimerNode> link;
};

// A frame's running timers. frame null: the cursor of a walk.
struct FrameTimers {
    FrameTimers();
    Frame* frame = nullptr;
    TLink<FrameTimers> link;       // in the list of frames with timers
    TList<FrameTimerNode> nodes;   // in the order they were set
};

// ---------------------------------------------------------------------------
// The frame record.

struct Frame {
    FrameRenderNode renderNode;
    FrameContent content;
    FrameCursor* cursor = nullptr;
    FrameFormLink formLink;
    FrameKeyState keyState;
    TArray<FrameLayoutItem> layoutItems;
    FrameMouseState mouseState;
    CMsg msg;
    uint32_t nonclientKey = 0;  // its address keys the frame's nonclient record
    FrameGeometry geometry;
    FrameRelation relation;
    uint32_t state = FRAME_STATE_INITIAL;
    uint32_t styles = 0;
    FrameText text;
    FrameTimers timers;
    FrameTip* m_tip = nullptr;
    uint32_t userData = 0;
};

// ---------------------------------------------------------------------------
// Records and ids (frame.cpp).

// The record of a valid id (fatal "Validate(id)" otherwise).
Frame* FrameFromId(uint32_t frameId);
// The record of a valid id, null for 0 or an id that is no longer valid.
Frame* IFrameFind(uint32_t frameId);
Frame* IFrameCreate(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                    void* createParam, const wchar_t* name);
void IFrameDestroy(Frame* frame);
// 1 when the frame was destroyed or vanished while asking, 0 when vetoed.
int IFrameClose(Frame* frame);
// A test program's look at every new frame: called with its id once its
// classes are built and created and before anyone is told of it (the
// notification FRAME_NOTIFY_CREATED, message FRAME_MSG_CREATED). It may push
// a class of its own (FrameSubclass), which then sees every later message,
// those of the creator's own create handler included; it must not destroy
// the frame. Null removes it.
using FrameCreateHook = void (*)(uint32_t frameId);
void IFrameSetCreateHook(FrameCreateHook hook);
// Makes the root frame (no parent, no classes, no messages); once.
Frame* IFrameCreateRoot();
// Frees the ids parked since the last pass; the last parked is reused first.
void IFrameRecycleIds();
// new = (set | (old & ~clear)) ^ toggle; the members are told of the change.
void IFrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
// How many frame records exist (the root included).
uint32_t IFrameCount();
// Starts the id table over, so that the next frame gets id 1. Only while no
// frame exists (test programs between cases).
void IFrameResetIds();

// ---------------------------------------------------------------------------
// Messages (frame_msg.cpp).

void IFrameMsgInit(CMsg* msg, Frame* frame, uint32_t childCode);
// Builds the class stack and sends 5, 4 and 9 (creation step 3).
void IFrameMsgBuildClasses(Frame* frame, FrameProc frameProc, void* createParam);
// Sends 11 to every class, top first, and frees the stack.
void IFrameMsgDestroyClasses(Frame* frame);
// Releases the id and the registrations; the last message object of the
// program sends 6 to every registered procedure.
void IFrameMsgFree(CMsg* msg);
// Sends any code but 9 and 11 to the top dispatchable class.
int IFrameSend(Frame* frame, uint32_t msgId, void* param, void* out);
// Notification with any code (the frame system's own are 1-5).
void IFrameNotify(Frame* frame, uint32_t notifyId, void* param, void* out);
// Broadcast with any code (the frame system's own are 60-69).
void IFrameBroadcast(uint32_t msgId, void* param, void* out);
// The id's slot on release (frame.cpp).
void IFrameIdRelease(uint32_t frameId);
uint32_t IFrameIdNew(Frame* frame);

// ---------------------------------------------------------------------------
// Relations and popups (frame_rel.cpp).

void IFrameRelLink(Frame* frame, Frame* parent, uint32_t childCode, const wchar_t* name);
void IFrameRelUnlink(Frame* frame);
Frame* IFrameGetRoot();
Frame* IFrameGetParent(const Frame* frame);
// The child of parent with that name (case-insensitive), null when none.
Frame* IFrameFindChildByName(Frame* parent, const wchar_t* name);
// The child whose name hashes (StrHashI) to nameHash, null when none or 0.
Frame* IFrameFindChildByNameHash(Frame* parent, uint32_t nameHash);
// The child with that child code, null when none.
Frame* IFrameGetChild(Frame* parent, uint32_t code);
// Iteration cursors: walks over a frame's children that send messages to the
// frames they visit, so that destroying or re-linking the visited frame
// cannot break the walk. Begin links the cursor (a relation without a frame,
// owned by the caller) at the start of the list of `relation` (the front for
// FRAME_REL_FIRST_DEPTH, _FIRST_CHILD, _NEXT_DEPTH and _NEXT_CHILD, the end
// for the others); Next returns the frame after (before) the cursor and moves
// the cursor past it, null at the end; End unlinks the cursor.
void IFrameCursorBegin(FrameRelation* cursor, Frame* parent, uint32_t relation);
Frame* IFrameCursorNext(FrameRelation* cursor, uint32_t relation);
void IFrameCursorEnd(FrameRelation* cursor);
// Puts a popup or overlay frame into its table (a popup is activated).
void IFrameRelAddTables(Frame* frame);
// Takes the frame out of the popup and overlay tables.
void IFrameRelRemoveTables(Frame* frame);
// The popups back to front, and the overlays, in table order.
void IFrameGetPopups(TArray<Frame*>* popups);
void IFrameGetOverlays(TArray<Frame*>* overlays);
// Moves whenever the draw order of the tree changes (layers, popup order,
// popup and overlay tables): the render cache and the mouse routing compare it.
uint32_t IFrameGetDrawOrderSerial();
// The drag frame, recorded by the mouse routing after its creation returned.
void IFrameSetDragFrame(Frame* frame);

// Child codes of the frame system's own popups under the root.
constexpr uint32_t FRAME_CODE_TOOLTIP = 0xFFFFFFFFu;
constexpr uint32_t FRAME_CODE_DRAG = 0xFFFFFFFEu;

// ---------------------------------------------------------------------------
// Timers (frame_timer.cpp).

// Counts `elapsed` seconds on every running timer and sends the expired ones.
void IFrameRunTimers(float elapsed);
void IFrameFreeTimers(Frame* frame);

// ---------------------------------------------------------------------------
// The time step, the update and the screen (frame_update.cpp).

// Event handlers of the start-up (frame_init.cpp): capture change (5),
// input-method state (19), posted message (35), display size (37).
void IFrameOnCapture(const EventHdr* hdr, const void* data);
void IFrameOnImeState(const EventHdr* hdr, const void* data);
void IFrameOnMessage(const EventHdr* hdr, const void* data);
void IFrameOnDisplaySize(const EventHdr* hdr, const void* data);
// Screen metrics from a window's pixel size (both sides non-zero): the
// screen in frame units and the pixel size; FRAME_MSG_SCREEN_SIZE when the
// pixel size differs from the last one.
void IFrameComputeScreenMetrics(uint32_t width, uint32_t height);
// Computes the metrics again from the last pixel size.
void IFrameRecomputeScreenMetrics();
// Whether a display size has been seen: only then is the tree laid out and
// drawn. Turning it off after it was on drops the pending render seconds.
void IFrameSetScreenKnown(bool known);
bool IFrameIsScreenKnown();
// The next drawn update clears the target first.
void IFrameRequestClear();
// Playback screenshots: allocates the two 640 x 480 buffers; frees them.
void IFrameCaptureBegin();
void IFrameCaptureEnd();
// Back to the start state of the screen (test programs between cases): the
// metrics of a known width x height window, nothing pending, no capture,
// the UI shown.
void IFrameResetScreen(uint32_t width, uint32_t height);
// The whole-UI show counter.
int32_t IFrameGetUiShowCount();

// Handler of event 1: smooths the time step; on a positive step recycles the
// parked ids and broadcasts FRAME_MSG_TICK.
void IFrameOnElapsed(const EventHdr* hdr, const void* data);
// Handler of event 2: broadcasts FRAME_MSG_UPDATE and runs the frame timers.
void IFrameOnUpdate(const EventHdr* hdr, const void* data);
// The last step's smoothed and raw seconds.
float IFrameGetStep();
float IFrameGetElapsed();
// Back to the start values (smoothed 0.03, carry 0).
void IFrameResetTime();

// ---------------------------------------------------------------------------
// Geometry and layout (frame_geom.cpp, frame_layout.cpp).

Frame* IFrameOfGeometry(FrameGeometry* geometry);
// Creation: the new frame goes on the pending-layout list.
void IFrameGeomInit(Frame* frame);
// With the styles final: the parent learns of a child that sizes or lays it out.
void IFrameGeomApplyStyles(Frame* frame);
// Destruction (after the relation is unlinked): the former parent side
// again, then off the pending list.
void IFrameGeomFree(Frame* frame, Frame* formerParent);
// The head of the pending-layout list, null when it is empty.
FrameGeometry* IFramePendingHead();
// FrameInvalidateSize of a record.
void IFrameInvalidateSize(Frame* frame);
FrameSize IFrameMeasure(Frame* frame, FrameSize available);
// The hit test at a screen point.
int IFrameHitTest(Frame* frame, FramePoint point);
// Appends the frame to the pending-layout list (moving it to the end when
// it is on it); with layoutFlag also sets FRAME_STATE_LAYOUT_PENDING.
void IFrameMarkPending(Frame* frame, bool layoutFlag);
// The frame rectangle relative to the parent's client origin, from the
// position record alone.
FrameRect IFrameRelativeRect(const Frame* frame);
// The frame rectangle the frame wants now (screen coordinates).
FrameRect IFrameComputeRect(Frame* frame);
// Takes the rectangle: clip state, client and clip rectangles, content
// invalidation, children pending, messages 51 and 48.
void IFrameApplyRect(Frame* frame, const FrameRect& rect);
// The rectangle the frame's own content and hit test are limited to.
FrameRect IFrameGetOwnClip(const Frame* frame);
// Snapped outwards to whole pixels.
FrameRect IFrameSnapOut(const FrameRect& rect);
// Every frame forgets its layout and is laid out again.
void IFrameRelayoutAll();
// Places (or, placing false, only measures) the frame's layout items in a
// client area of width x height; the measured size.
FrameSize IFramePlaceLayoutItems(Frame* frame, float width, float height, bool placing);
// How many frames are on the pending-layout list.
uint32_t IFramePendingCount();

// ---------------------------------------------------------------------------
// Forms (frame_form.cpp).

// The forms of a profile.
void IFrameLoadFormsFromProfile(HProfile profile);
// The size the frame's control gives it in a parent client area of aw x ah
// (0 where the control gives none).
void IFrameFormSize(const Frame* frame, uint32_t aw, uint32_t ah, uint32_t* w, uint32_t* h);
// The control's top-left corner, top-down relative to the parent; parentX,
// parentY is the parent's client corner in top-down screen coordinates.
void IFrameFormPosition(const Frame* frame, int32_t parentX, int32_t parentY, uint32_t aw, uint32_t ah,
                        uint32_t ownW, uint32_t ownH, int32_t* x, int32_t* y);
void IFrameFormMinSize(const Frame* frame, uint32_t* w, uint32_t* h);
// The design size of the form applied to the frame, (0, 0) when none.
void IFrameFormDefSize(const Frame* frame, uint32_t* w, uint32_t* h);
bool IFrameHasFormControl(const Frame* frame);
// Forgets every form (test programs between cases).
void IFrameFormReset();

// ---------------------------------------------------------------------------
// Screen metrics.

// Sets the screen size in frame units and the pixel size.
void IFrameSetScreenMetrics(FrameSize screen, float pixelSize);

// ---------------------------------------------------------------------------
// Fonts and text (frame_font.cpp, frame_text.cpp).

// Creation: the frame takes its parent's text style (the root 0).
void IFrameTextInit(Frame* frame, const Frame* parent);
// Destruction: the frame's text requests are cancelled and freed.
void IFrameTextFree(Frame* frame);
// The font set of a language (FrameSetLanguage).
void IFrameSelectFontSet(uint32_t language);
void IFrameSetScaleStep(int32_t step);
int32_t IFrameGetScaleStep();
// A text style entry as the layout uses it.
struct FrameTextStyle {
    int32_t fontIndex;
    uint32_t renderFlags;
    GrColor color;
    const wchar_t* tagName;
};
// The style of an index (clamped to the last, stepped down past unused
// entries); the default style when none is defined.
FrameTextStyle IFrameGetStyle(int32_t style);
// The whole layout: models (or null) get one model per line appended.
// Asserts "text" and "params || models".
void IFrameLayoutText(Frame* frame, const wchar_t* text, int32_t count, const FrameRect& rect, uint32_t layoutFlags,
                      int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                      TArray<HGrModel>* models);
// Break test: may a line that starts at lineStart break before text[pos]?
bool IFrameTextCanBreak(const wchar_t* text, uint32_t lineStart, uint32_t pos);
// Forgets every font, style, font set and scale step (test programs).
void IFrameFontReset();
// How many text requests wait.
uint32_t IFrameTextRequestCount();

// ---------------------------------------------------------------------------
// Start-up (frame_init.cpp).

// The seams of the start-up to the event system and the disk; a null table
// (or slot) restores the real call.
struct FrameTestHooks {
    // Registers a frame-system event handler (EventRegisterHandler).
    void (*registerHandler)(uint32_t id, EventHandler handler, int32_t priority);
    // The window's current client size in pixels (EventGetDisplaySize).
    void (*getDisplaySize)(uint32_t* width, uint32_t* height);
    // Whether the context replays a record file (EventIsPlayback).
    bool (*isPlayback)();
    // Whether a folder of that name is in the working folder (PathFindFiles).
    bool (*folderExists)(const wchar_t* name);
};
void FrameSetTestHooks(const FrameTestHooks* hooks);
// Back to the uninitialised state without destroying the tree (test
// programs whose fixtures own the root frame).
void IFrameInitReset();

// ---------------------------------------------------------------------------
// Keyboard routing (frame_key.cpp).

// The keyboard routing's events (3, 15-18, 20-23, 25, 26; 19 through
// IFrameOnImeState) and the input-method language it keeps.
void IFrameKeyOnEvent(const EventHdr* hdr, const void* data);
uint32_t IFrameKeyGetImeLanguage();
// Creation with the styles final: a frame that dims the screen is modal.
void IFrameKeyApplyStyles(Frame* frame);
// Destruction: the modal stack, the focus, the registrations and the keys
// down routed to the frame are released (messages may be sent).
void IFrameKeyRelease(Frame* frame);
// The state word changed from oldState to newState.
void IFrameKeyOnState(Frame* frame, uint32_t oldState, uint32_t newState);
// Forgets every registration, key down, modal frame, remap entry and the
// input method's language: the frame system shuts down (or a test program
// starts a new case), and the next start begins from nothing. No frame but
// the root may exist.
void IFrameKeyReset();

// ---------------------------------------------------------------------------
// Mouse routing (frame_mouse.cpp).

// Escape pressed: cancels a running drag, else destroys the open ephemeral
// frame; true when it did either (the key then goes no further).
bool IFrameMouseOnEscape();
// The mouse routing's events (28-33), its per-update check and its dirty
// flag (a visibility, draw-order or UI-show change).
void IFrameMouseOnEvent(const EventHdr* hdr, const void* data);
void IFrameMouseUpdate();
void IFrameMouseSetDirty();
// Creation with the styles final: an ephemeral frame becomes the open one;
// the hover is tested again.
void IFrameMouseApplyStyles(Frame* frame);
// Destruction: captures, drag roles, hover and nonclient focus are released
// (messages may be sent).
void IFrameMouseRelease(Frame* frame);
// The state word changed from oldState to newState.
void IFrameMouseOnState(Frame* frame, uint32_t oldState, uint32_t newState);
// The frame under a screen point with all of the required mouse flags, and
// the element of it that was hit (1: the client area); null when none.
Frame* IFrameMouseHitTest(const EventMouse& record, uint32_t required, int* element);
// Forgets every capture and role (test programs between cases; no frame but
// the root may exist).
void IFrameMouseReset();

// ---------------------------------------------------------------------------
// Cursors (frame_cursor.cpp).

// Every frame's cursor member: the first one made sets up the system slots
// (and the software cursor when the adapter has no hardware cursor), the
// last one gone releases them.
void IFrameCursorInit(Frame* frame);
void IFrameCursorFree(Frame* frame);
// The cursor image follows the hover frame (null: the system slot).
void IFrameCursorActivate(Frame* frame);
// The nonclient handling selects the system slot shown where no frame hovers.
void IFrameCursorSelectSystem(uint32_t cursor);
// The software cursor and the drag frame follow the cursor position
// (normalised as the mouse events).
void IFrameCursorFollow(float x, float y);
// The show count (delta +1 or -1), the hardware cursor's per-update step,
// the software cursor's draw, and its rebuild after a change of scale.
void IFrameCursorShow(int32_t delta);
void IFrameCursorUpdate();
void IFrameCursorDraw(float seconds);
void IFrameCursorRebuild();
int32_t IFrameCursorGetShowCount();
// The system slot selected last.
uint32_t IFrameCursorGetSystem();
// The software cursor model, null with a hardware cursor.
HGrModel IFrameCursorGetModel();
// Closes the drag frame, if any.
void IFrameDestroyDragFrame();
bool IFrameIsDragFrame(const Frame* frame);
// The default arrow image: 32 x 32 pixels in 64 DXT1 blocks.
void IFrameCursorBuildDefaultImage(uint8_t bits[512]);

// ---------------------------------------------------------------------------
// Nonclient areas (frame_nonclient.cpp).

// The mouse routing's nonclient focus changed to frame (null: none); the
// caller released the old one first.
void IFrameNonclientSetFocus(Frame* frame);
// The interaction of the nonclient focus ends (click and track back to 0);
// no frame is the nonclient focus afterwards.
void IFrameNonclientRelease();
// A button down or up, and a move, on the nonclient focus with the element
// under the mouse (0: not over it).
void IFrameNonclientMouseDown(Frame* frame, int element, const EventMouse& record);
void IFrameNonclientMouseUp(Frame* frame, int element, const EventMouse& record);
void IFrameNonclientMouseMove(Frame* frame, int element, const EventMouse& record);
// The click and track elements of the frame (0 and 0 unless it is the
// nonclient focus).
void IFrameNonclientGetElements(const Frame* frame, uint32_t* clickElement, uint32_t* trackElement);
// Every frame title is decoded again (a change of language).
void IFrameRedecodeTitles();
// Destruction: the frame's texts and their pending decodings go.
void IFrameNonclientFree(Frame* frame);
// Forgets the interaction (shut-down and test programs).
void IFrameNonclientReset();

// ---------------------------------------------------------------------------
// Tool tips (frame_tip.cpp).

// The tool tip follows the frame under the cursor (null: none).
void IFrameTipFollow(Frame* frame);
// Destruction: the frame's tip block goes, with the tip frame when it shows
// the frame's tip.
void IFrameTipFree(Frame* frame);
// Forgets the active tip (shut-down and test programs).
void IFrameTipReset();

// ---------------------------------------------------------------------------
// Content (frame_content.cpp).

void IFrameContentInit(Frame* frame);
// With the styles final: a frame that dims the screen gets its dim record.
void IFrameContentApplyStyles(Frame* frame);
void IFrameContentFree(Frame* frame);
// The state changed (changed: the bits that did).
void IFrameContentOnState(Frame* frame, uint32_t changed);
// The apply step's news: the frame rectangle kept its size or not, the
// client size changed, the client or clip rectangle moved.
void IFrameContentOnGeometry(Frame* frame, bool sizeKept, bool clientSizeChanged, bool clientMoved);
// Adds models to a layer being painted; transfer takes the references over.
void IFrameContentAddModels(Frame* frame, uint32_t count, const HGrModel* models, uint32_t layer, bool transfer);
// Paints, destroys faded frames, blinks the caret, fades and dims.
void IFrameContentUpdate(float seconds);
// Appends the models of one layer to out; false when the frame has no layer
// with that index or above.
bool IFrameContentGetLayer(const Frame* frame, uint32_t layer, TArray<HGrModel>* out);
// Sets the content transforms of the frame: its own clip (layers 0-3 and 9)
// or its children's (layers 4-8).
void IFrameSetContentTransforms(const Frame* frame, bool childClip);
// How many contents wait for a paint.
uint32_t IFrameContentInvalidCount();

// Content models: every model holds one submodel over a geoset of 2-D
// vertices in client coordinates. The caller owns the returned reference.
HGrModel IFrameQuadModel(const FrameRect& rect, FramePoint uvTopLeft, FramePoint uvBottomRight,
                         HGrMaterial material);
// The art texture of a file from the art cache in a new material.
HGrMaterial IFrameArtMaterial(const wchar_t* artFilename, uint32_t textureOp, uint32_t stageFlags);
HGrModel IFrameArtQuadModel(const FrameRect& rect, const wchar_t* artFilename, FrameDims artDims,
                            FramePoint texPos, FramePoint texSize, uint32_t textureOp, uint32_t stageFlags);
HGrModel IFrameNineSliceModel(const FrameRect& rect, const FrameInsets& border, const wchar_t* artFilename,
                              FrameDims artDims, uint32_t textureOp, uint32_t stageFlags);
HGrModel IFrameOutlineModel(const FrameRect& rect, GrColor color, uint32_t dashMask);
// Releases every cached art texture.
void IFrameFreeArtCache();

// ---------------------------------------------------------------------------
// The render cache (frame_render.cpp).

void IFrameRenderNodeInit(Frame* frame);
void IFrameRenderNodeFree(Frame* frame);
// The state changed: a change of visibility invalidates the draw list.
void IFrameRenderOnState(Frame* frame, uint32_t oldState, uint32_t newState);
void IFrameRenderInvalidateDrawList();
void IFrameRenderInvalidateCommands();
// The visible frames in draw order (rebuilt first when invalid).
const TArray<Frame*>& IFrameRenderGetDrawList();
// Draws the tree through the graphics layer.
void IFrameRenderDraw(float seconds);
// How often the draw list and the command list were built (benchmarks and
// tests).
uint32_t IFrameRenderBuildCount();
