// The item name builder over hostile item data: arbitrary code words, type,
// quantity, item flags, name flags, scaling value, unit value and price, and
// a base name that may not be a valid coded string. Nothing may read or
// write out of bounds or assert, and every text built is a valid coded
// string.
//
// Input: quantity (16 bits), type (8), scaling value (16), name flags (16),
// item flags (32), unit value (32), price (32), a base-name byte (even: text
// 0x1000 with a literal run, odd: the next 8 bytes as 16-bit words), then the
// code words, 32 bits each (at most 64).
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

uint32_t U32(CFuzzInput& in) {
    const uint32_t lo = in.U16();
    return lo | ((uint32_t)in.U16() << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    CFuzzInput in(data, size);
    const uint32_t quantity = in.U16();
    const uint32_t type = in.Byte();
    const uint32_t scaling = in.U16();
    const uint32_t nameFlags = in.U16();
    const uint32_t itemFlags = U32(in);
    const uint32_t unitValue = U32(in);
    const uint32_t price = U32(in);
    std::wstring base;
    if (in.Byte() & 1) {
        for (int i = 0; i < 4; ++i) {
            const wchar_t w = (wchar_t)in.U16();
            if (!w)
                break;
            base += w;
        }
    } else {
        base = L"\x1100\x0003Axe\x0001";
    }
    std::vector<uint32_t> code;
    while (in.Left() >= 4 && code.size() < ITEM_CODE_MAX)
        code.push_back(U32(in));
    std::wstring name, single, description;
    const wchar_t* last =
        ItemNameBuild(base.c_str(), quantity, type, scaling, nameFlags, itemFlags, unitValue,
                      price, (uint32_t)code.size(), code.data(), &name, &single, &description);
    FUZZ_CHECK(last);
    FUZZ_CHECK(TextValidateCoded(name.c_str()));
    FUZZ_CHECK(TextValidateCoded(single.c_str()));
    FUZZ_CHECK(description.empty() || TextValidateCoded(description.c_str()));
    // Twice on the same builder: nothing of the first item is left over.
    std::wstring again;
    ItemNameBuild(base.c_str(), quantity, type, scaling, nameFlags, itemFlags, unitValue, price,
                  (uint32_t)code.size(), code.data(), nullptr, &again, nullptr);
    FUZZ_CHECK(again == single);
    TextReleaseBuffers();
    PropContextDestroy(context);
    PropContextSet(previous);
    return 0;
}
