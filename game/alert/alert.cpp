// The two ready-made alerts: a message with "OK" and a question with "Yes"
// and "No", each with a link to a web address, in a 600 x 200 native window.
#include "game/alert/alert.h"

#include "base/os/oswindow.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/gr/gr.h"
#include "game/alert/alertctl.h"
#include "game/const/const.h"

namespace {

const AlertTestHooks* s_hooks;

constexpr int WINDOW_WIDTH = 600;
constexpr int WINDOW_HEIGHT = 200;

// Embedded texts.
constexpr uint32_t TEXT_TITLE = 52;
constexpr uint32_t TEXT_YES = 53;
constexpr uint32_t TEXT_NO = 54;
constexpr uint32_t TEXT_OK = 55;

// Control ids: the click operation's answers.
constexpr uint32_t ID_LINK = 1;
constexpr uint32_t ID_YES = 2;  // "OK" too
constexpr uint32_t ID_NO = 3;

constexpr uint32_t FACE = 0xFFECE9D8;
constexpr uint32_t TEXT_COLOUR = 0xFF000000;
constexpr uint32_t LINK_COLOUR = 0xFF003399;
constexpr uint32_t LINK_HOVER_COLOUR = 0xFFFF3300;

class CAlert : public AlertWindow {
public:
    explicit CAlert(uint32_t urlId)
        : AlertWindow(ConstTxtEmbGetText(TEXT_TITLE), WINDOW_WIDTH, WINDOW_HEIGHT, true),
          m_yes(false),
          m_urlId(urlId) {}

    void OnClick(uint32_t id) override {
        switch (id) {
        case ID_LINK:
            OpenLink();
            break;
        case ID_YES:
            m_yes = true;
            Destroy();
            break;
        case ID_NO:
            Destroy();
            break;
        default:
            break;
        }
    }

    // The link's address as the window shows it; empty without a URL id.
    void GetAddress(char* out, unsigned chars) const {
        out[0] = 0;
        if (m_urlId == URL_ID_NONE)
            return;
        wchar_t wide[URL_CHARS];
        UrlGet(m_urlId, URL_CHARS, wide);
        unsigned i = 0;
        for (; i + 1 < chars && wide[i]; ++i)
            out[i] = wide[i] < 0x80 ? (char)wide[i] : '?';  // addresses are ASCII
        out[i] = 0;
    }

    // Runs the window until it is answered or no window remains.
    void Run() {
        if (s_hooks && s_hooks->opened)
            s_hooks->opened(this);
        while (GetHandle() && OsWindowPumpMessages(true)) {
        }
    }

    bool m_yes;  // "Yes" (or "OK") closed the window

private:
    void OpenLink() {
        // A full-screen game would hide the browser.
        void* mainWindow = nullptr;
        if (s_hooks && s_hooks->mainWindow)
            mainWindow = s_hooks->mainWindow();
        else if (GrDeviceHasDefault())
            mainWindow = GrDeviceGetWindow(nullptr);
        if (mainWindow)
            OsWindowMinimize(static_cast<OsWindowHandle>(mainWindow));
        if (!UrlOpen(m_urlId))
            LogMsgA(LOG_WARNING, "Alert: the shell did not open the address of URL id %u",
                    m_urlId);
    }

    uint32_t m_urlId;
};

// The text, the link and the question (when given) above the buttons.
void AddTexts(CAlert* alert, const char* text, const char* question) {
    const bool asks = question != nullptr;
    char address[URL_CHARS];
    alert->GetAddress(address, URL_CHARS);
    const int linkTop = asks ? 96 : 128;
    const int linkBottom = asks ? 128 : 144;
    AlertWindowAddControls(
        alert, new CAlertText(0, OsRect{16, 16, 584, linkTop}, ALERT_STYLE_WRAP, TEXT_COLOUR, text),
        nullptr);
    if (address[0])
        AlertWindowAddControls(alert,
                               new CAlertLink(ID_LINK, OsRect{16, linkTop, 584, linkBottom}, 0, 0,
                                              LINK_COLOUR, LINK_HOVER_COLOUR, address),
                               nullptr);
    if (asks)
        AlertWindowAddControls(
            alert, new CAlertText(0, OsRect{16, 128, 584, 144}, 0, TEXT_COLOUR, question), nullptr);
}

}  // namespace

void AlertSetTestHooks(const AlertTestHooks* hooks) {
    s_hooks = hooks;
}

void AlertShow(const char* text, uint32_t urlId) {
    AlertConfirm(text, urlId);
}

bool AlertConfirm(const char* text, uint32_t urlId) {
    if (!text)
        text = "";
    LogMsgA(LOG_DIAGNOSTIC, "Alert: %s", text);
    if (s_hooks && s_hooks->show) {
        s_hooks->show(text, urlId);
        return true;
    }
    CAlert alert(urlId);
    // The buttons first: the first tab stop takes the focus, so the confirm
    // key answers at once.
    AlertWindowAddControls(&alert, new CAlertFill(0, OsRect{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT}, FACE),
                           new CAlertButton(ID_YES, OsRect{262, 167, 338, 190}, ALERT_CTL_DEFAULT, 0,
                                            FACE, TEXT_COLOUR, ConstTxtEmbGetText(TEXT_OK)),
                           nullptr);
    AddTexts(&alert, text, nullptr);
    alert.Run();
    return alert.m_yes;
}

bool AlertAsk(const char* text, const char* question, uint32_t urlId) {
    if (!text)
        text = "";
    if (!question)
        question = "";
    LogMsgA(LOG_DIAGNOSTIC, "Alert: %s %s", text, question);
    if (s_hooks && s_hooks->ask)
        return s_hooks->ask(text, question, urlId);
    CAlert alert(urlId);
    AlertWindowAddControls(&alert, new CAlertFill(0, OsRect{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT}, FACE),
                           new CAlertButton(ID_YES, OsRect{220, 167, 296, 190}, ALERT_CTL_DEFAULT, 0,
                                            FACE, TEXT_COLOUR, ConstTxtEmbGetText(TEXT_YES)),
                           new CAlertButton(ID_NO, OsRect{304, 167, 380, 190}, 0, 0, FACE,
                                            TEXT_COLOUR, ConstTxtEmbGetText(TEXT_NO)),
                           nullptr);
    AddTexts(&alert, text, question);
    alert.Run();
    return alert.m_yes;
}
