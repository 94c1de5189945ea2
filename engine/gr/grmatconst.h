// Material program constants: the process-wide registry that gives every
// constant name a material shader reads (other than the back end's built-in
// "gr" constants) a small id and remembers how many four-float registers it
// spans. The back end binds a constant at its built-in count + id; modules
// that feed values ask for the id by name once and set values by id.
//
// Ids count from 0 in the order names are first seen and are never reused.
// Names are compared case-sensitively. Game thread only: nothing locks.
#pragma once

#include <cstdint>

// The id of the name (a new name gets the next id and `registers`). A known
// name asked for with another register count logs "Constant %s already
// specified as %u registers not %u." and keeps the smaller count.
uint32_t GrMaterialConstGetEx(const char* name, uint32_t registers);

// GrMaterialConstGetEx(name, 1).
uint32_t GrMaterialConstGet(const char* name);

// The name of an id handed out, or "" for any other id.
const char* GrMaterialConstGetName(uint32_t id);

// The register count of an id handed out, or 0 for any other id.
uint32_t GrMaterialConstGetRegisters(uint32_t id);

// Forgets every name and starts the ids at 0 again (for the tests only).
void IGrMaterialConstReset();
