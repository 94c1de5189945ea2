#include "engine/gr/img/imgblt.h"

#include "engine/gr/img/img_int.h"

namespace {

using ConverterTable = THash<CImgBltConverter, CImgBltConverter>;

// The registry. A function-local static, so that it exists before the first
// converter registers whatever the order in which the files' static objects
// are constructed; it is constructed inside the first converter's
// constructor and therefore destroyed after the last converter.
ConverterTable& Registry() {
    struct Table : ConverterTable {
        Table() { Init(HASH_LINK_OFFSET(CImgBltConverter, m_hashLink), 8); }
    };
    static Table s_bltConverters;
    return s_bltConverters;
}

}  // namespace

// Referring to every file of converters keeps them all in the program.
extern const int* const g_imgConverterFiles[];
const int* const g_imgConverterFiles[] = {&g_imgConvertAnchor, &g_imgBlendAnchor,
                                           &g_imgDxtConvertAnchor, &g_imgDxtBlendAnchor};

CImgBltConverter::CImgBltConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_flags(flags) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(!ImgBltFindConverter(destFormat, sourceFormat, flags));
    Registry().Add(this, ImgBltConverterKey(destFormat, sourceFormat, flags));
}

CImgBltConverter::~CImgBltConverter() {
    m_hashLink.Unlink();
}

CImgBltConverter* ImgBltFindConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags) {
    return Registry().FindMatch(ImgBltConverterKey(destFormat, sourceFormat, flags),
                                [&](const CImgBltConverter* converter) {
                                    return converter->GetDestFormat() == destFormat &&
                                           converter->GetSourceFormat() == sourceFormat &&
                                           converter->GetFlags() == flags;
                                });
}
