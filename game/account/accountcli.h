// The account client's calls that the UI makes.
#pragma once

#include <cstdint>

// The unused units of an account feature.
uint32_t AccountCliFeatureGetAvailable(uint32_t feature);
