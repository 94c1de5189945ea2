// The exe-file fake of the native build, which has no exe layer: its files
// go to the host file front end's in-memory disk (base/os/host/hostfile.h),
// where the file calls of base/rtl/file.h read them. Paths compare exactly;
// no request is queued or recorded, so only the calls below exist here.
#include "base/os/host/hostfile.h"
#include "testsupport/fakeexefile.h"

namespace vhtest {

// Nothing is opened or queued here.
struct FakeExeFiles::File {};
struct FakeExeFiles::Request {};

FakeExeFiles::FakeExeFiles() {
    HostFileClearAll();
}

FakeExeFiles::~FakeExeFiles() {
    HostFileClearAll();
}

void FakeExeFiles::SetFile(const std::wstring& path, const std::vector<uint8_t>& bytes, uint64_t) {
    HostFileSet(path.c_str(), bytes.data(), bytes.size());
}

}  // namespace vhtest
