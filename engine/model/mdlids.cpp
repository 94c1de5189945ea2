// Geometry by archive file id: the id paths exist only with the archive.
#include <array>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/model/model.h"

void ModelAddGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* out) {
    ASSERT_TEXT(count > 0, "geomCount");
    ASSERT_TEXT(fileIds, "geomFileIds");
    std::vector<std::array<wchar_t, 3>> paths(count);
    std::vector<const wchar_t*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        FileIdToPath(fileIds[i], paths[i].data());
        names[i] = paths[i].data();
    }
    ModelAddGeometry(model, count, names.data(), out);
}
