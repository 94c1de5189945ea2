// A recording fake of the graphics layer's calls (engine/gr/gr.h) for test
// programs of the layers that draw through it. Each call appends one line to
// the record, "Name(arg, ...)" with numbers in decimal and colours, flags and
// devices in hex; materials are real handles to empty objects. Test programs
// link vh_fakegr in place of the layer. Game thread only, like the layer.
#pragma once

#include <string>
#include <vector>

#include "engine/gr/gr.h"

namespace vhtest {

// The calls since the last reset, in order.
const std::vector<std::string>& FakeGrCalls();

// Empties the record and sets what GrDeviceValidate answers (true at start).
void FakeGrReset(bool deviceValid = true);

// The colour of a material made by GrBuildMaterialColor.
GrColor FakeGrMaterialColor(HGrMaterial material);

}  // namespace vhtest
