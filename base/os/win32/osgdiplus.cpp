/*
 * Encodes 32-bit pixels as a JPEG appended to a byte array, using GDI+ functions looked up at run
 * time. The first OsGdipSaveJpeg call runs SetUp, which loads the library, starts GDI+, finds the
 * JPEG encoder and registers Shutdown for process exit; the outcome is kept, so a failed set-up is
 * not tried again. Each save then wraps the caller's pixels in a bitmap and lets GDI+ write
 * through an ArrayStream. Shared state is the s_gdiplus record, filled only after every step of
 * SetUp has succeeded.
 */
#include "base/os/osgdiplus.h"

#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/os/oserr.h"
#include "base/os/win32/osgdiplus_int.h"
#include "base/rtl/log.h"

namespace {

// The flat interface's types, as the platform's headers lay them out.
struct StartupInput {
    UINT32 version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};

struct CodecInfo {
    CLSID clsid;
    GUID formatId;
    const WCHAR* codecName;
    const WCHAR* dllName;
    const WCHAR* formatDescription;
    const WCHAR* filenameExtension;
    const WCHAR* mimeType;
    DWORD flags;
    DWORD version;
    DWORD sigCount;
    DWORD sigSize;
    const BYTE* sigPattern;
    const BYTE* sigMask;
};
// With 4-byte pointers: two 16-byte ids, five string pointers, four DWORDs and two pattern
// pointers, 32 + 20 + 16 + 8 = 76. GDI+ fills an array of these, so a wrong size would misplace
// every entry after the first.
static_assert(sizeof(void*) != 4 || sizeof(CodecInfo) == 76, "ImageCodecInfo layout");

struct EncoderParameter {
    GUID guid;
    ULONG numberOfValues;
    ULONG type;
    void* value;
};
struct EncoderParameters {
    UINT count;
    EncoderParameter parameter[1];
};

using StartupFn = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
using ShutdownFn = void(WINAPI*)(ULONG_PTR);
using GetEncodersSizeFn = int(WINAPI*)(UINT*, UINT*);
using GetEncodersFn = int(WINAPI*)(UINT, UINT, CodecInfo*);
using CreateBitmapFn = int(WINAPI*)(INT, INT, INT, INT, BYTE*, void**);
using SaveToStreamFn = int(WINAPI*)(void*, IStream*, const CLSID*, const EncoderParameters*);
using DisposeImageFn = int(WINAPI*)(void*);

// Size of the stack buffer in FindEncoder; a longer encoder list is treated as having no JPEG
// encoder.
constexpr UINT MAX_ENCODER_BYTES = 8192;
constexpr INT PIXEL_FORMAT_32BPP_RGB = 0x22009;
constexpr ULONG ENCODER_PARAMETER_VALUE_TYPE_LONG = 4;
constexpr ULONG JPEG_QUALITY = 95;
// EncoderQuality {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}.
constexpr GUID ENCODER_QUALITY = {
    0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};

std::atomic<uint32_t> s_startupCalls{0};

struct Gdiplus {
    HMODULE library = nullptr;  // null: GDI+ is unusable
    ULONG_PTR token = 0;
    CLSID encoder = {};
};
Gdiplus s_gdiplus;

// GDI+ has to be shut down while its code is still loaded, so the library is freed last.
void Shutdown() {
    if (!s_gdiplus.library)
        return;
    if (auto shutdown = (ShutdownFn)(void*)GetProcAddress(s_gdiplus.library, "GdiplusShutdown"))
        shutdown(s_gdiplus.token);
    FreeLibrary(s_gdiplus.library);
    s_gdiplus.library = nullptr;
}

// Finds the JPEG encoder's class id; false when there is none.
bool FindEncoder(HMODULE library, CLSID* clsid) {
    auto getImageEncodersSize =
        (GetEncodersSizeFn)(void*)GetProcAddress(library, "GdipGetImageEncodersSize");
    auto getImageEncoders = (GetEncodersFn)(void*)GetProcAddress(library, "GdipGetImageEncoders");
    if (!getImageEncodersSize || !getImageEncoders)
        return false;
    UINT count = 0, size = 0;
    // The reported size covers the entries and the strings they point to, so it may exceed count *
    // sizeof(CodecInfo) but must not be less. The product is taken in 64 bits so that a large
    // count cannot wrap.
    if (getImageEncodersSize(&count, &size) != 0 || size == 0 || size > MAX_ENCODER_BYTES ||
        count == 0 || (uint64_t)count * sizeof(CodecInfo) > size)
        return false;
    alignas(CodecInfo) BYTE buffer[MAX_ENCODER_BYTES];
    CodecInfo* codecs = (CodecInfo*)buffer;
    if (getImageEncoders(count, size, codecs) != 0)
        return false;
    for (UINT i = 0; i < count; ++i) {
        // The strings lie in the local buffer, so only the class id is copied out before it goes.
        if (codecs[i].mimeType && !lstrcmpiW(codecs[i].mimeType, L"image/jpeg")) {
            *clsid = codecs[i].clsid;
            return true;
        }
    }
    return false;
}

bool SetUp() {
    wchar_t path[MAX_PATH];
    const UINT chars = GetSystemDirectoryW(path, MAX_PATH);
    // The added name has 12 characters and a terminator, hence 13. A directory too long for the
    // buffer returns the size it needs, which fails the same test.
    if (chars == 0 || chars + 13 > MAX_PATH) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "GDI+: GetSystemDirectory", GetLastError(), nullptr);
        return false;
    }
    lstrcatW(path, L"\\gdiplus.dll");
    HMODULE library = LoadLibraryW(path);
    if (!library) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "GDI+: LoadLibrary", GetLastError(), path);
        return false;
    }
    auto startup = (StartupFn)(void*)GetProcAddress(library, "GdiplusStartup");
    ULONG_PTR token = 0;
    // Version 1, no debug callback, the background thread kept and external codecs left out.
    // Because the thread is kept, the output argument of the startup call may be null.
    const StartupInput input = {1, nullptr, FALSE, TRUE};
    int status = -1;
    if (startup) {
        // Counted before the call, so failed starts are included.
        s_startupCalls.fetch_add(1);
        status = startup(&token, &input, nullptr);
    }
    if (status != 0) {
        LogMsgA(LOG_WARNING, "GDI+: GdiplusStartup failed (status %d) in %S", status, path);
        FreeLibrary(library);
        return false;
    }
    CLSID clsid;
    if (!FindEncoder(library, &clsid)) {
        LogMsgA(LOG_WARNING, "GDI+: no JPEG encoder in %S", path);
        // GDI+ is already running here, and Shutdown is not yet registered, so it must be stopped
        // by hand.
        if (auto shutdown = (ShutdownFn)(void*)GetProcAddress(library, "GdiplusShutdown"))
            shutdown(token);
        FreeLibrary(library);
        return false;
    }
    s_gdiplus.library = library;
    s_gdiplus.token = token;
    s_gdiplus.encoder = clsid;
    std::atexit(Shutdown);
    return true;
}

// An append-only stream over the output array, built on the stack for one
// save: Write appends, AddRef and Release answer 1, every other method
// refuses.
class ArrayStream : public IStream {
public:
    explicit ArrayStream(TArray<uint8_t>* out) : m_out(out) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG count, ULONG* written) override {
        if (count) {
            const unsigned at = m_out->Count();
            // The sum is made in 64 bits, so it cannot wrap before the comparison. A refused write
            // leaves the array as it was.
            if ((uint64_t)at + count > 0x7FFFFFFF)
                return STG_E_MEDIUMFULL;
            m_out->SetCount(at + count, at + count);
            // The address is taken after SetCount, which may have moved the storage.
            std::memcpy(m_out->Ptr() + at, data, count);
        }
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    TArray<uint8_t>* m_out;
};

}  // namespace

uint32_t IOsGdipGetStartupCalls() {
    return s_startupCalls.load();
}

// Rows are width * 4 bytes apart with no padding, top row first. The JPEG goes after whatever the
// array already holds, and a failed save may leave part of it there.
bool OsGdipSaveJpeg(const void* pixels, uint32_t width, uint32_t height, TArray<uint8_t>* out) {
    ASSERT(pixels && out);
    static const bool usable = SetUp();
    // The row length must fit a signed 32-bit number: 0x1FFFFFFF * 4 is 0x7FFFFFFC, and one pixel
    // more would overflow.
    if (!usable || width > 0x1FFFFFFF || height > 0x7FFFFFFF)
        return false;
    HMODULE library = s_gdiplus.library;
    auto createBitmap = (CreateBitmapFn)(void*)GetProcAddress(library, "GdipCreateBitmapFromScan0");
    auto saveImage = (SaveToStreamFn)(void*)GetProcAddress(library, "GdipSaveImageToStream");
    auto disposeImage = (DisposeImageFn)(void*)GetProcAddress(library, "GdipDisposeImage");
    ASSERT(createBitmap && saveImage && disposeImage);

    void* bitmap = nullptr;
    // The bitmap refers to the caller's pixels instead of copying them, so they must stay valid
    // until disposeImage.
    int status = createBitmap((INT)width, (INT)height, (INT)(width * 4), PIXEL_FORMAT_32BPP_RGB,
                              (BYTE*)pixels, &bitmap);
    if (status != 0 || !bitmap) {
        LogMsgA(LOG_DIAGNOSTIC, "GDI+: GdipCreateBitmapFromScan0 failed (status %d) for %u x %u",
                status, width, height);
        return false;
    }
    // GDI+ reads the value through a pointer during the save, and the type given with it says it
    // is a LONG.
    LONG quality = JPEG_QUALITY;
    EncoderParameters parameters = {1, {{ENCODER_QUALITY, 1, ENCODER_PARAMETER_VALUE_TYPE_LONG,
                                         &quality}}};
    ArrayStream stream(out);
    status = saveImage(bitmap, &stream, &s_gdiplus.encoder, &parameters);
    disposeImage(bitmap);
    if (status != 0) {
        LogMsgA(LOG_DIAGNOSTIC, "GDI+: GdipSaveImageToStream failed (status %d)", status);
        return false;
    }
    return true;
}
