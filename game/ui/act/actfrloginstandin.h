// The login screen stand-in's record for tests.
#pragma once

#include <cstdint>
#include <string>

struct ActFrLoginStandInRecord {
    uint32_t creates;             // login screens created
    std::wstring createAccount;   // the last create parameter ("" for null)
    uint32_t autoLogins;          // ActFrLoginAutoLogin calls
    uint32_t autoLoginFrame;
    std::wstring account, character;
    bool hadPassword;             // the last automatic login came with a password
};

void ActFrLoginStandInReset();
const ActFrLoginStandInRecord& ActFrLoginStandInGet();
