/*
 * Records what the file server reports through a table of static functions and lets a test thread
 * wait for it. Each table function goes through s_fake to Record, which stores the call under the
 * mutex, wakes the waiters and then runs the test's hook unlocked. The object must outlive the
 * calls made through Table.
 */
#include "testsupport/fakefcapi.h"

#include <chrono>

#include "base/os/oserr.h"

namespace vhtest {

namespace {
FakeFcApi* s_fake;
}

FakeFcApi::FakeFcApi() {
    ASSERT(!s_fake);
    s_fake = this;
}

FakeFcApi::~FakeFcApi() {
    s_fake = nullptr;
}

const FcSrvApi* FakeFcApi::Table() {
    static const FcSrvApi table = {ServerChange, FileComplete, RequestReset};
    return &table;
}

std::vector<FcApiCall> FakeFcApi::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void FakeFcApi::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_accept = nullptr;
    m_onCall = nullptr;
}

// The predicate runs with the mutex held, so it must not call this object's methods. Calls
// recorded before the wait count too.
bool FakeFcApi::WaitFor(const std::function<bool(const FcApiCall&)>& pred, unsigned ms) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const FcApiCall& call : m_calls)
            if (pred(call))
                return true;
        return false;
    });
}

void FakeFcApi::SetAccept(std::function<bool(uint32_t)> accept) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accept = std::move(accept);
}

void FakeFcApi::SetOnCall(std::function<void(const FcApiCall&)> onCall) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onCall = std::move(onCall);
}

// The hook is copied under the lock and called after it is released, so it may use Calls, Clear or
// the setters.
void FakeFcApi::Record(FcApiCall call) {
    std::function<void(const FcApiCall&)> onCall;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        onCall = m_onCall;
    }
    m_changed.notify_all();
    if (onCall)
        onCall(call);
}

void FakeFcApi::ServerChange(uint32_t program, uint32_t manifest, uint32_t info) {
    ASSERT(s_fake);
    s_fake->Record({FcApiCall::SERVER_CHANGE, program, manifest, info, 0, {}});
}

// The answer function is copied before the call is recorded; a hook that changes it affects the
// next file. The data is copied into the record.
bool FakeFcApi::FileComplete(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                             uint32_t compressedBytes, TArray<uint8_t>* data) {
    ASSERT(s_fake);
    ASSERT(data);
    std::function<bool(uint32_t)> accept;
    {
        std::lock_guard<std::mutex> lock(s_fake->m_mutex);
        accept = s_fake->m_accept;
    }
    s_fake->Record({FcApiCall::FILE_COMPLETE, fileId, checksum, outputBytes, compressedBytes,
                    std::vector<uint8_t>(data->Ptr(), data->Ptr() + data->Count())});
    return accept ? accept(fileId) : true;
}

void FakeFcApi::RequestReset(uint32_t fileId) {
    ASSERT(s_fake);
    s_fake->Record({FcApiCall::REQUEST_RESET, fileId, 0, 0, 0, {}});
}

}  // namespace vhtest
