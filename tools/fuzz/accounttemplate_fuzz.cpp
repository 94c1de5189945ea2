// Build-template codes from outside (chat links, pasted text, files): the
// input's bytes as a bit stream through AccountTemplateDecode and the
// single-kind decoders, and as text through the text decoders. Nothing may
// assert or read past the bits, and every valid result must encode again
// (the writers assert on anything out of range).
//
// Input: one mode byte (bit 0: also run the text decoders), then the bytes.
#include <string>

#include "base/services/bitio.h"
#include "game/account/accountcli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    std::wstring again;

    CBitReader reader;
    reader.Init(data, (unsigned)size);
    const uint32_t kind = AccountTemplateDecode(&reader, &skill, &equip);
    if (kind == ACCOUNT_TEMPLATE_DECODE_SKILL)
        AccountTemplateEncodeSkill(skill, &again);
    else if (kind == ACCOUNT_TEMPLATE_DECODE_EQUIP)
        AccountTemplateEncodeEquip(equip, &again);
    reader.Init(data, (unsigned)size);
    if (AccountTemplateDecodeSkill(&skill, &reader))
        AccountTemplateEncodeSkill(skill, &again);
    reader.Init(data, (unsigned)size);
    if (AccountTemplateDecodeEquip(&equip, &reader))
        AccountTemplateEncodeEquip(equip, &again);

    if (mode & 1) {
        // The bytes as text (the text ends at the first character outside
        // the alphabet).
        std::wstring text(data, data + size);
        uint32_t error = 0;
        if (AccountTemplateDecodeSkillText(text.c_str(), &skill, &error))
            AccountTemplateEncodeSkill(skill, &again);
        if (AccountTemplateDecodeEquipText(text.c_str(), &equip, &error))
            AccountTemplateEncodeEquip(equip, &again);
        std::string narrow(data, data + size);
        TArray<uint8_t> bytes;
        AccountTemplateTextToBits(&bytes, narrow.c_str());
        std::string back;
        AccountTemplateBitsToText(&back, bytes.Ptr(), bytes.Count());
    }
    return 0;
}
