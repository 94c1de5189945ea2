#!/usr/bin/env python3
"""Known answers of the store's purchase rules and cart operations, worked
out here from the rules as the store defines them, apart from the client's
code, over random accounts and carts.

    store_rules_reference.py OUT.inc [--states N] [--seed S]
    store_rules_reference.py --check      (runs the self-test only)
    store_rules_reference.py --seeds DIR  (the store fuzz target's seeds)

Each state is an account (access bits, feature bits, owned product values),
a cart (entries in order, with counts), the cart's promotion flags, discount
mode and chapter selection, one removal and one count to set. For every
product the file gives the allowance with and without the cart's own count,
the status and the promotion with and without the cart; then the cart after
the removal (its cascade included) and the count the setter stores.

Two readings of the rules hold here: after a removal only the products
whose prerequisite went (status 2, 3 or 4 by the rules, the full cart
aside) follow it; and where the allowance without the cart asks for the
product's own count in the cart, that count is 0.

Output lines (one C++ string literal each, in s_storeRulesCases):
  access features promo discount selection
  nValues (id value)...  nCart (product count)...
  removeProduct (or 100: none) setProduct setCount (or 100 0)
  | 100 x five hex bytes: allowance0 allowance1 status promoted0 promoted1
  | nAfter (product count)... selectionAfter | storedCount
"""
import argparse
import random
import sys

ROWS = 100
NONE = 100
CHAPTER_PRODUCTS = [14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36]
DEPENDENTS = [87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
              70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57]
GROUPS = {
    0x02: [31, 32, 33, 34, 35, 36, 63, 18, 64, 67],
    0x04: [7, 8, 9, 10, 11, 12, 63, 65, 67],
    0x08: [14, 63, 66, 67],
    0x10: [17, 18, 64, 65, 66, 67],
}


def max_count(p):
    if p == 19:
        return 26
    if 58 <= p <= 60:
        return 250
    if p == 61:
        return 4
    if 87 <= p <= 89:
        return 8
    return 1


def kinds():
    """product -> (chapter bits, 64-bit feature bits, value id)."""
    k = {}
    for p in range(0, 7):
        k[p] = (1, 0, 0)
    for p in range(7, 14):
        k[p] = (2, 0, 0)
    k[14] = k[15] = (4, 0, 0)
    k[16] = (0, 0x10000, 0)
    k[17] = (0, 0x20000, 0)
    k[18] = (1, 0x20000, 0)
    k[19] = (0, 0, 0x01)
    k[27], k[28], k[29] = (0, 0, 0x0F), (0, 0, 0x11), (0, 0, 0x12)
    for p in range(31, 37):
        k[p] = (1, 0x3F80, 0)
    for p in range(37, 43):
        k[p] = (0, 0x3F80, 0)
    for p in range(43, 49):
        k[p] = (1, 0x3F80, 0)
    for p, v in zip(range(49, 54), [0x1C, 0x1D, 0x1E, 0x1F, 0x20]):
        k[p] = (0, 0, v)
    k[54], k[55] = (0, 0, 0x58), (0, 0, 0x21)
    k[56] = (0, 2 << 32, 0)
    k[57] = (0, 0, 0x57)
    for p, v in zip(range(58, 63), [0x5B, 0x5C, 0x59, 0x5A, 0x5D]):
        k[p] = (0, 0, v)
    k[63] = (7, 0, 0)
    for p, c in zip(range(64, 68), [1, 2, 4, 7]):
        k[p] = (c, 0x20000, 0)
    for p, v in zip(range(68, 74), [0x62, 0x63, 0x65, 0x66, 0x67, 0x68]):
        k[p] = (0, 0, v)
    for p, v in zip(range(74, 80), [0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E]):
        k[p] = (0, 0, v)
    for p, v in zip(range(80, 84), [0x70, 0x72, 0x73, 0x75]):
        k[p] = (0, 0, v)
    for p, v in zip(range(87, 96), range(0x76, 0x7F)):
        k[p] = (0, 0, v)
    for p, v in zip(range(96, 100), range(0x81, 0x85)):
        k[p] = (0, 0, v)
    assert len(k) == 89
    return k


KINDS = kinds()


class State:
    def __init__(self, access, features, values, cart, promo, discount, selection):
        self.access_raw = access
        self.A = access & 0x3F
        self.F = features
        self.values = dict(values)
        self.cart = [list(e) for e in cart]  # [product, count] in order
        self.promo = promo
        self.discount = discount
        self.selection = selection

    def V(self, vid):
        return self.values.get(vid, 0)

    def held(self, p):
        return any(e[0] == p for e in self.cart)

    def count(self, p):
        for e in self.cart:
            if e[0] == p:
                return e[1]
        return 0

    def has_chapter(self, mask):
        for bit, products in GROUPS.items():
            if mask & bit and any(self.held(q) for q in products):
                return 1
        return 0

    # ---- allowance --------------------------------------------------

    def allowance(self, p, with_cart):
        if p not in KINDS:
            return 0
        chapters, feats, vid = KINDS[p]
        n = self.count(p) if with_cart else 0
        A, F = self.A, self.F
        mx = max_count(p)

        def C(q):
            return n if q == p else self.count(q)

        def open_():
            return max(mx - n, 0)

        if p in (63, 67):
            if bin(A & 7).count("1") >= 2:
                return 0
            if self.has_chapter(2) or self.has_chapter(4) or self.has_chapter(8):
                return 0
            return open_()
        for bit, group in ((1, 2), (2, 4), (4, 8)):
            if chapters & bit and self.has_chapter(group):
                return 0
        if chapters & A:
            return 0
        if 31 <= p <= 36:
            return open_()
        if p == 57:
            if A == 0 or self.has_chapter(0x1E) or self.V(0x57):
                return 0
            return open_()
        if p in (64, 65, 66):
            group = {64: 2, 65: 4, 66: 8}[p]
            if C(17) or self.has_chapter(group) or self.V(vid):
                return 0
            return open_()
        lo, hi = feats & 0xFFFFFFFF, feats >> 32
        if (lo & (F & 0xFFFFFFFF) & 0x33F80) or (hi & (F >> 32) & 3):
            return 0
        if not lo & 0x20000:
            if hi & 2 and (A & 7) == 0 and not self.has_chapter(0x0E):
                return 0
        else:
            if chapters & 1:
                if (C(17) or self.has_chapter(2)) and p != 64:
                    return 0
            elif chapters & 2:
                if (C(17) or self.has_chapter(4)) and p != 65:
                    return 0
            elif chapters & 4:
                if (C(17) or self.has_chapter(8)) and p != 66:
                    return 0
            else:
                if any(self.held(q) for q in (18, 64, 65, 66, 67)):
                    return 0
                if (A & 7) == 0 and not self.has_chapter(0x0E):
                    return 0
        if lo & 0x3F80:
            if chapters == 0:
                return open_() if A & 1 else 0
            return 0 if C(18) else open_()
        return self.value_rule(p, vid, n, mx, C)

    def value_rule(self, p, vid, n, mx, C):
        A, F, V = self.A, self.F, self.V
        v = V(vid) if vid else 0
        e = self.held(54)
        no_chapter = A == 0 and not self.has_chapter(0xFFFFFFFF)
        single = 1 if v == 0 and n == 0 else 0

        def free(part):
            value_id, product = part
            return V(value_id) == 0 and C(product) == 0

        def as_62(bundle):  # a part of bundles 70, 79, 98's family
            if v or n or no_chapter or V(0x84) or C(99):
                return 0
            return 1 if free(bundle) else 0

        def as_65(a, b):
            if v or n or no_chapter or V(0x84) or C(99):
                return 0
            return 1 if free(a) or free(b) else 0

        def as_66(bundle):
            if v or n or no_chapter:
                return 0
            return 1 if free(bundle) else 0

        def as_68(a, b):
            if v or n or no_chapter:
                return 0
            return 1 if free(a) and free(b) else 0

        def as_1d(owned, bit, group):
            if V(owned):
                return 0
            if A & bit:
                return single
            if not self.has_chapter(group) and not e:
                return 0
            return single

        if vid == 0x01:
            if no_chapter:
                return 0
            t = bin(F & 0x20000).count("1") + bin(A & 7).count("1") - 1
            t = max(t, 0)
            x = max(v - 2 * t, 0)
            return 0 if x + n >= mx else mx - x
        if vid in (0x0F, 0x11, 0x12):
            return single
        if vid in (0x1C, 0x21):
            if vid == 0x1C and (V(0x0F) or V(0x11) or V(0x12)):
                return 0
            if A == 0 and not self.has_chapter(0xFFFFFFFF) and not e:
                return 0
            return single
        if vid == 0x1D:
            return as_1d(0x0F, 8, 2)
        if vid == 0x1E:
            return as_1d(0x11, 16, 4)
        if vid == 0x1F:
            return as_1d(0x12, 32, 8)
        if vid == 0x20:
            if not (F >> 32) & 1 and not self.has_chapter(0x10) and not e:
                return 0
            return single
        if vid == 0x58:
            if ((V(0x0F) or V(0x1D)) and (V(0x11) or V(0x1E)) and (V(0x12) or V(0x1F))
                    and V(0x20)):
                return 0
            return single
        if 0x59 <= vid <= 0x5D:
            if no_chapter or v + n >= mx:
                return 0
            return mx - v
        if vid in (0x62, 0x63):
            return as_62((0x65, 70))
        if vid == 0x65:
            return as_65((0x63, 69), (0x62, 68))
        if vid in (0x66, 0x67):
            return as_66((0x68, 73))
        if vid == 0x68:
            return as_68((0x66, 71), (0x67, 72))
        if vid in (0x69, 0x6A):
            return as_66((0x6B, 76))
        if vid == 0x6B:
            return as_68((0x69, 74), (0x6A, 75))
        if vid in (0x6C, 0x6D):
            return as_62((0x6E, 79))
        if vid == 0x6E:
            return as_65((0x6C, 77), (0x6D, 78))
        if vid in (0x70, 0x72, 0x73):
            return as_66((0x75, 83))
        if vid == 0x75:
            if v or n or no_chapter:
                return 0
            taken = sum(1 for part in ((0x70, 80), (0x72, 81), (0x73, 82)) if not free(part))
            return 1 if taken < 2 else 0
        if vid in (0x76, 0x77):
            if no_chapter or V(0x78) or C(89):
                return 0
            s = V(0x76) + C(87) + 3 * (V(0x77) + C(88))
            if vid == 0x76:
                return 0 if s > 8 else mx - s
            return 0 if s > 5 else 1 if s > 2 else 2
        if vid == 0x78:
            if no_chapter:
                return 0
            return 1 if not any((V(0x76), C(87), V(0x77), C(88), V(0x78), C(89))) else 0
        if vid in (0x79, 0x7A):
            return as_66((0x7B, 92))
        if vid == 0x7B:
            return as_68((0x7A, 91), (0x79, 90))
        if vid in (0x7C, 0x7D):
            return as_66((0x7E, 95))
        if vid == 0x7E:
            return as_68((0x7C, 93), (0x7D, 94))
        if vid in (0x81, 0x82):
            if v or n or no_chapter or V(0x84) or C(99) or V(0x83) or C(98):
                return 0
            return 1
        if vid == 0x83:
            return as_65((0x81, 96), (0x82, 97))
        if vid == 0x84:
            if v or n or no_chapter:
                return 0
            if any(self.held(q) for q in (69, 68, 77, 78, 96, 97, 98, 79, 70)):
                return 0
            u = sum(1 for i in (0x63, 0x62, 0x6C, 0x6D, 0x81, 0x82) if V(i))
            u += 2 * sum(1 for i in (0x83, 0x6E, 0x65) if V(i))
            return 0 if u > 5 else 1
        return max(mx - n, 0)

    # ---- status, promotion --------------------------------------------

    def rule_status(self, p):
        if self.allowance(p, 1):
            return 0
        A, g, e = self.A, self.has_chapter, self.held(54)
        if p in (17, 56):
            return 1 if A & 7 or g(0x0E) else 2
        if p == 57:
            return 1 if A & 7 or g(0x1E) else 2
        if p == 19 or 58 <= p <= 62 or 68 <= p <= 83 or p == 87 or 90 <= p <= 99:
            return 1 if A or g(0xFFFFFFFF) else 2
        if p in (49, 55):
            return 1 if A or g(0xFFFFFFFF) or e else 4
        if p == 50:
            return 1 if A & 8 or g(0x02) or e else 4
        if p == 51:
            return 1 if A & 16 or g(0x04) or e else 4
        if p == 52:
            return 1 if A & 32 or g(0x08) or e else 4
        if p == 53:
            return 1 if (self.F >> 32) & 1 or g(0x10) or e else 4
        if 37 <= p <= 42:
            return 1 if A & 1 else 3
        return 1

    def status(self, p):
        if self.cart and sum(e[1] for e in self.cart) >= 128:
            return 5
        return self.rule_status(p)

    def promoted(self, p, with_cart):
        P, D, S = self.promo, self.discount, self.selection
        if p in CHAPTER_PRODUCTS:
            if P & 0x10:
                return 1
            if not P & 0x4:
                return 0
            if not with_cart:
                return 1
            if D == 2:
                return 1 if S == p or S == NONE else 0
            if S == p:
                return 0
            for c in CHAPTER_PRODUCTS:
                if c == S:
                    continue
                if self.held(c):
                    return 1 if c == p else 0
            return 1 if S != NONE else 0
        if p in (17, 63):
            return 1 if P & 0x10 else 0
        if p == 19:
            return 1 if P & 0x2000 else 0
        if 49 <= p <= 53 or p == 87:
            return 1 if P & 0x800 else 0
        if p == 61:
            return 1 if P & (0x8 | 0x2000) else 0
        if p in (70, 79, 98):
            return 1 if P & 0x1000 else 0
        return 0

    # ---- cart operations ------------------------------------------------

    def remove(self, p):
        self.cart = [e for e in self.cart if e[0] != p]
        if self.selection == p:
            self.selection = next((c for c in CHAPTER_PRODUCTS if self.held(c)), NONE)
        for q in DEPENDENTS:
            if self.held(q) and self.rule_status(q) in (2, 3, 4):
                self.remove(q)

    def set_count(self, p, wanted):
        allowed = self.allowance(p, 0)
        for e in self.cart:
            if e[0] == p:
                e[1] = min(wanted, allowed)
                return e[1]
        raise AssertionError("not in the cart")


VALUE_IDS = ([0, 0x01, 0x0F, 0x11, 0x12] + list(range(0x1C, 0x22)) + [0x57, 0x58]
             + list(range(0x59, 0x5E)) + [0x62, 0x63] + list(range(0x65, 0x6F))
             + [0x70, 0x72, 0x73] + list(range(0x75, 0x7F)) + list(range(0x81, 0x85)) + [0x99])
FEATURE_BITS = [7, 8, 9, 10, 11, 12, 13, 16, 17, 32, 33]
PROMO_BITS = [0x4, 0x8, 0x10, 0x20, 0x800, 0x1000, 0x2000, 0x4000]
# Products the rules single out, drawn more often.
FAVOURED = (CHAPTER_PRODUCTS + [17, 18, 19, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61,
                                63, 64, 65, 66, 67, 68, 69, 70, 71, 73, 79, 83, 87, 88, 89, 99])


def random_state(rng):
    access = rng.getrandbits(6)
    if rng.random() < 0.2:
        access |= rng.getrandbits(64) & ~0x3F
    r = rng.random()
    if r < 0.25:
        access &= ~0x3F  # owns no chapter and no access
    elif r < 0.45:
        access &= ~7
    features = 0
    for bit in FEATURE_BITS:
        if rng.random() < 0.15:
            features |= 1 << bit
    if rng.random() < 0.1:
        features |= rng.getrandbits(64)
    values = []
    for vid in VALUE_IDS:
        if rng.random() < 0.12:
            values.append((vid, rng.choice([1, 1, 1, 2, 3, 5, 8, rng.randint(0, 300)])))
    cart = []
    for _ in range(rng.choice([0, 1, 2, 3, 4, 5, 6, 8, 12])):
        p = rng.choice(FAVOURED) if rng.random() < 0.7 else rng.randrange(ROWS)
        if any(e[0] == p for e in cart):
            continue
        r = rng.random()
        count = 1 if r < 0.6 else rng.randint(0, 5) if r < 0.93 else rng.randint(1, 130)
        cart.append([p, count])
    promo = 0
    for bit in PROMO_BITS:
        if rng.random() < 0.3:
            promo |= bit
    discount = rng.randrange(4)
    held_chapters = [e[0] for e in cart if e[0] in CHAPTER_PRODUCTS]
    r = rng.random()
    if r < 0.3 or not held_chapters:
        selection = NONE if rng.random() < 0.6 else rng.choice(CHAPTER_PRODUCTS)
    else:
        selection = rng.choice(held_chapters)
    return State(access, features, values, cart, promo, discount, selection)


def case_line(rng):
    s = random_state(rng)
    fields = [s.access_raw, s.F, s.promo, s.discount, s.selection, len(s.values)]
    for vid, value in s.values.items():
        fields += [vid, value]
    fields.append(len(s.cart))
    for p, count in s.cart:
        fields += [p, count]
    remove = rng.choice(s.cart)[0] if s.cart else NONE
    if s.cart:
        set_p, set_n = rng.choice(s.cart)[0], rng.choice([0, 1, 2, 3, 6, 9, 30, 300])
    else:
        set_p, set_n = NONE, 0
    fields += [remove, set_p, set_n]
    answers = []
    for p in range(ROWS):
        a0, a1 = s.allowance(p, 0), s.allowance(p, 1)
        assert 0 <= a0 <= 255 and 0 <= a1 <= 255, (p, a0, a1)
        answers += [a0, a1, s.status(p), s.promoted(p, 0), s.promoted(p, 1)]
    after = State(s.access_raw, s.F, s.values.items(), s.cart, s.promo, s.discount, s.selection)
    if remove != NONE:
        after.remove(remove)
    removal = [len(after.cart)]
    for p, count in after.cart:
        removal += [p, count]
    removal.append(after.selection)
    stored = 0
    if set_p != NONE:
        setter = State(s.access_raw, s.F, s.values.items(), s.cart, s.promo, s.discount, s.selection)
        stored = setter.set_count(set_p, set_n)
    return "%s | %s | %s | %d" % (" ".join(str(f) for f in fields),
                                   "".join("%02x" % a for a in answers),
                                   " ".join(str(f) for f in removal), stored)


def self_test():
    """The rules' own examples."""
    s = State(0b011, 0, {0x01: 5}, [], 0, 0, NONE)
    assert s.allowance(19, 0) == 23
    s = State(0b011, 0, {0x01: 5}, [[19, 23]], 0, 0, NONE)
    assert s.allowance(19, 1) == 0
    assert State(0b011, 0, {}, [], 0, 0, NONE).allowance(63, 1) == 0
    assert State(0b001, 0, {}, [[8, 1]], 0, 0, NONE).allowance(67, 1) == 0
    assert State(1, 0, {0x77: 1}, [], 0, 0, NONE).allowance(88, 1) == 1
    assert State(1, 0, {0x77: 2}, [], 0, 0, NONE).allowance(88, 1) == 0
    assert State(1, 0, {0x63: 1}, [], 0, 0, NONE).allowance(70, 1) == 1
    assert State(1, 0, {0x66: 1}, [], 0, 0, NONE).allowance(73, 1) == 0
    full = State(1, 0, {}, [[58, 120], [59, 8]], 0, 0, NONE)
    assert all(full.status(p) == 5 for p in range(ROWS))
    assert State(0, 0, {}, [[53, 1], [54, 1]], 0, 0, NONE).status(53) == 1
    assert State(0, 0, {}, [[53, 1]], 0, 0, NONE).status(53) == 4
    promo = State(0, 0, {}, [[7, 1], [9, 1]], 0x4, 0, 7)
    assert promo.promoted(9, 1) == 1 and promo.promoted(7, 1) == 0
    cascade = State(1, 0, {}, [[58, 120], [59, 8], [62, 5]], 0, 0, NONE)
    cascade.remove(62)
    assert cascade.cart == [[58, 120], [59, 8]]
    chapterless = State(0, 0, {}, [[7, 1], [19, 1]], 0, 0, 7)
    chapterless.remove(7)
    assert chapterless.cart == [] and chapterless.selection == NONE
    assert State(1, 0, {}, [[88, 2]], 0, 0, NONE).set_count(88, 1) == 1
    assert State(1, 0, {}, [[87, 5]], 0, 0, NONE).set_count(87, 6) == 6


def write_seeds(folder):
    """Seeds of tools/fuzz/store_fuzz.cpp: a steering byte, a store-data
    record (10768 bytes: result, currency, discount, item count, 128 ids,
    three tables of 4 x 128 prices), then steps of three bytes."""
    import os
    import struct
    os.makedirs(folder, exist_ok=True)

    def record(currency, discount, ids):
        head = struct.pack("<4I", 0, currency, discount, len(ids))
        id_words = struct.pack("<128I", *(ids + [0] * (128 - len(ids))))
        prices = b"".join(struct.pack("<f", 4.99 if i % 3 == 0 else 1.0 + i) for i in range(12 * 128))
        body = head + id_words + prices
        return body + bytes(10768 - len(body))

    steps_chapters = bytes([0, 7, 0, 0, 9, 0, 0, 19, 0, 6, 1, 0, 2, 0, 0, 3, 0, 9, 4, 0, 0])
    steps_counts = bytes([6, 1, 0, 0, 58, 0, 0x80, 58, 0, 3, 0, 200, 0, 59, 0, 0x83, 1, 90,
                          7, 35, 5, 0, 87, 0, 3, 1, 6, 2, 0, 0])
    steps_variants = bytes([0x80, 1, 0, 0x80, 4, 0, 5, 2, 2, 5, 2, 0, 8, 5, 4, 9, 0, 0])
    rng = random.Random(0x5EED5)
    long_walk = bytes(rng.randrange(256) for _ in range(3 * 400))
    seeds = {
        "walk": bytes([1]) + record(2, 1, list(range(1, 78))) + long_walk,
        "chapters": bytes([1]) + record(1, 0, [2, 3, 18, 38]) + steps_chapters,
        "counts": bytes([1]) + record(3, 2, [38, 39, 65, 66]) + steps_counts,
        "variants": bytes([1]) + record(0, 3, [1, 1, 48]) + steps_variants,
        "refused": bytes([0]) + record(4, 0, [1]) + steps_chapters,
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out", nargs="?")
    parser.add_argument("--states", type=int, default=1500)
    parser.add_argument("--seed", type=int, default=0x5702E)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--seeds", metavar="DIR")
    args = parser.parse_args()
    self_test()
    if args.check:
        return 0
    if args.seeds:
        write_seeds(args.seeds)
        return 0
    if not args.out:
        parser.error("an output file is needed")
    rng = random.Random(args.seed)
    lines = [case_line(rng) for _ in range(args.states)]
    with open(args.out + ".tmp", "w") as f:
        f.write("// Written by tools/refs/store_rules_reference.py; do not edit.\n")
        f.write("static const char* const s_storeRulesCases[] = {\n")
        for line in lines:
            f.write('"%s",\n' % line)
        f.write("};\n")
    import os
    os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
