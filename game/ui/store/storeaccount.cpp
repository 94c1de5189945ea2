// The store's account pages and its confirmation page.
#include "game/ui/store/storeaccount.h"

#include <cstring>
#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeformctl.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "net/gamelib/gmname.h"
#include "net/services/qloencrypt.h"

namespace {

// Four store pages built as frame instances: one to link an existing account or choose a new one,
// two that collect the new account's data, and one that confirms a purchase. The three form pages
// judge their fields again as change notifications come in and send the parent notification 6,
// whose parameter is non-null once the page is complete. The parent then pulls the data by sending
// a fill message with a record, which the page procs route to OnCode before the normal instance
// dispatch. Field contents live in the child controls; the pages themselves keep little more than
// completeness bits. The confirmation page works the other way round: it shows what a purchase
// reply brings and reports which button was clicked.
constexpr uint32_t STORE_TEXT_LINK = 34850;
constexpr uint32_t STORE_TEXT_LINK_LOGIN = 34852;
constexpr uint32_t STORE_TEXT_LINK_CREATE = 34851;
constexpr uint32_t STORE_PICTURE_LINK = 200561;
constexpr uint32_t STORE_TEXT_DAY = 4;
constexpr uint32_t STORE_TEXT_CONFIRM_SHOP = 38394;
constexpr uint32_t STORE_TEXT_CONFIRM_CLOSE = 38393;
constexpr uint32_t STORE_FIRST_BIRTH_YEAR = 1900;
constexpr uint32_t STORE_MIN_AGE = 13;
// Leaves room beyond the 18 characters the phone field accepts; Phone adds one more for the
// terminator.
constexpr uint32_t STORE_PHONE_READ_CHARS = 20;
// Larger than the email field's limit of 50 characters, so a full field fits with its terminator.
constexpr uint32_t STORE_EMAIL_CHARS = 64;

uint32_t StoreLinkChild(uint32_t page, uint32_t code) {
    return FrameGetChild(page, code);
}

// Creates the page's child 0. The layouts fetch it through their own BACKGROUND child codes and
// stretch it over the client area, so those constants have to match the 0 used here.
void StoreBackground(uint32_t page) {
    const uint32_t background = FrameCreate(page, 0x300, 0, FrameDefProc, nullptr, nullptr);
    FrameSubclass(background, UiCtlHighlightProc, 0);
    FrameSetMouseFlags(background, 0, ~0u);
}

// The notice line takes its text id by value inside the create parameter, not as a pointer to it.
void StoreMarker(uint32_t page, uint32_t code, uint32_t textId) {
    FrameCreate(page, 0x300, code, StoreNoticeLineProc, (void*)(uintptr_t)textId, nullptr);
}

// The message carries only a flag: a non-null parameter means the entry is still missing, null
// means it is fulfilled.
void StoreSetMarker(uint32_t page, uint32_t code, bool missing) {
    FrameSendMessage(FrameGetChild(page, code), STORE_NOTICE_MSG_SET, missing ? (void*)1 : nullptr, nullptr);
}

// A child that does not exist (frame 0) counts as not checked.
bool StoreChecked(uint32_t button) {
    return button && CtlBtnIsChecked(button) != 0;
}

// --- The link page ---------------------------------------------------------------

// The login record's arrays and the server's fields hold the texts with
// their terminators.
const StoreFormEdit s_storeLinkEdits[] = {
    {STORE_LINK_CHILD_NAME, 0, STORE_LOGIN_NAME_CHARS - 1, 34877},
    {STORE_LINK_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, STORE_LOGIN_PASSWORD_CHARS - 1, 172},
};

// The two choices decide whether the name and password fields can be used. Notification 7 tells
// the parent which choice was made (non-null for login, null for create); notification 6 tells it
// whether both fields have text.
class StoreLinkPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        StoreBackground(frameId);
        StoreMakeText(frameId, 0x300, STORE_LINK_CHILD_TEXT, STORE_TEXT_LINK);
        FrameCreate(frameId, 0x40300, STORE_LINK_CHILD_LOGIN, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_LINK_LOGIN)), nullptr);
        FrameCreate(frameId, 0x40300, STORE_LINK_CHILD_CREATE, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_LINK_CREATE)), nullptr);
        for (const StoreFormEdit& e : s_storeLinkEdits)
            StoreMakeEdit(frameId, e, 0x302);
        // No choice is made yet, so the fields start disabled, the same state as after choosing to
        // create an account.
        SetFields(false);
        const uint32_t picture = FrameCreate(frameId, 0x300, STORE_LINK_CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
        // Without a material the picture frame stays empty, but it still exists and OnLayout still
        // reserves its 128 units.
        if (const HGrMaterial material = StoreCreatePictureMaterial(STORE_PICTURE_LINK, nullptr)) {
            CtlImageRecord record = {material, {1, 1}, {0, 0}, {256, 128}};
            FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
            // The page keeps no handle to the material: it gives up its own as soon as the image
            // message has been sent.
            HandleClose(material);
        }
        // This broadcast comes back through OnCode, so its id has to be at least FRAME_MSG_EX for
        // StoreLinkPageProc to pass it there.
        FrameRegisterBroadcast(frameId, STORE_MSG_ACCOUNT_SHOWN);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        switch (n.childCode) {
        case STORE_LINK_CHILD_LOGIN:
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) {
                SetFields(true);
                // The focus goes to the edit inside the labelled field, not to the field's outer
                // frame. SetFields has to come first so that the field is enabled by then.
                FrameSetFocus(StoreEditOf(Child(STORE_LINK_CHILD_NAME)));
                FrameNotifyParent(frameId, 7, (void*)1, nullptr);
                // Sent after notification 7: the fields may still hold text from before, so the
                // parent needs the completeness again once it knows that login was chosen.
                Validate();
            }
            break;
        case STORE_LINK_CHILD_CREATE:
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) {
                SetFields(false);
                DropFocus();
                // No notification 6 follows here: creating an account does not depend on the two
                // login fields.
                FrameNotifyParent(frameId, 7, nullptr, nullptr);
            }
            break;
        case STORE_LINK_CHILD_NAME:
        case STORE_LINK_CHILD_PASSWORD:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Validate();
            break;
        default:
            break;
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        FrameSetRect(Child(STORE_LINK_CHILD_BACKGROUND), {0, 0}, {w, h});
        // The stack begins at the client height and its y falls with the rows, so the first row
        // placed has the highest y. Half a text height is the spacing unit.
        StoreStack stack = {w, h, StoreHalfTextHeight(frameId)};
        const uint32_t picture = Child(STORE_LINK_CHILD_PICTURE);
        // The picture is 256 wide and centred. With w = 300 it starts at 22; with w = 200 it
        // starts at 0 and is cut to a width of 200.
        const float left = w > 256 ? (w - 256) * 0.5f : 0.0f;
        FrameSetRect(picture, {left, h - 128}, {w < 256 ? w : 256, 128});
        // Rows go below the picture: its 128 units and one spacing unit are taken off before the
        // first row is placed.
        stack.y -= 128 + stack.t;
        stack.Row(Child(STORE_LINK_CHILD_TEXT));
        const uint32_t choices[2] = {Child(STORE_LINK_CHILD_LOGIN), Child(STORE_LINK_CHILD_CREATE)};
        stack.Row(choices, 2);
        stack.Row(Child(STORE_LINK_CHILD_NAME));
        stack.Row(Child(STORE_LINK_CHILD_PASSWORD));
    }

    // Returns 1 for a handled message, which ends the dispatch in StoreLinkPageProc; 0 lets the
    // message go on to the normal instance handling. For the fill message, out points to the
    // record to be written.
    int OnCode(uint32_t msgId, void* out) {
        switch (msgId) {
        case STORE_LINK_MSG_CLEAR:
            ClearPassword();
            return 1;
        case STORE_LINK_MSG_FILL:
            if (auto* record = static_cast<StoreLoginRecord*>(out)) {
                StoreFieldInto(StoreEditOf(Child(STORE_LINK_CHILD_NAME)), record->name);
                StoreFieldInto(StoreEditOf(Child(STORE_LINK_CHILD_PASSWORD)), record->password);
            }
            // A submitted password is not kept.
            ClearPassword();
            // With the password field now empty the page is no longer complete, and the parent has
            // to hear of it. This also happens when no record was given.
            Validate();
            return 1;
        // Brings the fields back in line with the checked choice when the account pages are shown.
        // Create is tested first, and with neither choice checked nothing changes.
        case STORE_MSG_ACCOUNT_SHOWN:
            if (StoreChecked(Child(STORE_LINK_CHILD_CREATE))) {
                SetFields(false);
                DropFocus();
            } else if (StoreChecked(Child(STORE_LINK_CHILD_LOGIN))) {
                SetFields(true);
                Validate();
            }
            return 1;
        default:
            return 0;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return StoreLinkChild(frameId, code); }
    void ClearPassword() {
        if (const uint32_t edit = StoreEditOf(Child(STORE_LINK_CHILD_PASSWORD)))
            CtlEditSetText(edit, L"");
    }
    // The focus may sit on a field's outer frame or on the edit inside it, so both are compared.
    // If it is in one of the two fields it moves to the page, so that a disabled field does not
    // keep the keyboard. Focus elsewhere is left alone.
    void DropFocus() {
        const uint32_t focus = FrameGetFocus();
        for (uint32_t code : {STORE_LINK_CHILD_NAME, STORE_LINK_CHILD_PASSWORD})
            if (focus && (focus == Child(code) || focus == StoreEditOf(Child(code))))
                FrameSetFocus(frameId);
    }
    // Enables or disables both fields and colours their labels to match. The colour is a local
    // passed by address, so the label has to read it before the message call returns.
    void SetFields(bool enabled) {
        const GrColor colour = {enabled ? STORE_LINK_LABEL_ENABLED : STORE_LINK_LABEL_DISABLED};
        for (uint32_t code : {STORE_LINK_CHILD_NAME, STORE_LINK_CHILD_PASSWORD}) {
            FrameEnable(Child(code), enabled ? 1 : 0);
            FrameSendMessage(Child(code), UI_CTL_LABEL_EDIT_MSG_SET_LABEL_COLOR, const_cast<GrColor*>(&colour),
                             nullptr);
        }
    }
    // Only asks whether both fields have text; whether the name and password are right is not
    // decided here.
    void Validate() {
        const bool complete = StoreFieldChars(StoreEditOf(Child(STORE_LINK_CHILD_NAME))) &&
                              StoreFieldChars(StoreEditOf(Child(STORE_LINK_CHILD_PASSWORD)));
        FrameNotifyParent(frameId, 6, complete ? (void*)1 : nullptr, nullptr);
    }
};

// --- The personal-data page ---------------------------------------------------------

// Each field holds no more than the record's array and the server's field
// take with their terminators.
const StoreFormEdit s_storeNewEdits[] = {
    {STORE_NEW_CHILD_FIRST_NAME, CTL_EDIT_STYLE_ENABLE_IME, 27, 34867},
    {STORE_NEW_CHILD_SECOND_NAME, CTL_EDIT_STYLE_ENABLE_IME, 27, 34868},
    {STORE_NEW_CHILD_STREET, CTL_EDIT_STYLE_ENABLE_IME, 31, 34872},
    {STORE_NEW_CHILD_STREET2, CTL_EDIT_STYLE_ENABLE_IME, 31, 1},
    {STORE_NEW_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 27, 36095},
    {STORE_NEW_CHILD_POSTAL, 0, 11, 34887},
    {STORE_NEW_CHILD_REGION, CTL_EDIT_STYLE_ENABLE_IME, 31, 40399},
    {STORE_NEW_CHILD_PHONE, 0, 18, 34874},
    {STORE_NEW_CHILD_EMAIL, 0, 50, 34876},
};

// One static text of a form: the child code, the text id and the frame styles to create it with.
struct StoreLabel {
    uint32_t code, text, styles;
};
// The bare codes 17 to 21 are used again as numbers in OnLayout, which puts each label in the row
// it belongs to. Change a code in both places.
const StoreLabel s_storeNewLabels[] = {
    {17, 36097, 0x8300}, {18, 34871, 0x8300}, {19, 40398, 0x300},
    {20, 34873, 0x300},  {21, 34875, 0x8300}, {STORE_NEW_CHILD_STATE_LABEL, 36096, 0x8301},
};
// In the order of the page's bits and of the marker child codes: names, birth date, address,
// phone, email.
const uint32_t s_storeNewMarkerTexts[5] = {41043, 44248, 41046, 41045, 41044};

// Five groups of entries each own one bit in m_bits and one marker. A change notification
// recomputes the bit of its group, then Markers updates the notice lines and tells the parent
// whether the page is complete.
class StoreCreateNewPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        StoreBackground(frameId);
        const uint32_t country = StoreMakeList(frameId, 0x1300, STORE_NEW_CHILD_COUNTRY);
        StoreFillCountryList(country, false, 0, 0);
        StoreAddMonths(StoreMakeList(frameId, 0x1300, STORE_NEW_CHILD_MONTH));
        const uint32_t days = StoreMakeList(frameId, 0x1300, STORE_NEW_CHILD_DAY);
        // Each item's value is the day itself, starting at 1, which leaves 0 to mean that nothing
        // is selected, as AgeOk expects. The list is the same for all months.
        for (uint32_t day = 1; day <= 31; ++day)
            CtlDropListAddItem(days, TextEncode(STORE_TEXT_DAY, {{TEXT_PARAM_NUM1, day}}), day);
        const uint32_t years = StoreMakeList(frameId, 0x1300, STORE_NEW_CHILD_YEAR);
        uint32_t year = 0, month = 0, day = 0;
        StoreToday(&year, &month, &day);
        // Offers only years in which the age of 13 can be reached this year: if the current year
        // is 2020, the last one is 2007, since 2007 + 13 = 2020. Month and day are left to AgeOk.
        for (uint32_t y = STORE_FIRST_BIRTH_YEAR; y + STORE_MIN_AGE <= year; ++y)
            StoreAddLiteral(years, y);
        StoreFillCountryList(StoreMakeList(frameId, 0x1301, STORE_NEW_CHILD_STATE), true, 0, 1);
        FrameCreate(frameId, 0x40300, STORE_NEW_CHILD_CHOICE1, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(420)),
                    nullptr);
        FrameCreate(frameId, 0x40300, STORE_NEW_CHILD_CHOICE2, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(421)),
                    nullptr);
        for (const StoreFormEdit& e : s_storeNewEdits)
            StoreMakeEdit(frameId, e, e.code == STORE_NEW_CHILD_REGION ? 0x301 : 0x300);
        for (const StoreLabel& l : s_storeNewLabels)
            StoreMakeText(frameId, l.styles, l.code, l.text);
        for (uint32_t i = 0; i < 5; ++i)
            StoreMarker(frameId, STORE_NEW_CHILD_MARKER_FIRST + i, s_storeNewMarkerTexts[i]);
        FrameRegisterBroadcast(frameId, FRAME_MSG_EVENT_MESSAGE);
        FrameRegisterBroadcast(frameId, FRAME_MSG_LANGUAGE);
        // No bit is set yet, so this marks all five groups as missing and gives the parent a first
        // "not complete".
        Markers();
    }
    // Only a value of 1 counts as enabling. The state and region fields are then shown or hidden
    // again to fit the chosen country.
    void OnEnable(void* data) override {
        if ((uintptr_t)data == 1) {
            Visibility();
            FrameInvalidateLayout(frameId);
        }
    }
    // Fills the lists again for the new language and hands over the remembered codes, so that the
    // user's choice is not dropped with the old items.
    void OnLanguage(void*) override {
        if (m_country)
            StoreFillCountryList(Child(STORE_NEW_CHILD_COUNTRY), false, m_country, 1);
        if (m_state)
            StoreFillCountryList(Child(STORE_NEW_CHILD_STATE), true, m_state, 1);
        else
            StoreSelect(Child(STORE_NEW_CHILD_STATE), 1);
        FrameInvalidateLayout(frameId);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        // Lists and edits both report a change as 6. m_writing drops the notification that Phone
        // causes when it writes its own cleaned text back, which would otherwise run Phone again
        // from inside itself.
        if (n.notifyId != 6 || m_writing)
            return;
        switch (n.childCode) {
        case STORE_NEW_CHILD_FIRST_NAME:
        case STORE_NEW_CHILD_SECOND_NAME:
            Set(STORE_NEW_BIT_NAMES, Field(STORE_NEW_CHILD_FIRST_NAME) && Field(STORE_NEW_CHILD_SECOND_NAME));
            break;
        case STORE_NEW_CHILD_MONTH:
        case STORE_NEW_CHILD_DAY:
        case STORE_NEW_CHILD_YEAR:
            Set(STORE_NEW_BIT_AGE, AgeOk());
            Address();
            break;
        case STORE_NEW_CHILD_COUNTRY:
            m_country = StoreSelectedValue(Child(STORE_NEW_CHILD_COUNTRY));
            // m_country has to be stored before this: Visibility and Address both work from the
            // stored codes, not from the lists. The layout is invalidated because rows may have
            // appeared or gone.
            Visibility();
            FrameInvalidateLayout(frameId);
            Address();
            break;
        case STORE_NEW_CHILD_STATE:
            m_state = StoreSelectedValue(Child(STORE_NEW_CHILD_STATE));
            Visibility();
            FrameInvalidateLayout(frameId);
            Address();
            break;
        case STORE_NEW_CHILD_STREET:
        case STORE_NEW_CHILD_STREET2:
        case STORE_NEW_CHILD_CITY:
        case STORE_NEW_CHILD_POSTAL:
        case STORE_NEW_CHILD_REGION:
            Address();
            break;
        case STORE_NEW_CHILD_PHONE:
            Phone();
            break;
        case STORE_NEW_CHILD_EMAIL: {
            wchar_t email[STORE_EMAIL_CHARS], checked[STORE_EMAIL_CHARS];
            StoreFieldInto(Edit(STORE_NEW_CHILD_EMAIL), email);
            // Only the result of the validation counts here; Fill later copies the text as it
            // stands in the field, not the checked copy.
            Set(STORE_NEW_BIT_EMAIL, GmEmailValidate(checked, email, STORE_EMAIL_CHARS, 0) == GM_RESULT_OK);
            break;
        }
        default:
            return;
        }
        Markers();
    }
    // Places the rows from the client height downwards. A group's marker sits in the row of the
    // entry it speaks of; the address marker is beside the street, though it also covers city,
    // postal code, region and country.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        FrameSetRect(Child(STORE_NEW_CHILD_BACKGROUND), {0, 0}, {w, h});
        StoreStack stack = {w, h, StoreHalfTextHeight(frameId)};
        const uint32_t names[3] = {Child(STORE_NEW_CHILD_FIRST_NAME), Child(STORE_NEW_CHILD_SECOND_NAME),
                                   Child(STORE_NEW_CHILD_MARKER_FIRST)};
        stack.Row(names, 3);
        const uint32_t birth[5] = {Child(18), Child(STORE_NEW_CHILD_MONTH), Child(STORE_NEW_CHILD_DAY),
                                   Child(STORE_NEW_CHILD_YEAR), Child(STORE_NEW_CHILD_MARKER_FIRST + 1)};
        stack.Row(birth, 5);
        const uint32_t choice[3] = {Child(19), Child(STORE_NEW_CHILD_CHOICE1), Child(STORE_NEW_CHILD_CHOICE2)};
        stack.Row(choice, 3);
        const uint32_t street[2] = {Child(STORE_NEW_CHILD_STREET), Child(STORE_NEW_CHILD_MARKER_FIRST + 2)};
        stack.Row(street, 2);
        stack.Row(Child(STORE_NEW_CHILD_STREET2));
        const uint32_t country[2] = {Child(17), Child(STORE_NEW_CHILD_COUNTRY)};
        stack.Row(country, 2);
        const uint32_t state[2] = {Child(STORE_NEW_CHILD_STATE_LABEL), Child(STORE_NEW_CHILD_STATE)};
        stack.Row(state, 2);
        stack.Row(Child(STORE_NEW_CHILD_REGION));
        const uint32_t city[2] = {Child(STORE_NEW_CHILD_CITY), Child(STORE_NEW_CHILD_POSTAL)};
        stack.Row(city, 2);
        const uint32_t phone[3] = {Child(20), Child(STORE_NEW_CHILD_PHONE), Child(STORE_NEW_CHILD_MARKER_FIRST + 3)};
        stack.Row(phone, 3);
        const uint32_t email[3] = {Child(21), Child(STORE_NEW_CHILD_EMAIL), Child(STORE_NEW_CHILD_MARKER_FIRST + 4)};
        stack.Row(email, 3);
    }

    // The caller can read the bits at any time. Filling does not look at them, so a caller that
    // needs complete data has to check them itself.
    int OnCode(uint32_t msgId, void* out) {
        switch (msgId) {
        case STORE_ACCOUNT_MSG_FILL:
            Fill(static_cast<StoreAccountRecord*>(out));
            return 1;
        case STORE_ACCOUNT_MSG_GET_BITS:
            if (out)
                *static_cast<uint32_t*>(out) = m_bits;
            return 1;
        default:
            return 0;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Edit(uint32_t code) const { return StoreEditOf(Child(code)); }
    bool Field(uint32_t code) const { return StoreFieldChars(Edit(code)) != 0; }
    // The free region text is wanted only for the US with the "other" state chosen. Visibility,
    // Address and Fill all ask here, so that the field is shown, required and copied under the
    // same condition.
    bool RegionShown() const { return m_country == STORE_CODE_US && m_state == STORE_CODE_OTHER; }
    void Set(uint32_t bit, bool on) { m_bits = on ? m_bits | bit : m_bits & ~bit; }
    // Shows the state list and its label for the US only. Callers invalidate the layout
    // afterwards.
    void Visibility() {
        const bool us = m_country == STORE_CODE_US;
        StoreShow(Child(STORE_NEW_CHILD_STATE), us);
        StoreShow(Child(STORE_NEW_CHILD_STATE_LABEL), us);
        StoreShow(Child(STORE_NEW_CHILD_REGION), RegionShown());
    }
    // A date with any part unselected (value 0) fails at once. Today's date is read anew on each
    // call, so the answer does not depend on when the page was created.
    bool AgeOk() const {
        const uint32_t y = StoreSelectedValue(Child(STORE_NEW_CHILD_YEAR));
        const uint32_t m = StoreSelectedValue(Child(STORE_NEW_CHILD_MONTH));
        const uint32_t d = StoreSelectedValue(Child(STORE_NEW_CHILD_DAY));
        if (!y || !m || !d)
            return false;
        uint32_t year = 0, month = 0, day = 0;
        StoreToday(&year, &month, &day);
        return StoreAgeAllowed(year, month, day, y, m, d);
    }
    // Street, city, postal code and a real country are required, and the region text while it is
    // shown. The second street line is optional and has no part in the result.
    void Address() {
        const bool ok = Field(STORE_NEW_CHILD_STREET) && Field(STORE_NEW_CHILD_CITY) && Field(STORE_NEW_CHILD_POSTAL) &&
                        (!RegionShown() || Field(STORE_NEW_CHILD_REGION)) && m_country && m_country != STORE_CODE_NONE;
        Set(STORE_NEW_BIT_ADDRESS, ok);
    }
    // Cleans the typed number and writes it back only if StorePhoneClean reports true, so that
    // untouched input is not set again. The digits are counted in the cleaned buffer, which is
    // then the same text as in the field.
    void Phone() {
        wchar_t phone[STORE_PHONE_READ_CHARS + 1];
        const uint32_t edit = Edit(STORE_NEW_CHILD_PHONE);
        StoreFieldInto(edit, phone);
        if (StorePhoneClean(phone)) {
            m_writing = true;
            CtlEditSetText(edit, phone);
            m_writing = false;
        }
        Set(STORE_NEW_BIT_PHONE, StorePhoneDigits(phone) >= STORE_PHONE_MIN_DIGITS);
    }
    // Bit i belongs to marker i, so the STORE_NEW_BIT_ values have to follow the marker order.
    // With m_bits = 3 (names and age fulfilled), markers 0 and 1 are cleared and 2, 3 and 4 report
    // missing entries.
    void Markers() {
        for (uint32_t i = 0; i < 5; ++i)
            StoreSetMarker(frameId, STORE_NEW_CHILD_MARKER_FIRST + i, !(m_bits & (1u << i)));
        FrameNotifyParent(frameId, 6, m_bits == STORE_NEW_COMPLETE ? (void*)1 : nullptr, nullptr);
    }
    // Copies the entries as they are, with empty texts and zero dates for what is not filled in. A
    // null record is ignored.
    void Fill(StoreAccountRecord* record) {
        if (!record)
            return;
        record->birthYear = StoreSelectedValue(Child(STORE_NEW_CHILD_YEAR));
        record->birthMonth = StoreSelectedValue(Child(STORE_NEW_CHILD_MONTH));
        record->birthDay = StoreSelectedValue(Child(STORE_NEW_CHILD_DAY));
        // 1 only for the first choice; the second choice and no choice at all both give 0.
        record->choice = StoreChecked(Child(STORE_NEW_CHILD_CHOICE1)) ? 1 : 0;
        StoreFieldInto(Edit(STORE_NEW_CHILD_FIRST_NAME), record->firstName);
        StoreFieldInto(Edit(STORE_NEW_CHILD_SECOND_NAME), record->secondName);
        StoreFieldInto(Edit(STORE_NEW_CHILD_STREET), record->street);
        StoreFieldInto(Edit(STORE_NEW_CHILD_STREET2), record->street2);
        StoreFieldInto(Edit(STORE_NEW_CHILD_CITY), record->city);
        const uint32_t country = StoreSelectedValue(Child(STORE_NEW_CHILD_COUNTRY));
        const uint32_t state = StoreSelectedValue(Child(STORE_NEW_CHILD_STATE));
        // Room for a two-character code and its terminator; used first for the state and then for
        // the country.
        wchar_t code[3];
        // A state left selected from an earlier US choice must not go out with another country, so
        // any country but the US gets the "other" code.
        StoreCodeText(country == STORE_CODE_US ? state : STORE_CODE_OTHER, code);
        StrCopy(record->stateCode, code, 32);
        // Emptied first so that a reused record does not keep an old region when the field is
        // hidden.
        record->region[0] = 0;
        if (RegionShown())
            StoreFieldInto(Edit(STORE_NEW_CHILD_REGION), record->region);
        StoreCodeText(country, code);
        StrCopy(record->countryCode, code, 28);
        record->otherCountry[0] = 0;
        StoreFieldInto(Edit(STORE_NEW_CHILD_POSTAL), record->postalCode);
        StoreFieldInto(Edit(STORE_NEW_CHILD_PHONE), record->phone);
        StoreFieldInto(Edit(STORE_NEW_CHILD_EMAIL), record->email);
    }

    // The country and state last reported by their lists; 0 until a first choice is made.
    uint32_t m_country = 0;
    uint32_t m_state = 0;
    // A set bit means that its group of entries is acceptable; the page is complete when the value
    // equals STORE_NEW_COMPLETE.
    uint32_t m_bits = 0;
    // True only while Phone writes its text back; OnNotify ignores changes meanwhile.
    bool m_writing = false;
};

// --- The login-data page -------------------------------------------------------------

const StoreFormEdit s_storeLoginEdits[] = {
    {STORE_LOGIN_CHILD_NAME, CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, 12, 34877},
    {STORE_LOGIN_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 13, 34878},
    {STORE_LOGIN_CHILD_AGAIN, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 13, 36098},
    {STORE_LOGIN_CHILD_FURTHER1, CTL_EDIT_STYLE_ENABLE_IME, 255, 34869},
    {STORE_LOGIN_CHILD_FURTHER2, CTL_EDIT_STYLE_ENABLE_IME, 31, 34870},
};
// The codes 7 to 10 appear again as bare numbers in this page's OnLayout and have to agree with
// it.
const StoreLabel s_storeLoginLabels[] = {
    {7, 40396, 0x8300}, {8, 34873, 0x300}, {9, 40395, 0x300}, {10, 40394, 0x300},
};
// In the order of the page's bits: account name, password, further entries.
const uint32_t s_storeLoginMarkerTexts[3] = {36300, 36301, 36302};

// Works like the personal-data page with three groups: the account name, the password with its
// repetition, and the two further fields. It also takes care that passwords do not stay in the
// fields or on the stack longer than needed.
class StoreCreateLoginPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        StoreBackground(frameId);
        FrameCreate(frameId, 0x8300, STORE_LOGIN_CHILD_CHECK, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(40397)), nullptr);
        for (const StoreFormEdit& e : s_storeLoginEdits)
            StoreMakeEdit(frameId, e, 0x300);
        for (const StoreLabel& l : s_storeLoginLabels)
            StoreMakeText(frameId, l.styles, l.code, l.text);
        for (uint32_t i = 0; i < 3; ++i)
            StoreMarker(frameId, STORE_LOGIN_CHILD_MARKER_FIRST + i, s_storeLoginMarkerTexts[i]);
        FrameRegisterBroadcast(frameId, FRAME_MSG_EVENT_MESSAGE);
        // Matches m_bits = 0. Unlike the personal-data page, this one sends the parent no
        // notification during creation.
        for (uint32_t i = 0; i < 3; ++i)
            StoreSetMarker(frameId, STORE_LOGIN_CHILD_MARKER_FIRST + i, true);
    }
    void OnEventMessage(void* data) override {
        // The store account exists: its passwords are not kept.
        const auto& message = *static_cast<const FrameMsgEventMessage*>(data);
        // Starts as a failure, so a message of another kind, without data or with fewer than four
        // bytes leaves the passwords in place. Only an explicit 0 clears them.
        uint32_t result = 1;
        if (message.code == GC_RESULT_STORE_VALUE && message.data && message.bytes >= sizeof(result))
            memcpy(&result, message.data, sizeof(result));
        if (result == 0)
            ClearPasswords();
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        // While the page is disabled, changes to its fields touch neither the bits nor the
        // markers, and the parent hears nothing.
        if (n.notifyId != 6 || !FrameIsEnabled(frameId))
            return;
        switch (n.childCode) {
        case STORE_LOGIN_CHILD_NAME: {
            wchar_t name[STORE_ACCOUNT_NAME_CHARS];
            StoreFieldInto(Edit(STORE_LOGIN_CHILD_NAME), name);
            Set(STORE_LOGIN_BIT_NAME, StoreAccountNameOk(name));
            break;
        }
        case STORE_LOGIN_CHILD_PASSWORD:
        // A change in either field reads both, since the password is acceptable only together with
        // its repetition.
        case STORE_LOGIN_CHILD_AGAIN: {
            wchar_t password[STORE_LOGIN_PASSWORD_CHARS], again[STORE_LOGIN_PASSWORD_CHARS];
            StoreFieldInto(Edit(STORE_LOGIN_CHILD_PASSWORD), password);
            StoreFieldInto(Edit(STORE_LOGIN_CHILD_AGAIN), again);
            Set(STORE_LOGIN_BIT_PASSWORD, StorePasswordOk(password, again));
            // The local copies are wiped after the check so that the passwords do not linger in
            // stack memory.
            QloWipe(password, sizeof(password));
            QloWipe(again, sizeof(again));
            break;
        }
        case STORE_LOGIN_CHILD_FURTHER1:
        case STORE_LOGIN_CHILD_FURTHER2: {
            // The buffers hold only 3 and 1 characters besides their terminators, while the fields
            // take 255 and 31. The check therefore judges just the opening characters; the full
            // texts are copied when the record is filled.
            wchar_t first[4], second[2];
            StoreFieldInto(Edit(STORE_LOGIN_CHILD_FURTHER1), first);
            StoreFieldInto(Edit(STORE_LOGIN_CHILD_FURTHER2), second);
            Set(STORE_LOGIN_BIT_FURTHER, StoreFurtherOk(first, second));
            break;
        }
        default:
            return;
        }
        for (uint32_t i = 0; i < 3; ++i)
            StoreSetMarker(frameId, STORE_LOGIN_CHILD_MARKER_FIRST + i, !(m_bits & (1u << i)));
        // Sent after any change to a field handled above, even if no bit changed, so the parent
        // has to cope with the same answer twice.
        FrameNotifyParent(frameId, 6, m_bits == STORE_LOGIN_COMPLETE ? (void*)1 : nullptr, nullptr);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        FrameSetRect(Child(STORE_LOGIN_CHILD_BACKGROUND), {0, 0}, {w, h});
        StoreStack stack = {w, h, StoreHalfTextHeight(frameId)};
        const uint32_t name[3] = {Child(7), Child(STORE_LOGIN_CHILD_NAME), Child(STORE_LOGIN_CHILD_MARKER_FIRST)};
        stack.Row(name, 3);
        const uint32_t password[2] = {Child(STORE_LOGIN_CHILD_PASSWORD), Child(STORE_LOGIN_CHILD_MARKER_FIRST + 1)};
        stack.Row(password, 2);
        stack.Row(Child(STORE_LOGIN_CHILD_AGAIN));
        stack.Row(Child(8));
        const uint32_t further[2] = {Child(STORE_LOGIN_CHILD_FURTHER1), Child(STORE_LOGIN_CHILD_MARKER_FIRST + 2)};
        stack.Row(further, 2);
        stack.Row(Child(STORE_LOGIN_CHILD_FURTHER2));
        stack.Row(Child(9));
        stack.Row(Child(STORE_LOGIN_CHILD_CHECK));
        stack.Row(Child(10));
    }
    // Covers the ways out in which no successful result ever arrived.
    void OnDestroy() override { ClearPasswords(); }

    int OnCode(uint32_t msgId, void* out) {
        switch (msgId) {
        case STORE_ACCOUNT_MSG_FILL:
            // The repeated password is not part of the record. The fields are not cleared here:
            // they keep the passwords until a result of 0 arrives or the page is destroyed.
            if (auto* record = static_cast<StoreAccountRecord*>(out)) {
                StoreFieldInto(Edit(STORE_LOGIN_CHILD_NAME), record->accountName);
                StoreFieldInto(Edit(STORE_LOGIN_CHILD_PASSWORD), record->password);
                StoreFieldInto(Edit(STORE_LOGIN_CHILD_FURTHER1), record->further1);
                StoreFieldInto(Edit(STORE_LOGIN_CHILD_FURTHER2), record->further2);
                record->checkBox = StoreChecked(Child(STORE_LOGIN_CHILD_CHECK)) ? 1 : 0;
            }
            return 1;
        case STORE_ACCOUNT_MSG_GET_BITS:
            if (out)
                *static_cast<uint32_t*>(out) = m_bits;
            return 1;
        default:
            return 0;
        }
    }

private:
    static constexpr uint32_t STORE_ACCOUNT_NAME_CHARS = 13;
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Edit(uint32_t code) const { return StoreEditOf(Child(code)); }
    void Set(uint32_t bit, bool on) { m_bits = on ? m_bits | bit : m_bits & ~bit; }
    // Empties both password fields; a field whose edit does not exist is skipped.
    void ClearPasswords() {
        for (uint32_t code : {STORE_LOGIN_CHILD_PASSWORD, STORE_LOGIN_CHILD_AGAIN})
            if (const uint32_t edit = Edit(code))
                CtlEditSetText(edit, L"");
    }

    uint32_t m_bits = 0;
};

// --- The confirmation page ----------------------------------------------------------------

class StoreConfirmPage final : public UiCtlInstance {
public:
    // The order line and the totals box start without content; Show fills them when the purchase
    // reply comes.
    void OnCreate(void*) override {
        FrameCreate(frameId, 0x300, STORE_CONFIRM_CHILD_ORDER, CtlTextProc, nullptr, nullptr);
        FrameCreate(frameId, 0x300, STORE_CONFIRM_CHILD_TOTALS, StoreTotalsBoxProc, nullptr, nullptr);
        FrameCreate(frameId, 0x20300, STORE_CONFIRM_CHILD_SHOP, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_CONFIRM_SHOP)), nullptr);
        FrameCreate(frameId, 0x20300, STORE_CONFIRM_CHILD_CLOSE, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_CONFIRM_CLOSE)), nullptr);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n.childCode == STORE_CONFIRM_CHILD_SHOP)
            FrameNotifyParent(frameId, STORE_CONFIRM_NOTIFY_SHOP, nullptr, nullptr);
        else if (n.childCode == STORE_CONFIRM_CHILD_CLOSE)
            FrameNotifyParent(frameId, STORE_CONFIRM_NOTIFY_CLOSE, nullptr, nullptr);
        else
            return;
        // Reached only for the two known buttons, after the parent has been notified.
        StorePlayClickSound();
    }
    // Order line first, totals below it, buttons at y = 0. With t = 8, h = 400, an order line of
    // 40 and totals of 100, the order line lies at 400 - 8 - 40 = 352 and the totals at 352 - 32 -
    // 100 = 220.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        const float t = StoreHalfTextHeight(frameId);
        const uint32_t order = Child(STORE_CONFIRM_CHILD_ORDER), totals = Child(STORE_CONFIRM_CHILD_TOTALS);
        const FrameSize orderSize = FrameMeasure(order, {w, 0});
        float y = h - t - orderSize.height;
        FrameSetRect(order, {0, y}, {w, orderSize.height});
        const FrameSize totalsSize = FrameMeasure(totals, {w, 0});
        y -= 4 * t + totalsSize.height;
        FrameSetRect(totals, {(w - totalsSize.width) * 0.5f, y}, totalsSize);
        const uint32_t shop = Child(STORE_CONFIRM_CHILD_SHOP), close = Child(STORE_CONFIRM_CHILD_CLOSE);
        const FrameSize shopSize = FrameMeasure(shop, {w, 0}), closeSize = FrameMeasure(close, {w, 0});
        const float centre = w * 0.5f;
        // The buttons stand one t either side of the centre: with w = 600, t = 8 and a shop button
        // 100 wide, it covers 192 to 292 and the close button starts at 308.
        FrameSetRect(shop, {centre - t - shopSize.width, 0}, shopSize);
        FrameSetRect(close, {centre + t, 0}, closeSize);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const float t = StoreHalfTextHeight(frameId);
        const FrameSize avail = {measure->availWidth, 0};
        const float order = FrameMeasure(Child(STORE_CONFIRM_CHILD_ORDER), avail).height;
        const float totals = FrameMeasure(Child(STORE_CONFIRM_CHILD_TOTALS), avail).height;
        const float shop = FrameMeasure(Child(STORE_CONFIRM_CHILD_SHOP), avail).height;
        const float close = FrameMeasure(Child(STORE_CONFIRM_CHILD_CLOSE), avail).height;
        const float buttons = shop > close ? shop : close;
        // The gaps have to agree with OnLayout: t above the order line, 4t between it and the
        // totals, and 2t left between the totals and the taller button. With t = 8 that is 56 on
        // top of the contents.
        if (measure->size)
            *measure->size = {measure->availWidth, order + totals + buttons + t + 4 * t + 2 * t};
    }
    // The first value of the reply is the order number. As a signed 32-bit decimal it needs at
    // most 11 characters, so 16 are enough. The layout is invalidated because both sizes depend on
    // the new content.
    void Show(const StorePurchaseMsg& reply) {
        wchar_t number[16];
        StrPrintf(number, 16, L"%d", (int32_t)reply.values[0]);
        CtlTextSetCodedText(Child(STORE_CONFIRM_CHILD_ORDER),
                            TextEncode(STORE_CONFIRM_TEXT_ORDER, {{TEXT_PARAM_STR1, number}}));
        FrameSendMessage(Child(STORE_CONFIRM_CHILD_TOTALS), STORE_TOTALS_MSG_SET, const_cast<StorePurchaseMsg*>(&reply),
                         nullptr);
        FrameInvalidateLayout(frameId);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

// Answers the class query by making the dialog proc the base of the page's class; styles are added
// to those already there, and 0 adds none.
void StoreDefDlgClass(void* param, uint32_t styles) {
    auto* info = static_cast<FrameMsgClassInfo*>(param);
    *info->baseProc = CtlDefDlgProc;
    if (styles)
        *info->styles |= styles;
}

}  // namespace

// Messages from FRAME_MSG_EX up are offered to the page first, provided its instance exists. What
// it does not handle, and the class query too, goes on to UiCtlInstanceRun.
int StoreLinkPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        StoreDefDlgClass(param, 0);
    else if (hdr->msgId >= FRAME_MSG_EX)
        if (auto* page = StoreInstanceOf<StoreLinkPage>(hdr))
            if (page->OnCode(hdr->msgId, out))
                return 1;
    return UiCtlInstanceRun<StoreLinkPage>(hdr, param, out);
}

int StoreCreateNewPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        StoreDefDlgClass(param, 0x1000);
    else if (hdr->msgId >= FRAME_MSG_EX)
        if (auto* page = StoreInstanceOf<StoreCreateNewPage>(hdr))
            if (page->OnCode(hdr->msgId, out))
                return 1;
    return UiCtlInstanceRun<StoreCreateNewPage>(hdr, param, out);
}

int StoreCreateLoginPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        StoreDefDlgClass(param, 0x1000);
    else if (hdr->msgId >= FRAME_MSG_EX)
        if (auto* page = StoreInstanceOf<StoreCreateLoginPage>(hdr))
            if (page->OnCode(hdr->msgId, out))
                return 1;
    return UiCtlInstanceRun<StoreCreateLoginPage>(hdr, param, out);
}

// The show message counts as handled even without an instance or a reply; the page then stays as
// it was. This page does not set the dialog base class the others use.
int StoreConfirmPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == STORE_CONFIRM_MSG_SHOW) {
        if (auto* page = StoreInstanceOf<StoreConfirmPage>(hdr))
            if (param)
                page->Show(*static_cast<const StorePurchaseMsg*>(param));
        return 1;
    }
    return UiCtlInstanceRun<StoreConfirmPage>(hdr, param, out);
}
