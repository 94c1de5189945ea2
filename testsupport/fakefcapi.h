// A recording fake of the file-client API, as the file server side calls
// it: every call is kept in order with its arguments and data, and a test
// can wait for one from another thread. The fake answers "requested" for
// every complete file unless told otherwise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "net/filecli/fcsrv.h"

namespace vhtest {

struct FcApiCall {
    enum Kind { SERVER_CHANGE, FILE_COMPLETE, REQUEST_RESET } kind;
    // SERVER_CHANGE: program file id, manifest file id, info value.
    // FILE_COMPLETE: file id, checksum, output bytes, compressed bytes.
    // REQUEST_RESET: file id.
    uint32_t a, b, c, d;
    std::vector<uint8_t> data;
};

class FakeFcApi {
public:
    // Installs itself as the one fake behind Table(); one at a time.
    FakeFcApi();
    ~FakeFcApi();
    FakeFcApi(const FakeFcApi&) = delete;
    FakeFcApi& operator=(const FakeFcApi&) = delete;

    // The table to pass to FcSrvStart.
    static const FcSrvApi* Table();

    std::vector<FcApiCall> Calls() const;
    // Forgets the calls so far and the answers set.
    void Clear();
    // Waits up to ms for a call that pred accepts, among all calls so far;
    // true when one came.
    bool WaitFor(const std::function<bool(const FcApiCall&)>& pred, unsigned ms) const;

    // The answer to a complete file (default: it was requested).
    void SetAccept(std::function<bool(uint32_t fileId)> accept);
    // Run after each call is recorded, on the caller's thread (the server
    // side's lock is not held; the fake's own is not either).
    void SetOnCall(std::function<void(const FcApiCall&)> onCall);

private:
    static void ServerChange(uint32_t program, uint32_t manifest, uint32_t info);
    static bool FileComplete(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                             uint32_t compressedBytes, TArray<uint8_t>* data);
    static void RequestReset(uint32_t fileId);
    void Record(FcApiCall call);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<FcApiCall> m_calls;
    std::function<bool(uint32_t)> m_accept;
    std::function<void(const FcApiCall&)> m_onCall;
};

}  // namespace vhtest
