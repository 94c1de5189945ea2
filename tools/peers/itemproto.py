"""The item protocol as the game server speaks it: the 34 client and 56
server messages of items, bags and inventories (ids 99-133 and 308-364),
written from the protocol's tables apart from the client's descriptions,
with the cases the client's tests run.

    itemproto.py --cases PATH          rows' words, the client messages'
                                       unpacked layouts and the server
                                       messages' wire bytes as C++ data
    itemproto.py --fuzz-seeds FOLDER   seeds of tools/fuzz/itemrecv_fuzz.cpp

Standard library only.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

# The protocol's field words: 1-, 2-, 4-byte integers; texts of at most 8,
# 32, 64 characters; counts of a variable block (3 x 4, 4 x 2, 4 x 4 bytes);
# the block; arrays of at most 6, 7, 64 structures.
I1, I2, I4 = 0x104, 0x204, 0x404
T8, T32, T64 = 0x817, 0x2017, 0x4017
C3x4, C4x2, C4x4 = 0x32B, 0x41B, 0x42B
BLOCK = 0x6
A6, A7, A64 = 0x60C, 0x70C, 0x400C

# Client messages in registration order: (id, fields).
CLIENT = [
    (99, [I4]), (100, [I4, I4, I1]), (101, [I4, I1, I2, I1]), (102, [I2]), (103, [I4]),
    (104, [I4, C4x4, BLOCK]), (105, [I4, I1]), (106, [I4, I4]), (107, [I4, I4]),
    (108, [I4, I4]), (109, [I4, I4]), (110, [I4]), (111, [I1, A6, I1, I4]),
    (112, [I4, I2, I1]), (113, [I2]), (114, [I1, I1]), (115, [I4, I4, I2, I1]),
    (117, [I2, I4, I4]), (118, []), (119, []), (120, []), (121, [I1]), (122, [I4, I4]),
    (125, [I1, I4]), (126, [I2, I4]), (127, []), (128, []), (129, [I1]),
    (123, [I4, I2, I1]), (124, [I4]), (130, [I1, I1]), (131, [I2]),
    (132, [I2, I2, C4x2, BLOCK, I1, I1, I1]), (133, [I1, I1, I1]),
]

BASIC = [I4, I4, I1, I1, I2, I2, I1, I4, I4]
DETAIL = [I4, I4, T64, A64, I4]

# Server messages in registration order.
SERVER = [
    (308, [I4, I2, I4]), (309, [I4]), (310, [I4, I4]), (311, [I4, I1, T8, T8, T8, T8]),
    (312, [I4, I4]), (313, [I4, T32]), (314, [I4, I4]), (315, [I1, I4]), (316, [I4, I2, I1]),
    (317, [I2, I4, I2, I1]), (318, [I2, I1, I1, I2, I1, I4]), (319, [I2, I4]), (320, [I2, I4]),
    (321, [I2]), (322, [I2, I2]), (323, [I2, I1]), (324, [I2]), (325, [I2, I1, I2, I1, I4]),
    (326, [I2, I1, I4, I4]), (327, [I2, I1]), (328, [I2, I2, I1]), (330, [I2, I4, I2, I1]),
    (331, [I2, I1, I1]), (332, [I2, I4]), (333, [I2, I2]), (334, [I2, I4]), (335, [I2, I4]),
    (336, [I2, I4]), (337, [I2, I4, I4]), (338, [I2, I4, I2, I1]), (339, [I4, I1, I1]),
    (340, [I4, I4]), (341, [I4]), (342, [I4, I4, I4, I4]), (343, [I1, I1]), (344, [I4, I2]),
    (345, [I4, I1]), (346, [I4, I4]), (348, [I4, I4]),
    (347, [I2, A7, I1, I2, I1, I2, I2, I2, I2]),
    (349, BASIC), (350, BASIC), (351, [I4] + DETAIL), (352, BASIC + DETAIL),
    (353, BASIC + DETAIL), (354, [I2, I4, C3x4, BLOCK]), (355, []), (356, []), (357, []),
    (358, [I1]), (359, [I2, I2]), (360, [I1, I4]), (361, [I2, I4, C3x4, BLOCK]), (362, []),
    (363, []), (364, [I1]),
]
assert len(CLIENT) == 34 and len(SERVER) == 56

CLIENT_ROWS = {mid: [mid] + fields for mid, fields in CLIENT}
SERVER_ROWS = {mid: [mid] + fields for mid, fields in SERVER}


def u32s(*values):
    return struct.pack("<%dI" % len(values), *values)


def u16s(*values):
    return struct.pack("<%dH" % len(values), *values)


def f32(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


# What the client's sending operations send in the tests' world (the
# inventory 50 of the player, game/item/itemmsg_test.cpp): (name, id, values).
SEND_CASES = [
    ("request", 99, [7]),
    ("to_item", 100, [7, 8, 3]),
    ("page", 101, [7, 4, 10, 1]),
    ("page_none", 101, [7, 17, 0, 255]),
    ("destroy", 103, [7]),
    ("dye", 104, [7, None, u32s(8, 9, 13)]),
    ("equip_bag", 105, [12, 3]),
    ("on_item", 106, [7, 8]),
    ("value", 107, [7, 0x12345678]),
    ("action", 110, [8]),
    ("move", 112, [8, 10, 1]),
    ("move_any", 112, [8, 10, 1]),
    ("auxiliary", 113, [16]),
    ("bag_slot_value", 114, [1, 9]),
    ("move_quantity", 115, [7, 5, 11, 0]),
    ("transfer", 117, [50, 7, 8]),
    ("signal118", 118, []),
    ("signal119", 119, []),
    ("signal120", 120, []),
    ("byte121", 121, [200]),
    ("pair", 122, [1, 0xFFFFFFFF]),
    ("upgrade", 125, [2, 8]),
    ("inventory_item", 126, [50, 8]),
    ("signal127", 127, []),
    ("signal128", 128, []),
    ("move_bag", 123, [9, 11, 2]),
    ("item124", 124, [8]),
    ("color", 130, [8, 13]),
    ("spec_request", 131, [50]),
    ("pvp_create", 132, [50, 339, None, u16s(1, 200, 389), 1, 9, 2]),
]


def basic(item, file_id=1000, type_=0, flags=0, value=0):
    return [item, file_id, type_, 0, 0, 0, 0, flags, value]


def detail(value, quantity, name, code):
    return [value, quantity, name, [[w] for w in code], 0]


# Server messages of the tests' cases: (name, id, values). Field values the
# client keeps or relays are distinct so that a swap shows.
RECV_CASES = [
    ("assign", 308, [7, 0x1234, f32(2.5)]),
    ("assign_nan", 308, [7, 3, 0x7FC00000]),
    ("assign_negative", 308, [7, 3, f32(-1.0)]),
    ("assign_long", 308, [7, 3, f32(5000.0)]),
    ("value309", 309, [0xDEADBEEF]),
    ("value310", 310, [1, 2]),
    ("book_page", 311, [5, 2, "abc", "", "defghij", "x"]),
    ("quantity", 312, [7, 3]),
    ("info_text", 313, [7, "info"]),
    ("file", 314, [7, 4321]),
    ("kind3", 315, [3, 77]),
    ("kind2", 315, [2, 77]),
    ("ignored316", 316, [1, 2, 3]),
    ("place", 317, [50, 8, 10, 1]),
    ("bag_new", 318, [50, 1, 2, 30, 3, 12]),
    ("gold", 319, [50, 100]),
    ("gold_storage", 320, [50, 40]),
    ("inventory_gone", 321, [50]),
    ("compact", 322, [50, 10]),
    ("inventory_new", 323, [60, 1]),
    ("inventory_destroy", 324, [50]),
    ("bag_at_slot", 325, [50, 3, 31, 2, 12]),
    ("set_items", 326, [50, 1, 8, 0]),
    ("set_active", 327, [50, 2]),
    ("resize", 328, [50, 10, 4]),
    ("move", 330, [50, 7, 10, 1]),
    ("swap_bags", 331, [50, 0, 2]),
    ("swap_bags_same", 331, [50, 1, 1]),
    ("remove", 332, [50, 7]),
    ("remove_absent", 332, [50, 4000]),
    ("bag_remove", 333, [50, 11]),
    ("gold_spend", 334, [50, 30]),
    ("gold_storage_spend", 335, [50, 30]),
    ("held", 336, [50, 8]),
    ("swap_items", 337, [50, 7, 13]),
    ("bag_to_slot", 338, [50, 9, 10, 1]),
    ("value339", 339, [9, 8, 7]),
    ("price", 340, [7, 250]),
    ("price_none", 341, [7]),
    ("market_entry", 342, [7, 1, 2, 0]),
    ("market_list", 343, [4, 9]),
    ("market_list_out", 343, [6, 9]),
    ("assign_end", 344, [7, 6]),
    ("profession", 345, [7, 4]),
    ("value346", 346, [5, 5]),
    ("value346_differ", 346, [5, 6]),
    ("destroy_same", 348, [7, 7]),
    ("destroy", 348, [3, 7]),
    ("destroy_none", 348, [0, 0]),
    ("spec", 347, [50, [[1, 339, 2, 5, 6, 0, 9]]]),
    ("spec_absent", 347, [61, [[1, 339, 2, 5, 6, 0, 9]]]),
    ("basic_in_bag", 349, basic(7, 1001, 0, 0, 40)),
    ("basic_new", 349, basic(40, 1002, 0, 0, 41)),
    ("replace_in_bag", 350, basic(7, 1003, 0, 0, 42)),
    ("detail", 351, [8, 11, 4, "Sword", [[0x24E0_0101]], 0]),
    ("basic_detail", 352, basic(41, 1004) + detail(12, 2, "Shield", [0x24E0_0102])),
    ("replace_detail", 353, basic(7, 1005) + detail(13, 1, "Axe", [])),
    ("value354", 354, [1, 2, None, u32s(3, 4)]),
    ("signal355", 355, []),
    ("signal356", 356, []),
    ("signal357", 357, []),
    ("value358", 358, [200]),
    ("forward", 359, [6, 33]),
    ("value360", 360, [1, 0xFFFFFFFF]),
    ("value361", 361, [7, 8, None, u32s(9, 10, 11)]),
    ("signal362", 362, []),
    ("signal363", 363, []),
    ("value364", 364, [1]),
]


def _desc(table, mid):
    return table[mid]


def _fix_struct(desc, values):
    # The codec takes a STRUCT's elements as lists of the fields after it;
    # a detail's code words ride in one-field elements and the field after
    # the array (the unused trailing word) is not on the wire.
    fields = desc[1:]
    for k, w in enumerate(fields):
        if mp.ftype(w) == mp.STRUCT:
            elem_fields = fields[k + 1:]
            head = values[:k]
            elements = values[k]
            out = []
            for element in elements:
                out.append(list(element) + [0] * (len(elem_fields) - len(element)))
            return head + [out]
    return values


def wire(mid, values):
    desc = SERVER_ROWS[mid]
    return mp.encode(desc, _fix_struct(desc, values))


def c_bytes(data):
    return "{" + ", ".join("0x%02x" % b for b in data) + "}" if data else "{0}"


def write_cases(path):
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/itemproto.py --cases: do not edit.\n")
        for rows, name in ((CLIENT_ROWS, "CLIENT"), (SERVER_ROWS, "SERVER")):
            out.write("#define ITEM_PEER_%s_ROWS \\\n" % name)
            for mid in sorted(rows):
                desc = rows[mid]
                out.write("    {%d, %d, {%s}}, \\\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
            out.write("\n")
        out.write("#define ITEM_PEER_SEND_CASES \\\n")
        for name, mid, values in SEND_CASES:
            layout, mask, _ = mp.unpacked(CLIENT_ROWS[mid], values, 0)
            out.write('    {"%s", %d, %d, %s, %s}, \\\n' % (name, mid, len(layout), c_bytes(layout), c_bytes(mask)))
        out.write("\n#define ITEM_PEER_RECV_CASES \\\n")
        for name, mid, values in RECV_CASES:
            data = wire(mid, values)
            out.write('    {"%s", %d, %d, %s}, \\\n' % (name, mid, len(data), c_bytes(data)))
        out.write("\n")
    os.replace(path + ".tmp", path)


def write_fuzz_seeds(folder):
    """Seeds of tools/fuzz/itemrecv_fuzz.cpp: the row's index among the
    server rows in id order (16 bits), then the message's bytes after its id."""
    order = sorted(SERVER_ROWS)
    os.makedirs(folder, exist_ok=True)
    for name, mid, values in RECV_CASES:
        data = wire(mid, values)
        with open(os.path.join(folder, "msg%d_%s" % (mid, name)), "wb") as out:
            out.write(struct.pack("<H", order.index(mid)) + data[2:])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--cases":
        write_cases(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(sys.argv[2])
    else:
        sys.exit("usage: itemproto.py --cases PATH | --fuzz-seeds FOLDER")
