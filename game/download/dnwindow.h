// The local archive's native progress windows, shown before the game UI
// exists: "Repairing data archive..." while the archive checks itself on
// opening, and "Installing data archive..." while install discs fill it.
// 512 x 360, titled with the product name: the splash picture, the caption,
// a progress bar of 0..4096 and, when installing, a warning. The player may
// close the window, which cancels what it shows (where that can stop).
// Game thread.
#pragma once

#include <cstdint>

class AlertWindow;

enum DownloadWindowKind : uint32_t {
    DOWNLOAD_WINDOW_REPAIR = 0,
    DOWNLOAD_WINDOW_INSTALL = 1,
};

// The bar's control id in each window.
constexpr uint32_t DOWNLOAD_REPAIR_BAR_ID = 1;
constexpr uint32_t DOWNLOAD_INSTALL_BAR_ID = 2;
constexpr int DOWNLOAD_WINDOW_WIDTH = 512;
constexpr int DOWNLOAD_WINDOW_HEIGHT = 360;

// Opens the window of the kind (closing one that is open).
void DownloadWindowOpen(DownloadWindowKind kind);
// Sets the bar (0..4096, capped), paints the window and serves the waiting
// messages. False when the player closed the window (or none is open).
bool DownloadWindowSetBar(uint32_t value);
// Closes the window if it is open.
void DownloadWindowClose();
// The open window, null when none is or the player closed it. For tests.
AlertWindow* DownloadWindowGet();
