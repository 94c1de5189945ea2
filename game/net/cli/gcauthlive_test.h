// Shared by the live tests of the auth-server clients: a real auth
// connection to the test auth server (tools/peers/authpeer.py, whose port
// CTest passes as VH_PEER_AUTH through tools/peers/withpeers.py), whose
// script is chosen by the user name the client sends; the test thread drains
// the event queue whenever the socket thread posted, and the server's
// reports of what it decoded are read back from its server texts.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcauthtakedown_test.h"
#include "game/net/cli/gcgamelive_test.h"

namespace gctest {

// The test auth server's reports of what it decoded come as server texts
// tagged "REPT", a line in one or more parts.
constexpr uint32_t AUTH_REPORT = 0x52455054;

inline bool IsAuthReport(const Posted& p) {
    return p.code == GC_CODE_SERVER_TEXT && p.data.size() == sizeof(GcServerText) &&
           LoadU32(p.data.data()) == AUTH_REPORT;
}

// Every report line of the test auth server that starts with prefix.
inline std::vector<std::string> AuthReportsOf(const std::string& prefix) {
    std::vector<std::string> lines;
    std::string line;
    for (const Posted& p : PostedList()) {
        if (!IsAuthReport(p))
            continue;
        GcServerText text;
        memcpy(&text, p.data.data(), sizeof(text));
        for (const wchar_t* t : {text.text1, text.text2})
            for (; *t; ++t)
                line += (char)*t;
        if (!text.b) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

// The user name the client gives, which names the server's script.
inline const wchar_t*& AuthLiveScript() {
    static const wchar_t* script = L"normal";
    return script;
}

// The fixture. A client's test names its CTest entry; it sets up its hooks
// in SetUpClient (before the connection is made), takes down what it
// started in TearDownClient (before the connection goes) and releases its
// hooks in ReleaseClient (after).
class AuthLiveTest : public LiveEventTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }

    virtual const char* CtestName() const = 0;
    virtual void SetUpClient() {}
    virtual void TearDownClient() {}
    virtual void ReleaseClient() {}

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_AUTH");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (" << CtestName() << ")";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcAuthTestHooks authHooks = {
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, AuthLiveScript(), chars); },
            [](unsigned chars, wchar_t* dest) { StrCopy(dest, L"TESTBOX", chars); }, nullptr};
        GcAuthSetTestHooks(&authHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, RecordMessage, 5);
        IGcApiReset();
        IGcAuthReset();
        m_live = true;
        PostedList().clear();
        SetUpClient();
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_port);
        GcApiSetAuthServer(server.c_str());
    }
    void TearDown() override {
        if (!m_live)
            return;
        TearDownClient();
        GcAuthLiveTakeDown([this] { Drain(); }, [this](auto done) { return WaitFor(done); });
        ReleaseClient();
        AuthLiveScript() = L"normal";
        m_context.reset();
        EventTest::TearDown();
    }

    static bool IsReport(const Posted& p) { return IsAuthReport(p); }
    // Every message the server decoded whose report starts with prefix.
    std::vector<std::string> ReportsOf(const std::string& prefix) { return AuthReportsOf(prefix); }
    // A round trip: what was sent before has reached the server and its
    // answers have been handled.
    void Sync() {
        const size_t before = ReportsOf("23:").size();
        GcApiRequestValidation();
        ASSERT_TRUE(WaitFor([&] { return ReportsOf("23:").size() > before; }));
        ASSERT_TRUE(WaitFor([&] {
            unsigned n = 0;
            for (const Posted& p : PostedList())
                n += p.code == GC_RESULT_VALIDATION;
            return n > before;
        }));
    }

};

}  // namespace gctest
