// Pictures read from the screen written as binary PPM files (top row
// first), for the reference checks that compare them with committed images
// (tools/checks/check_login_screens.py).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest {

// Writes the w x h ARGB picture to path; a file that cannot be written is a
// test failure.
void WritePpmShot(const std::string& path, const std::vector<uint32_t>& picture, uint32_t w, uint32_t h);

}  // namespace vhtest
