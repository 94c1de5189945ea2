// The character protocol's receive handlers: the reader they share, the table
// of receiving operations they call and one handler per server message, by the
// file that holds it (the route of the message names the file: players, values,
// texts, quests, stats, or forward for the state modules). Only the character
// client's own files include this header.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/char/charrecv.h"

// Reads the unpacked fields of a message in order.
class CCharRecvReader {
public:
    // Starts reading 4 bytes into the message, so the leading 32-bit word is stepped over and is
    // never returned: the first Word() yields bytes 4 to 7. The reader copies nothing and keeps
    // only a pointer, so the message must stay in place while the reader, or any pointer obtained
    // from it, is in use.
    explicit CCharRecvReader(const void* message)
            : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    // The reader holds a position but no length and no field types, so the sequence of calls is
    // the layout: ask for each field once, in message order, with the matching method. Put each
    // result in its own variable before passing it on. C++ does not fix the order in which
    // function arguments are evaluated, so two reads inside one call's argument list could swap
    // their fields.
    uint32_t Word() {
        uint32_t value;
        // Copied byte by byte because the cursor need not be on a 4-byte boundary, for instance
        // after a Bytes field whose room is not a multiple of 4. The value is taken in the
        // machine's own byte order, with no swapping.
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // Takes the stored bits as they are and converts nothing, so it must be used exactly where the
    // message holds a float. Reading such a field with Word() would move the cursor equally far
    // but give the bit pattern: 1.0f would come back as 1065353216.
    float Float() {
        float value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    // Returns a pointer into the message itself, not a copy, so the text lives only as long as the
    // message does. The argument is the width of the field in characters, not the length of the
    // text in it.
    const wchar_t* Text(unsigned chars) {
        const wchar_t* const text = reinterpret_cast<const wchar_t*>(m_at);
        // Moves by the full field width even when the text is shorter, since the next field starts
        // after the whole array. With a 2-byte wchar_t, Text(16) moves 32 bytes whether the text
        // has 3 characters or 15. A wrong width here would shift every later read.
        m_at += chars * sizeof(wchar_t);
        return text;
    }
    // Reads a count word followed by an array with a fixed number of slots. The count goes out
    // through the pointer, which must not be null, and the returned values point into the message.
    const uint32_t* List(unsigned room, uint32_t* count) {
        *count = Word();
        // Taken only after the count has been read, because Word() moves the cursor: before that
        // call it would still point at the count instead of the first value.
        const uint32_t* const values = reinterpret_cast<const uint32_t*>(m_at);
        // Moves by the room, not by the count, as the unused slots take up space in the message
        // too. With room 8 and a count of 3, the call uses 4 + 32 = 36 bytes and the next field
        // begins after the five unused slots.
        m_at += room * sizeof(uint32_t);
        return values;
    }
    // The same shape as List, but with one-byte elements: a whole 32-bit count word, then the
    // fixed array.
    const uint8_t* Bytes(unsigned room, uint32_t* count) {
        *count = Word();
        const uint8_t* const bytes = m_at;
        // No padding is added after the array. With room 6 and a count of 2, the call uses 4 + 6 =
        // 10 bytes, so a field after it can begin off a 4-byte boundary; Word() and Float() allow
        // for that by copying.
        m_at += room;
        return bytes;
    }

private:
    // Next unread byte of the message, which the reader does not own. It only moves forward, so
    // reading a field again takes a new reader. A copied reader carries on from the same place
    // with its own position.
    const uint8_t* m_at;
};

// The receiving operations the handlers call: the client's own table, or the
// test's (CharCliSetTestHooks). Game thread only.
extern CharCliRecvOps g_charRecvOps;

// Each handler unpacks its message and calls its receiving operation; it
// returns 1.
// charrecvplayers.cpp
int ICharRecv48(const void* message, void* param);
// All the handlers share this one signature, so the compiler cannot notice when one is used in
// place of another; the number in the name is the only thing that tells them apart.
int ICharRecv49(const void* message, void* param);
int ICharRecv50(const void* message, void* param);
// Numbers within a group are not consecutive, and a neighbour may be in another file: 51 is with
// the texts and 53 with the values. Look a handler up by its full number, not by the range around
// it.
int ICharRecv52(const void* message, void* param);
int ICharRecv61(const void* message, void* param);
int ICharRecv85(const void* message, void* param);
int ICharRecv86(const void* message, void* param);
int ICharRecv87(const void* message, void* param);
int ICharRecv88(const void* message, void* param);
int ICharRecv89(const void* message, void* param);
int ICharRecv90(const void* message, void* param);
int ICharRecv91(const void* message, void* param);
int ICharRecv111(const void* message, void* param);
int ICharRecv112(const void* message, void* param);
int ICharRecv123(const void* message, void* param);
int ICharRecv124(const void* message, void* param);
int ICharRecv153(const void* message, void* param);
int ICharRecv154(const void* message, void* param);
int ICharRecv169(const void* message, void* param);
int ICharRecv173(const void* message, void* param);
int ICharRecv174(const void* message, void* param);
int ICharRecv175(const void* message, void* param);
int ICharRecv176(const void* message, void* param);
int ICharRecv241(const void* message, void* param);
int ICharRecv243(const void* message, void* param);

// charrecvvalues.cpp
int ICharRecv53(const void* message, void* param);
int ICharRecv71(const void* message, void* param);
int ICharRecv105(const void* message, void* param);
int ICharRecv108(const void* message, void* param);
int ICharRecv109(const void* message, void* param);
int ICharRecv110(const void* message, void* param);
int ICharRecv146(const void* message, void* param);
int ICharRecv156(const void* message, void* param);
int ICharRecv158(const void* message, void* param);
int ICharRecv159(const void* message, void* param);
int ICharRecv160(const void* message, void* param);
int ICharRecv161(const void* message, void* param);
int ICharRecv162(const void* message, void* param);
int ICharRecv163(const void* message, void* param);
int ICharRecv165(const void* message, void* param);
int ICharRecv166(const void* message, void* param);
int ICharRecv167(const void* message, void* param);
int ICharRecv168(const void* message, void* param);
int ICharRecv189(const void* message, void* param);
int ICharRecv239(const void* message, void* param);
int ICharRecv240(const void* message, void* param);
int ICharRecv247(const void* message, void* param);

// charrecvtexts.cpp
int ICharRecv51(const void* message, void* param);
int ICharRecv60(const void* message, void* param);
int ICharRecv68(const void* message, void* param);
int ICharRecv69(const void* message, void* param);
int ICharRecv70(const void* message, void* param);
int ICharRecv92(const void* message, void* param);
int ICharRecv93(const void* message, void* param);
int ICharRecv94(const void* message, void* param);
int ICharRecv95(const void* message, void* param);
int ICharRecv96(const void* message, void* param);
int ICharRecv106(const void* message, void* param);
int ICharRecv119(const void* message, void* param);
int ICharRecv121(const void* message, void* param);
int ICharRecv122(const void* message, void* param);
int ICharRecv125(const void* message, void* param);
int ICharRecv127(const void* message, void* param);
int ICharRecv128(const void* message, void* param);
int ICharRecv129(const void* message, void* param);
int ICharRecv130(const void* message, void* param);
int ICharRecv131(const void* message, void* param);
int ICharRecv132(const void* message, void* param);
int ICharRecv133(const void* message, void* param);
int ICharRecv144(const void* message, void* param);
int ICharRecv145(const void* message, void* param);
int ICharRecv157(const void* message, void* param);
int ICharRecv164(const void* message, void* param);
int ICharRecv170(const void* message, void* param);
int ICharRecv183(const void* message, void* param);
int ICharRecv184(const void* message, void* param);
int ICharRecv185(const void* message, void* param);
int ICharRecv186(const void* message, void* param);
int ICharRecv187(const void* message, void* param);
int ICharRecv188(const void* message, void* param);
int ICharRecv191(const void* message, void* param);
int ICharRecv194(const void* message, void* param);
int ICharRecv195(const void* message, void* param);
int ICharRecv196(const void* message, void* param);
int ICharRecv197(const void* message, void* param);
int ICharRecv198(const void* message, void* param);
int ICharRecv199(const void* message, void* param);
int ICharRecv200(const void* message, void* param);
int ICharRecv201(const void* message, void* param);
int ICharRecv202(const void* message, void* param);
int ICharRecv203(const void* message, void* param);
int ICharRecv204(const void* message, void* param);
int ICharRecv205(const void* message, void* param);
int ICharRecv211(const void* message, void* param);
int ICharRecv212(const void* message, void* param);
int ICharRecv214(const void* message, void* param);
int ICharRecv215(const void* message, void* param);
int ICharRecv223(const void* message, void* param);
int ICharRecv224(const void* message, void* param);
int ICharRecv246(const void* message, void* param);
int ICharRecv248(const void* message, void* param);
int ICharRecv252(const void* message, void* param);

// charrecvquests.cpp
int ICharRecv72(const void* message, void* param);
// A definition must match its declaration here exactly. With a different parameter list it would
// be a separate overload, and calls to the declared one would fail only at link time; a different
// return type alone is refused by the compiler.
int ICharRecv73(const void* message, void* param);
int ICharRecv74(const void* message, void* param);
int ICharRecv75(const void* message, void* param);
int ICharRecv76(const void* message, void* param);
int ICharRecv77(const void* message, void* param);
int ICharRecv79(const void* message, void* param);
int ICharRecv80(const void* message, void* param);
int ICharRecv81(const void* message, void* param);
int ICharRecv82(const void* message, void* param);
int ICharRecv83(const void* message, void* param);
int ICharRecv102(const void* message, void* param);
int ICharRecv107(const void* message, void* param);
int ICharRecv137(const void* message, void* param);
int ICharRecv138(const void* message, void* param);
int ICharRecv139(const void* message, void* param);
int ICharRecv140(const void* message, void* param);
int ICharRecv141(const void* message, void* param);
int ICharRecv142(const void* message, void* param);
int ICharRecv143(const void* message, void* param);
int ICharRecv147(const void* message, void* param);
int ICharRecv148(const void* message, void* param);
int ICharRecv149(const void* message, void* param);
int ICharRecv150(const void* message, void* param);
int ICharRecv151(const void* message, void* param);
int ICharRecv152(const void* message, void* param);
int ICharRecv249(const void* message, void* param);
int ICharRecv250(const void* message, void* param);

// charrecvstats.cpp
int ICharRecv180(const void* message, void* param);
int ICharRecv190(const void* message, void* param);
int ICharRecv192(const void* message, void* param);
int ICharRecv193(const void* message, void* param);
int ICharRecv222(const void* message, void* param);
int ICharRecv232(const void* message, void* param);
int ICharRecv233(const void* message, void* param);
int ICharRecv234(const void* message, void* param);
int ICharRecv235(const void* message, void* param);
int ICharRecv236(const void* message, void* param);
int ICharRecv237(const void* message, void* param);
int ICharRecv238(const void* message, void* param);
int ICharRecv242(const void* message, void* param);
int ICharRecv244(const void* message, void* param);
int ICharRecv245(const void* message, void* param);
int ICharRecv251(const void* message, void* param);

// charrecvforward.cpp
int ICharRecv54(const void* message, void* param);
int ICharRecv55(const void* message, void* param);
int ICharRecv56(const void* message, void* param);
int ICharRecv57(const void* message, void* param);
int ICharRecv58(const void* message, void* param);
int ICharRecv59(const void* message, void* param);
int ICharRecv62(const void* message, void* param);
int ICharRecv63(const void* message, void* param);
int ICharRecv64(const void* message, void* param);
int ICharRecv65(const void* message, void* param);
int ICharRecv66(const void* message, void* param);
int ICharRecv67(const void* message, void* param);
int ICharRecv97(const void* message, void* param);
int ICharRecv98(const void* message, void* param);
int ICharRecv99(const void* message, void* param);
int ICharRecv100(const void* message, void* param);
int ICharRecv101(const void* message, void* param);
int ICharRecv103(const void* message, void* param);
int ICharRecv104(const void* message, void* param);
int ICharRecv113(const void* message, void* param);
int ICharRecv114(const void* message, void* param);
int ICharRecv115(const void* message, void* param);
int ICharRecv116(const void* message, void* param);
int ICharRecv117(const void* message, void* param);
int ICharRecv118(const void* message, void* param);
int ICharRecv120(const void* message, void* param);
int ICharRecv134(const void* message, void* param);
int ICharRecv135(const void* message, void* param);
int ICharRecv136(const void* message, void* param);
int ICharRecv155(const void* message, void* param);
int ICharRecv171(const void* message, void* param);
int ICharRecv172(const void* message, void* param);
int ICharRecv177(const void* message, void* param);
int ICharRecv178(const void* message, void* param);
int ICharRecv179(const void* message, void* param);
int ICharRecv181(const void* message, void* param);
int ICharRecv182(const void* message, void* param);
int ICharRecv206(const void* message, void* param);
int ICharRecv207(const void* message, void* param);
int ICharRecv208(const void* message, void* param);
int ICharRecv209(const void* message, void* param);
int ICharRecv210(const void* message, void* param);
int ICharRecv213(const void* message, void* param);
int ICharRecv216(const void* message, void* param);
int ICharRecv217(const void* message, void* param);
int ICharRecv218(const void* message, void* param);
int ICharRecv219(const void* message, void* param);
int ICharRecv220(const void* message, void* param);
int ICharRecv221(const void* message, void* param);
int ICharRecv225(const void* message, void* param);
int ICharRecv226(const void* message, void* param);
int ICharRecv227(const void* message, void* param);
int ICharRecv228(const void* message, void* param);
int ICharRecv229(const void* message, void* param);
int ICharRecv230(const void* message, void* param);
// The groups are not in numeric order, so the last entry here is not the highest number: 232
// follows on in the stats group, and 252 is in the texts group.
int ICharRecv231(const void* message, void* param);
