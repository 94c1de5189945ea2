// The agent view tests' minimal derived view and fixture: a view that draws
// the drawn-model tokens it is given, accepts the query kinds it is given
// with a priority, and fills a name plate; the fixture starts the agent
// views over the recording fake's map and stops them.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avstandin.h"
#include "testsupport/avfakeenv.h"
#include "testsupport/vh_test.h"

namespace avtest {

constexpr uint32_t AV_TEST_KIND = 0x10000;

class TestView : public CAvView {
public:
    explicit TestView(uint32_t agentId, uint32_t type = AV_TYPE_GADGET) : CAvView(agentId, type) {}

    bool Draw(bool culled, float, TArray<HGrModel>* list) override {
        ++draws;
        lastCulled = culled;
        AvViewUpdateFade(this);
        if (culled || !m_fade || models.empty())
            return false;
        for (HGrModel m : models)
            list->Add(m);
        return true;
    }
    bool Query(uint32_t kind, uint32_t* priority) override {
        if (priority)
            *priority = this->priority;
        return (kind & accepts) != 0;
    }
    void GetNamePlate(AvPlate* plate, AvPlateExtra* extra) override {
        *plate = this->plate;
        if (extra)
            *extra = this->extra;
        ++plateAsks;
        extraAsked = extra != nullptr;
    }

    std::vector<HGrModel> models;
    uint32_t accepts = AV_TEST_KIND;
    uint32_t priority = 0;
    AvPlate plate = {L"name", 7, 0xFF00FF00, 0xFF808080, 9};
    AvPlateExtra extra = {L"second", {11, 12, 13, 14}};
    int draws = 0;
    bool lastCulled = false;
    int plateAsks = 0;
    bool extraAsked = false;
};

// The agent views started over the fake's 10,000-unit map.
class AvFixture : public ::testing::Test {
protected:
    void SetUp() override { AvInit(); }
    void TearDown() override {
        AvStandInRecordSteps(false);
        AvShutdown();
    }

    // A test view of an agent standing at (x, y) facing along +x, registered.
    TestView* Add(uint32_t agent, float x, float y, uint32_t type = AV_TYPE_GADGET) {
        fake.agents[agent].point = {{x, y}, 0, 0};
        auto* view = new TestView(agent, type);
        EXPECT_EQ(AvManagerAddView(view), view);
        return view;
    }
    // A collection pass: the views drawn and found visible this frame (the
    // caller's references let go).
    void Collect() {
        TArray<HGrModel> list;
        AvManagerCollectModels(0.016f, &list);
        for (unsigned i = 0; i < list.Count(); ++i)
            fake.grRefs[list[i]]--;
    }

    vhtest::AvFakeEnv fake;
};

}  // namespace avtest
