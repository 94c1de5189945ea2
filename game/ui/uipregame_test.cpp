/*
 * Checks the camera's pure functions against tables of reference cases, then drives a live scene
 * frame and reads its state back through IUiPregameGetScene. In the second half the fixture stacks
 * root, GameRecorder and scene; cases act by sending messages, by raising notifications as if from
 * the scene's children, and by running frame timers by hand. What the scene sends up lands in
 * s_notifies, and what it does to its figures lands in PregameFigureFake, one record per
 * composite. The recorders are reached through file-level variables, so SetUp resets them and
 * installs the fake before a scene is opened, and TearDown removes it after the frames are
 * destroyed.
 */
#include "game/ui/uipregame.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uipregame_int.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/fakedownload.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/ui/uipregame_reference.inc"

// Compares component by component with non-fatal checks, so one failure still reports the other
// two axes. A tolerance of 0 demands exact equality. The text in what has to name the case,
// because a failure is located in this helper and not at its caller.
void ExpectNear(const MathVec3& got, const MathVec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The tolerance is absolute, 0.002 units for eye and target alike, whatever the camera distance of
// the case.
TEST(UiPregameCameraTest, EyeAndTargetFollowTheReference) {
    unsigned index = 0;
    for (const PregameCameraCase& c : PREGAME_CAMERA_CASES) {
        MathVec3 eye, target;
        IUiPregameCameraPoints(c.spot, c.yaw, c.pitch, c.distance, c.look, &eye, &target);
        ExpectNear(eye, c.eye, 2e-3f, "eye of case " + std::to_string(index));
        ExpectNear(target, c.target, 2e-3f, "target of case " + std::to_string(index));
        ++index;
    }
}

TEST(UiPregameCameraTest, FramingFollowsTheReference) {
    unsigned index = 0;
    for (const PregameSpanCase& c : PREGAME_SPAN_CASES) {
        // The tolerance grows with the span: a reference of 200 allows 0.2 + 0.001 = 0.201. The
        // constant part keeps a span near zero from demanding an exact match.
        EXPECT_NEAR(IUiPregameVisibleSpan(c.eye, c.bottom, c.top, c.spot), c.span, 1e-3f * fabsf(c.span) + 1e-3f)
            << "span case " << index++;
    }
    index = 0;
    for (const PregameLookCase& c : PREGAME_LOOK_CASES) {
        const MathVec2 look = IUiPregameLookOffset(c.mode, c.heights, c.span);
        // EXPECT_FLOAT_EQ allows a difference of four units in the last place, far tighter than
        // the span check above, so the look rules must agree almost bit for bit.
        EXPECT_FLOAT_EQ(look.x, c.look.x) << "look case " << index;
        EXPECT_FLOAT_EQ(look.y, c.look.y) << "look case " << index;
        ++index;
    }
}

// Pins down which end of the circle belongs to the range: -pi must come back as +pi. An angle of
// pi + 0.5 (3.64) loses one turn and becomes -2.64. The case 7 * pi has to lose three turns, so
// taking off a single turn would not pass.
TEST(UiPregameCameraTest, AnglesWrapIntoTheHalfOpenCircle) {
    const float pi = 3.14159265f;
    const struct {
        float in, out;
    } cases[] = {{0, 0}, {pi, pi}, {-pi, pi}, {pi + 0.5f, -pi + 0.5f}, {-pi - 0.5f, pi - 0.5f}, {7 * pi, pi}};
    for (const auto& c : cases)
        EXPECT_NEAR(IUiPregameWrapAngle(c.in), c.out, 1e-5f) << c.in;
}

}  // namespace

// The scene under a recording Game frame on the root.
#include "engine/controls/ctl.h"
#include "engine/gr/grpostproc.h"
#include "engine/model/mdlinst.h"
#include "engine/model/modelstandin.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "testsupport/compositedata.h"
#include "game/download/dnapi.h"
#include "testsupport/missionseam.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/char/uichmodel_int.h"
#include <map>

#include "game/ui/uicardselect_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// The all-ones value by which the scene's slot numbers and the card selection's index say "none";
// it is typed uint32_t so that comparisons with those fields stay unsigned.
constexpr uint32_t UIPREGAME_NONE = (uint32_t)-1;

// A generated model file (tools/content/gen_model.py) as the bloated stream of an
// archive file.
void StoreModel(uint32_t fileId, const char* name) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
    // A fatal check leaves only this helper. The calling test goes on, marked as failed, with the
    // archive file not written.
    ASSERT_TRUE(in.good()) << name;
    // The extra parentheses around the first iterator are needed: without them the line would be
    // parsed as the declaration of a function called bytes.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HFile file = ArchiveOpenFile(nullptr, fileId, 2, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

// Where the live model of an archive file stands ((-1, -1, -1) when none).
MathVec3 LivePosition(uint32_t fileId) {
    // A function that returns a value cannot use the fatal ASSERT macros, so a missing instance is
    // reported here and the caller receives a position to go on with instead of a null
    // dereference.
    const ModelInstance* inst = ModelFindLiveInstance(fileId);
    EXPECT_TRUE(inst) << fileId;
    return inst ? inst->m_position : MathVec3{-1, -1, -1};
}

// Keeps the parameter's address, not what it points to. The relay case compares that address; the
// page case reads through it after the notification has returned, so there the sender's value must
// outlive the call.
struct GameNotify {
    uint32_t childCode;
    uint32_t notifyId;
    const void* param;
};

// The Game frame's part: records the notifications of its children and
// answers the UI state query with s_gameState.
std::vector<GameNotify> s_notifies;
// UI_STATE_NONE doubles as "do not answer": with it GameRecorderProc leaves the asker's output as
// it was.
uint32_t s_gameState = UI_STATE_NONE;

// Notifications and the state query end here with 0 and do not go on to FrameDefProc; every other
// message takes the default path, so the recorder still behaves as an ordinary parent frame.
int GameRecorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        s_notifies.push_back({n->childCode, n->notifyId, n->param});
        return 0;
    }
    if (hdr->msgId == UI_MSG_GET_STATE) {
        if (s_gameState != UI_STATE_NONE)
            *static_cast<uint32_t*>(out) = s_gameState;
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// An item composite of the generated data whose manifest is one file, and
// that file; and a composite id that is no item and needs no file.
struct PregameParts {
    // An id of 0 means that the generated data had no match; the cases assert the ids they need
    // before using them.
    uint32_t item = 0, itemFile = 0, body = 0;
};
PregameParts FindPregameParts() {
    PregameParts parts;
    // An item with exactly one file makes "its files are there" depend on a single archive id,
    // which SetPresent can switch. The count skips zero entries because a record's unused file
    // places hold 0. Records with the development flag are passed over.
    parts.item = vhtest::FindCompositeId([](const CompositeDataItem& record) {
        uint32_t files = 0;
        for (uint32_t f : record.file)
            files += f != 0;
        return record.header >= COMPOSITE_HEADER_ITEM_FIRST && !(record.header & COMPOSITE_HEADER_DEV) &&
               files == 1;
    });
    // The predicate allowed one non-zero entry, so this loop finds that one wherever it stands in
    // the record. When no item was found the lookup is skipped and itemFile stays 0.
    if (parts.item)
        for (uint32_t f : CompositeDataGetItem(parts.item).file)
            if (f)
                parts.itemFile = f;
    // The counterpart: an id below the item range, of a kind above 0 and with no file. It can be
    // put into a summary without adding a file to wait for, so whether a slot waits depends on the
    // item alone.
    parts.body = vhtest::FindCompositeId([](const CompositeDataItem& record) {
        uint32_t files = 0;
        for (uint32_t f : record.file)
            files += f != 0;
        return record.header < COMPOSITE_HEADER_ITEM_FIRST && CompositeHeaderKind(record.header) > 0 &&
               files == 0;
    });
    return parts;
}

// The figures' services as a record: what each composite was dressed in,
// which sequence its model plays and how often it was drawn; the heights of
// the smallest and largest body size and the link points are scripted. Every
// draw yields one empty graphics model of the fake's own.
struct PregameFigureInfo {
    // Filled by the fake's callbacks and read by the cases through Figure. Clearing a figure
    // empties items and bodyParts but leaves the outfit fields, so a case can still tell that an
    // outfit was worn before the items came.
    uint32_t appearance = 0;
    std::vector<uint32_t> items, bodyParts;
    uint32_t clearCount = 0;
    uint32_t outfitCount = 0, outfitChapter = 0, outfitDye = 0;
    uint32_t playedHash = 0;
    uint32_t drawCount = 0;
};
// A link point is handed out for a matching key whichever model asks, and the position is passed
// on unchanged, not moved by the model's own place.
struct PregameFigureLink {
    uint32_t key;
    MathVec3 position, direction;
};
struct PregameFigureFake {
    // A map keeps its elements in place when others are added or removed, so a case may hold a
    // reference from Figure while it adds more slots. The reference ends when that composite is
    // destroyed.
    std::map<uintptr_t, PregameFigureInfo> composites;
    uintptr_t next = 0x1000;
    uintptr_t lastCleared = 0;
    float heights[2] = {0, 0};
    // Smallest and largest height for single composites; one that is not listed here falls back to
    // the shared pair in heights.
    std::map<uintptr_t, std::pair<float, float>> modelHeights;
    std::vector<PregameFigureLink> links;
    HGrModel drawn = nullptr;
    // Carries the hash from the sequence lookup to the play call that follows it, since the play
    // callback is not given the hash.
    uint32_t lastHash = 0;
};
// The callbacks are lambdas without captures, as plain function pointers require, so they reach
// the running fixture's record through this pointer. It is null outside SetUp and TearDown, and a
// callback made then would fail.
PregameFigureFake* s_figures;

// Clearing the lowest bit turns a model handle into its composite's: 0x1003 and 0x1002 both find
// 0x1002. The lookup creates an empty record for an unknown handle, so a wrong handle shows up as
// zero counts and not as a missing entry.
PregameFigureInfo& PregameFigureOf(uintptr_t handle) {
    return s_figures->composites[handle & ~(uintptr_t)1];
}

// The entries are matched to UichmodelEnv by position, so they must stay in the order of its
// members. Services that the cases do not look at do nothing or return a fixed value.
const UichmodelEnv kPregameFigureEnv = {
    [](uint32_t appearance, const float*, HModel* model) {
        // The first figure gets composite 0x1000 and model 0x1001, and the next one starts at
        // 0x1002. The step of 2 keeps the lowest bit free to tell the two handles apart.
        const uintptr_t c = s_figures->next;
        s_figures->next += 2;
        s_figures->composites[c].appearance = appearance;
        *model = reinterpret_cast<HModel>(c + 1);
        return reinterpret_cast<HComposite>(c);
    },
    [](HComposite c, uint32_t appearance, float* scale) {
        PregameFigureInfo& info = PregameFigureOf(reinterpret_cast<uintptr_t>(c));
        if (scale) {
            // With a scale pointer the call is a height query and leaves the recorded appearance
            // alone. The four bits above the lowest one choose the answer: 0x10 >> 1 is 8 and
            // gives the small height, any other value the large one. Heights listed for this
            // composite go before the shared pair.
            auto it = s_figures->modelHeights.find(reinterpret_cast<uintptr_t>(c));
            const float small = it != s_figures->modelHeights.end() ? it->second.first : s_figures->heights[0];
            const float large = it != s_figures->modelHeights.end() ? it->second.second : s_figures->heights[1];
            *scale = ((appearance >> 1) & 0xF) == 8 ? small : large;
        } else {
            info.appearance = appearance;
        }
        return 1;
    },
    [](HComposite) {},
    [](HComposite c, uint32_t item, uint32_t dye, uint32_t) {
        PregameFigureInfo& info = PregameFigureOf(reinterpret_cast<uintptr_t>(c));
        // The id's range sorts the call, and the highest range must be tested first because outfit
        // ids are also above 0x10000000. Outfit ids are those built by the last callback of this
        // table: chapter 3 and type 0 give 0x7F000300, from which the shift and mask take back the
        // 3.
        if (item >= 0x7F000000) {
            info.outfitChapter = item >> 8 & 0xFF;
            info.outfitDye = dye;
            // Only the piece of type 0 adds to the count, so an outfit put on as several pieces
            // counts once.
            info.outfitCount += (item & 0xFF) == 0;
        } else if (item >= 0x10000000) {
            info.bodyParts.push_back(item);
        } else {
            info.items.push_back(item);
        }
    },
    [](HComposite c) {
        PregameFigureInfo& info = PregameFigureOf(reinterpret_cast<uintptr_t>(c));
        ++info.clearCount;
        info.items.clear();
        info.bodyParts.clear();
    },
    [](HComposite, uint32_t, uint32_t) {},
    [](HComposite c) { s_figures->composites.erase(reinterpret_cast<uintptr_t>(c)); },
    [](HModel) {},
    [](HModel, uint32_t hash, uint32_t* count, uint32_t* first) {
        // Answers that there is one sequence, at index 0, whatever hash is asked for; which list
        // the scene wanted is seen later in playedHash.
        s_figures->lastHash = hash;
        *count = 1;
        *first = 0;
    },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel m, uint32_t, uint32_t) {
        PregameFigureOf(reinterpret_cast<uintptr_t>(m)).playedHash = s_figures->lastHash;
    },
    [](HModel, uint8_t) {},
    [](HModel m, float, TArray<HGrModel>* list) {
        // Counted per call, so a case can tell whether a figure was animated twice within one
        // frame. The one shared model is what goes into the list.
        ++PregameFigureOf(reinterpret_cast<uintptr_t>(m)).drawCount;
        list->Add(s_figures->drawn);
    },
    [](HModel, const MathVec3&, const MathVec3&) {},
    [](HModel, uint32_t, bool) {},
    [](HModel) { return true; },
    [](HModel) { return 1.0f; },
    [](HModel, uint32_t key, TArray<MathVec3>* positions, TArray<MathVec3>* directions) {
        // Positions and directions are added in step, so an index means the same link in both
        // arrays. The directions are optional: a caller that wants positions alone passes null.
        for (const PregameFigureLink& link : s_figures->links) {
            if (link.key != key)
                continue;
            positions->Add(link.position);
            if (directions)
                directions->Add(link.direction);
        }
    },
    [](HModel, uint32_t, const HGrModel*) { return 1.0f; },
    [](uint32_t) { return HModel{}; },
    [](HModel, HModel) {},
    [](HModel, HModel) {},
    [](HGrModel g) { return HandleDuplicate(g); },
    [](HGrModel g) { HandleClose(g); },
    []() { return 0u; },
    [](uint32_t) { return ITEM_COLORS; },
    [](uint32_t chapter, uint32_t, uint32_t type) { return 0x7F000000u | chapter << 8 | type; },
};

// Frames are nested as m_root, m_game, m_scene; a case calls Open before it uses Scene, Child or
// Send, since these work on the live scene. Each case runs on a fresh fixture object, so m_figures
// and m_stored start empty.
class UiPregameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // The recorder's variables live for the whole test program, so what an earlier case left
        // must be cleared here.
        s_notifies.clear();
        s_gameState = UI_STATE_NONE;
        ASSERT_TRUE(vhtest::LoadGeneratedCompositeData(VH_COMPOSITE_DATA));
        ModelStandInReset();
        s_figures = &m_figures;
        // An empty graphics model is enough, since the cases count draws and do not look at
        // pixels. The fixture holds this handle itself and closes it in TearDown.
        m_figures.drawn = GrModelCreate(0, nullptr, nullptr, nullptr, nullptr);
        // Installed before a scene can exist, so a figure is created and later destroyed by the
        // same set of callbacks. The previous table is kept to be put back.
        m_oldFigureEnv = UichmodelSetEnv(&kPregameFigureEnv);
        // The selection that the scene opens lists no character; an account
        // of no chapter keeps it from pressing Create at once, so that the
        // cases drive the scene with the selection's notifications.
        MissionSeamSetChapterMasks(0, 0);
        // The login screen's dialog: no registry territory, no diagnostic.
        static const ActDlgLoginTestHooks loginHooks = {[](const wchar_t*) { return 0; },
                                                        []() { return (int32_t)0; }};
        ActDlgLoginSetTestHooks(&loginHooks);
        m_game = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 50, GameRecorderProc, nullptr, L"GameRecorder");
        // The scene's question for the UI state arrives as a broadcast, so the recorder has to be
        // registered for it to be able to answer with s_gameState.
        FrameRegisterBroadcast(m_game, UI_MSG_GET_STATE);
    }
    void TearDown() override {
        // Destroying the Game frame takes the scene and its children along, which releases the
        // figures while the fake is still installed. m_game is still 0 when SetUp stopped early,
        // hence the check.
        if (FrameIsValid(m_game))
            FrameDestroy(m_game);
        ActDlgLoginSetTestHooks(nullptr);
        // An id can be in the list twice, when a case made a file present, removed it and made it
        // present again; the delete then meets a file that is already gone.
        for (uint32_t fileId : m_stored)
            ArchiveDeleteFile(nullptr, fileId);
        MissionSeamSetChapterMasks(1, 1);
        UiRootFrameTest::TearDown();
        // Put back after the base's teardown, so figures released until then still go through the
        // fake. s_figures must stay set at least as long, because the callbacks dereference it.
        UichmodelSetEnv(m_oldFigureEnv);
        HandleCloseSafe(m_figures.drawn);
        s_figures = nullptr;
        CompositeDataFree();
    }

    // The scene on its login screen (account given) or on the selection.
    void Open(const wchar_t* account) {
        // The create parameter decides the first screen: an account name opens the login screen,
        // null the character selection. On the login screen Child answers 0 for the selection, so
        // the slot clearing below is skipped.
        m_scene = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, const_cast<wchar_t*>(account),
                              L"UiPregame");
        ASSERT_TRUE(m_scene);
        ASSERT_TRUE(IUiPregameGetScene());
        // The selection listed the account's empty slots; the cases give
        // their own.
        if (const uint32_t select = Child(UI_PREGAME_CHILD_SELECT))
            FrameNotifyParent(select, UI_CHARSELECT_NOTIFY_CLEAR_SLOTS, nullptr, nullptr);
    }
    // Dereferences without a check: it may be used after Open has succeeded and until m_scene is
    // destroyed.
    const UiPregameScene& Scene() { return *IUiPregameGetScene(); }
    uint32_t Child(uint32_t code) {
        // A screen that is being destroyed counts as gone, although the engine may still find it
        // by its code. Cases that want such a frame, or one that may be in that state, call
        // FrameGetChild directly.
        uint32_t child = FrameGetChild(m_scene, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    uint32_t State() {
        // 0 is none of the scene's states, so a message that went unanswered fails the comparison.
        uint32_t state = 0;
        FrameSendMessage(m_scene, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    int Send(uint32_t msg, void* param) { return IFrameSend(FrameFromId(m_scene), msg, param, nullptr); }
    // The position fields carry movement for a motion message. For a wheel message the button
    // argument carries the turn instead, as a signed number cast to unsigned.
    void Mouse(uint32_t msg, uint32_t button, float x, float y, uint32_t buttonState) {
        FrameMsgMouse m = {button, 0, x, y, 1, buttonState, 0};
        Send(msg, &m);
    }
    // Runs the frame timers a second on, in two steps: a timer that restarts
    // itself is met again within the same pass, which must not reach its
    // delay at once.
    void RunTimers() {
        IFrameRunTimers(0.5f);
        IFrameRunTimers(0.5f);
    }
    uint32_t TimersOf(uint32_t code) {
        // Counts nodes in place of answering yes or no, so a timer started twice under one code
        // shows as 2.
        uint32_t count = 0;
        const TList<FrameTimerNode>& nodes = FrameFromId(m_scene)->timers.nodes;
        for (const FrameTimerNode* n = nodes.Head(); n; n = nodes.Next(n))
            count += n->code == code;
        return count;
    }
    void CameraMode(uint32_t mode) { FrameSendMessage(m_scene, UI_PREGAME_MSG_CAMERA_MODE, &mode, nullptr); }

    // Adds a selection slot: a character with the summary, or an empty slot.
    Uichmodel* AddSlot(const wchar_t* name, const UiCharSummary* summary) {
        // Zeroed first, which also ends the name: at most UI_CHAR_NAME_CHARS - 1 characters are
        // copied over the zeros. Without a summary the byte count stays 0 and the model null,
        // which makes an empty slot.
        GcCharSummary entry = {};
        wcsncpy(entry.name, name, UI_CHAR_NAME_CHARS - 1);
        std::vector<uint8_t> bytes;
        // The summary goes through the encoder because the entry holds it in its byte form, so the
        // scene has to decode it just as it does a real entry.
        if (summary)
            UiCharSummaryEncode(summary, &bytes);
        entry.summaryBytes = (uint32_t)bytes.size();
        std::copy(bytes.begin(), bytes.end(), entry.summary);
        Uichmodel* model = summary ? UichmodelCreate() : nullptr;
        // Points at locals of this function, so the scene has to take what it wants during the
        // notification.
        UiCharSelectAddSlot add = {&entry, model};
        FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_ADD_SLOT, &add, nullptr);
        if (model)
            UichmodelDestroy(model);  // the scene keeps its own reference
        // The caller gets a pointer without a reference of its own. It stays good as long as the
        // scene holds the slot.
        return model;
    }

    void Store(uint32_t fileId, const char* name) {
        StoreModel(fileId, name);
        // Noted even when StoreModel failed, so TearDown tries to delete whatever may have been
        // left behind.
        m_stored.push_back(fileId);
    }

    // Whether the file is in the local (default) archive: as the download
    // would leave it, or as a missing file is.
    void SetPresent(uint32_t fileId, bool present) {
        if (!present) {
            ArchiveDeleteFile(nullptr, fileId);
            return;
        }
        // One byte is enough: these cases depend on the file being there and not on what is in it.
        HFile file = ArchiveOpenFile(nullptr, fileId, 0, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        const uint8_t content = 1;
        EXPECT_TRUE(FileHandleWrite(file, &content, 1));
        HandleClose(file);
        m_stored.push_back(fileId);
    }

    const vhtest::FakeDownloadRequest& LastRequest() {
        // Before the first request the answer is an empty one, so comparing its ids fails cleanly.
        // Otherwise the reference points into the request list and holds until the list grows.
        static const vhtest::FakeDownloadRequest none = {};
        return m_download.requests.empty() ? none : m_download.requests.back();
    }

    uint32_t m_game = 0;
    uint32_t m_scene = 0;
    std::vector<uint32_t> m_stored;
    PregameFigureFake m_figures;
    const UichmodelEnv* m_oldFigureEnv = nullptr;
    // Meant for a figure that has been built. A model without a composite would lead to key 0 and
    // create an empty record there, so the case of the unknown race checks the composite itself.
    const PregameFigureInfo& Figure(Uichmodel* model) {
        return PregameFigureOf(reinterpret_cast<uintptr_t>(UichmodelGetComposite(model)));
    }
};

TEST_F(UiPregameTest, CreationBuildsTheSceneAtTheSpotAndDestructionReleasesIt) {
    // The scene model's spot: action point 36543 at (10, 20, 5); the
    // scene model stands at the origin facing +y.
    Store(UI_PREGAME_FILE_SCENE, "spot.mdl");
    vhtest::LogCapture log;
    // A login screen on its own gives the number of downloads that it keeps tracked. It is
    // measured before the scene exists, so the scene's own share can be told apart further down.
    const uint32_t alone = FrameCreate(m_root, 0, 77, ActFrLoginProc, nullptr, L"ActFrLogin");
    const uint32_t screenOnly = DownloadGetTrackedCount(0);
    FrameDestroy(alone);
    Open(L"player@example.com");
    // All nine models have an instance although only the scene file was stored: an instance is
    // there before its file is. The next check shows that the scene model, whose file is present,
    // is also loaded.
    EXPECT_EQ(ModelGetLiveInstanceCount(), (uint32_t)UI_PREGAME_MODELS);
    EXPECT_EQ(ModelIsLoaded(Scene().models[UI_PREGAME_MODEL_SCENE]), 1);
    ExpectNear(Scene().spotPosition, {10, 20, 5}, 0, "spot");
    ExpectNear(Scene().spotFacing, {0, 1, 0}, 1e-6f, "facing");
    // The stand has no position of its own in the test data; it must take over the spot found in
    // the scene model.
    ExpectNear(LivePosition(UI_PREGAME_FILE_STAND), {10, 20, 5}, 0, "stand");
    ASSERT_TRUE(ModelFindLiveInstance(UI_PREGAME_FILE_BACKDROP));
    EXPECT_EQ(ModelFindLiveInstance(UI_PREGAME_FILE_BACKDROP)->m_flags & 0xFF, 0xA2u);
    // The scene raises this shared setting for as long as it lives; the last check of this case
    // wants it back at 0 after the scene is destroyed.
    EXPECT_EQ(ModelStandInGetTextureDetail(), 1u);
    const uint32_t loginScreen = Child(UI_PREGAME_CHILD_LOGIN);
    ASSERT_TRUE(loginScreen);
    EXPECT_TRUE(FrameGetChild(loginScreen, ACT_FR_LOGIN_CHILD_LOGIN)) << "the login dialog";
    EXPECT_TRUE(Child(UI_PREGAME_CHILD_DNSTAT));
    // Cancelable at high priority: tracked, file-client priority 2.
    EXPECT_EQ(LastRequest().ids, std::vector<uint32_t>{UI_PREGAME_FILE_MUSIC});
    EXPECT_EQ(LastRequest().options, 2u);
    // The login screen's own art requests are tracked as well: the scene
    // adds exactly one to what a login screen alone leaves tracked.
    EXPECT_EQ(DownloadGetTrackedCount(0), 1u + screenOnly);
    EXPECT_EQ(Scene().cameraMode, (uint32_t)UI_PREGAME_CAMERA_LOGIN);
    FrameMsgPreRender pre = {0.1f};
    Send(FRAME_MSG_PRE_RENDER, &pre);
    EXPECT_EQ(PostProcGetValues().tint.y, 0.5f) << "saturation";

    // The music plays once its file is there.
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_MUSIC), 1u);
    RunTimers();
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_MUSIC), 1u) << "restarted while the file is missing";
    SetPresent(UI_PREGAME_FILE_MUSIC, true);
    RunTimers();
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_MUSIC), 0u);

    // Destroys the scene alone and leaves the Game frame, so the checks below see what the scene
    // itself gives back.
    FrameDestroy(m_scene);
    EXPECT_FALSE(IUiPregameGetScene());
    EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
    EXPECT_EQ(ModelStandInGetTextureDetail(), 0u);
}

TEST_F(UiPregameTest, StatesFollowTheScreens) {
    Open(L"player");
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_LOGIN);
    // Taken before the login result, because Child answers 0 for a screen that is being destroyed
    // and the check below needs its id.
    const uint32_t login = Child(UI_PREGAME_CHILD_LOGIN);

    uint32_t result = 0;
    FrameSendMessage(m_scene, UI_PREGAME_MSG_LOGIN_RESULT, &result, nullptr);
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_SELECTION);
    EXPECT_FALSE(FrameIsEnabled(login)) << "the login screen fades out";
    EXPECT_EQ(Scene().cameraMode, (uint32_t)UI_PREGAME_CAMERA_SELECT);
    // Pitch, distance and yaw are packed into a vector to share the helper, in that order. The
    // targets are compared because the current values are still moving toward them; with tolerance
    // 0 they must be the exact constants.
    ExpectNear({Scene().pitch.target, Scene().distance.target, Scene().yaw.target}, {0.0190058f, 100, 0}, 0,
               "selection camera");

    AddSlot(L"Empty", nullptr);
    uint32_t slot = 0;
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_CREATE, &slot, nullptr);
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_CREATE_PREPARE);
    EXPECT_EQ(Scene().createSlot, 0u);
    EXPECT_EQ(Scene().cameraMode, (uint32_t)UI_PREGAME_CAMERA_LOGIN);
    // Asked of the engine directly: Child would turn a frame under destruction into 0 and hide
    // which frame is meant.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_scene, UI_PREGAME_CHILD_SELECT)));

    // Back on the page returns to the selection, focusing what it selects
    // (slot 0 while nothing is selected).
    FrameNotifyParent(Child(UI_PREGAME_CHILD_PVPPVM), UI_PREGAME_PVP_NOTIFY_BACK, nullptr, nullptr);
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_SELECTION);
    EXPECT_TRUE(FrameIsShown(Child(UI_PREGAME_CHILD_SELECT)));
    EXPECT_EQ(Scene().selected, 0u);

    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_LOGOUT, nullptr, nullptr);
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_LOGIN);
    EXPECT_EQ(Scene().slots.Count(), 0u);
    EXPECT_EQ(Scene().cameraMode, (uint32_t)UI_PREGAME_CAMERA_LOGIN);

    // A leave request from elsewhere (0x1000009B) also returns to the login.
    FrameSendMessage(m_scene, UI_PREGAME_MSG_LOGIN_RESULT, &result, nullptr);
    // The scene was logged in again just before, so the login state checked below can come only
    // from this broadcast.
    uint32_t leave[2] = {1, 0};
    FrameBroadcastMessage(0x1000009B, leave, nullptr);
    EXPECT_EQ(State(), (uint32_t)UI_PREGAME_STATE_LOGIN);
}

TEST_F(UiPregameTest, AutomaticLoginReachesTheLoginScreen) {
    Open(L"player");
    const uint32_t dialog = FrameGetChild(Child(UI_PREGAME_CHILD_LOGIN), ACT_FR_LOGIN_CHILD_LOGIN);
    ASSERT_TRUE(dialog);
    // Needed as a starting point: without it, finding the dialog disabled after the message would
    // prove nothing.
    ASSERT_TRUE(FrameIsEnabled(dialog));
    UiPregameAutoLogin login = {L"player", L"secret", L"Hero"};
    FrameSendMessage(m_scene, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    // The login dialog took the submit: it waits for the login, or (the
    // login field holds no valid account here) shows why it sent nothing.
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_TRUE(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_NET_WAIT) || FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_ERROR));
}

TEST_F(UiPregameTest, NotificationsReachTheGameFrame) {
    struct Relay {
        uint32_t childCode, notifyId, gameNotify;
        bool passesParam;
    };
    // The numbers are translated, not passed through: 7 from the login screen goes up as 6, while
    // 6 from the selection goes up as 7. The last flag tells whether the child's parameter goes
    // along or null is sent.
    const Relay login[] = {
        {UI_PREGAME_CHILD_LOGIN, 6, UI_PREGAME_NOTIFY_LOGIN_COMPLETE, true},
        {UI_PREGAME_CHILD_LOGIN, 7, UI_PREGAME_NOTIFY_ACCOUNT_CREATE, true},
        {UI_PREGAME_CHILD_LOGIN, 8, UI_PREGAME_NOTIFY_ACCOUNT_DIALOG_2, false},
    };
    const Relay selection[] = {
        {UI_PREGAME_CHILD_SELECT, 6, UI_PREGAME_NOTIFY_ACCOUNT_DIALOG, true},
        {UI_PREGAME_CHILD_SELECT, 12, UI_PREGAME_NOTIFY_OPEN_STORE, true},
        {UI_PREGAME_CHILD_SELECT, 14, UI_PREGAME_NOTIFY_PLAY, true},
        {UI_PREGAME_CHILD_SELECT, 16, UI_PREGAME_NOTIFY_ACCOUNT_NAME, true},
    };
    uint32_t param = 1234;
    // Clears the record first and then wants exactly one entry, which also catches a notification
    // sent twice. The fatal check guards the access to the first entry. Code 5 is the one under
    // which Open created the scene.
    auto run = [&](const Relay& r) {
        s_notifies.clear();
        FrameNotifyParent(Child(r.childCode), r.notifyId, &param, nullptr);
        ASSERT_EQ(s_notifies.size(), 1u) << "child " << r.childCode << " notify " << r.notifyId;
        EXPECT_EQ(s_notifies[0].childCode, 5u);
        EXPECT_EQ(s_notifies[0].notifyId, r.gameNotify) << "child " << r.childCode << " notify " << r.notifyId;
        EXPECT_EQ(s_notifies[0].param, r.passesParam ? &param : nullptr);
    };
    Open(L"player");
    // These run before the login result is sent, while the login screen exists. Its "complete"
    // notification is merely relayed: the screen stays for the two that follow, and the state
    // changes when the Game frame sends the result back.
    for (const Relay& r : login)
        run(r);
    uint32_t result = 0;
    FrameSendMessage(m_scene, UI_PREGAME_MSG_LOGIN_RESULT, &result, nullptr);
    for (const Relay& r : selection)
        run(r);
    // The page's Next becomes "prepare creation" with the side.
    AddSlot(L"Empty", nullptr);
    // The page exists only after Create was notified for a slot, so its Next cannot be tried
    // together with the selection's notifications.
    uint32_t slot = 0;
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_CREATE, &slot, nullptr);
    run({UI_PREGAME_CHILD_PVPPVM, UI_PREGAME_PVP_NOTIFY_NEXT, UI_PREGAME_NOTIFY_PREPARE_CREATION, true});
}

TEST_F(UiPregameTest, DragsAndWheelFollowTheReference) {
    Open(nullptr);
    unsigned index = 0;
    for (const PregameDragCase& c : PREGAME_DRAG_CASES) {
        // The mode is set first because it sets camera targets of its own; the call after it then
        // overwrites values and targets together, so no smoothing is left over from the previous
        // case.
        CameraMode(c.mode);
        IUiPregameSetCameraValues(c.pitch, c.yaw, c.distance);
        for (unsigned i = 0; i < c.stepCount; ++i) {
            const PregameDragStep& step = c.steps[i];
            // Kind 0 is a drag with button state 4 that moves on both axes, kind 1 a drag with
            // state 2 that moves vertically, and the rest are wheel turns. A wheel step goes
            // through a signed integer first, since converting a negative float straight to
            // unsigned is undefined.
            if (step.kind == 0)
                Mouse(FRAME_MSG_MOUSE_MOTION, 5, step.a, step.b, 4);
            else if (step.kind == 1)
                Mouse(FRAME_MSG_MOUSE_MOTION, 5, 0, step.b, 2);
            else
                Mouse(FRAME_MSG_MOUSE_WHEEL, (uint32_t)(int32_t)step.a, 0, 0, 0);
            const std::string what = "case " + std::to_string(index) + " step " + std::to_string(i);
            EXPECT_NEAR(Scene().pitch.value, step.pitch, 1e-5f) << what;
            EXPECT_NEAR(Scene().yaw.value, step.yaw, 1e-4f) << what;
            EXPECT_NEAR(Scene().distance.value, step.distance, 1e-3f) << what;
            // Value and target are equal after each step: player input moves the distance at once
            // and is not smoothed.
            EXPECT_EQ(Scene().distance.value, Scene().distance.target) << what;
            // The limits are checked after every step, so a value that leaves the range and comes
            // back within one case is still found.
            EXPECT_GE(Scene().pitch.value, UI_PREGAME_PITCH_MIN) << what;
            EXPECT_LE(Scene().pitch.value, UI_PREGAME_PITCH_MAX) << what;
            EXPECT_GE(Scene().distance.value, UI_PREGAME_DISTANCE_MIN) << what;
            EXPECT_LE(Scene().distance.value, UI_PREGAME_DISTANCE_MAX) << what;
        }
        ++index;
    }
}

// A turn of -240 is two notches away from the spot. Where it is allowed it moves the camera from
// 150 to 150 + 2 * 13.75 = 177.5; in both blocked cases the distance must stay at exactly 150.
TEST_F(UiPregameTest, WheelDoesNothingInLoginModeOrWithTheStoreOpen) {
    const struct {
        uint32_t mode, gameState;
    } cases[] = {{UI_PREGAME_CAMERA_LOGIN, UI_STATE_NONE}, {UI_PREGAME_CAMERA_SELECT, UI_STATE_STORE}};
    Open(nullptr);
    for (const auto& c : cases) {
        CameraMode(c.mode);
        IUiPregameSetCameraValues(0, 0, 150);
        s_gameState = c.gameState;
        Mouse(FRAME_MSG_MOUSE_WHEEL, (uint32_t)-240, 0, 0, 0);
        EXPECT_EQ(Scene().distance.value, 150) << "mode " << c.mode << ", state " << c.gameState;
    }
    // Mode and distance are still those of the second case, so the closed store is the one thing
    // that differs and must be what lets the wheel through.
    s_gameState = UI_STATE_NONE;
    Mouse(FRAME_MSG_MOUSE_WHEEL, (uint32_t)-240, 0, 0, 0);
    EXPECT_EQ(Scene().distance.value, 177.5f) << "the same turn with the store closed";
}

TEST_F(UiPregameTest, FramingTakesTheFocusedCharacterOrTheDefaultHeight) {
    Open(nullptr);
    CameraMode(UI_PREGAME_CAMERA_SELECT);
    const float defaults[3] = {70, 70, 70};
    // Copied into vectors because plain arrays would compare as pointers, not by content.
    EXPECT_EQ(std::vector<float>(Scene().heights, Scene().heights + 3), std::vector<float>(defaults, defaults + 3));
    EXPECT_GT(Scene().visibleSpan, 0);
    // The expected offset is computed from the scene's own span, so this checks that the scene
    // feeds its heights and span into the look rule. The rule's results have their own reference
    // test.
    MathVec2 want = IUiPregameLookOffset(UI_PREGAME_CAMERA_SELECT, defaults, Scene().visibleSpan);
    EXPECT_EQ(Scene().look.target.x, want.x);
    EXPECT_EQ(Scene().look.target.y, want.y);

    // A focused character of heights (80, 96) frames 80 here and 96 in the
    // body mode; its marker stands at its link point above the spot.
    m_figures.heights[0] = 80;
    m_figures.heights[1] = 96;
    // Negative z is up, so the link lies 85 units above the origin. The fake passes it on
    // unchanged and the marker is expected at exactly this point.
    m_figures.links.push_back({UI_PREGAME_LINK_MARKER, {0, 0, -85}, {0, 1, 0}});
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    AddSlot(L"Hero", &summary);
    FrameMsgPreRender pre = {0.25f};
    Send(FRAME_MSG_PRE_RENDER, &pre);  // drawn once: its heights are known
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_FOCUS, const_cast<wchar_t*>(L"Hero"),
                      nullptr);
    EXPECT_EQ(Scene().selected, 0u);
    const float hero[3] = {80, 80, 96};
    EXPECT_EQ(std::vector<float>(Scene().heights, Scene().heights + 3), std::vector<float>(hero, hero + 3));
    want = IUiPregameLookOffset(UI_PREGAME_CAMERA_SELECT, hero, Scene().visibleSpan);
    EXPECT_EQ(Scene().look.target.y, want.y);
    ExpectNear(LivePosition(UI_PREGAME_FILE_MARKER), {0, 0, -85}, 0, "marker");
    CameraMode(UI_PREGAME_CAMERA_BODY);
    // Computed anew, because the framing may have stored another span when the mode changed.
    want = IUiPregameLookOffset(UI_PREGAME_CAMERA_BODY, hero, Scene().visibleSpan);
    EXPECT_EQ(Scene().look.target.y, want.y);

    // Unfocused again, the default height holds.
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_FOCUS, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>(Scene().heights, Scene().heights + 3), std::vector<float>(defaults, defaults + 3));

    // In login mode the look offset is fixed.
    CameraMode(UI_PREGAME_CAMERA_LOGIN);
    EXPECT_EQ(Scene().look.target.x, -50);
    EXPECT_EQ(Scene().look.target.y, 75);
}

TEST_F(UiPregameTest, SlotsAreDressedAtOnceOrWhenTheirFilesArrive) {
    // Kinds 17 and 19 are item kinds: a body part id is never one of them,
    // and no body part is shown.
    const PregameParts parts = FindPregameParts();
    ASSERT_TRUE(parts.item && parts.itemFile && parts.body);
    const uint32_t ITEM = parts.item, BODY = parts.body, ITEM_FILE = parts.itemFile;
    const uint32_t HEAD = parts.body;
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    summary.chapter = 3;
    // One item that needs a file, then two entries with the same fileless body id. Only the item
    // may reach the figure, so an entry that is wrongly shown makes the recorded list differ.
    summary.items = {{ITEM, 7, 0}, {HEAD, 0, 0}, {BODY, 0, 0}};
    Open(nullptr);

    // Present: dressed at once, the hidden head left off, no timer.
    SetPresent(ITEM_FILE, true);
    // The count before the slot is added; an unchanged count afterwards shows that a present file
    // is not asked for again.
    const size_t requests = m_download.requests.size();
    const PregameFigureInfo& ready = Figure(AddSlot(L"Ready", &summary));
    EXPECT_EQ(ready.items, std::vector<uint32_t>{ITEM}) << "no body part";
    EXPECT_EQ(ready.outfitCount, 0u);
    EXPECT_EQ(ready.playedHash, 0x8985FC38u) << "the idle list";
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_EQUIP), 0u);
    EXPECT_EQ(m_download.requests.size(), requests);
    EXPECT_TRUE(Scene().jobs.empty());

    // Missing: requested, dressed in the chapter's outfit, then in the items
    // once timer 1 finds them.
    SetPresent(ITEM_FILE, false);
    summary.statsVisible3 = 1;
    // Tracked so far: the music and the selection's art.
    const uint32_t tracked = DownloadGetTrackedCount(0);
    Uichmodel* waiting = AddSlot(L"Waiting", &summary);
    const PregameFigureInfo& info = Figure(waiting);
    // At high priority, not cancelable: untracked.
    EXPECT_EQ(LastRequest().ids, std::vector<uint32_t>{ITEM_FILE});
    EXPECT_EQ(LastRequest().options, 2u);
    EXPECT_EQ(DownloadGetTrackedCount(0), tracked) << "the item files' request is not tracked";
    EXPECT_EQ(info.outfitCount, 1u);
    EXPECT_EQ(info.outfitChapter, 3u);
    EXPECT_EQ(info.outfitDye, 14u);
    EXPECT_TRUE(info.items.empty());
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_EQUIP), 1u);
    ASSERT_EQ(Scene().jobs.size(), 1u);
    // The first character took slot 0, so the waiting job must name slot 1.
    EXPECT_EQ(Scene().jobs.front().slot, 1u);

    // The file is still missing in this pass: the timer has to start itself again and leave the
    // figure in its outfit.
    RunTimers();
    EXPECT_TRUE(info.items.empty());
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_EQUIP), 1u) << "restarted while the job waits";
    SetPresent(ITEM_FILE, true);
    RunTimers();
    EXPECT_EQ(info.clearCount, 2u) << "the outfit's and the items'";
    EXPECT_EQ(info.items, std::vector<uint32_t>{ITEM}) << "no body part";
    EXPECT_TRUE(Scene().jobs.empty());
    EXPECT_EQ(TimersOf(UI_PREGAME_TIMER_EQUIP), 0u);
}

// A summary without a chapter is dressed in its profession's chapter; a
// profession beyond the table (the server's four bits reach 15) in chapter 1.
TEST_F(UiPregameTest, WaitingSlotsTakeTheChapterOfTheirProfession) {
    const PregameParts parts = FindPregameParts();
    ASSERT_TRUE(parts.item && parts.itemFile);
    const uint32_t ITEM = parts.item, ITEM_FILE = parts.itemFile;
    // The outfit is worn only while files are awaited, so the file has to be missing for a chapter
    // to be recorded at all.
    SetPresent(ITEM_FILE, false);
    Open(nullptr);
    const struct {
        // Professions 1 to 10 are not all tried: 3, 7 and 10 stand for chapters 1, 2 and 3, while
        // 11 and 15 lie beyond the table and must fall back to 1.
        uint32_t profession, chapter;
    } cases[] = {{15, 1}, {11, 1}, {3, 1}, {7, 2}, {10, 3}};
    for (const auto& c : cases) {
        UiCharSummary summary;
        UiCharSummaryInit(&summary);
        summary.chapter = 0;
        // The profession sits in the four bits from bit 20 on: 7 becomes 0x700000 and 15, the
        // largest that fits, 0xF00000. Chapter 0 above makes the scene derive the chapter from it.
        summary.appearance = c.profession << 20;
        summary.items = {{ITEM, 0, 0}};
        const PregameFigureInfo& info = Figure(AddSlot(L"Waiting", &summary));
        EXPECT_EQ(info.outfitCount, 1u) << c.profession;
        EXPECT_EQ(info.outfitChapter, c.chapter) << c.profession;
    }
}

// The summary comes from the server: a race beyond the table (slot 4 holds
// 3) has no look, so its figure is neither built nor dressed, and asks no
// files.
TEST_F(UiPregameTest, SlotOfAnUnknownRaceStaysEmpty) {
    const PregameParts parts = FindPregameParts();
    ASSERT_TRUE(parts.item && parts.itemFile);
    // With the file missing, an attempt to dress the figure would leave a request or a job behind,
    // and both are checked below.
    SetPresent(parts.itemFile, false);
    Open(nullptr);
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    // The race is in the two highest bits, so this sets it to 3, the one value of the two bits
    // that has no look.
    summary.appearance = 3u << 30;
    summary.items = {{parts.item, 0, 0}};
    const size_t requests = m_download.requests.size();
    Uichmodel* model = AddSlot(L"Stranger", &summary);
    ASSERT_EQ(Scene().slots.Count(), 1u);
    EXPECT_EQ(Scene().slots[0].model, model) << "the slot is kept";
    EXPECT_EQ(UichmodelGetComposite(model), nullptr);
    EXPECT_TRUE(Scene().jobs.empty());
    EXPECT_EQ(m_download.requests.size(), requests);
    FrameMsgPreRender pre = {0.25f};
    // Drawing is what makes a figure's heights known. With no composite there is nothing to draw,
    // so focusing the slot afterwards must frame the default height of 70.
    Send(FRAME_MSG_PRE_RENDER, &pre);
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_FOCUS,
                      const_cast<wchar_t*>(L"Stranger"), nullptr);
    EXPECT_EQ(Scene().heights[0], UI_PREGAME_DEFAULT_HEIGHT);
}

TEST_F(UiPregameTest, RemovingASlotDropsItsJobAndMovesTheOthers) {
    const PregameParts parts = FindPregameParts();
    ASSERT_TRUE(parts.item && parts.itemFile);
    const uint32_t ITEM = parts.item, ITEM_FILE = parts.itemFile;
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    summary.items = {{ITEM, 0, 0}};
    Open(nullptr);
    AddSlot(L"First", &summary);
    Uichmodel* second = AddSlot(L"Second", &summary);
    // Both slots wait for the same file but have a job each, so removing one slot has to pick out
    // the right job.
    ASSERT_EQ(Scene().jobs.size(), 2u);
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_REMOVE_SLOT,
                      const_cast<wchar_t*>(L"First"), nullptr);
    ASSERT_EQ(Scene().slots.Count(), 1u);
    ASSERT_EQ(Scene().jobs.size(), 1u);
    EXPECT_EQ(Scene().jobs.front().slot, 0u) << "the second slot's job follows it";
    SetPresent(ITEM_FILE, true);
    RunTimers();
    // Shows that the corrected slot number is really used: a job still naming slot 1 would find no
    // such slot once the first is gone.
    EXPECT_EQ(Figure(second).items, std::vector<uint32_t>{ITEM});
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_CLEAR_SLOTS, nullptr, nullptr);
    EXPECT_EQ(Scene().slots.Count(), 0u);
    // AddSlot gave up its own references, so a count of 0 means that the scene released its
    // references for the removed and the cleared slot alike.
    EXPECT_EQ(UichmodelGetLiveCount(), 0u);
}

TEST_F(UiPregameTest, CreationTakesTheChosenSlotOrTheFirstEmptyOne) {
    // With characters in slots 0 and 2 and slots 1 and 3 empty, a chosen empty slot is used as it
    // is (1 or 3), while a chosen occupied one falls back to the first empty slot, 1.
    const struct {
        uint32_t chosen, used;
    } cases[] = {{1, 1}, {0, 1}, {2, 1}, {3, 3}};
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    for (const auto& c : cases) {
        Open(nullptr);
        AddSlot(L"A", &summary);
        AddSlot(L"", nullptr);
        AddSlot(L"B", &summary);
        AddSlot(L"", nullptr);
        // Taken after the slots are filled, so starting creation must add exactly one model to it
        // and ending creation must bring it back to this number.
        const uint32_t live = UichmodelGetLiveCount();
        uint32_t slot = c.chosen;
        FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_CREATE, &slot, nullptr);
        FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_STARTS, nullptr, nullptr);
        EXPECT_EQ(Scene().charCreation, c.used) << "chosen " << c.chosen;
        EXPECT_TRUE(Scene().slots[c.used].model) << "chosen " << c.chosen;
        EXPECT_EQ(UichmodelGetLiveCount(), live + 1) << "chosen " << c.chosen;
        // Starts as "none", so an unanswered message cannot pass for a slot.
        uint32_t creation = UIPREGAME_NONE;
        FrameSendMessage(m_scene, UI_PREGAME_MSG_GET_CREATION, nullptr, &creation);
        EXPECT_EQ(creation, c.used);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(m_scene, UI_PREGAME_CHILD_PVPPVM)));

        // Its heights; creation ends on the page, which shows again.
        float heights[2] = {1, 1};
        FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_HEIGHTS, nullptr, heights);
        EXPECT_EQ(heights[0], 0);
        EXPECT_EQ(heights[1], 0);
        FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_ENDED, nullptr, nullptr);
        EXPECT_EQ(Scene().charCreation, UIPREGAME_NONE);
        EXPECT_FALSE(Scene().slots[c.used].model);
        EXPECT_EQ(UichmodelGetLiveCount(), live);
        EXPECT_TRUE(FrameIsShown(Child(UI_PREGAME_CHILD_PVPPVM)));
        // The next round opens a scene of its own, and only one can be the live scene that Scene
        // reads.
        FrameDestroy(m_scene);
    }
}

TEST_F(UiPregameTest, CreationModelExtentOnScreen) {
    Open(nullptr);
    AddSlot(L"", nullptr);
    uint32_t slot = 0;
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_CREATE, &slot, nullptr);
    // Filled with ones for the same reason as in the heights query: the zeros expected next have
    // to come from the scene.
    float extent[2] = {1, 1};
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_STARTS, nullptr, nullptr);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
    EXPECT_EQ(extent[0], 0) << "no heights yet";
    EXPECT_EQ(extent[1], 0);
    // The look chosen: the figure is built and drawn once at once.
    UiCharSummary look;
    UiCharSummaryInit(&look);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_APPEARANCE, &look, nullptr);
    // Possible only here, because the composite that serves as the key is created by the
    // appearance message.
    m_figures.modelHeights[reinterpret_cast<uintptr_t>(UichmodelGetComposite(Scene().slots[0].model))] = {60, 100};
    CameraMode(UI_PREGAME_CAMERA_BODY);
    FrameMsgRender render = {0, {0, 0, 1, 1}};
    // The extent is a projected one, so a frame is rendered with the new camera mode before it is
    // asked for.
    Send(FRAME_MSG_RENDER, &render);
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
    EXPECT_LT(extent[0], extent[1]) << "the taller point stands higher on the screen";
    float heights[2];
    FrameSendMessage(m_scene, UI_PREGAME_MSG_CREATION_HEIGHTS, nullptr, heights);
    EXPECT_EQ(heights[0], 60);
    EXPECT_EQ(heights[1], 100);
}

TEST_F(UiPregameTest, RenderDrawsTheFocusedCharacterWithItsStand) {
    // Loaded models show their first draw (they are posed by it).
    Store(UI_PREGAME_FILE_STAND, "simple.mdl");
    Store(UI_PREGAME_FILE_BACKDROP, "simple.mdl");
    Open(nullptr);
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    Uichmodel* hero = AddSlot(L"Hero", &summary);
    FrameMsgRender render = {1.5f, {0, 0, 1, 1}};
    FrameMsgPreRender pre = {0.25f};
    Send(FRAME_MSG_PRE_RENDER, &pre);
    Send(FRAME_MSG_RENDER, &render);
    HModel stand = Scene().models[UI_PREGAME_MODEL_STAND];
    HModel backdrop = Scene().models[UI_PREGAME_MODEL_BACKDROP];
    // A loaded model gets its transforms from its first draw, which makes them a witness of
    // whether it was drawn. The backdrop has them after the same frame, so the stand was left out
    // on purpose and not for want of a render.
    EXPECT_EQ(ModelHasTransforms(stand), 0) << "no character focused";
    EXPECT_EQ(ModelHasTransforms(backdrop), 1);
    EXPECT_EQ(Figure(hero).drawCount, 1u) << "animated while not focused";
    EXPECT_EQ(Scene().charModels.Count(), 0u);
    FrameNotifyParent(Child(UI_PREGAME_CHILD_SELECT), UI_CHARSELECT_NOTIFY_FOCUS, const_cast<wchar_t*>(L"Hero"),
                      nullptr);
    // Rendered again without a new pre-render, so the figure's draw count has to stay at 1:
    // rendering uses the models gathered earlier and does not animate the figure again.
    Send(FRAME_MSG_RENDER, &render);
    EXPECT_EQ(ModelHasTransforms(stand), 1);
    EXPECT_EQ(Figure(hero).drawCount, 1u) << "drawn once a frame";
    EXPECT_EQ(Scene().charModels.Count(), 1u) << "its models are drawn";
    // The listener stands at the eye.
    const ModelView& view = ModelGetCurrentView();
    // The forward direction is the second column of the facing. Its length is checked against 1,
    // its direction is not.
    const MathVec3 forward = {view.facing[0][1], view.facing[1][1], view.facing[2][1]};
    EXPECT_NEAR(sqrtf(Vec3Dot(forward, forward)), 1, 1e-4f);
}

TEST_F(UiPregameTest, ThePvePvpPageOffersTheSidesTheAccountMayPlay) {
    // A side is open when its mask is not 0, whichever bits are set, as 6 and 2 show. The first
    // open side starts out selected; with neither open the selection is none.
    const struct {
        uint32_t pvm, pvp;
        std::vector<uint32_t> enabled;
        uint32_t selected;
    } cases[] = {
        {1, 1, {1, 1}, 0},
        {0, 6, {0, 1}, 1},
        {2, 0, {1, 0}, 0},
        {0, 0, {0, 0}, UIPREGAME_NONE},
    };
    for (const auto& c : cases) {
        // Set before the page is created, since the cards' state is read right after creation with
        // no message in between.
        MissionSeamSetChapterMasks(c.pvm, c.pvp);
        const uint32_t page = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 2, UiPregamePvpPvmProc, nullptr,
                                          L"CharCreate-PvpPvm");
        const uint32_t cards = FrameGetChild(page, 2);
        ASSERT_TRUE(cards);
        std::vector<uint32_t> enabled;
        for (uint32_t i = 0; i < 2; ++i) {
            enabled.push_back((IUiCardSelectGetFlags(cards, i) & UI_CARD_ENABLED) != 0);
            HGrModel face = nullptr, border = nullptr, glow = nullptr;
            IUiCardSelectGetCardModels(cards, i, &face, &border, &glow);
            EXPECT_TRUE(face) << "card " << i << " has its picture";
        }
        EXPECT_EQ(IUiCardSelectGetCardCount(), 2u);
        EXPECT_EQ(enabled, c.enabled) << c.pvm << "/" << c.pvp;
        uint32_t selected = 0;
        FrameSendMessage(cards, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        EXPECT_EQ(selected, c.selected) << c.pvm << "/" << c.pvp;

        // Next tells the side; with none selected there is nothing to tell.
        s_notifies.clear();
        // Child 4 is Next. Notifying the page in the button's name stands for a click without
        // needing mouse input or a layout.
        FrameNotifyParent(FrameGetChild(page, 4), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        if (c.selected == UIPREGAME_NONE) {
            EXPECT_TRUE(s_notifies.empty());
        } else {
            ASSERT_EQ(s_notifies.size(), 1u);
            EXPECT_EQ(s_notifies[0].notifyId, (uint32_t)UI_PREGAME_PVP_NOTIFY_NEXT);
        }
        FrameDestroy(page);
    }

    // A double click on a card is Next; a single click is not; Back disables
    // the page.
    MissionSeamSetChapterMasks(1, 1);
    const uint32_t page = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 2, UiPregamePvpPvmProc, nullptr,
                                      L"CharCreate-PvpPvm");
    const uint32_t side = 1;
    FrameSendMessage(FrameGetChild(page, 2), UI_CARDSELECT_MSG_SET_SELECTED, const_cast<uint32_t*>(&side), nullptr);
    s_notifies.clear();
    // The first field is the value, 0 for a single click and 1 for a double click; the second is
    // the card's index. Only the value changes between the two notifications, so it alone must
    // decide.
    UiCardSelectNotify chosen = {0, 1};
    FrameNotifyParent(FrameGetChild(page, 2), UI_CARDSELECT_NOTIFY_CHOSEN, &chosen, nullptr);
    EXPECT_TRUE(s_notifies.empty());
    chosen.value = 1;
    FrameNotifyParent(FrameGetChild(page, 2), UI_CARDSELECT_NOTIFY_CHOSEN, &chosen, nullptr);
    ASSERT_EQ(s_notifies.size(), 1u);
    EXPECT_EQ(*static_cast<const uint32_t*>(s_notifies[0].param), 1u);
    s_notifies.clear();
    // Child 3 is Back. After it the page is disabled, so a further click on it cannot leave the
    // page a second time.
    FrameNotifyParent(FrameGetChild(page, 3), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_EQ(s_notifies.size(), 1u);
    EXPECT_EQ(s_notifies[0].notifyId, (uint32_t)UI_PREGAME_PVP_NOTIFY_BACK);
    EXPECT_FALSE(FrameIsEnabled(page));
    FrameDestroy(page);
}

TEST_F(UiPregameTest, HoveringARestrictedSideShowsWhy) {
    MissionSeamSetChapterMasks(1, 0);
    const uint32_t page = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 2, UiPregamePvpPvmProc, nullptr,
                                      L"CharCreate-PvpPvm");
    // Value 1 with card 0, the PvE side, which the masks above leave open. The explanation for a
    // card appears under code 5 plus its index, so card 1 is looked for at 6.
    UiCardSelectNotify hover = {1, 0};
    FrameNotifyParent(FrameGetChild(page, 2), UI_CARDSELECT_NOTIFY_HOVER, &hover, nullptr);
    EXPECT_FALSE(FrameGetChild(page, 5)) << "PvE is allowed";
    hover.index = 1;
    FrameNotifyParent(FrameGetChild(page, 2), UI_CARDSELECT_NOTIFY_HOVER, &hover, nullptr);
    const uint32_t restriction = FrameGetChild(page, 6);
    EXPECT_TRUE(restriction);
    // A plain text in the tooltip frame; the page's own controls are the
    // game's.
    EXPECT_TRUE(FrameHasClass(restriction, CtlTextProc));
    // One frame answers to both classes, because the tooltip frame is built on top of the plain
    // text control.
    EXPECT_TRUE(FrameHasClass(restriction, UiCtlTipProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, 1), UiCtlTipTextProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, 3), UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(page, 4), UiCtlBtnProc));
    FrameDestroy(page);
}

}  // namespace
