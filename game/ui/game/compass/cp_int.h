// The compass's inside: its geometry (the disc in the frame, world and
// compass points), the centre and facing it follows, the minimap texture that
// slides over the map, the map markers and the dial's turning layer.
//
// What the pieces ask of the game goes through CompassWorld, so that the
// rules can be driven by a test with a world of its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/rtl/math.h"

// ---------------------------------------------------------------------------
// Geometry.

constexpr float COMPASS_RANGE = 4500.0f;          // world units from the centre to the rim
constexpr float COMPASS_DISC_RADIUS = 0.40625f;   // of the disc rectangle's size
constexpr float COMPASS_PATH_RADIUS = 0.375f;     // pings and drawn paths are pulled in to this
constexpr float COMPASS_TALL = 1.1f;              // height over width of the measured frame

// The frame's size answered to a measure: height 1.1 times the width.
void CompassMeasure(float* width, float* height);

// The disc rectangle R and the side s of the disc square for a frame w x h.
struct CompassLayout {
    MathRect disc;
    float side;
};
CompassLayout CompassLayoutCompute(float width, float height);

// The rotation r (unit) and the centre c turn world points into compass
// points of the rectangle and back.
MathVec2 CompassWorldToCompass(const MathRect& disc, MathVec2 centre, MathVec2 rot, MathVec2 world,
                               bool* inside);
MathVec2 CompassCompassToWorld(const MathRect& disc, MathVec2 centre, MathVec2 rot, MathVec2 point);
// A compass point lies inside the disc.
bool CompassPointInDisc(const MathRect& disc, MathVec2 point);

// The centre and the facing the compass follows from frame to frame.
struct CompassView {
    MathSmoothDampValue2 centre;  // smooth time 0.5 s
    MathVec2 facing;              // unit; (0, 1) at the start
};
void CompassViewInit(CompassView* view);
// One frame: target (null: the previous target stays), observing (glide)
// or not (jump), the camera's horizontal look direction.
void CompassViewUpdate(CompassView* view, const MathVec2* target, bool observing, MathVec2 look, float dt);
// The rotation the pieces draw with: north up when kept, else the facing.
MathVec2 CompassViewRotation(const CompassView& view, bool northUp);

// A texture transform: the basis rows x, y, z each with its translation,
// times a uniform scale (applied to the basis, not the translation).
struct CompassTexTransform {
    float m[3][4];
};
// Basis x = (r.y, r.x, 0 | tu), y = (r.x, -r.y, 0 | tv), z = (0, 0, 1 | 0),
// then scale.
CompassTexTransform CompassTexTransformTurn(MathVec2 rot, float tu, float tv, float scale);

// The dial: the fixed layers' transform and the turning layer's.
CompassTexTransform CompassDialFixedTransform();
CompassTexTransform CompassDialTurnTransform(MathVec2 rot);

// ---------------------------------------------------------------------------
// What the pieces ask of the game.

// An image loaded for the compass: DXT1 bits (dims multiples of 4) or none.
struct CompassImage {
    std::vector<uint8_t> bits;
    uint32_t width = 0, height = 0;
};

struct CompassMarker {
    uint32_t id;       // 0: none
    float x, y;        // world position
    uint32_t color;    // team colour id, 0 none
    uint32_t flags;    // COMPASS_MARKER_*
    uint32_t icon;     // archive file id
};
enum : uint32_t {
    COMPASS_MARKER_ANY_GROUND = 0x1,  // shown even in unexplored ground
    COMPASS_MARKER_SHOWN = 0x2,       // meant for the compass
};

struct CompassWorld {
    void (*mapRect)(float out[4]);  // MapGetRect: {x0, y0, x1, y1}
    bool (*isOutpost)();            // MissionCliGetMap is the outpost kind
    uint32_t (*worldIndex)();       // MissionCliGetWorldIndex
    // The current map's chunk-image rectangle (world texels) by kind and
    // its own minimap image file (0 none).
    void (*chunkRect)(bool outpost, uint32_t out[4]);
    uint32_t (*ownImageFile)();
    // The chunk image's file of the world: 0 for none.
    uint32_t (*chunkFile)(uint32_t world, uint32_t cx, uint32_t cy);
    // Loads an image file into DXT1 (converting and logging as needed);
    // false when it does not load.
    bool (*loadImage)(uint32_t fileId, CompassImage* out);
    // Hands a new texture of size x size DXT1 bits to the graphics layer.
    void (*textureCreate)(const uint8_t* bits, uint32_t size);
    // The markers.
    bool (*markerGet)(uint32_t id, CompassMarker* out);
    bool (*markerEnum)(uint32_t* cursor, CompassMarker* out);
    bool (*fullyExplored)();                             // MapWinIsFullyExplored
    void (*exploredDims)(uint32_t* w, uint32_t* h);      // blocks of 32 texels
    const uint32_t* (*exploredBits)(uint32_t* words);
    // What the compass follows: the player agent's position (false without
    // a valid player agent), the marker the agent view follows (0 none),
    // observing, the camera's look direction (target minus eye) and flag
    // preference 92 (north stays up).
    bool (*playerPosition)(MathVec2* out);
    uint32_t (*focusMarker)();
    bool (*isObserver)();
    MathVec2 (*lookDir)();
    bool (*northUp)();
    // What the pings, the drawn paths and the agent dots ask of the game
    // (null: the compass has none of them).
    const struct CompassPieceWorlds* pieces;
};

// ---------------------------------------------------------------------------
// The minimap texture.

constexpr uint32_t COMPASS_MAP_TEXELS = 96;      // world units per texel
constexpr uint32_t COMPASS_MAP_SIZE = 128;       // texels per side of the texture
constexpr uint32_t COMPASS_CHUNK_TEXELS = 512;   // texels per side of a chunk image
constexpr uint32_t COMPASS_CHUNK_CACHE = 4;
constexpr uint32_t COMPASS_DEFAULT_IMAGE_FILE = 9153;

struct CompassTexRect {
    int32_t x0, y0, x1, y1;
};

class CompassMap {
public:
    explicit CompassMap(const CompassWorld* world);
    // Refreshes the window around the centre; true when a new texture was
    // made.
    bool Refresh(MathVec2 centre);
    // The disc's texture transform for the centre and rotation.
    CompassTexTransform TexTransform(MathVec2 centre, MathVec2 rot) const;

    const std::vector<uint8_t>& Bits() const { return m_bits; }
    CompassTexRect Window() const { return m_window; }
    uint32_t BlocksCopied() const { return m_blocksCopied; }
    uint32_t TexturesMade() const { return m_texturesMade; }
    uint32_t UpdateCount() const { return m_update; }
    // The cache's chunk (cx, cy; -1 when empty) and stamp of an entry.
    void CacheEntry(uint32_t index, int32_t* cx, int32_t* cy, uint32_t* stamp) const;

private:
    struct Chunk {
        int32_t cx = -1, cy = -1;
        CompassImage image;
        bool loaded = false;
        uint32_t stamp = 0;
    };
    void Start();
    void Fill(const CompassTexRect& f);
    void FillDefault(const CompassTexRect& f);
    void FillOwnImage(const CompassTexRect& f);
    void CopyChunk(int32_t cx, int32_t cy, const CompassTexRect& worldRect, const CompassTexRect& mapRect);
    void PutBlock(int32_t x, int32_t y, const uint8_t* block);

    const CompassWorld* m_world;
    std::vector<uint8_t> m_bits;
    uint32_t m_size = 0;
    float m_mapRect[4] = {};
    CompassTexRect m_valid{};
    CompassTexRect m_window{};
    uint32_t m_update = 0;
    uint32_t m_worldIndex = 0;
    CompassImage m_default;
    Chunk m_cache[COMPASS_CHUNK_CACHE];
    bool m_ownTried = false;
    bool m_ownLoaded = false;
    uint32_t m_blocksCopied = 0;
    uint32_t m_texturesMade = 0;
};

// ---------------------------------------------------------------------------
// The markers.

constexpr uint32_t COMPASS_ICON_CELLS = 16;  // cells of one atlas group
constexpr float COMPASS_PICK_RADIUS2 = 0.002197265625f;  // (12 / 256)^2

struct CompassMarkerVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class CompassMarkers {
public:
    CompassMarkers(const CompassWorld* world, const MathRect& disc);
    void Resize(const MathRect& disc) { m_disc = disc; }
    // A marker set or changed (the record as the character client gives it).
    void AddOrRefresh(const CompassMarker& marker);
    void RefreshVisibility();
    void Highlight(uint32_t markerId) { m_highlight = markerId; }
    bool IsVisible(const CompassMarker& marker) const;
    // Lays out every visible marker: four vertices per icon in its group.
    void Layout(MathVec2 centre, MathVec2 rot);
    uint32_t Pick(MathVec2 point, MathVec2* at) const;
    uint32_t Near(MathVec2 world) const;

    uint32_t GroupCount() const { return static_cast<uint32_t>(m_groups.size()); }
    const std::vector<CompassMarkerVertex>& GroupVertices(uint32_t group) const { return m_groups[group]; }
    // The icon cell of a marker (0xFFFFFFFF none) and whether it is visible.
    uint32_t CellOf(uint32_t markerId) const;
    bool VisibleEntry(uint32_t markerId) const;
    // The icons drawn into cells so far (marker id, cell), in order.
    const std::vector<std::pair<uint32_t, uint32_t>>& IconsDrawn() const { return m_drawn; }

private:
    struct Entry {
        uint32_t id = 0;
        bool visible = false;
        uint32_t cell = 0xFFFFFFFFu;
        float x = 0, y = 0;
    };
    // The visible, existing marker of least distance below the limit.
    template <typename Distance>
    uint32_t Nearest(Distance distance, float limit, bool limitIncluded, bool laterWins) const;

    const CompassWorld* m_world;
    MathRect m_disc;
    int32_t m_area[4] = {};
    std::vector<Entry> m_entries;
    std::vector<std::vector<CompassMarkerVertex>> m_groups;
    std::vector<std::pair<uint32_t, uint32_t>> m_drawn;
    uint32_t m_nextCell = 0;
    uint32_t m_highlight = 0;
    float m_mapRect[4] = {};
};

// The alpha of a marker at distance g (disc units) from the centre.
uint32_t CompassMarkerAlpha(float g, bool highlighted);
// The character client's marker ceiling: larger ids are refused.
constexpr uint32_t COMPASS_MARKER_ID_LIMIT = 0x3FF;

// ---------------------------------------------------------------------------
// Pings and hero flag marks: what players mark on the map. The rules, apart
// from their models; what they ask of the game goes through
// CompassPingWorld.

constexpr uint32_t COMPASS_PING_LIMIT = 8;
constexpr float COMPASS_PING_SECONDS = 3.0f;
constexpr uint32_t COMPASS_PING_AGENT_COLOR = 0xFFFF0000u;
constexpr uint32_t COMPASS_FLAGS = 8;  // the flag of all heroes (0) and heroes 1-7
constexpr float COMPASS_PING_RING_SCALE = 19.2f;

struct CompassPingWorld {
    bool (*agentValid)(uint32_t agent);                      // AvValidate
    void (*agentPosition)(uint32_t agent, MathVec2* out);    // AvGetPosition
    bool (*compassVisible)();                                // FrameIsVisible of the compass
    void (*pingSound)();                                     // SndPlay of the ping's sound
    void (*flagSound)();                                     // UiPlaySound of the flag's sound
    void (*flagSet)(uint32_t flag, float x, float y, uint32_t plane);  // AvFlagSet
    void (*flagClear)(uint32_t flag);                        // AvFlagClear
    uint32_t (*heroIndex)(uint32_t agent);  // the hero's place 1-7 in the hero list, 0 when not among them
};

// A live ping, and what the last update made of it for drawing.
struct CompassPing {
    float age = 0;
    uint32_t agent = 0;  // 0: a fixed point
    uint32_t color = 0;
    MathVec2 world{0, 0};
    bool follows = false;
    // From the last update: the pulse's colour, size and texture transform
    // (uniform scale L / m about the texture's centre, then the offset),
    // the ring's compass point and colour.
    uint32_t pulseColor = 0;
    float pulseSize = 0;
    float pulseScale = 0;
    MathVec2 pulseOffset{0, 0};
    MathVec2 ring{0, 0};
    uint32_t ringColor = 0;
};

// A placed hero flag's mark.
struct CompassFlagMark {
    bool placed = false;
    uint32_t image = 0;  // its cell of the compass's image list
    float x = 0, y = 0;  // world position
    MathVec2 point{0, 0};  // from the last update: the compass point
    float scale = 0;
};

// The mark image of flag n (0 all heroes, 1-7 the heroes): n for 0-3, 1
// beyond; 4 more when highlighted.
uint32_t CompassFlagImage(uint32_t flag, bool highlighted);
// A compass point pulled in to radius k of the disc when it lies further
// out (its direction from the disc's centre kept).
MathVec2 CompassPullIn(const MathRect& disc, MathVec2 point, float k);

class CompassPings {
public:
    CompassPings(const CompassPingWorld* world, const MathRect& disc) : m_world(world), m_disc(disc) {}
    void Resize(const MathRect& disc) { m_disc = disc; }

    // A ping at a world point; false (and no sound) when eight live. Its
    // sound plays only while the compass is visible.
    bool Add(MathVec2 world, uint32_t color);
    // A ping that follows an agent (red); false for agent 0 or eight live.
    bool AddAgent(uint32_t agent);
    // The one-frame update (pings, then the flag marks); true when a ping
    // ended (the compass repaints).
    bool Update(float dt, MathVec2 centre, MathVec2 rot);

    // A hero flag placed (x or y finite, or plane non-zero) or cleared:
    // the world flag follows and a placed one sounds; the compass repaints
    // either way.
    void SetFlag(uint32_t flag, float x, float y, uint32_t plane, bool highlighted);

    const std::vector<CompassPing>& Pings() const { return m_pings; }
    const CompassFlagMark& Flag(uint32_t flag) const { return m_flags[flag]; }

private:
    const CompassPingWorld* m_world;
    MathRect m_disc;
    std::vector<CompassPing> m_pings;
    CompassFlagMark m_flags[COMPASS_FLAGS];
};

// ---------------------------------------------------------------------------
// Drawn paths: lines dragged across the disc, sent to the party in knots and
// replayed from the party's drawings, drawn as fading ribbons. The rules and
// the ribbon's geometry, apart from the graphics layer; what they ask of the
// game goes through CompassPathWorld.

constexpr uint32_t COMPASS_KNOT_UNITS = 96;         // world units per knot unit
constexpr uint32_t COMPASS_KNOTS_PER_MESSAGE = 16;  // CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT
constexpr uint32_t COMPASS_KNOT_MS = 25;            // at most one knot per 25 ms, replayed as fast
constexpr uint32_t COMPASS_SEND_MS = 250;
constexpr float COMPASS_PATH_SECONDS = 5.0f;
constexpr uint32_t COMPASS_PATH_LIMIT = 1024;
constexpr uint32_t COMPASS_RIBBON_VERTEX_LIMIT = 65535;
constexpr uint32_t COMPASS_PATH_COLOR = 0xFFFFFFFFu;
constexpr uint32_t COMPASS_PATH_LINE_COLOR = 0xFFFFFF20u;  // a line of world points from the game view
constexpr uint32_t COMPASS_PATH_PING_COLOR = 0xFFFF0000u;
constexpr uint32_t COMPASS_PATH_OWN = 0;             // the owner of the player's own paths
constexpr uint32_t COMPASS_PATH_LINE = 0xFFFFFFFFu;  // owner and id of the game view's line

struct CompassKnot {
    int32_t x, y;  // world coordinates / 96, rounded
};

struct CompassPathWorld {
    uint32_t (*nowMs)();                                                     // TimeGetCurrentMs
    void (*send)(uint32_t pathId, uint32_t count, const CompassKnot* knots);  // CharCliCompassDraw, count <= 16
    void (*ping)(MathVec2 world, uint32_t color);                            // a ping (CompassPings::Add)
};

struct CompassPathPoint {
    uint32_t showMs = 0;  // 0: shown at once
    float age = 0;
    MathVec2 world{0, 0};
};

struct CompassPath {
    uint32_t owner = 0, id = 0;
    uint32_t color = 0;
    std::vector<CompassPathPoint> points;
};

struct CompassRibbonVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CompassRibbonVertex) == 24);

// The knot of a world point.
CompassKnot CompassKnotOf(MathVec2 world);

class CompassPaths {
public:
    explicit CompassPaths(const CompassPathWorld* world);
    // The compass's pings, which take the clicks and single-knot drawings
    // (else the world's ping).
    void SetPings(CompassPings* pings) { m_pings = pings; }

    // The mouse over the disc with the world point under it: a press starts
    // an own path (false, nothing started, while knots wait to be sent);
    // moves draw it; the release ends it (a click without a drag pings).
    bool Press(MathVec2 world);
    void Move(MathVec2 world);
    void Release(MathVec2 world);
    bool Drawing() const { return m_drawing; }
    // A party member's drawing (UI code 0x1000009C).
    void Receive(uint32_t owner, uint32_t id, uint32_t count, const CompassKnot* knots);
    // The game view's line through world points.
    void SetLine(uint32_t count, const MathVec2* points);

    // The frame: the sending, the points' ages and the ribbon for the disc
    // (its rectangle R, the centre and rotation).
    void Update(const MathRect& disc, MathVec2 centre, MathVec2 rot);

    const std::vector<CompassKnot>& Pending() const { return m_pending; }
    const std::vector<CompassPath>& Paths() const { return m_paths; }
    const CompassPath* Find(uint32_t owner, uint32_t id) const;
    uint32_t CurrentId() const { return m_current; }
    // The last frame's ribbon (points relative to R's lower-left corner),
    // its point and drawn-path counts.
    const std::vector<CompassRibbonVertex>& Vertices() const { return m_vertices; }
    const std::vector<uint16_t>& Indices() const { return m_indices; }
    uint32_t PointCount() const { return m_pointCount; }
    uint32_t DrawnCount() const { return m_drawnCount; }

private:
    CompassPath* FindPath(uint32_t owner, uint32_t id);
    CompassPath* NewPath(uint32_t owner, uint32_t id, uint32_t color);
    void RemovePath(size_t index);
    void Queue(MathVec2 world) { m_pending.push_back(CompassKnotOf(world)); }
    void Send(uint32_t elapsedMs);
    void BuildRibbon(const MathRect& disc);

    void Ping(MathVec2 world);

    const CompassPathWorld* m_world;
    CompassPings* m_pings = nullptr;
    std::vector<CompassPath> m_paths;  // in the order they were added
    std::vector<uint32_t> m_freeIds;   // the head is the front
    uint32_t m_nextId = 8;
    uint32_t m_current = 0;
    bool m_drawing = false;
    uint32_t m_lastKnotMs = 0;
    uint32_t m_lastUpdateMs = 0;
    std::vector<CompassKnot> m_pending;
    uint32_t m_countdown = COMPASS_SEND_MS;
    // The frame's points and intensities, and the drawn paths' colours and
    // point counts.
    std::vector<MathVec2> m_points;
    std::vector<float> m_intensities;
    std::vector<uint32_t> m_colors, m_counts;
    std::vector<CompassRibbonVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    uint32_t m_pointCount = 0, m_drawnCount = 0;
};

// ---------------------------------------------------------------------------
// Agent dots, the target ring, the player's arrow and the quest pointer: the
// rules and the dots' geometry, apart from the graphics layer; what they ask
// of the game goes through CompassTargetWorld.

constexpr uint32_t COMPASS_DOT_GROUPS = 7;
// The agent view's query mask of each group, in the order their dots are
// written (later groups over earlier ones).
constexpr uint32_t COMPASS_DOT_MASKS[COMPASS_DOT_GROUPS] = {0xFC0008, 0x140900, 0x40001, 0x1F8D0,
                                                            0x1F808,  0x5F900,  0x801};
constexpr uint32_t COMPASS_DOT_DIMMED_GROUPS = 3;  // groups 1-3
constexpr uint32_t COMPASS_DOT_SECOND_SHAPE = 3;   // group 4 (index 3)
constexpr float COMPASS_RIM2 = 0.1650390625f;      // 0.40625 squared

struct CompassTargetWorld {
    void (*collect)(uint32_t mask, std::vector<uint32_t>* agents);  // AvCollectAgents
    bool (*position)(uint32_t agent, MathVec2* out);                // AgentGetPosition; false without one
    uint32_t (*color)(uint32_t agent);                              // AvGetCharData kind 0, first word
    uint32_t (*playerAgent)();                                      // 0 none
    uint32_t (*target)();                                           // AvGetTarget
    bool (*isObserver)();                                           // MissionCliIsObserver
    bool (*northUp)();                                              // flag preference 92
    void (*startEffect)();  // the arrival effect made again on the pointer, with its sound
    bool (*activeQuest)(uint32_t* quest);  // CharCliQuestGetActive: false without one
};

struct CompassDotVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A placed piece: shown or not, its point in the frame, its uniform scale,
// its rotation (radians about (0, 0, -1)), colour and texture half.
struct CompassPiece {
    bool shown = false;
    MathVec2 point{0, 0};
    float scale = 0;
    float angle = 0;
    uint32_t color = 0xFFFFFFFFu;
    float u0 = 0;  // the texture's left (0) or right (0.5) half
    MathVec2 facing{0, 1};  // the arrow's
};

class CompassTarget {
public:
    CompassTarget(const CompassTargetWorld* world, const MathRect& disc) : m_world(world), m_disc(disc) {}
    void Resize(const MathRect& disc) { m_disc = disc; }

    // The quest target: stored and the pointer shown; with the effect, the
    // arrival effect starts again.
    void SetQuest(uint32_t questId, MathVec2 position, bool effect);
    void ClearQuest();
    uint32_t QuestId() const { return m_questId; }

    void Update(MathVec2 centre, MathVec2 rot, MathVec2 facing, float dt);

    // The last frame's dots: their agents and groups, and four vertices each.
    const std::vector<uint32_t>& DotAgents() const { return m_agents; }
    const std::vector<uint32_t>& DotGroups() const { return m_groups; }
    const std::vector<CompassDotVertex>& Vertices() const { return m_vertices; }
    const CompassPiece& Ring() const { return m_ring; }
    const CompassPiece& Arrow() const { return m_arrow; }
    const CompassPiece& Pointer() const { return m_pointer; }
    float Spin() const { return m_spin; }

private:
    MathVec2 Offset(MathVec2 world, MathVec2 centre) const;
    MathVec2 Point(MathVec2 d, MathVec2 rot) const;

    const CompassTargetWorld* m_world;
    MathRect m_disc;
    std::vector<uint32_t> m_agents, m_groups;
    std::vector<CompassDotVertex> m_vertices;
    CompassPiece m_ring, m_arrow, m_pointer;
    uint32_t m_questId = 0xFFFFFFFFu;
    MathVec2 m_quest{INFINITY, INFINITY};
    float m_spin = 0;
};

// ---------------------------------------------------------------------------
// The hero flag control: four flag buttons and a clear button on the lower
// rim, the selection of the flag being placed, hot keys and the commands.
// The rules, apart from the frame and its art; what they ask of the game
// goes through CompassFlagWorld.

constexpr uint32_t COMPASS_AI_FLAGS = 8;         // 0 all heroes, 1-7 the heroes
constexpr uint32_t COMPASS_AI_NONE = 8;          // no flag, no button
constexpr uint32_t COMPASS_AI_CLEAR_BUTTON = 9;  // the clear button
constexpr uint32_t COMPASS_AI_BUTTONS = 4;       // flags 0-3 have buttons
constexpr float COMPASS_AI_KEY_SECONDS = 0.2f;

struct CompassFlagWorld {
    bool (*available)(uint32_t flag);
    bool (*placed)(uint32_t flag);
    bool (*canFormParty)();
    void (*send)(uint32_t flag, float x, float y, uint32_t plane);  // CharCliCommandFlag / FlagAll
    void (*dragCancel)();                                           // FrameDragCancel
    void (*keyTimer)(bool start);                                   // timer 0: started for 0.2 s, or stopped
};

// The button under a point of the flag ring's w x h square: 0-3, the clear
// button (only while a flag is placed), or COMPASS_AI_NONE.
uint32_t CompassFlagButtonAt(float w, float h, MathVec2 point, bool anyPlaced);

class CompassFlagControl {
public:
    explicit CompassFlagControl(const CompassFlagWorld* world) : m_world(world) {}

    // The art: the image of button i (0-3) and of the clear button, and the
    // tooltip's index (7 none).
    uint32_t ButtonImage(uint32_t button) const;
    uint32_t ClearImage() const;
    uint32_t TipIndex() const;
    // The cursor over a button (or none); an unavailable one is ignored, the
    // clear button too while no flag is placed. True when it changed.
    bool Hover(uint32_t button);

    // The selection: a mouse up over a button (or none); a drop of the
    // carried flag (on a button, with a double click, on a marker at its
    // position, or inside the disc at a world point); a click into the world
    // (true when it was taken; hit: where the ray met the ground); a world
    // point given by the game view; hot keys and their timer; clearing all.
    void MouseUp(uint32_t button);
    void Drop(uint32_t button, bool doubleClick, const MathVec2* marker, const MathVec2* disc);
    bool WorldClick(bool hit, float x, float y, uint32_t plane);
    void WorldPoint(float x, float y);
    void HotKey(uint32_t flag);
    void KeyTimerExpired();
    void ClearAllCommand();
    // The drag ended; not accepted anywhere, the selection ends.
    void DragEnded(bool accepted);

    uint32_t State() const { return m_state; }
    uint32_t KeyFlag() const { return m_keyFlag; }
    // The drag to start on the next pre-render, once.
    bool TakePendingDrag() {
        const bool pending = m_pendingDrag;
        m_pendingDrag = false;
        return pending;
    }
    bool AnyPlaced() const;
    // One flag (or COMPASS_AI_NONE: every one) cleared when placed.
    void Clear(uint32_t flag);

private:
    bool Blocked(uint32_t button) const { return button < COMPASS_AI_BUTTONS && !m_world->available(button); }
    void Select(uint32_t button);
    void End();

    const CompassFlagWorld* m_world;
    uint32_t m_hover = COMPASS_AI_NONE;
    bool m_hoverClear = false;
    uint32_t m_state = COMPASS_AI_NONE;
    uint32_t m_keyFlag = COMPASS_AI_NONE;
    bool m_pendingDrag = false;
};

// The worlds of the pieces that mark and move on the disc.
struct CompassPieceWorlds {
    const CompassPingWorld* pings;
    const CompassPathWorld* paths;
    const CompassTargetWorld* target;
};

// ---------------------------------------------------------------------------
// The compass: its pieces, made on the first paint, the followed centre and
// the UI codes it handles.

enum : uint32_t {
    COMPASS_UI_EXPLORED = 0x1000008E,  // the explored ground changed
    COMPASS_UI_MARKER = 0x1000008F,    // a marker set, changed or removed (param: its index)
};

// The compass frame made last (0: none), for the game's binding that asks
// whether it is shown and hangs the quest marker effect under it.
void CompassSetFrame(uint32_t frameId);
uint32_t CompassFrame();

class CompassCore {
public:
    explicit CompassCore(const CompassWorld* world);
    ~CompassCore();
    CompassCore(const CompassCore&) = delete;
    CompassCore& operator=(const CompassCore&) = delete;

    // A paint with the frame's size: the layout, the pieces made or given
    // the new disc, then one update with no time elapsed.
    void Paint(float width, float height);
    // The per-frame update with the elapsed seconds.
    void PreRender(float dt);
    // A UI code with its parameter's value (the marker index itself for
    // COMPASS_UI_MARKER); nothing before the first paint.
    void UiCode(uint32_t code, uintptr_t value);
    // The frame takes the point: a marker under it or inside the disc.
    bool HitTest(MathVec2 point) const;
    // The world point under a compass point, from the player agent's
    // position; false without one.
    bool CompassToWorld(MathVec2 point, MathVec2* world) const;

    const CompassLayout& Layout() const { return m_layout; }
    const CompassView& View() const { return m_view; }
    MathVec2 Rotation() const { return m_rot; }
    CompassMap* Map() const { return m_map; }
    CompassMarkers* Markers() const { return m_markers; }
    // The pieces that mark and move on the disc (null without their worlds
    // or before the first paint).
    CompassPings* Pings() const { return m_pings; }
    CompassPaths* Paths() const { return m_paths; }
    CompassTarget* Target() const { return m_target; }
    const CompassWorld* GameWorld() const { return m_world; }
    // A hero's flag index (1-7) by its agent, 0 for none.
    uint32_t HeroIndex(uint32_t agent) const {
        const CompassPieceWorlds* pieces = m_world->pieces;
        return pieces && pieces->pings && pieces->pings->heroIndex ? pieces->pings->heroIndex(agent) : 0;
    }
    const CompassTexTransform& MapTransform() const { return m_mapTransform; }
    const CompassTexTransform& DialTransform() const { return m_dialTransform; }

private:
    const CompassWorld* m_world;
    CompassLayout m_layout{};
    CompassView m_view{};
    MathVec2 m_rot{0.0f, 1.0f};
    CompassMap* m_map = nullptr;
    CompassMarkers* m_markers = nullptr;
    CompassPings* m_pings = nullptr;
    CompassPaths* m_paths = nullptr;
    CompassTarget* m_target = nullptr;
    CompassTexTransform m_mapTransform{};
    CompassTexTransform m_dialTransform{};
};
