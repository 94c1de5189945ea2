// The agent view's modules before they come: shadows, footprints,
// streaks, projectiles, the overhead markers and the utilities do nothing
// yet; while a test asks for it each call is recorded by name
// ("AvShadowUpdate", ...). The shadow level is kept.
// The views of gadgets and items are plain views that draw nothing.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avint.h"
#include "game/agentview/avstandin.h"

namespace {

bool s_avModRecording;
std::vector<std::string> s_avModSteps;
uint32_t s_avModShadowLevel;

void AvModStep(const char* name) {
    if (s_avModRecording && s_avModSteps.size() < 4096)
        s_avModSteps.push_back(name);
}

class CAvStandInView : public CAvView {
public:
    CAvStandInView(uint32_t agentId, uint32_t type, uint32_t allegiance)
        : CAvView(agentId, type), m_allegiance((uint8_t)allegiance) {}
    bool Draw(bool, float, TArray<HGrModel>*) override { return false; }
    uint8_t m_allegiance;
};

}  // namespace

void AvStandInRecordSteps(bool on) {
    s_avModRecording = on;
    s_avModSteps.clear();
}

void AvStandInRecordStep(const char* name) {
    AvModStep(name);
}

const std::vector<std::string>& AvStandInSteps() {
    return s_avModSteps;
}

void AvFootprintInit() { AvModStep("AvFootprintInit"); }
void AvShadowInit() { AvModStep("AvShadowInit"); }
void AvStreakShutdown() { AvModStep("AvStreakShutdown"); }
void AvProjShutdown() { AvModStep("AvProjShutdown"); }
void AvItemViewShutdown() { AvModStep("AvItemViewShutdown"); }
void AvCharAnimShutdown() { AvModStep("AvCharAnimShutdown"); }
void AvGadgetShutdown() { AvModStep("AvGadgetShutdown"); }
void AvShadowShutdown() { AvModStep("AvShadowShutdown"); }
void AvFootprintShutdown() { AvModStep("AvFootprintShutdown"); }

void AvShadowUpdate() { AvModStep("AvShadowUpdate"); }


void AvCharAdvanceMarker(float) { AvModStep("AvCharAdvanceMarker"); }
void AvShadowAssign(uint32_t) { AvModStep("AvShadowAssign"); }
void AvFootprintCollect(TArray<HGrModel>*) { AvModStep("AvFootprintCollect"); }
void AvProjCollect(float, TArray<HGrModel>*) { AvModStep("AvProjCollect"); }
void AvStreakCollect(float, TArray<HGrModel>*) { AvModStep("AvStreakCollect"); }

uint32_t AvShadowGetLevel() {
    return s_avModShadowLevel;
}

void AvShadowSetLevel(uint32_t level) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvShadowSetLevel(%u)", level);
    s_avModShadowLevel = level;
}


void AvItemViewsCheckOwner() { AvModStep("AvItemViewsCheckOwner"); }

CAvView* AvGadgetViewNew(uint32_t agentId, uint32_t) {
    return new CAvStandInView(agentId, AV_TYPE_GADGET, 7);
}

CAvView* AvItemViewNew(uint32_t agentId, uint32_t) {
    return new CAvStandInView(agentId, AV_TYPE_ITEM, 7);
}
