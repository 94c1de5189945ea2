// Empty prop sets until the props come (props.h).
#include "engine/map/props/props.h"

#include "engine/map/mapstandin.h"

struct Props {
    uint32_t count;
};

Props* PropsCreate() {
    MapStandInRecord("PropsCreate()");
    return new Props();
}

Props* PropsImport(unsigned bytes, const void* data, const wchar_t* deps) {
    MapStandInRecord("PropsImport(%u, %s)", bytes, deps ? "deps" : "no deps");
    return MapStandInRecordsValid(bytes, data) ? new Props() : nullptr;
}

void PropsDestroy(Props* props) {
    MapStandInRecord("PropsDestroy()");
    delete props;
}

bool PropsBloat(unsigned bytes, const void*, const wchar_t*, TArray<uint8_t>*) {
    MapStandInRecord("PropsBloat(%u)", bytes);
    return true;
}

void PropsUpdate(Props*, const MathVec3&, const MathVec3&, float viewDistance) {
    MapStandInRecord("PropsUpdate(%g)", viewDistance);
}

void PropsRender(Props*, uint32_t pass, float, uint32_t frame, TArray<HGrModel>*, TArray<HGrModel>*) {
    MapStandInRecord("PropsRender(%u, %u)", pass, frame);
}

void PropsSetFadeEnabled(Props*, bool enabled) {
    MapStandInRecord("PropsSetFadeEnabled(%d)", enabled ? 1 : 0);
}

void PropsSetDetail(uint32_t detail) {
    MapStandInRecord("PropsSetDetail(%u)", detail);
}
