// The transfers' posted events over hostile bytes, between the transfer
// requests, the record timer, the cancels and the reconnect: the replies the
// network client posts (codes 29 transfer, 30 connect, 31 closed) may be of
// any length and hold any words. Nothing may read outside the bytes or
// assert; one event asks for at most one transfer and one connect; the
// reconnect record is absent or whole; a close leaves the client
// disconnected. (The transfer messages 397 to 420 arrive through the message
// layer and are fuzzed with the other mission rows by fuzz_missionrecv.)
//
// Input: operations until the bytes end, each a byte whose low three bits
// choose it: 0 a mission transfer (game type, map, district, value,
// trailing), 1 a transfer by key, 2 the default transfer, 3 and 4 an event
// (a byte of code: 29 + value % 4, a byte of length, the bytes), 5 the record
// timer (bit 6: the map entered, 397, before), 6 the cancels and the retry, 7
// a restart (is there a record? then reconnect); bit 7 of each says whether
// the map is created.
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/prop.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionstate.h"
#include "game/mission/missiontransfer.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

std::map<uint32_t, std::vector<uint8_t>> s_files;
unsigned s_transfers;
unsigned s_connects;
bool s_mapCreated;
int32_t s_minutes = 13000000;

void OnTransfer(int32_t, uint32_t, uint32_t, int32_t, const wchar_t*, const uint8_t*, const uint8_t*,
                uint32_t) {
    ++s_transfers;
}

void OnConnect(uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {
    ++s_connects;
}

const MissionTransferServices s_services = {
    OnTransfer,
    [] { ++s_transfers; },
    OnConnect,
    [](int32_t) {},
    [](uint32_t) {},
    [] {},
    [] { return s_mapCreated; },
    [](uint32_t) {},
    [](float, EventHandler, uint32_t) {},
    [](EventHandler, uint32_t) {},
    [](uint32_t, wchar_t*) { return false; },
    [](uint32_t, uint32_t*, uint32_t*) { return false; },
    [](uint32_t) {},
    [](EventHandler) {},
    [](EventHandler) {},
};

const MissionFileIo s_io = {
    [](uint32_t id, std::vector<uint8_t>* out) {
        auto it = s_files.find(id);
        if (it == s_files.end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t id, const void* data, uint32_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        s_files[id].assign(p, p + bytes);
        return true;
    },
    [](uint32_t id) { s_files.erase(id); },
    [] { return (uint64_t)133000000000000000ull; },
    [] { return s_minutes; },
    [] { return (uint32_t)37286; },
};

uint32_t Word(CFuzzInput& in) {
    const uint32_t lo = in.U16();
    return lo | ((uint32_t)in.U16() << 16);
}

struct Setup {
    Setup() {
        MissionSetTransferServices(&s_services);
        MissionSetFileIo(&s_io);
    }
};

void Event(CFuzzInput& in) {
    const uint32_t code = 29 + in.Byte() % 4;
    const uint8_t length = in.Byte();
    std::vector<uint8_t> bytes = in.Take(length);
    // The head as the event queue gives it: code, tag 0, the payload size.
    if (bytes.size() >= sizeof(EventMessageHead)) {
        EventMessageHead head = {code, 0, (uint32_t)(bytes.size() - sizeof(EventMessageHead))};
        memcpy(bytes.data(), &head, sizeof(head));
    }
    uint32_t consumed = 0;
    const EventHdr hdr = {0, EVENT_MESSAGE, (uint32_t)bytes.size(), &consumed, nullptr};
    const unsigned transfers = s_transfers, connects = s_connects;
    IMissionOnPostedEvent(&hdr, bytes.empty() ? nullptr : bytes.data());
    FUZZ_CHECK(s_transfers - transfers <= 1);
    FUZZ_CHECK(s_connects - connects <= 1);
    if (code == MISSION_EVENT_CLOSED && bytes.size() >= sizeof(EventMessageHead))
        FUZZ_CHECK(!MissionCliIsConnected());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);

    // A fresh mission context and archive per input.
    MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
    PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    s_files.clear();
    s_minutes = 13000000;
    const uint8_t guid[MISSION_CLI_ID_BYTES] = {0x5A, 1, 2, 3};
    MissionCliSetCharacterGuid(guid);
    MissionCliStartGame();

    while (in.Left()) {
        const uint8_t op = in.Byte();
        s_mapCreated = (op & 0x80) != 0;
        switch (op & 7) {
        case 0: {
            const uint32_t gameType = in.Byte() % 17;
            const uint32_t map = in.U16() % (MISSIONS + 4);
            const int32_t district = (int8_t)in.Byte();
            const uint32_t value = Word(in);
            MissionCliRedirectMission(gameType, map, district, value, (int32_t)Word(in));
            break;
        }
        case 1: {
            const uint32_t gameType = in.Byte() % 17;
            uint32_t key[4];
            for (uint32_t& k : key)
                k = Word(in);
            MissionCliTransferByKey(gameType, key);
            break;
        }
        case 2:
            MissionCliTransferDefault(in.Byte() & 1);
            break;
        case 3:
        case 4:
            Event(in);
            break;
        case 5:
            if (op & 0x40) {
                // The map entered (397, no fields): the record and its timer.
                const uint32_t message[1] = {397};
                IMissionOnTransferMessage(397, message);
            }
            s_minutes += in.Byte();
            IMissionOnRecordTimer(nullptr, nullptr);
            break;
        case 6:
            MissionCliCancelTransfers();
            MissionCliRetryTransfer();
            break;
        default:
            s_minutes += in.Byte();
            if (MissionCliIsReconnectFor(guid))
                FUZZ_CHECK(MissionCliReconnect());
            break;
        }
        auto record = s_files.find(MISSION_RECONNECT_FILE_ID);
        FUZZ_CHECK(record == s_files.end() || record->second.size() == MISSION_RECONNECT_BYTES);
    }
    MissionCliEndGame();
    FUZZ_CHECK(s_files.count(MISSION_RECONNECT_FILE_ID) == 0);
    return 0;
}
