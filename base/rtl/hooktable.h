// Test seams that are tables of function pointers: a module keeps its
// services in such a table (the real calls by default), and a test's table
// replaces the slots it sets.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

// Copies every slot of `hooks` that is not null over the same slot of
// `services`. T holds function pointers only. The slots are copied as bytes:
// they have different types, and reading or writing one through a pointer of
// another function type is undefined (the optimiser may then keep a stale
// slot when it sees every use of the table).
template <class T>
void HookTableOverlay(T* services, const T& hooks) {
    static_assert(std::is_trivially_copyable_v<T>, "a table of function pointers");
    static_assert(sizeof(T) % sizeof(void (*)()) == 0, "slots are pointers");
    unsigned char* to = reinterpret_cast<unsigned char*>(services);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(&hooks);
    for (size_t at = 0; at < sizeof(T); at += sizeof(void (*)())) {
        void (*slot)();
        memcpy(&slot, from + at, sizeof(slot));
        if (slot)
            memcpy(to + at, &slot, sizeof(slot));
    }
}
