/*
 * Pumps window messages, reads a window back from the screen, and expands and compares pixel
 * pictures for tests. PresentUntilShown drives a caller's present callback and passes each
 * WindowScreenPixels result to a caller's predicate until it is accepted or time runs out. The
 * comparison functions ignore the top byte of a pixel, so screen reads and ARGB pictures can be
 * compared directly. No state is kept here between calls.
 */
#include "testsupport/dx9pump.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "engine/gr/dx9/dx9_int.h"

namespace vhtest {

void Dx9PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Dx9Shutdown() {
    Dx9PumpMessages();
    DxShutdown();
}

std::vector<uint32_t> WindowScreenPixels(void* windowHandle, uint32_t* width, uint32_t* height) {
    const HWND window = static_cast<HWND>(windowHandle);
    std::vector<uint32_t> pixels;
    *width = *height = 0;
    RECT client{};
    POINT origin{0, 0};
    // A failure here returns an empty vector with both sizes 0, while a failed copy further down
    // returns an empty vector with the client size already set.
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin))
        return pixels;
    *width = uint32_t(client.right - client.left);
    *height = uint32_t(client.bottom - client.top);
    if (!*width || !*height)
        return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = LONG(*width);
    info.bmiHeader.biHeight = -LONG(*height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, int(*width), int(*height), screen, origin.x, origin.y, SRCCOPY)) {
            // GDI may batch its drawing, so the copy must be flushed before the bitmap's memory is
            // read directly.
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            // At 32 bits a pixel the rows have no padding, so width * height words are contiguous.
            // They are copied out because bits dies with the bitmap.
            pixels.assign(p, p + size_t(*width) * *height);
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::vector<uint32_t> PresentUntilShown(
    void* window, const std::function<void()>& present,
    const std::function<bool(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)>& shows,
    uint32_t* width, uint32_t* height) {
    std::vector<uint32_t> pixels;
    // Above every window another program opens meanwhile: what is read is
    // this window's. (Programs that read the screen also take the test set's
    // "screen" lock, so no two of them stand in one place.)
    SetWindowPos(static_cast<HWND>(window), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // At least 40 tries, and on a starved machine (where a frame can take
    // half a second, and art read in the background arrives that much later)
    // for 30 seconds.
    const ULONGLONG start = GetTickCount64();
    // Both limits must be passed before giving up: 40 quick tries take about 2 seconds, so the
    // loop then runs on to 30.
    for (int attempt = 0; attempt < 40 || GetTickCount64() - start < 30000; ++attempt) {
        if (attempt)
            Sleep(50);
        present();
        pixels = WindowScreenPixels(window, width, height);
        if (!pixels.empty() && shows(pixels, *width, *height))
            break;
    }
    return pixels;
}

std::vector<uint32_t> DecodePixelRuns(const uint32_t* runs, size_t words) {
    std::vector<uint32_t> pixels;
    // The runs {2, 5, 1, 7} give 5, 5, 7; an odd last word is ignored.
    for (size_t i = 0; i + 1 < words; i += 2)
        pixels.insert(pixels.end(), runs[i], runs[i + 1]);
    return pixels;
}

size_t PixelsOffBy(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, uint32_t width,
                   int tolerance, std::string* text) {
    return PixelsOffByEither(got, want, want, width, tolerance, text);
}

size_t PixelsOffByEither(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                         const std::vector<uint32_t>& other, uint32_t width, int tolerance, std::string* text) {
    const auto within = [tolerance](uint32_t a, uint32_t b) {
        bool ok = true;
        for (int shift : {0, 8, 16}) {
            // Signed values keep the differences below from wrapping. With tolerance 2, channels
            // 0x10 and 0x12 match, 0x10 and 0x13 do not.
            const int x = (int)(a >> shift & 0xFF), y = (int)(b >> shift & 0xFF);
            ok = ok && x - y <= tolerance && y - x <= tolerance;
        }
        return ok;
    };
    size_t wrong = 0;
    for (size_t k = 0; k < want.size() && k < got.size(); ++k) {
        const bool ok = within(got[k], want[k]) || (k < other.size() && within(got[k], other[k]));
        // The count rises for every wrong pixel, but only the first eight are described.
        if (!ok && wrong++ < 8) {
            char line[96];
            std::snprintf(line, sizeof(line), "pixel (%u, %u) is %06x, want %06x\n", (unsigned)(k % width),
                          (unsigned)(k / width), got[k] & 0xFFFFFF, want[k] & 0xFFFFFF);
            *text += line;
        }
    }
    return wrong + (got.size() != want.size() ? 1 : 0);
}

}  // namespace vhtest
