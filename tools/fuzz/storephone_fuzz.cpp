// The store's reading of a phone details reply: records of any size through
// the reply check, then each accepted one through the country and the two
// method texts, as the pay-by-phone page takes it. The record sits in a heap
// block of exactly its size, so that a read past it faults; every text must
// end within its field.
//
// Input: a steering byte (bit 0: a record of the input's size, not 92
// bytes; bits 1-2: the previous country), then the record's bytes
// (zero-filled to 92 unless bit 0).
#include <cstring>
#include <cwchar>
#include <vector>

#include "game/ui/store/storemsg.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t steer = input.Byte();
    std::vector<uint8_t> record = input.Rest();
    if (!(steer & 1))
        record.resize(STORE_PHONE_INFO_BYTES);
    StorePhoneInfoMsg msg;
    if (!StorePhoneInfoRead(record.empty() ? nullptr : record.data(), (uint32_t)record.size(), &msg))
        return 0;
    FUZZ_CHECK(record.size() == STORE_PHONE_INFO_BYTES);
    FUZZ_CHECK(msg.currency < NET_SHOP_CURS);
    const uint32_t previous = (steer >> 1) & 3;
    const uint32_t country = StorePhoneInfoCountry(msg, previous);
    FUZZ_CHECK(country == previous || country <= STORE_PHONE_COUNTRY_DE);
    // The taken texts, read straight from the caller's block.
    const auto* taken = reinterpret_cast<const StorePhoneInfoMsg*>(record.data());
    for (uint32_t method = 0; method < 2; ++method) {
        wchar_t text[STORE_PHONE_TEXT1_CHARS + 1];
        wmemset(text, 0x7777, STORE_PHONE_TEXT1_CHARS + 1);
        StorePhoneInfoText(*taken, method, text);
        const size_t length = wcsnlen(text, STORE_PHONE_TEXT1_CHARS + 1);
        FUZZ_CHECK(length <= (method == 0 ? STORE_PHONE_TEXT0_CHARS : STORE_PHONE_TEXT1_CHARS));
        const uint16_t* field = method == 0 ? taken->text0 : taken->text1;
        for (size_t i = 0; i < length; ++i)
            FUZZ_CHECK(text[i] == (wchar_t)field[i] && text[i] != 0);
    }
    // The service's address for every row and page stays within its buffer.
    char address[96];
    for (uint32_t row = 0; row < 60; ++row) {
        if (StorePhoneServiceAddress(row, country & 1, country, "privacy.aspx", address, sizeof(address)))
            FUZZ_CHECK(strlen(address) < sizeof(address));
    }
    return 0;
}
