// The INI profile parser over hostile files held in memory: no text may make
// it fail an assertion, step outside its buffers, invoke undefined behaviour
// or leak. Every section, key and value it reports is read to its end and
// through each getter; the profile is then saved, and the saved file parsed
// and read the same way. (The saved file need not give back every name: a
// key name is written as it stands, so one that begins with ";" comes back
// as a comment; see corpus/profile/key_after_section_bracket.)
//
// Input: the file's bytes (UTF-16 with either mark, or code-page text); a
// 0x01 0x01 pair splits off a second file added after the first.
#include <string>
#include <vector>

#include "base/os/host/hostfile.h"
#include "base/services/profile.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

volatile size_t g_sink;

void Read(const wchar_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    g_sink = g_sink + n;
}

// Sections, then each section's keys, in order; the values of each key
// through every getter.
std::vector<std::wstring> Contents(HProfile profile) {
    std::vector<std::wstring> names;
    std::vector<std::wstring> sections;
    HProfSectionEnum sectionEnum = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sectionEnum)) {
        Read(section);
        sections.push_back(section);
    }
    HandleClose(sectionEnum);
    for (const std::wstring& section : sections) {
        names.push_back(L"[" + section);
        HProfKeyEnum keyEnum = ProfileKeyEnumCreate(profile, section.c_str());
        while (const wchar_t* key = ProfileKeyEnumNext(keyEnum)) {
            Read(key);
            names.push_back(key);
            // Every value of the key and the first index past them (an
            // empty or missing value), each through every getter; indexes
            // beyond that one would only repeat the missing value's paths.
            static const wchar_t MISSING[] = L"";
            for (unsigned index = 0; index < 4; ++index) {
                const wchar_t* value = ProfileGetString(profile, section.c_str(), key, MISSING, index);
                Read(value);
                ProfileGetInt(profile, section.c_str(), key, -1, index);
                ProfileGetUnsigned(profile, section.c_str(), key, 1, index);
                ProfileGetFloat(profile, section.c_str(), key, 0.5f, index);
                if (value == MISSING)
                    break;
            }
        }
        HandleClose(keyEnum);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One handle stays open for the run: the handle table gives its record
    // blocks back whenever the last handle closes, and taking a fresh block
    // for every input (each page faulted in under the sanitizer) cost more
    // than the parse itself.
    static const HProfile s_keepTable = ProfileCreate();
    (void)s_keepTable;
    size_t split = size;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 1 && data[i + 1] == 1) {
            split = i;
            break;
        }
    }
    HostFileClearAll();
    HostFileSet(L"first.ini", data, split);
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, L"first.ini");
    if (split < size) {
        HostFileSet(L"second.ini", data + split + 2, size - split - 2);
        ProfileAddFile(profile, L"second.ini");
    }
    Contents(profile);

    FUZZ_CHECK(ProfileSave(profile, L"saved.ini"));
    HProfile again = ProfileCreate();
    FUZZ_CHECK(ProfileAddFile(again, L"saved.ini"));
    Contents(again);
    HandleClose(again);
    HandleClose(profile);
    HostFileClearAll();
    return 0;
}
