// The checkout page, its card panel and its billing panel.
#include "game/ui/store/storecheckout.h"

#include <cstring>
#include <string>

#include "base/os/osclock.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/const/consttime.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storecartpanel.h"
#include "game/ui/store/storechildren.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storeforms.h"
#include "game/ui/store/storeformctl.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/uierror.h"
#include "net/services/qloencrypt.h"

namespace {

// While this is null, RequestSubtotal sends the cart through GcApiStoreSetCart; once set, it
// receives the same line count, ids and counts instead. It is shared by every checkout page, and
// the two arrays live on the caller's stack, so a hook that needs them later has to copy them.
void (*s_storeCheckoutRequest)(uint32_t, const uint32_t*, const uint32_t*) = nullptr;

constexpr uint32_t STORE_TEXT_NOTE = 37711;
constexpr uint32_t STORE_TEXT_CARD_TITLE = 40462;
constexpr uint32_t STORE_TEXT_EXPIRY = 34886;
constexpr uint32_t STORE_TEXT_OPTION_NOTE = 1;
constexpr uint32_t STORE_TEXT_START_DATE = 43666;
constexpr uint32_t STORE_TEXT_NO_START = 44249;
constexpr uint32_t STORE_TEXT_OPTION_VALUE = 34866;
constexpr uint32_t STORE_TEXT_NOTE_VALUE = 36099;
constexpr uint32_t STORE_TEXT_BILLING_TITLE = 40461;
constexpr uint32_t STORE_TEXT_COUNTRY = 36097;
constexpr uint32_t STORE_TEXT_STATE = 36096;
constexpr uint32_t STORE_TEXT_NO_COUNTRY = 79;
constexpr uint32_t STORE_PICTURE_CARDS = 200550;
constexpr uint32_t STORE_PICTURE_TYPE = 296977;
// The count includes the current year: in 2030 the expiry list runs from 2030 to 2050.
constexpr uint32_t STORE_EXPIRY_YEARS = 21;
// Start years run from here up to and including the current year, so a clock set before 2000 would
// leave that list empty.
constexpr uint32_t STORE_FIRST_START_YEAR = 2000;
constexpr uint32_t STORE_ERROR_NOTIFY_RETRY = 7;  // the error dialog's second answer

// Card fields: each takes no more than its record field and the server's
// field hold with their terminators.
const StoreFormEdit s_storeCardEdits[] = {
    {STORE_CARD_CHILD_HOLDER, CTL_EDIT_STYLE_ENABLE_IME, 63, 34879},
    {STORE_CARD_CHILD_NUMBER, CTL_EDIT_STYLE_NUMERIC, 19, 34882},
    {STORE_CARD_CHILD_CODE, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_PASSWORD, 4, 34884},
    {STORE_CARD_CHILD_EXTRA1, 0, 63, 43664},
    {STORE_CARD_CHILD_EXTRA2, 0, 63, 43663},
    {STORE_CARD_CHILD_EXTRA3, CTL_EDIT_STYLE_NUMERIC, 8, 43662},
    {STORE_CARD_CHILD_ISSUE, CTL_EDIT_STYLE_NUMERIC, 32, 43665},
};

// Billing fields: the two street lines leave room for the line feed that
// joins them.
const StoreFormEdit s_storeBillingEdits[] = {
    {STORE_BILLING_CHILD_STREET, CTL_EDIT_STYLE_ENABLE_IME, STORE_STREET_LINE_CHARS, 34872},
    {STORE_BILLING_CHILD_STREET2, CTL_EDIT_STYLE_ENABLE_IME, STORE_STREET_LINE_CHARS, 1},
    {STORE_BILLING_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 27, 36095},
    {STORE_BILLING_CHILD_REGION, CTL_EDIT_STYLE_ENABLE_IME, 27, 40399},
    {STORE_BILLING_CHILD_OTHER, CTL_EDIT_STYLE_ENABLE_IME, 27, 40399},
    {STORE_BILLING_CHILD_POSTAL, 0, 11, 34887},
};

// Reads an unsigned decimal that was typed (digits only, at most the value
// of 32 bits).
uint32_t StoreReadDecimal(const wchar_t* text) {
    // The limit is checked after every digit, so value is at most 0xFFFFFFFF before the next
    // multiplication and cannot overflow 64 bits. "4294967296" gives 4294967295, "12a3" stops at
    // the letter and gives 12, and an empty text gives 0.
    uint64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (uint64_t)(*text - L'0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFF;
    }
    return (uint32_t)value;
}

// --- The card panel ------------------------------------------------------------

class StoreCardPanel final : public UiCtlInstance {
public:
    // One choosable payment option taken from a subtotal reply. Its index in m_options is stored
    // as the item value of its row in the option list, which is how SelectedOption finds the way
    // back.
    struct Option {
        uint32_t cardType;
        uint32_t value;
    };

    // Creates the children for every card type at once; the ones a plain card doesn't use start
    // hidden, and ShowFields later switches between groups without creating or destroying
    // anything.
    void OnCreate(void*) override {
        for (const StoreFormEdit& e : s_storeCardEdits) {
            // This leans on the numbering of the child codes: an edit numbered at or above
            // STORE_CARD_CHILD_EXTRA1 starts hidden, so renumbering the children can change which
            // fields are seen at first.
            const bool hidden = e.code >= STORE_CARD_CHILD_EXTRA1;
            StoreMakeEdit(frameId, e, hidden ? 0x301 : 0x300);
        }
        FrameSetTextStyle(StoreMakeText(frameId, 0x300, STORE_CARD_CHILD_TITLE, STORE_TEXT_CARD_TITLE), 7);
        StoreMakeText(frameId, 0x8300, STORE_CARD_CHILD_EXPIRY_LABEL, STORE_TEXT_EXPIRY);
        StoreMakeText(frameId, 0x300, STORE_CARD_CHILD_NOTE, STORE_TEXT_OPTION_NOTE);
        StoreMakeText(frameId, 0x8301, STORE_CARD_CHILD_START_LABEL, STORE_TEXT_START_DATE);
        uint32_t year = 0, month = 0, day = 0;
        StoreToday(&year, &month, &day);
        const uint32_t expiryMonth = StoreMakeList(frameId, 0x1300, STORE_CARD_CHILD_EXPIRY_MONTH);
        StoreAddMonths(expiryMonth);
        const uint32_t expiryYear = StoreMakeList(frameId, 0x1300, STORE_CARD_CHILD_EXPIRY_YEAR);
        for (uint32_t y = year; y < year + STORE_EXPIRY_YEARS; ++y)
            StoreAddLiteral(expiryYear, y);
        const uint32_t startMonth = StoreMakeList(frameId, 0x1301, STORE_CARD_CHILD_START_MONTH);
        StoreAddMonths(startMonth);
        const uint32_t startYear = StoreMakeList(frameId, 0x1301, STORE_CARD_CHILD_START_YEAR);
        for (uint32_t y = STORE_FIRST_START_YEAR; y <= year; ++y)
            StoreAddLiteral(startYear, y);
        // A list with no selection reads as 0 through StoreSelectedValue, so each date list starts
        // on its first entry to give Validate and Fill a real month and year.
        for (uint32_t list : {expiryMonth, expiryYear, startMonth, startYear})
            StoreSelect(list, 0);
        FrameCreate(frameId, 0x8301, STORE_CARD_CHILD_NO_START, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(STORE_TEXT_NO_START)), nullptr);
        MakePicture(STORE_CARD_CHILD_PICTURE, 0x300, STORE_PICTURE_CARDS, {1.0f, 1.0f}, {128, 32});
        // The window fractions match the size as parts of a 64 by 64 picture: 48 / 64 = 0.75 and
        // 29 / 64 = 0.453125. Changing the size means changing the fractions with it.
        MakePicture(STORE_CARD_CHILD_TYPE_PICTURE, 0x301, STORE_PICTURE_TYPE, {0.75f, 0.453125f}, {48, 29});
        StoreMakeList(frameId, 0x1302, STORE_CARD_CHILD_OPTIONS);
    }
    // The recording mark is set through a call that names no frame, so it would outlast a panel
    // destroyed while a secret field has the focus; it is withdrawn here whether or not a
    // focus-lost notice came.
    void OnDestroy() override {
        ClearFields();
        MarkSecret(false);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        switch (n.childCode) {
        case STORE_CARD_CHILD_NUMBER:
        case STORE_CARD_CHILD_EXTRA1:
        case STORE_CARD_CHILD_EXTRA2:
        case STORE_CARD_CHILD_EXTRA3:
        case STORE_CARD_CHILD_ISSUE:
            // Not masked, but secret: what is typed here stays out of the
            // event recording while the field has the focus.
            if (n.notifyId == CTL_EDIT_NOTIFY_FOCUS_GAINED)
                MarkSecret(true);
            else if (n.notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST)
                MarkSecret(false);
            else if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Validate();
            break;
        // The security code is created with CTL_EDIT_STYLE_PASSWORD and, like the holder name,
        // makes no MarkSecret call; a changed text is the one thing handled for these two.
        case STORE_CARD_CHILD_HOLDER:
        case STORE_CARD_CHILD_CODE:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                Validate();
            break;
        // The new selection is mapped to an m_options index first, because Select takes an option
        // index and not a list row.
        case STORE_CARD_CHILD_OPTIONS:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECT)
                Select(SelectedOption());
            break;
        case STORE_CARD_CHILD_EXPIRY_MONTH:
        case STORE_CARD_CHILD_EXPIRY_YEAR:
        case STORE_CARD_CHILD_START_MONTH:
        case STORE_CARD_CHILD_START_YEAR:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECT)
                Validate();
            break;
        case STORE_CARD_CHILD_NO_START:
            // A range test, so it depends on the button's notify ids from CLICKED to UNCHECKED
            // being consecutive. Ticking the box changes the noStartDate input and with it
            // possibly the verdict on the card.
            if (n.notifyId >= CTL_BTN_NOTIFY_CLICKED && n.notifyId <= CTL_BTN_NOTIFY_UNCHECKED)
                Validate();
            break;
        default:
            break;
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        StoreStack stack = {layout->clientWidth, layout->clientHeight, StoreHalfTextHeight(frameId)};
        Rows(&stack);
    }
    // Runs the same Rows as OnLayout, so the measured height and the placed rows cannot drift
    // apart. The stack starts at 0 and counts down: rows that need 120 units leave y at -120, and
    // the height reported is 120.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        StoreStack stack = {measure->availWidth, 0.0f, StoreHalfTextHeight(frameId), false};
        Rows(&stack);
        if (measure->size)
            *measure->size = {measure->availWidth, -stack.y};
    }
    // The order of the calls is the order of the rows, and children passed in one array share a
    // row. Both measuring and layout come through here, so a new child needs an entry here to be
    // counted and placed.
    void Rows(StoreStack* stack) {
        stack->Row(Child(STORE_CARD_CHILD_TITLE));
        stack->Row(Child(STORE_CARD_CHILD_NOTE));
        stack->Row(Child(STORE_CARD_CHILD_HOLDER));
        const uint32_t options[2] = {Child(STORE_CARD_CHILD_OPTIONS), Child(STORE_CARD_CHILD_TYPE_PICTURE)};
        stack->Row(options, 2);
        stack->Row(Child(STORE_CARD_CHILD_NUMBER));
        const uint32_t code[2] = {Child(STORE_CARD_CHILD_CODE), Child(STORE_CARD_CHILD_PICTURE)};
        stack->Row(code, 2);
        const uint32_t expiry[3] = {Child(STORE_CARD_CHILD_EXPIRY_LABEL), Child(STORE_CARD_CHILD_EXPIRY_MONTH),
                                    Child(STORE_CARD_CHILD_EXPIRY_YEAR)};
        stack->Row(expiry, 3);
        stack->Row(Child(STORE_CARD_CHILD_EXTRA1));
        stack->Row(Child(STORE_CARD_CHILD_EXTRA2));
        stack->Row(Child(STORE_CARD_CHILD_EXTRA3));
        const uint32_t start[4] = {Child(STORE_CARD_CHILD_START_LABEL), Child(STORE_CARD_CHILD_START_MONTH),
                                   Child(STORE_CARD_CHILD_START_YEAR), Child(STORE_CARD_CHILD_NO_START)};
        stack->Row(start, 4);
        stack->Row(Child(STORE_CARD_CHILD_ISSUE));
    }

    // Message 70: no option, no card text, first entries; the fields of a
    // plain card.
    void Reset() {
        const uint32_t options = Child(STORE_CARD_CHILD_OPTIONS);
        FrameSendMessage(options, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // The list stays disabled until TakeOptions has filled it from the next successful
        // subtotal.
        FrameEnable(options, 0);
        ClearFields();
        for (uint32_t code : {STORE_CARD_CHILD_EXPIRY_MONTH, STORE_CARD_CHILD_EXPIRY_YEAR,
                              STORE_CARD_CHILD_START_MONTH, STORE_CARD_CHILD_START_YEAR})
            StoreSelect(Child(code), 0);
        ShowFields(StoreCardFieldsOf(1));
        if (m_count && m_options[0].cardType == STORE_CARD_TYPE_NOTE) {
            NoteText(m_options[0].value);
            StoreShow(Child(STORE_CARD_CHILD_NOTE), false);
        } else {
            StoreShow(Child(STORE_CARD_CHILD_NOTE), true);
        }
        // Cleared after the first old option was read above and before Validate runs. With a count
        // of 0 no option index can pass the test in SelectedOption, so Validate reports the card
        // with nothing selected.
        m_count = 0;
        FrameInvalidateLayout(frameId);
        Validate();
    }
    // Message 72: the options of a successful subtotal reply, once per
    // emptied list.
    void TakeOptions(const StoreSubtotalReply& reply) {
        const uint32_t list = Child(STORE_CARD_CHILD_OPTIONS);
        // Subtotal replies come again after each cart change. A list that already has rows is left
        // alone, so the chosen card type and the typed fields survive; Reset empties the list and
        // so lets the next reply fill it.
        if (CtlDropListGetCount(list))
            return;
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        m_count = 0;
        uint32_t selected = STORE_LIST_NONE;
        // The count comes from the reply, so it is capped before it indexes cardTypes, values and
        // m_options. The highest index used is NET_SHOP_CARDS - 2, inside the NET_SHOP_CARDS
        // entries of m_options.
        const uint32_t count = reply.optionCount < NET_SHOP_CARDS ? reply.optionCount : NET_SHOP_CARDS - 1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = reply.cardTypes[i];
            if (!StoreCardIsListed(type))
                continue;
            // Unlisted types are skipped, so option can lag behind i: if reply entry 0 is not
            // listed, entry 1 becomes option 0. The count has to grow before Select below, which
            // rejects an index at or above m_count.
            const uint32_t option = m_count++;
            m_options[option] = {type, reply.values[i]};
            const CodedString* name = TextEncodeId(StoreCardOptionText(type));
            if (reply.values[i] == STORE_OPTION_NO_VALUE) {
                CtlDropListAddItem(list, name, option);
            } else {
                // The name is copied before TextEncode runs, so the result does not depend on what
                // that call does to the storage behind TextEncodeId.
                const std::wstring copy = name;
                CtlDropListAddItem(list, TextEncode(STORE_TEXT_OPTION_VALUE, {{TEXT_PARAM_CODED1, copy.c_str()}}),
                                   option);
                // The row just added is taken to be the last one, so this list must stay unsorted.
                // An option that carries a value is selected as soon as it is added; with several
                // of them the last one wins.
                selected = CtlDropListGetCount(list) - 1;
                StoreSelect(list, selected);
                Select(option);
            }
        }
        // No option carried a value, so the first row is chosen. If no type in the reply was
        // listed, the list is empty and nothing is selected.
        if (selected == STORE_LIST_NONE && CtlDropListGetCount(list)) {
            StoreSelect(list, 0);
            Select(SelectedOption());
        }
        FrameEnable(list, 1);
    }
    // Message 71: the card fields into the record.
    void Fill(StoreCheckoutRecord* record) {
        // With nothing chosen SelectedOption returns STORE_LIST_NONE, which also fails the range
        // test below, so one test covers both cases. The record then keeps whatever the caller put
        // in it.
        const uint32_t option = SelectedOption();
        if (!record || option >= m_count)
            return;
        const uint32_t type = m_options[option].cardType;
        record->cardType = type;
        StoreFieldInto(Edit(STORE_CARD_CHILD_NUMBER), record->cardNumber);
        StoreFieldInto(Edit(STORE_CARD_CHILD_CODE), record->securityCode);
        // The extra type has no expiry date, and its record field is left as it came. For the
        // other types the year is passed as text with all its digits, such as "2030", and
        // StoreCardExpiry puts the two parts together.
        if (type != STORE_CARD_TYPE_EXTRA) {
            wchar_t year[8];
            StrPrintf(year, 8, L"%u", ListValue(STORE_CARD_CHILD_EXPIRY_YEAR));
            StoreCardExpiry(ListValue(STORE_CARD_CHILD_EXPIRY_MONTH), year, record->expiry, 64);
        }
        StoreFieldInto(Edit(STORE_CARD_CHILD_HOLDER), record->cardHolder);
        if (type == STORE_CARD_TYPE_START_BOX || type == STORE_CARD_TYPE_START) {
            // The issue edit takes up to 32 characters, so 34 leaves room for the terminator.
            wchar_t issue[34];
            StoreFieldInto(Edit(STORE_CARD_CHILD_ISSUE), issue);
            record->issueNumber = StoreReadDecimal(issue);
            // The issue number counts as secret, so the stack copy is wiped over its whole length
            // once the number has been read from it.
            QloWipe(issue, sizeof(issue));
            // The "no start date" box counts for the one type that shows it. A tick left over from
            // that type is ignored for STORE_CARD_TYPE_START, whose date is always written. When
            // the box applies, startMonth and startYear keep the caller's values.
            if (!(type == STORE_CARD_TYPE_START_BOX && NoStartDate())) {
                record->startMonth = ListValue(STORE_CARD_CHILD_START_MONTH);
                // The record takes the year in two digits: 2017 becomes 17 and 2000 becomes 0.
                record->startYear = ListValue(STORE_CARD_CHILD_START_YEAR) % 100;
            }
        }
        // Changing the option hides fields but does not empty them, so the extra texts are copied
        // only for the type they belong to.
        if (type == STORE_CARD_TYPE_EXTRA) {
            StoreFieldInto(Edit(STORE_CARD_CHILD_EXTRA1), record->extra1);
            StoreFieldInto(Edit(STORE_CARD_CHILD_EXTRA2), record->extra2);
            StoreFieldInto(Edit(STORE_CARD_CHILD_EXTRA3), record->extra3);
        }
    }
    // Writes the card type to out[0] and the option's value to out[1]. Without a valid selection
    // it returns false and leaves out untouched.
    bool GetOption(uint32_t out[2]) {
        const uint32_t option = SelectedOption();
        if (option >= m_count)
            return false;
        out[0] = m_options[option].cardType;
        out[1] = m_options[option].value;
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Edit(uint32_t code) const { return StoreEditOf(Child(code)); }
    uint32_t ListValue(uint32_t code) const { return StoreSelectedValue(Child(code)); }
    bool NoStartDate() const { return CtlBtnIsChecked(Child(STORE_CARD_CHILD_NO_START)) != 0; }
    // Turns the selected row into an index into m_options by way of the row's item value. Both
    // steps are checked: the row must exist in the list, and the stored index must be below
    // m_count, so an item left from earlier options yields STORE_LIST_NONE.
    uint32_t SelectedOption() const {
        const uint32_t list = Child(STORE_CARD_CHILD_OPTIONS);
        const uint32_t index = CtlDropListGetSelection(list);
        if (index == STORE_LIST_NONE || index >= CtlDropListGetCount(list))
            return STORE_LIST_NONE;
        const uint32_t option = CtlDropListGetItemValue(list, index);
        return option < m_count ? option : STORE_LIST_NONE;
    }
    // The image frame is created before the material is tried, so the child exists and takes part
    // in the layout even when the picture can't be made.
    void MakePicture(uint32_t code, uint32_t styles, uint32_t file, FramePoint window, FrameSize size) {
        const uint32_t image = FrameCreate(frameId, styles, code, CtlImgProc, nullptr, nullptr);
        const HGrMaterial material = StoreCreatePictureMaterial(file, nullptr);
        if (!material)
            return;
        // The record is a stack variable and the handle is closed right after the message, so the
        // image control has to take what it needs while the message is being handled.
        CtlImageRecord record = {material, window, {0, 0}, size};
        FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        HandleClose(material);
    }
    void MarkSecret(bool on) {
        // Repeated calls with the same state stop here, so EventSetPasswordInput hears of changes
        // only. A panel that never set the mark therefore doesn't clear it when it is destroyed.
        if (on == m_secret)
            return;
        m_secret = on;
        EventSetPasswordInput(on);
    }
    // Every secret card field emptied; the edits wipe what they held.
    void ClearFields() {
        // OnDestroy comes through here too, hence the test for an edit that no longer exists. The
        // holder name is not in the list and stays as typed.
        for (uint32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE, STORE_CARD_CHILD_EXTRA3,
                              STORE_CARD_CHILD_EXTRA2, STORE_CARD_CHILD_EXTRA1, STORE_CARD_CHILD_ISSUE})
            if (const uint32_t edit = Edit(code))
                CtlEditSetText(edit, L"");
    }
    // Changes visibility and nothing else: text typed into a group that gets hidden is still there
    // when the user returns to a type that shows it.
    void ShowFields(const StoreCardFields& f) {
        for (uint32_t code : {STORE_CARD_CHILD_HOLDER, STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE})
            StoreShow(Child(code), f.card);
        for (uint32_t code : {STORE_CARD_CHILD_EXTRA1, STORE_CARD_CHILD_EXTRA2, STORE_CARD_CHILD_EXTRA3})
            StoreShow(Child(code), f.extra);
        for (uint32_t code :
             {STORE_CARD_CHILD_EXPIRY_LABEL, STORE_CARD_CHILD_EXPIRY_MONTH, STORE_CARD_CHILD_EXPIRY_YEAR})
            StoreShow(Child(code), f.expiry);
        for (uint32_t code : {STORE_CARD_CHILD_ISSUE, STORE_CARD_CHILD_START_LABEL, STORE_CARD_CHILD_START_MONTH,
                              STORE_CARD_CHILD_START_YEAR})
            StoreShow(Child(code), f.startDate);
        StoreShow(Child(STORE_CARD_CHILD_NO_START), f.noStartBox);
        // The type picture has no flag of its own and appears together with the "no start date"
        // box.
        StoreShow(Child(STORE_CARD_CHILD_TYPE_PICTURE), f.noStartBox);
    }
    void NoteText(uint32_t value) {
        // Sixteen characters are enough for the longest value, 4294967295, and its terminator.
        wchar_t text[16];
        StrPrintf(text, 16, L"%u", value);
        CtlTextSetCodedText(Child(STORE_CARD_CHILD_NOTE), TextEncode(STORE_TEXT_NOTE_VALUE, {{TEXT_PARAM_STR1, text}}));
    }
    // Fits the panel to an option: visible fields, focus, verdict and layout. It takes an
    // m_options index and doesn't touch the list, so a caller that picks the option itself must
    // also call StoreSelect. An index out of range changes no field and only has the panel
    // validated again.
    void Select(uint32_t option) {
        if (option >= m_count) {
            Validate();
            return;
        }
        const uint32_t type = m_options[option].cardType;
        ShowFields(StoreCardFieldsOf(type));
        if (type == STORE_CARD_TYPE_NOTE) {
            NoteText(m_options[option].value);
            StoreShow(Child(STORE_CARD_CHILD_NOTE), false);
        } else {
            StoreShow(Child(STORE_CARD_CHILD_NOTE), true);
        }
        const uint32_t focus = Edit(type == STORE_CARD_TYPE_NOTE ? STORE_CARD_CHILD_HOLDER : STORE_CARD_CHILD_NUMBER);
        // Options can arrive while the panel is disabled; it must not pull the focus to itself
        // then.
        if (focus && FrameIsEnabled(frameId))
            FrameSetFocus(focus);
        Validate();
        FrameInvalidateLayout(frameId);
    }
    // Reads every control anew instead of tracking changes, and passes on text lengths, not the
    // texts. The parent is notified on each call even if the verdict is the same, and the page
    // relies on that: every notice restarts its expiry timer. A non-null parameter means complete.
    void Validate() {
        StoreCardInput in = {};
        const uint32_t option = SelectedOption();
        in.selected = option < m_count;
        // Type 0 stands in when nothing is selected; in.selected is what tells the two cases
        // apart.
        in.type = in.selected ? m_options[option].cardType : 0;
        in.holderChars = StoreFieldChars(Edit(STORE_CARD_CHILD_HOLDER));
        in.numberChars = StoreFieldChars(Edit(STORE_CARD_CHILD_NUMBER));
        in.codeChars = StoreFieldChars(Edit(STORE_CARD_CHILD_CODE));
        in.extraChars[0] = StoreFieldChars(Edit(STORE_CARD_CHILD_EXTRA1));
        in.extraChars[1] = StoreFieldChars(Edit(STORE_CARD_CHILD_EXTRA2));
        in.extraChars[2] = StoreFieldChars(Edit(STORE_CARD_CHILD_EXTRA3));
        in.noStartDate = NoStartDate();
        in.startYear = ListValue(STORE_CARD_CHILD_START_YEAR);
        in.startMonth = ListValue(STORE_CARD_CHILD_START_MONTH);
        in.expiryYear = ListValue(STORE_CARD_CHILD_EXPIRY_YEAR);
        in.expiryMonth = ListValue(STORE_CARD_CHILD_EXPIRY_MONTH);
        FrameNotifyParent(frameId, 6, StoreCardComplete(in) ? (void*)1 : nullptr, nullptr);
    }

    // Entries from m_count on are leftovers of earlier replies and must not be read.
    Option m_options[NET_SHOP_CARDS] = {};
    uint32_t m_count = 0;
    // The state this panel last passed to EventSetPasswordInput; MarkSecret compares against it.
    bool m_secret = false;
};

// --- The billing panel -----------------------------------------------------------

class StoreBillingPanel final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        for (const StoreFormEdit& e : s_storeBillingEdits) {
            // These two depend on the chosen country and state, so they stay hidden until
            // Visibility finds them needed.
            const bool hidden = e.code == STORE_BILLING_CHILD_REGION || e.code == STORE_BILLING_CHILD_OTHER;
            StoreMakeEdit(frameId, e, hidden ? 0x301 : 0x300);
        }
        FrameSetTextStyle(StoreMakeText(frameId, 0x300, STORE_BILLING_CHILD_TITLE, STORE_TEXT_BILLING_TITLE), 7);
        StoreMakeText(frameId, 0x8300, STORE_BILLING_CHILD_COUNTRY_LABEL, STORE_TEXT_COUNTRY);
        StoreMakeText(frameId, 0x8301, STORE_BILLING_CHILD_STATE_LABEL, STORE_TEXT_STATE);
        const uint32_t countries = StoreMakeList(frameId, 0x1300, STORE_BILLING_CHILD_COUNTRIES);
        // A chosen value of 0 means no earlier choice, so the last argument decides, and it is a
        // row number: row 0 here, row 1 for the states below.
        StoreFillCountryList(countries, false, 0, 0);
        const uint32_t states = StoreMakeList(frameId, 0x1301, STORE_BILLING_CHILD_STATES);
        StoreFillCountryList(states, true, 0, 1);
        FrameRegisterBroadcast(frameId, FRAME_MSG_LANGUAGE);
    }
    // Acts on the value 1 alone, working out the visible fields again from m_country and m_state;
    // other values change nothing.
    void OnEnable(void* data) override {
        if ((uintptr_t)data == 1) {
            Visibility();
            FrameInvalidateLayout(frameId);
        }
    }
    void OnLanguage(void*) override {
        // The lists come anew in the new language; the chosen entries stay.
        if (m_country)
            StoreFillCountryList(Child(STORE_BILLING_CHILD_COUNTRIES), false, m_country, 1);
        if (m_state)
            StoreFillCountryList(Child(STORE_BILLING_CHILD_STATES), true, m_state, 1);
        else
            StoreSelect(Child(STORE_BILLING_CHILD_STATES), 1);
        FrameInvalidateLayout(frameId);
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        // The lists and the edits are both heard through this one id; everything else is dropped
        // before the child is looked at.
        if (n.notifyId != 6)
            return;
        if (n.childCode == STORE_BILLING_CHILD_COUNTRIES) {
            // The member has to be updated before Visibility and Validate, which read m_country
            // and m_state and not the lists.
            m_country = StoreSelectedValue(Child(STORE_BILLING_CHILD_COUNTRIES));
            Visibility();
            FrameInvalidateLayout(frameId);
        } else if (n.childCode == STORE_BILLING_CHILD_STATES) {
            m_state = StoreSelectedValue(Child(STORE_BILLING_CHILD_STATES));
            Visibility();
            FrameInvalidateLayout(frameId);
        } else if (n.childCode > STORE_BILLING_CHILD_POSTAL) {
            // Past the two lists, children numbered above the postal field hold nothing that
            // Validate reads. An input added to this panel needs a code up to
            // STORE_BILLING_CHILD_POSTAL, or its changes are ignored.
            return;
        }
        Validate();
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        StoreStack stack = {layout->clientWidth, layout->clientHeight, StoreHalfTextHeight(frameId)};
        Rows(&stack);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // Measured as in the card panel: y counts down from 0 and its negative is the height.
        StoreStack stack = {measure->availWidth, 0.0f, StoreHalfTextHeight(frameId), false};
        Rows(&stack);
        if (measure->size)
            *measure->size = {measure->availWidth, -stack.y};
    }
    void Rows(StoreStack* stack) {
        stack->Row(Child(STORE_BILLING_CHILD_TITLE));
        stack->Row(Child(STORE_BILLING_CHILD_STREET));
        stack->Row(Child(STORE_BILLING_CHILD_STREET2));
        const uint32_t country[2] = {Child(STORE_BILLING_CHILD_COUNTRY_LABEL), Child(STORE_BILLING_CHILD_COUNTRIES)};
        stack->Row(country, 2);
        stack->Row(Child(STORE_BILLING_CHILD_OTHER));
        const uint32_t state[2] = {Child(STORE_BILLING_CHILD_STATE_LABEL), Child(STORE_BILLING_CHILD_STATES)};
        stack->Row(state, 2);
        stack->Row(Child(STORE_BILLING_CHILD_REGION));
        stack->Row(Child(STORE_BILLING_CHILD_CITY));
        stack->Row(Child(STORE_BILLING_CHILD_POSTAL));
    }

    void Fill(StoreCheckoutRecord* record) {
        if (!record)
            return;
        wchar_t first[STORE_STREET_LINE_CHARS + 1], second[STORE_STREET_LINE_CHARS + 1];
        StoreFieldInto(Edit(STORE_BILLING_CHILD_STREET), first);
        StoreFieldInto(Edit(STORE_BILLING_CHILD_STREET2), second);
        // The joined street needs both lines, the line feed and the terminator: 31 + 1 + 31 + 1 =
        // 64. A STORE_STREET_LINE_CHARS above 31 would no longer fit the record field.
        StoreJoinStreet(first, second, record->street, 64);
        StoreFieldInto(Edit(STORE_BILLING_CHILD_CITY), record->city);
        const uint32_t country = StoreSelectedValue(Child(STORE_BILLING_CHILD_COUNTRIES));
        const uint32_t state = StoreSelectedValue(Child(STORE_BILLING_CHILD_STATES));
        // The state list keeps its selection while it is hidden, so for a country other than the
        // US that selection is ignored and STORE_CODE_OTHER is written.
        StoreCodeText(country == STORE_CODE_US ? state : STORE_CODE_OTHER, record->stateCode);
        // The region edit keeps its text when it is hidden. Copying it only while shown keeps a
        // region typed for one country out of an address in another; the same holds for
        // otherCountry below.
        if (Shown(STORE_BILLING_CHILD_REGION))
            StoreFieldInto(Edit(STORE_BILLING_CHILD_REGION), record->region);
        StoreCodeText(country, record->countryCode);
        if (Shown(STORE_BILLING_CHILD_OTHER))
            StoreFieldInto(Edit(STORE_BILLING_CHILD_OTHER), record->otherCountry);
        StoreFieldInto(Edit(STORE_BILLING_CHILD_POSTAL), record->postalCode);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Edit(uint32_t code) const { return StoreEditOf(Child(code)); }
    bool Shown(uint32_t code) const { return FrameIsShown(Child(code)); }
    // Everything follows from two codes: the US shows the state row, the US with the "other" state
    // adds the region, and the "other" country shows its own field. Going from the US to another
    // country hides the region even though m_state still says "other".
    void Visibility() {
        const bool us = m_country == STORE_CODE_US;
        StoreShow(Child(STORE_BILLING_CHILD_OTHER), m_country == STORE_CODE_OTHER);
        StoreShow(Child(STORE_BILLING_CHILD_STATE_LABEL), us);
        StoreShow(Child(STORE_BILLING_CHILD_STATES), us);
        StoreShow(Child(STORE_BILLING_CHILD_REGION), us && m_state == STORE_CODE_OTHER);
    }
    // The second street line is not among the inputs, so it may stay blank without affecting the
    // verdict.
    void Validate() {
        StoreBillingInput in = {};
        in.street = StoreFieldChars(Edit(STORE_BILLING_CHILD_STREET)) != 0;
        in.city = StoreFieldChars(Edit(STORE_BILLING_CHILD_CITY)) != 0;
        in.postal = StoreFieldChars(Edit(STORE_BILLING_CHILD_POSTAL)) != 0;
        // This and otherShown repeat the conditions in Visibility instead of asking the frames, so
        // a change to one method has to be made in the other. Otherwise a hidden field could be
        // required or a visible one overlooked.
        in.regionShown = m_country == STORE_CODE_US && m_state == STORE_CODE_OTHER;
        in.region = StoreFieldChars(Edit(STORE_BILLING_CHILD_REGION)) != 0;
        in.otherShown = m_country == STORE_CODE_OTHER;
        in.other = StoreFieldChars(Edit(STORE_BILLING_CHILD_OTHER)) != 0;
        // A country never chosen is passed as STORE_CODE_NONE, the same value the list's "no
        // country" entry has, so both count alike.
        in.country = m_country ? m_country : STORE_CODE_NONE;
        FrameNotifyParent(frameId, 6, StoreBillingComplete(in) ? (void*)1 : nullptr, nullptr);
    }

    uint32_t m_country = 0;  // none until chosen
    // Kept when the country changes, so a return to the US finds the earlier state again.
    uint32_t m_state = 0;
};

// --- The page ----------------------------------------------------------------------

class StoreCheckoutPage final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameCreate(frameId, 0x300, STORE_CHECKOUT_CHILD_CARD, StoreCardPanelProc, nullptr, nullptr);
        FrameSubclass(Child(STORE_CHECKOUT_CHILD_CARD), StorePageFrameProc, 0);
        FrameCreate(frameId, 0x300 | STORE_LIST_STYLE_READ_ONLY, STORE_CHECKOUT_CHILD_LINES, StoreCartListProc,
                    nullptr, nullptr);
        FrameCreate(frameId, 0x300, STORE_CHECKOUT_CHILD_TOTALS, StoreTotalsBoxProc, nullptr, nullptr);
        FrameSubclass(Child(STORE_CHECKOUT_CHILD_TOTALS), StorePageFrameProc, 0);
        FrameCreate(frameId, 0x300, STORE_CHECKOUT_CHILD_BILLING, StoreBillingPanelProc, nullptr, nullptr);
        FrameSubclass(Child(STORE_CHECKOUT_CHILD_BILLING), StorePageFrameProc, 0);
        StoreMakeText(frameId, 0x300, STORE_CHECKOUT_CHILD_NOTE, STORE_TEXT_NOTE);
        // The subtotal reply arrives as an event message and the end of a purchase as a broadcast;
        // without these two registrations OnEventMessage and the purchase case of OnCode would not
        // hear of them.
        FrameRegisterBroadcast(frameId, FRAME_MSG_EVENT_MESSAGE);
        FrameRegisterBroadcast(frameId, STORE_MSG_PURCHASE_DONE);
        SetFlag(STORE_CHECKOUT_FLAG_SUBTOTAL, false);
        // The first request goes through a timer with no delay, not from within creation, and so
        // takes the same way through OnTimer as the later retries.
        FrameSetTimer(frameId, STORE_CHECKOUT_TIMER_SUBTOTAL, 0.0f);
    }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameMsgTimer*>(data);
        if (timer->code == STORE_CHECKOUT_TIMER_SUBTOTAL)
            RequestSubtotal();
        else if (timer->code == STORE_CHECKOUT_TIMER_EXPIRY)
            FrameNotifyParent(frameId, STORE_CHECKOUT_NOTIFY_EXPIRED, nullptr, nullptr);
    }
    void OnEventMessage(void* data) override {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(data);
        // Other event messages reach the page as well; only the cart result concerns it.
        if (message.code != GC_RESULT_STORE_CART)
            return;
        StoreSubtotalReply reply;
        if (!StoreSubtotalRead(message.data, message.bytes, &reply)) {
            // A reply the page cannot use is shown as a lost connection.
            memset(&reply, 0, sizeof(reply));
            reply.result = GC_ERROR_LOST;
        }
        if (reply.result == 0) {
            SetFlag(STORE_CHECKOUT_FLAG_SUBTOTAL, true);
            ShowTotals(&reply);
            // The reply is on the stack and the card panel copies the options it needs into
            // m_options during the message.
            FrameSendMessage(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_OPTIONS, &reply, nullptr);
        } else if (reply.result == STORE_SUBTOTAL_TRY_AGAIN) {
            // Not shown as an error: the flag goes down, the totals stay as they were, and the
            // request is repeated after STORE_CHECKOUT_RETRY_SECONDS.
            SetFlag(STORE_CHECKOUT_FLAG_SUBTOTAL, false);
            Restart(STORE_CHECKOUT_TIMER_SUBTOTAL, STORE_CHECKOUT_RETRY_SECONDS);
        } else {
            // An earlier error is removed first, so repeated failures don't pile up children under
            // the same code.
            if (const uint32_t old = Child(STORE_CHECKOUT_CHILD_ERROR))
                FrameDestroy(old);
            UiErrorCreateFromRecord(frameId, STORE_CHECKOUT_CHILD_ERROR, STORE_CHECKOUT_KIND_SUBTOTAL, &reply,
                                    sizeof(reply));
        }
    }
    void OnNotify(void* data) override {
        const auto& n = *static_cast<const FrameMsgNotify*>(data);
        if (n.childCode == STORE_CHECKOUT_CHILD_CARD && n.notifyId == 6) {
            SetFlag(STORE_CHECKOUT_FLAG_CARD, n.param != nullptr);
            // Restarted on every report, changed or not, so the time runs from the last input in
            // either panel and not from the opening of the page.
            Restart(STORE_CHECKOUT_TIMER_EXPIRY, STORE_CHECKOUT_EXPIRY_SECONDS);
        } else if (n.childCode == STORE_CHECKOUT_CHILD_BILLING && n.notifyId == 6) {
            SetFlag(STORE_CHECKOUT_FLAG_BILLING, n.param != nullptr);
            Restart(STORE_CHECKOUT_TIMER_EXPIRY, STORE_CHECKOUT_EXPIRY_SECONDS);
        } else if (n.childCode == STORE_CHECKOUT_CHILD_ERROR && n.notifyId == STORE_ERROR_NOTIFY_RETRY) {
            // The retry answer asks at once, without the delay used for STORE_SUBTOTAL_TRY_AGAIN.
            RequestSubtotal();
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        if (!(w > 0 && h > 0))
            return;
        const float text = 2.0f * StoreHalfTextHeight(frameId);
        // Two equal columns with one text height between them: w = 800 and text = 20 give half =
        // 390, and the billing panel starts at x = 410.
        const float half = (w - text) * 0.5f;
        const uint32_t card = Child(STORE_CHECKOUT_CHILD_CARD), billing = Child(STORE_CHECKOUT_CHILD_BILLING);
        const FrameSize cardSize = FrameMeasure(card, {half, 0});
        const FrameSize billingSize = FrameMeasure(billing, {half, 0});
        // Both panels get the height of the taller one, so their frames match whatever fields are
        // showing. They are measured at the width they will be given.
        const float panels = cardSize.height > billingSize.height ? cardSize.height : billingSize.height;
        FrameSetRect(card, {0, h - panels}, {half, panels});
        FrameSetRect(billing, {w - half, h - panels}, {half, panels});
        const uint32_t note = Child(STORE_CHECKOUT_CHILD_NOTE);
        const FrameSize noteSize = FrameMeasure(note, {w, 0});
        // What the panels leave over is shared out from here. With h = 600, panels = 300, text =
        // 20 and a note 40 high, noteY is 240, and the cart lines get 240 - 20 = 220 from y = 0.
        const float noteY = h - panels - text - noteSize.height;
        FrameSetRect(note, {0, noteY}, {w, noteSize.height});
        const uint32_t totals = Child(STORE_CHECKOUT_CHILD_TOTALS);
        const FrameSize totalsSize = FrameMeasure(totals, {half, 0});
        FrameSetRect(totals, {w - totalsSize.width, 0}, totalsSize);
        const float linesHeight = noteY - text;
        const float linesWidth = w - totalsSize.width - text;
        // In a small window the totals or the panels can use up the whole space and make these
        // differences zero or negative, so each side is held at 1 or more.
        FrameSetRect(Child(STORE_CHECKOUT_CHILD_LINES), {0, 0},
                     {linesWidth > 1 ? linesWidth : 1, linesHeight > 1 ? linesHeight : 1});
    }

    // Returns 1 for a message it has dealt with, which ends the handling in StoreCheckoutPageProc;
    // 0 passes the message on to the common instance code.
    int OnCode(uint32_t msgId, void* param, void* out) {
        switch (msgId) {
        case STORE_CHECKOUT_MSG_FILL:
            Fill(static_cast<StoreCheckoutRecord*>(out));
            return 1;
        case STORE_CHECKOUT_MSG_CART:
            // The flag goes down at once, so the page doesn't count as complete on the subtotal of
            // the old cart. The restarted timer then folds a quick series of cart changes into one
            // request, sent after the last of them.
            SetFlag(STORE_CHECKOUT_FLAG_SUBTOTAL, false);
            Restart(STORE_CHECKOUT_TIMER_SUBTOTAL, STORE_CHECKOUT_RETRY_SECONDS);
            return 1;
        case STORE_CHECKOUT_MSG_GET_FLAGS:
            if (out)
                *static_cast<uint32_t*>(out) = m_flags;
            return 1;
        case STORE_MSG_PURCHASE_DONE:
            // Undoes the lock that Fill put on the cart list. A null param stops there and keeps
            // the card fields as typed; otherwise the card panel is emptied as well.
            FrameEnable(Child(STORE_CHECKOUT_CHILD_LINES), 1);
            if (param) {
                FrameSendMessage(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_RESET, nullptr, nullptr);
                SetFlag(STORE_CHECKOUT_FLAG_CARD, false);
                // Only RequestSubtotal raises this flag again, so the page stays incomplete until
                // a new subtotal has been asked for.
                SetFlag(STORE_CHECKOUT_FLAG_COUNTS, false);
            }
            return 1;
        default:
            return 0;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Restart(uint32_t code, float seconds) {
        // The pending timer is removed first, so the delay counts from now and the old one cannot
        // still fire.
        FrameKillTimer(frameId, code);
        FrameSetTimer(frameId, code, seconds);
    }
    // The one place that changes m_flags, so the parent hears of every change. It is told even if
    // the page was incomplete before and still is; a call that changes nothing sends no notice.
    void SetFlag(uint32_t flag, bool on) {
        const uint32_t flags = on ? m_flags | flag : m_flags & ~flag;
        if (flags == m_flags)
            return;
        m_flags = flags;
        // An exact comparison: a new flag bit must also go into STORE_CHECKOUT_COMPLETE, or the
        // page could never be complete while that bit is set.
        const bool complete = m_flags == STORE_CHECKOUT_COMPLETE;
        FrameNotifyParent(frameId, STORE_CHECKOUT_NOTIFY_COMPLETE, complete ? (void*)1 : nullptr, nullptr);
    }
    void ShowTotals(const StoreSubtotalReply* reply) {
        StorePurchaseMsg totals;
        // The copy takes the first bytes of the reply as the totals message, so StoreSubtotalReply
        // must begin with the same layout. The assertion guards the size, not the order of the
        // fields.
        static_assert(sizeof(totals) <= sizeof(*reply));
        memcpy(&totals, reply, sizeof(totals));
        FrameSendMessage(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &totals, nullptr);
    }
    void RequestSubtotal() {
        const StoreCart* cart = StoreQueryCart();
        uint32_t ids[GC_CART_MAX_ITEMS], counts[GC_CART_MAX_ITEMS];
        uint32_t lines = 0;
        bool blocked = false;
        if (cart) {
            for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e) {
                // A line with a count of 0 is left out of the request but holds the page back.
                // Counts of 2, 0 and 1 send two lines, 2 and 1, and take the counts flag down.
                if (!e->count) {
                    blocked = true;
                    continue;
                }
                // Keeps the writes within ids and counts, which hold GC_CART_MAX_ITEMS entries
                // each.
                if (lines == GC_CART_MAX_ITEMS)
                    break;
                ids[lines] = StoreGetServerProductId(e->row->index);
                counts[lines++] = e->count;
            }
        }
        SetFlag(STORE_CHECKOUT_FLAG_COUNTS, !blocked);
        // The answer comes later through OnEventMessage, which raises the subtotal flag. Nothing
        // is shown or changed here in the meantime.
        if (lines) {
            if (s_storeCheckoutRequest)
                s_storeCheckoutRequest(lines, ids, counts);
            else
                GcApiStoreSetCart(lines, ids, counts);
            return;
        }
        // With no line to price the server isn't asked. The totals box shows zeros in the cart's
        // currency, or in currency 0 if there is no cart or its currency is out of range, and the
        // subtotal flag is not raised.
        StorePurchaseMsg zero = {};
        zero.currency = cart && cart->currency < NET_SHOP_CURS ? cart->currency : 0;
        FrameSendMessage(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_TOTALS_MSG_SET, &zero, nullptr);
    }
    void Fill(StoreCheckoutRecord* record) {
        if (!record)
            return;
        const StoreCart* cart = StoreQueryCart();
        record->lineCount = 0;
        if (cart) {
            for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e) {
                if (record->lineCount == STORE_CHECKOUT_LINES)
                    break;
                // Unlike RequestSubtotal, this loop also takes lines with a count of 0; the counts
                // flag is what tells the parent beforehand that the cart has such lines.
                record->productIds[record->lineCount] = StoreGetServerProductId(e->row->index);
                record->counts[record->lineCount++] = e->count;
            }
        }
        // Both panels write straight into the caller's record through the out pointer, each into
        // its own fields.
        FrameSendMessage(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_FILL, nullptr, record);
        FrameSendMessage(Child(STORE_CHECKOUT_CHILD_BILLING), STORE_BILLING_MSG_FILL, nullptr, record);
        // The cart list is locked so that it keeps matching the lines just copied;
        // STORE_MSG_PURCHASE_DONE unlocks it.
        FrameEnable(Child(STORE_CHECKOUT_CHILD_LINES), 0);
        Restart(STORE_CHECKOUT_TIMER_EXPIRY, STORE_CHECKOUT_EXPIRY_SECONDS);
    }

    // One bit each for subtotal, card, billing and counts. It is changed through SetFlag, which
    // also tells the parent.
    uint32_t m_flags = 0;
};

}  // namespace

// Empties and refills a list, then restores a selection. chosen is an item value and 0 means none;
// fallback is a row number, used when chosen is 0 or not in the list.
void StoreFillCountryList(uint32_t list, bool states, uint32_t chosen, uint32_t fallback) {
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    // The order is set before the first entry goes in, so it already applies while the list is
    // filled.
    FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<void*>(&StoreCountryOrder), nullptr);
    if (!states)
        CtlDropListAddItem(list, TextEncodeId(STORE_TEXT_NO_COUNTRY), STORE_CODE_NONE);
    const uint32_t count = states ? CONST_STATES : CONST_COUNTRIES;
    for (uint32_t i = 0; i < count; ++i) {
        const wchar_t* code = states ? ConstStateGetCode(i) : ConstCountryGetCode(i);
        const uint32_t text = states ? ConstStateGetNameText(i) : ConstCountryGetNameText(i);
        // Each row carries its code as a number, so a selection can be compared directly with
        // values such as STORE_CODE_US, whatever the language or the order of the rows.
        CtlDropListAddItem(list, TextEncodeId(text), StoreCodeValue(code));
    }
    // The choice is looked up by value because a sorted list can have the same entry in another
    // row after a refill.
    const uint32_t found = chosen ? StoreFindListValue(list, chosen) : STORE_LIST_NONE;
    StoreSelect(list, found != STORE_LIST_NONE ? found : fallback);
}

uint32_t StoreFindListValue(uint32_t list, uint32_t value) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemValue(list, i) == value)
            return i;
    return STORE_LIST_NONE;
}

// Returns 0 for a missing list, no selection or a row past the end. Callers take 0 as "nothing
// chosen", so an item value of 0 could not be told apart from that.
uint32_t StoreSelectedValue(uint32_t list) {
    const uint32_t index = list ? CtlDropListGetSelection(list) : STORE_LIST_NONE;
    if (index == STORE_LIST_NONE || index >= CtlDropListGetCount(list))
        return 0;
    return CtlDropListGetItemValue(list, index);
}

// Passing null brings back the normal request through GcApiStoreSetCart.
void IStoreCheckoutSetRequestHook(void (*request)(uint32_t count, const uint32_t* ids, const uint32_t* counts)) {
    s_storeCheckoutRequest = request;
}

int StoreCheckoutPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        return FrameDefProc(hdr, param, out);
    }
    // The page's own messages are offered to OnCode first. If there is no instance, or OnCode
    // returns 0, the message goes on to the common handling below.
    if (hdr->msgId >= FRAME_MSG_EX)
        if (auto* page = StoreInstanceOf<StoreCheckoutPage>(hdr))
            if (page->OnCode(hdr->msgId, param, out))
                return 1;
    return UiCtlInstanceRun<StoreCheckoutPage>(hdr, param, out);
}

int StoreCardPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        if (auto* panel = StoreInstanceOf<StoreCardPanel>(hdr)) {
            switch (hdr->msgId) {
            case STORE_CARD_MSG_RESET:
                panel->Reset();
                return 1;
            case STORE_CARD_MSG_FILL:
                panel->Fill(static_cast<StoreCheckoutRecord*>(out));
                return 1;
            case STORE_CARD_MSG_OPTIONS:
                // A message without a reply is accepted and does nothing.
                if (param)
                    panel->TakeOptions(*static_cast<const StoreSubtotalReply*>(param));
                return 1;
            case STORE_CARD_MSG_GET_OPTION:
                // The result tells the sender whether out was filled; a null out and a missing
                // selection both give 0.
                return out && panel->GetOption(static_cast<uint32_t*>(out)) ? 1 : 0;
            default:
                break;
            }
        }
    }
    return UiCtlInstanceRun<StoreCardPanel>(hdr, param, out);
}

int StoreBillingPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The message counts as handled even without an instance; the record is then left as it was.
    if (hdr->msgId == STORE_BILLING_MSG_FILL) {
        if (auto* panel = StoreInstanceOf<StoreBillingPanel>(hdr))
            panel->Fill(static_cast<StoreCheckoutRecord*>(out));
        return 1;
    }
    return UiCtlInstanceRun<StoreBillingPanel>(hdr, param, out);
}
