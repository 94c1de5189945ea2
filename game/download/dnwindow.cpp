/*
 * Keeps at most one native progress window and its bar's control id. DownloadWindowOpen builds it
 * from a row of KINDS, DownloadWindowSetBar updates it through that id, and DownloadWindowClose
 * frees it. No message loop runs here: waiting messages are served only on opening and on setting
 * the bar, so the window answers the player as often as the caller reports progress.
 */
#include "game/download/dnwindow.h"

#include <memory>

#include "base/os/oswindow.h"
#include "game/alert/alertctl.h"
#include "game/const/const.h"

namespace {

constexpr uint32_t TEXT_TITLE = 52;  // the product name, as the alerts show it

constexpr uint32_t BACKGROUND = 0xFF101418;
constexpr uint32_t CAPTION_COLOUR = 0xFFE8E0C8;
constexpr uint32_t WARNING_COLOUR = 0xFFB0A890;
constexpr uint32_t BAR_FRAME_COLOUR = 0xFF807860;
constexpr uint32_t BAR_COLOUR = 0xFFC8A040;

constexpr int BAR_LEFT = 48;
constexpr int BAR_TOP = 208;
constexpr int BAR_RIGHT = DOWNLOAD_WINDOW_WIDTH - 48;
constexpr int BAR_BOTTOM = 232;

struct Kind {
    const char* caption;
    const char* warning;  // null: none
    uint32_t barId;
};
// Row 0 is repair and row 1 install; DownloadWindowOpen picks by that position.
const Kind KINDS[] = {
    {"Repairing data archive...", nullptr, DOWNLOAD_REPAIR_BAR_ID},
    {"Installing data archive...", "Disable virus scanner if you experience installation issues.",
     DOWNLOAD_INSTALL_BAR_ID},
};

std::unique_ptr<AlertWindow> s_window;
uint32_t s_barId;

}  // namespace

void DownloadWindowOpen(DownloadWindowKind kind) {
    // The old window goes first; the reset below alone would build the new one while the old still
    // stands.
    DownloadWindowClose();
    const Kind& k = KINDS[kind == DOWNLOAD_WINDOW_INSTALL ? 1 : 0];
    s_window.reset(new AlertWindow(ConstTxtEmbGetText(TEXT_TITLE), DOWNLOAD_WINDOW_WIDTH,
                                   DOWNLOAD_WINDOW_HEIGHT, true));
    s_barId = k.barId;
    AlertWindow* w = s_window.get();
    AlertWindowAddControls(
        w, new CAlertFill(0, OsRect{0, 0, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT}, BACKGROUND),
        new CAlertPicture(0, OsRect{0, 0, DOWNLOAD_WINDOW_WIDTH, 128}, AlertPictureGet(ALERT_PICTURE_SPLASH)),
        new CAlertText(0, OsRect{16, 160, DOWNLOAD_WINDOW_WIDTH - 16, 192}, ALERT_STYLE_CENTRED | ALERT_STYLE_SIZE_18,
                       CAPTION_COLOUR, k.caption),
        new CAlertFrame(0, OsRect{BAR_LEFT - 2, BAR_TOP - 2, BAR_RIGHT + 2, BAR_BOTTOM + 2}, BAR_FRAME_COLOUR),
        new CAlertProgress(k.barId, OsRect{BAR_LEFT, BAR_TOP, BAR_RIGHT, BAR_BOTTOM}, BAR_COLOUR), nullptr);
    if (k.warning)
        AlertWindowAddControls(w,
                               new CAlertText(0, OsRect{16, 280, DOWNLOAD_WINDOW_WIDTH - 16, 320},
                                              ALERT_STYLE_CENTRED | ALERT_STYLE_WRAP, WARNING_COLOUR,
                                              k.warning),
                               nullptr);
    w->Redraw();
    OsWindowPumpPending();
}

bool DownloadWindowSetBar(uint32_t value) {
    if (!DownloadWindowGet())
        return false;
    if (value > ALERT_PROGRESS_FULL)
        value = ALERT_PROGRESS_FULL;
    AlertWindowSetControlValue(s_window.get(), s_barId, &value, sizeof(value));
    s_window->Redraw();
    OsWindowPumpPending();
    // The messages just served may include the player closing the window, so the handle is looked
    // at again.
    return DownloadWindowGet() != nullptr;
}

void DownloadWindowClose() {
    s_window.reset();
}

// The object outlives its native handle: once the player closes the window this returns null,
// though s_window keeps the object until the next open or close. The pointer is borrowed and ends
// with that object.
AlertWindow* DownloadWindowGet() {
    return s_window && s_window->GetHandle() ? s_window.get() : nullptr;
}
