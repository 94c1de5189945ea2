// Floating numbers over a fight: one frame of 100 live floaters ticking
// along their spline while 50 more start and step aside out of them, beside
// the same boxes moved and stepped aside in a plain loop over a
// std::vector (the floaters' base scale, a preference read, is left out);
// and the speech bubbles' cleaning of player texts beside
// copying the same texts. The floaters take their boxes from a table, as
// their anchor would give them, so both sides move and step the same boxes.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "bench/bench.h"
#include "engine/frame/frame_int.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/uiapi.h"

// The game UI's icons (uiicon.cpp, linked for the numbers' icon list) name
// the skills' image files: the bench's numbers carry no skill.
const wchar_t* UiGetSkillImageFile(uint32_t) {
    return nullptr;
}

namespace {

constexpr uint32_t BENCH_FLOAT_LIVE = 100;
constexpr uint32_t BENCH_FLOAT_NEW = 50;
constexpr float BENCH_FLOAT_MARGIN = 10.0f;

// Boxes around one agent's head, as numbers of one fight stand.
std::vector<FrameRect> BenchFloatBoxes(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> spread(0, 40);
    std::uniform_real_distribution<float> width(30, 90);
    std::vector<FrameRect> boxes;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = 512 + spread(random), y = 384 + spread(random), w = width(random);
        boxes.push_back({x - w / 2, y - 26, x + w / 2, y + 26});
    }
    return boxes;
}

// A number whose anchor and size are its table entry.
class BenchFloater : public AtModelFloat {
public:
    explicit BenchFloater(uint32_t frameId) : AtModelFloat(frameId) {}
    void UpdatePosition() override {
        m_box = {m_table.x0 + m_offset.x, m_table.y0 + m_offset.y, m_table.x1 + m_offset.x, m_table.y1 + m_offset.y};
        m_pos = {m_box.x0, m_box.y0};
    }
    FrameRect m_table = {};
};

struct BenchFloaterCreate {
    FrameRect box;
    HGrModel model;
};

// The floater the last creation made.
BenchFloater* s_benchLastFloater;

int BenchFloaterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const auto* create = *static_cast<const BenchFloaterCreate* const*>(param);
        BenchFloater* floater = AtBaseCreate<BenchFloater>(hdr);
        s_benchLastFloater = floater;
        floater->m_table = create->box;
        floater->m_model = HandleDuplicate(create->model);
        floater->m_modelSize = {create->box.x1 - create->box.x0, create->box.y1 - create->box.y0};
        floater->m_spline = 1;
        return FrameDefProc(hdr, param, out);
    }
    return AtModelFloatProc(hdr, param, out);
}

// The plain loop: the live boxes moved by their offsets, then each new box
// stepped out of every box before it, alternately left and right.
struct BenchFloatPlain {
    std::vector<FrameRect> live;       // the live floaters' boxes at the frame's start
    std::vector<FramePoint> offsets;   // and their offsets
    std::vector<FrameRect> table;      // the new ones' boxes before the step
    std::vector<FrameRect> placed;     // every box after the frame
};

void BenchFloatPlainFrame(BenchFloatPlain* plain) {
    plain->placed.clear();
    for (size_t i = 0; i < plain->live.size(); ++i) {
        const FrameRect& b = plain->live[i];
        const FramePoint& o = plain->offsets[i];
        plain->placed.push_back({b.x0 + o.x, b.y0 + o.y, b.x1 + o.x, b.y1 + o.y});
    }
    uint32_t side = 0;
    for (const FrameRect& start : plain->table) {
        side ^= 1;
        FrameRect box = start;
        for (size_t j = 0; j < plain->placed.size();) {
            const FrameRect& other = plain->placed[j];
            if (std::max(box.x0, other.x0) < std::min(box.x1, other.x1) &&
                std::max(box.y0, other.y0) < std::min(box.y1, other.y1)) {
                const float step = side == 1 ? -(box.x1 - other.x0) : box.x1 - other.x0;
                box.x0 += step;
                box.x1 += step;
                j = 0;
            } else {
                ++j;
            }
        }
        plain->placed.push_back(box);
    }
}

// Player texts with links, paragraph tags and long lines.
std::vector<std::wstring> BenchCleanTexts() {
    std::vector<std::wstring> texts;
    std::mt19937 random(27);
    const wchar_t* words[] = {L"Buy", L"[Sword of Ash;40213]", L"now", L"<p>", L"anyone", L"for", L"the",
                              L"[Ring;7]", L"quest?", L"LFG", L"north", L"gate"};
    for (int n = 0; n < 200; ++n) {
        std::wstring text = (n % 3 == 0) ? L"<p><p>" : L"";
        const int count = 2 + (int)(random() % 12);
        for (int w = 0; w < count; ++w)
            text += std::wstring(words[random() % 12]) + L" ";
        texts.push_back(text);
    }
    return texts;
}

// A text into a bubble's array, with its 0.
void BenchCleanCopy(const std::wstring& source, TArray<wchar_t>* text) {
    text->Truncate(0);
    for (wchar_t c : source)
        text->Add(c);
    text->Add(0);
}

}  // namespace

BENCH(atfloat) {
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    AtFloatListInit();
    const uint32_t view = FrameCreate(0, 0, 6, FrameRootProc, nullptr, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    const GrColor white = {0xffffffff};
    HGrMaterial material = GrBuildMaterialColor(&white, 0x3E0, 0);
    const float quad[4][5] = {{0, 0, 0, 0, 1}, {32, 0, 0, 1, 1}, {0, 32, 0, 0, 0}, {32, 32, 0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, quad, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);

    const std::vector<FrameRect> liveBoxes = BenchFloatBoxes(BENCH_FLOAT_LIVE, 1);
    const std::vector<FrameRect> newBoxes = BenchFloatBoxes(BENCH_FLOAT_NEW, 2);
    std::vector<BenchFloater*> live, fresh;
    uint32_t code = 0;
    auto make = [&](const FrameRect& box) {
        const BenchFloaterCreate create = {box, model};
        FrameCreate(view, 0, AT_CODE_FLOAT + code++, BenchFloaterProc, const_cast<BenchFloaterCreate*>(&create),
                    nullptr);
        return s_benchLastFloater;
    };
    // The live ones start as the game starts them, stepping out of each
    // other; an update of no time places them at their spline's start.
    for (const FrameRect& box : liveBoxes) {
        BenchFloater* floater = make(box);
        floater->PlaceAndStart();
        live.push_back(floater);
    }
    uint32_t result[2] = {};
    FrameMsgUpdate update = {0, 0, result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    BenchFloatPlain plain;
    for (BenchFloater* floater : live) {
        plain.live.push_back(floater->m_table);
        plain.offsets.push_back(floater->m_offset);
    }
    plain.table = newBoxes;
    // The 50 new ones exist as frames; each frame of the figure starts them
    // again from their table box.
    for (const FrameRect& box : newBoxes)
        fresh.push_back(make(box));
    auto ours = [&] {
        for (BenchFloater* floater : fresh) {
            floater->m_floatLink.Unlink();
            FrameUnregisterBroadcast(floater->m_frameId, FRAME_MSG_UPDATE);
            floater->m_offset = {0, 0};
            floater->m_box = {0, 0, 0, 0};
        }
        AtFloatListInit();  // the side toggle back at its start
        IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
        for (BenchFloater* floater : fresh)
            floater->PlaceAndStart();
    };
    auto theirs = [&] { BenchFloatPlainFrame(&plain); };
    auto same = [&] {
        ours();
        theirs();
        for (uint32_t i = 0; i < BENCH_FLOAT_LIVE; ++i) {
            const FrameRect& b = plain.placed[i];
            if (live[i]->m_box.x0 != b.x0 || live[i]->m_box.y0 != b.y0)
                return false;
        }
        for (uint32_t i = 0; i < BENCH_FLOAT_NEW; ++i) {
            const FrameRect& b = plain.placed[BENCH_FLOAT_LIVE + i];
            if (fresh[i]->m_box.x0 != b.x0 || fresh[i]->m_box.x1 != b.x1)
                return false;
        }
        return IAtFloatCount() == BENCH_FLOAT_LIVE + BENCH_FLOAT_NEW;
    };
    BenchCompare("floating numbers: 100 ticking, 50 starting with their side step",
                 "the same boxes moved and stepped in a plain loop over a std::vector",
                 BenchPerItem("us/frame", 1, 1e6), ours, theirs, same);

    // The bubbles' cleaning: the chat filter with its lists empty.
    CommServices hooks = {};
    hooks.builtinFilter = [](wchar_t*, unsigned) {};
    hooks.userDataPath = [](wchar_t* path, unsigned) { path[0] = 0; };
    hooks.fileWriteTime = [](const wchar_t*, int64_t*) { return false; };
    hooks.initState = [] { return (int32_t)-1; };
    CommSetTestHooks(&hooks);
    IChatFilterReset();
    const std::vector<std::wstring> texts = BenchCleanTexts();
    std::vector<TArray<wchar_t>> cleaned(texts.size()), copied(texts.size());
    BenchCompare("CleanText of 200 player texts (links, paragraph tags, shortening)",
                 "copying the same texts into their arrays", BenchPerItem("us/text", (double)texts.size(), 1e6),
                 [&] {
                     for (size_t k = 0; k < texts.size(); ++k) {
                         BenchCleanCopy(texts[k], &cleaned[k]);
                         CleanText(&cleaned[k], 0, true);
                     }
                 },
                 [&] {
                     for (size_t k = 0; k < texts.size(); ++k)
                         BenchCleanCopy(texts[k], &copied[k]);
                 },
                 [&] {
                     for (size_t k = 0; k < texts.size(); ++k) {
                         const std::wstring out = cleaned[k].Ptr();
                         if (out.size() > 31 || out.find(L";") != std::wstring::npos ||
                             out.rfind(L"<p>", 0) == 0 || cleaned[k].Count() > copied[k].Count())
                             return false;
                     }
                     return true;
                 });
    CommSetTestHooks(nullptr);
    IChatFilterReset();

    FrameDestroy(view);
    // What the frames left for the next paint goes while the device lives.
    IFrameContentUpdate(0);
    HandleClose(model);
    HandleClose(geoset);
    HandleClose(material);
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
