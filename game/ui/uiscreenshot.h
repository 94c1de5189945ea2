// Screenshots of the root frame's key.
#pragma once

// Prepares a screenshot of the next drawn frame (keepUi: with the UI); the
// root frame then waits for FRAME_MSG_POST_RENDER and calls
// UiScreenshotComplete.
void UiScreenshotPrepare(bool keepUi);
void UiScreenshotComplete();
