#include "testsupport/fakeddiqueries.h"

namespace vhtest {

namespace {

CFakeDdiQueries* s_fake;

void Nothing() {}

int GetModeMetric(uint32_t device, uint32_t metric, uint32_t* value) {
    FakeDdiDevice& d = s_fake->Device(device);
    if (d.mode >= 3 || metric >= 26 || !(d.valid[d.mode] >> metric & 1))
        return 0;
    *value = d.metrics[d.mode][metric];
    return 1;
}

int GetMode(uint32_t device, uint32_t* mode) {
    FakeDdiDevice& d = s_fake->Device(device);
    if (d.mode >= 3)
        return 0;
    *mode = d.mode;
    return 1;
}

void* GetParentWindow(uint32_t) {
    return nullptr;
}

const char* GetTitle(uint32_t) {
    return s_fake->title.c_str();
}

void SetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, int raise) {
    s_fake->writes.push_back({device, mode, metric, value, raise});
    s_fake->Set(device, mode, metric, value);
}

void SetMode(uint32_t device, uint32_t mode, int) {
    FakeDdiDevice& d = s_fake->Device(device);
    d.mode = mode;
    d.setModes.push_back(mode);
}

void MarkReset(uint32_t device) {
    ++s_fake->Device(device).resets;
}

void AddCounter(uint32_t counter, uint32_t amount) {
    if (counter < 18)
        s_fake->counterSum[counter] += amount;
}

template <class F>
DdiQueryProc Slot(F routine) {
    return reinterpret_cast<DdiQueryProc>(routine);
}

}  // namespace

CFakeDdiQueries::CFakeDdiQueries() {
    s_fake = this;
    m_table.slot[DDI_QUERY_NOTHING] = Nothing;
    m_table.slot[DDI_QUERY_DEVICE_GET_MODE_METRIC] = Slot(GetModeMetric);
    m_table.slot[DDI_QUERY_DEVICE_GET_MODE] = Slot(GetMode);
    m_table.slot[DDI_QUERY_DEVICE_GET_PARENT_WINDOW] = Slot(GetParentWindow);
    m_table.slot[DDI_QUERY_DEVICE_GET_TITLE] = Slot(GetTitle);
    m_table.slot[DDI_QUERY_DEVICE_SET_MODE_METRIC] = Slot(SetModeMetric);
    m_table.slot[DDI_QUERY_DEVICE_SET_MODE] = Slot(SetMode);
    m_table.slot[DDI_QUERY_DEVICE_MARK_RESET] = Slot(MarkReset);
    m_table.slot[DDI_QUERY_PERF_ADD_COUNTER] = Slot(AddCounter);
}

CFakeDdiQueries::~CFakeDdiQueries() {
    s_fake = nullptr;
}

FakeDdiDevice& CFakeDdiQueries::Device(uint32_t index) {
    if (m_devices.size() <= index)
        m_devices.resize(index + 1);
    return m_devices[index];
}

void CFakeDdiQueries::Set(uint32_t index, uint32_t mode, uint32_t metric, uint32_t value) {
    FakeDdiDevice& d = Device(index);
    d.metrics[mode][metric] = value;
    d.valid[mode] |= 1u << metric;
}

uint32_t CFakeDdiQueries::Get(uint32_t index, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return GetModeMetric(index, metric, &value) ? value : fallback;
}

}  // namespace vhtest
