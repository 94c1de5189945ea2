// The form reader over hostile files: a form file is loaded into a fresh
// frame system, every form it named is applied to a window whose children
// carry the control names the file uses (and a few child codes), and the
// tree is laid out on screens of two sizes. No file may fail an assertion,
// step outside its buffers, invoke undefined behaviour, leak (memory or
// graphics objects) or make the layout run without end.
//
// Input: the form file's bytes (UTF-16 with either mark, or code-page text).
#include <string>
#include <vector>

#include "base/os/host/hostfile.h"
#include "base/services/profile.h"
#include "engine/frame/frame_int.h"
#include "testsupport/fakegr.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

int WindowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// The sections of the file and each one's keys, as the profile reads them.
std::vector<std::pair<std::wstring, std::vector<std::wstring>>> Names(const wchar_t* path) {
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> names;
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, path)) {
        HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        while (const wchar_t* section = ProfileSectionEnumNext(sections))
            names.push_back({section, {}});
        HandleClose(sections);
        for (auto& [section, keys] : names) {
            HProfKeyEnum keyEnum = ProfileKeyEnumCreate(profile, section.c_str());
            while (const wchar_t* key = ProfileKeyEnumNext(keyEnum))
                keys.push_back(key);
            HandleClose(keyEnum);
        }
    }
    HandleClose(profile);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HostFileClearAll();
    HostFileSet(L"forms.ini", data, size);
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    Frame* root = IFrameCreateRoot();
    FrameLoadForms(L"forms.ini");

    const auto names = Names(L"forms.ini");
    std::vector<uint32_t> windows;
    uint32_t code = 1;
    for (const auto& [section, keys] : names) {
        if (windows.size() >= 16)
            break;
        const uint32_t window = FrameCreate(0, 0, code++, WindowProc, nullptr, nullptr);
        FrameSetRect(window, {(float)(code * 7 % 300), (float)(code * 13 % 200)}, {400, 300});
        uint32_t childCode = 0;
        for (const std::wstring& key : keys) {
            if (childCode >= 32)
                break;
            FrameCreate(window, 0, childCode++, WindowProc, nullptr, key.c_str());
        }
        FrameApplyForm(window, section.c_str());
        windows.push_back(window);
    }
    FrameLayoutPass();
    IFrameSetScreenMetrics({792, 594}, 1.3f);
    IFrameRelayoutAll();
    FrameLayoutPass();
    for (uint32_t window : windows)
        FrameGetPreferredSize(window);

    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
    IFrameFormReset();
    HostFileClearAll();
    // The destroyed tree holds no graphics object (cursor images, quads,
    // text models). The fake's call record is emptied: it would otherwise
    // grow by every run's calls, and libFuzzer, seeing more allocations than
    // frees, would run a whole leak check after nearly every run.
    FUZZ_CHECK(vhtest::FakeGrLiveObjects() == 0);
    vhtest::FakeGrReset();
    return 0;
}
