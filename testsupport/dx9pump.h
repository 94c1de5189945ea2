// The window side of test programs that draw through the Direct3D 9 back
// end without including the Windows headers themselves (the frame headers'
// names meet them).
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vhtest {

// Runs the thread's pending window messages, dispatched: a paint message
// left undispatched would come again for ever.
void Dx9PumpMessages();
// Runs the pending messages and lets go of the Direct3D binding.
void Dx9Shutdown();

// What a player sees of a window: its client area as the screen shows it,
// read through GDI from the screen (under Wine the window's own DC holds
// only what GDI drew into it, black for a presented frame). Pixels
// 0x00RRGGBB in the low 24 bits, top row first; width and height get the
// client size. Empty when the screen cannot be read. window is an HWND.
std::vector<uint32_t> WindowScreenPixels(void* window, uint32_t* width, uint32_t* height);

// A window shown a moment ago is mapped by the X server in its own time,
// and a frame presented before that never reaches the screen. Calls
// `present`, then reads the window's screen pixels and hands them to
// `shows`, again with a 50 ms pause until `shows` accepts them, or 40 tries
// and 30 seconds have passed. The window is made topmost first, so that no window
// of another program covers it; programs that read the screen take the
// test set's RESOURCE_LOCK "screen". Returns the pixels of the last read (empty when the
// screen could not be read).
std::vector<uint32_t> PresentUntilShown(
    void* window, const std::function<void()>& present,
    const std::function<bool(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)>& shows,
    uint32_t* width, uint32_t* height);

// A reference picture stored as runs (count, pixel) of `words` words.
std::vector<uint32_t> DecodePixelRuns(const uint32_t* runs, size_t words);

// The pixels of got farther than tolerance in a channel (low 24 bits) from
// want, plus one when the sizes differ; the first few described in text,
// by their place in rows of `width`.
size_t PixelsOffBy(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, uint32_t width,
                   int tolerance, std::string* text);
// The same where a pixel may also match `other` (the picture a pixel takes
// when an edge too near its centre for the reference to decide falls the
// other way).
size_t PixelsOffByEither(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                         const std::vector<uint32_t>& other, uint32_t width, int tolerance, std::string* text);

}  // namespace vhtest
