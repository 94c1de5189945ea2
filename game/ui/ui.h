// The game UI's calls that the client shell makes.
#pragma once

#include <cstdint>

struct LogQueue;
struct MainCliStartInfo;

// Starts the UI on the game thread with the log queue and the start record;
// 0 when it cannot start (it has then posted the quit event itself).
uint32_t UiInitialize(LogQueue* logQueue, const MainCliStartInfo* startInfo);
void UiCreateRoot();
void UiShutdown();
// The frame-rate cap; 0: none beyond the preference and the command line.
void UiSetFrameRate(uint32_t fps);
