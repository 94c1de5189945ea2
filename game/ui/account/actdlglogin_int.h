// The login dialog's seams for the tests, apart from the frame headers.
#pragma once

#include <cstdint>

// The network diagnostic and the registry territory (null slots: the
// system's own).
struct ActDlgLoginTestHooks {
    int (*runDiag)(const wchar_t* logPath);
    int32_t (*registryTerritory)();
};
void ActDlgLoginSetTestHooks(const ActDlgLoginTestHooks* hooks);
