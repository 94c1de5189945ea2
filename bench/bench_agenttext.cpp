// The agent texts' avoid pass over crowds of 50, 200 and 500 plates beside
// a plain reference that stacks the same boxes after std::stable_sort of a
// std::vector; and the bytes each side allocates per frame (the allocator's
// own peak). The crowd's texts take their boxes from a table, as a plate's
// anchor and measure would give them, so both sides do the same sorting and
// stacking; the avoid pass also moves every frame it places.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/os/osalloc.h"
#include "bench/bench.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/agenttext/at_int.h"

namespace {

// A crowd: boxes around one spot of the screen, as plates over a group of
// agents stand.
std::vector<FrameRect> BenchAtCrowd(uint32_t count) {
    std::mt19937 random(count);
    std::normal_distribution<float> spread(0, 60);
    std::uniform_real_distribution<float> width(40, 140);
    std::vector<FrameRect> boxes;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = 512 + spread(random), y = 384 + spread(random) / 2, w = width(random);
        boxes.push_back({x - w / 2, y - 10, x + w / 2, y + 10});
    }
    return boxes;
}

// A plate whose anchor and measure are its table entry.
class BenchAtPlate : public AtAvoid {
public:
    explicit BenchAtPlate(uint32_t frameId) : AtAvoid(frameId) {}
    void UpdatePosition() override {
        m_box = m_crowdBox;
        m_pos = {m_box.x0, m_box.y0};
    }
    FrameRect m_crowdBox = {};
};

int BenchAtPlateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        BenchAtPlate* plate = AtBaseCreate<BenchAtPlate>(hdr);
        plate->m_crowdBox = **static_cast<const FrameRect* const*>(param);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        AtBaseDestroy(hdr);
    }
    return FrameDefProc(hdr, param, out);
}

// The reference: the same order (lowest centre first, equal centres in
// creation order) and the same lifts, on a vector sorted every frame.
struct BenchAtEntry {
    FrameRect box;
    uint32_t index;
};

void BenchAtReferencePass(const std::vector<FrameRect>& crowd, std::vector<BenchAtEntry>* entries) {
    entries->clear();
    for (uint32_t i = 0; i < crowd.size(); ++i)
        entries->push_back({crowd[i], i});
    std::stable_sort(entries->begin(), entries->end(), [](const BenchAtEntry& a, const BenchAtEntry& b) {
        return a.box.y0 + (a.box.y1 - a.box.y0) * 0.5f < b.box.y0 + (b.box.y1 - b.box.y0) * 0.5f;
    });
    std::vector<BenchAtEntry>& e = *entries;
    for (size_t i = 1; i < e.size(); ++i) {
        size_t j = i;
        while (j > 0) {
            const FrameRect& p = e[j - 1].box;
            FrameRect& b = e[i].box;
            if (std::max(p.x0, b.x0) < std::min(p.x1, b.x1) && std::max(p.y0, b.y0) < std::min(p.y1, b.y1)) {
                b.y1 += p.y1 - b.y0;
                b.y0 = p.y1;
                j = i;
            } else {
                --j;
            }
        }
    }
}

}  // namespace

BENCH(agenttext) {
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    AtAvoidInit();
    for (uint32_t count : {50u, 200u, 500u}) {
        const std::vector<FrameRect> crowd = BenchAtCrowd(count);
        const uint32_t view = FrameCreate(0, 0, 6, FrameRootProc, nullptr, nullptr);
        FrameSetRect(view, {0, 0}, {1024, 768});
        std::vector<uint32_t> frames;
        for (uint32_t i = 0; i < count; ++i)
            frames.push_back(FrameCreate(view, 0, AT_CODE_NAME + i, BenchAtPlateProc,
                                         const_cast<FrameRect*>(&crowd[i]), nullptr));
        std::vector<BenchAtEntry> reference;
        auto ours = [] { AtAvoidUpdate(0); };
        auto theirs = [&] { BenchAtReferencePass(crowd, &reference); };
        // Both sides must end with the same boxes.
        auto same = [&] {
            AtAvoidUpdate(0);
            BenchAtReferencePass(crowd, &reference);
            for (const BenchAtEntry& e : reference) {
                const AtAvoid* text = IAtAvoidFind(frames[e.index]);
                if (!text || text->m_box.y0 != e.box.y0 || text->m_box.y1 != e.box.y1)
                    return false;
            }
            return true;
        };
        const std::string figure = "avoid pass, " + std::to_string(count) + " plates in a crowd";
        BenchCompare(figure.c_str(), "stable_sort of a std::vector and the same stacking",
                     BenchPerItem("us/frame", 1, 1e6), ours, theirs, same);

        // Bytes allocated over 100 frames of each side, beyond what was in
        // use before them.
        auto allocated = [](auto&& pass) {
            pass();
            MemTakePeakBytesInUse();
            const size_t before = MemGetBytesInUse();
            for (int frame = 0; frame < 100; ++frame)
                pass();
            return (double)(MemTakePeakBytesInUse() - before);
        };
        const double oursBytes = allocated(ours);
        const double theirBytes = allocated([&] {
            std::vector<BenchAtEntry> fresh;
            BenchAtReferencePass(crowd, &fresh);
        });
        const std::string bytes = "peak bytes allocated over 100 frames, " + std::to_string(count) + " plates";
        BenchReportChecked(bytes.c_str(), oursBytes, "bytes", oursBytes == 0);
        const std::string refBytes = bytes + ", the reference";
        BenchReportChecked(refBytes.c_str(), theirBytes, "bytes", true);
        FrameDestroy(view);
    }
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
