// Flat one-colour icons for the tests that pack art into their archive: a
// 64 x 64 32-bit TGA per (file id, ARGB) and the art list (art.txt) that
// names them, written into a folder for ArtPackFolder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vhtest {

// False when a file could not be written.
bool WriteFlatIcons(const std::wstring& folder, const std::vector<std::pair<uint32_t, uint32_t>>& icons);

}  // namespace vhtest
