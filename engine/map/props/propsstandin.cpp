// The per-frame selection and drawing of the props until they come: they
// record their calls (engine/map/mapstandin.h) and draw nothing.
#include "engine/map/mapstandin.h"
#include "engine/map/props/props.h"

void PropsUpdate(Props*, const MathVec3&, const MathVec3&, float viewDistance) {
    MapStandInRecord("PropsUpdate(%g)", viewDistance);
}

void PropsRender(Props*, uint32_t pass, float, uint32_t frame, TArray<HGrModel>*, TArray<HGrModel>*) {
    MapStandInRecord("PropsRender(%u, %u)", pass, frame);
}
