// Shared by the install folder's tests.
#pragma once

#include <string>
#include <windows.h>
#include <aclapi.h>

namespace installtest {

// The access rights the file's list grants Everyone (0 when none).
inline DWORD EveryoneRights(const std::wstring& path) {
    // dacl will point into the memory of descriptor, so only descriptor is freed, and only after
    // the loop has read the entries.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 0;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    DWORD rights = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // Only allow entries count. The masks of several entries for Everyone are combined, while
        // deny entries and other accounts are passed over.
        if (GetAce(dacl, i, (void**)&ace) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(&ace->SidStart, everyone))
            rights |= ace->Mask;
    }
    FreeSid(everyone);
    LocalFree(descriptor);
    return rights;
}

// Everyone may read and run the file, and change nothing.
inline bool EveryoneMayOnlyReadAndRun(const std::wstring& path) {
    const DWORD rights = EveryoneRights(path);
    const DWORD changes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                          FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                          GENERIC_WRITE | GENERIC_ALL;
    const DWORD wanted = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // Each wanted bit must be present and no changing bit may be. The wanted rights together are
    // 0x1200A9, so exactly that mask passes, while full access (0x1F01FF) fails because it
    // includes FILE_WRITE_DATA.
    return (rights & wanted) == wanted && !(rights & changes);
}

}  // namespace installtest
