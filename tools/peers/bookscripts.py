"""The test server's script of the book reader (gcpeer.py script 243): book
items with their book (modifier 647) and page mask (modifier 648), a page
item, the texts of a page (message 311), requests to open a book and to end
a reading, the client's book actions checked field by field from the wire,
then open requests a client must survive.

    243 the map entry of book_entry (player 3 with agent 10 and its
      inventory with one carried bag holding the book items, the page item
      and a plain item; the texts of book 0's page 2), the open request of
      BOOK (message 310 {BOOK, OPEN_SOUND}) and text 14 {MAP_ID, LAST_PART,
      "MAP", ""}. It reads the client's messages and checks each against
      book_commands in order (the book action, the removal of page 3, the
      insertion of page 2), answering text 14 {id, LAST_PART, "OK" or "WRONG
      <what came> WANT <what was due>", ""}. Then the hostile open requests
      of hostile_opens while BOOK is open (a plain item, a book index of 40,
      an unknown item), the end of the reading with END_SOUND (message
      309), an open request of a book whose page mask has every bit (book 2
      of three pages), and text 14 {DONE_ID, LAST_PART, "DONE", ""}; it
      serves until the client closes.

Standard library only.
"""
import charscripts
import itemproto

SCRIPT_BOOK = 243
SCRIPTS = (SCRIPT_BOOK,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
DONE_ID = 0x444F4E45

PLAYER, AGENT = 3, 10
INVENTORY, BAG = AGENT, 100
ITEM_TYPE_BOOK = 43
MOD_BOOK, MOD_PAGES = 647, 648
# Book 0 (flipping, 4 pages) with pages 1 and 3; book 40 (none of the 33);
# book 2 (3 pages) with every bit of the mask.
BOOK, BOOK_NONE, BOOK_ALL_PAGES = 70, 90, 92
PLAIN, PAGE_ITEM, UNKNOWN = 75, 80, 999
# The item definition that carries book 0's page 2 (the rule tables'
# books: 40000 + book x 32 + zero-based page).
PAGE_ITEM_DEF = 40001
OPEN_SOUND, END_SOUND = 4711, 4712
# Page texts are coded text: a literal run each ("\u0100\u0003" ... "\u0001"),
# at most 8 characters; the texts of page 3 are plain words, which a client
# must not take for coded text.
PAGE_TEXTS = ["\u0100\u0003%s\u0001" % t for t in ("Ttl", "Gone", "Body", "Ci")]
PLAIN_TEXTS = ["Title", "Missing", "Body", "Cipher"]


def _code(word_id, value):
    return (word_id << 20) | (value & 0x3FFFF)


def _item(item, type_, value, code):
    return [("item", 349, itemproto.basic(item, 1000 + item, type_)),
            ("item", 351, [item] + itemproto.detail(value, 1, "\u1100", code))]


def book_entry():
    """The map entry: (protocol, id, values) in the order a server sends them."""
    c, i = "char", "item"
    out = [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (i, 323, [INVENTORY, 0]),
        (i, 318, [INVENTORY, 1, 0, BAG, 8, 0]),
    ]
    out += _item(BOOK, ITEM_TYPE_BOOK, 0, [_code(MOD_BOOK, 0), _code(MOD_PAGES, 0x5)])
    out += _item(BOOK_NONE, ITEM_TYPE_BOOK, 0, [_code(MOD_BOOK, 40), _code(MOD_PAGES, 0x1)])
    out += _item(BOOK_ALL_PAGES, ITEM_TYPE_BOOK, 0, [_code(MOD_BOOK, 2), _code(MOD_PAGES, 0x3FFFF)])
    out += _item(PLAIN, 0, 0, [])
    out += _item(PAGE_ITEM, 0, PAGE_ITEM_DEF, [])
    for slot, item in enumerate((BOOK, BOOK_NONE, BOOK_ALL_PAGES, PLAIN, PAGE_ITEM)):
        out.append((i, 317, [INVENTORY, item, BAG, slot]))
    out.append((i, 311, [0, 1] + PAGE_TEXTS))
    out.append((i, 311, [0, 2] + PLAIN_TEXTS))
    return out


def book_commands():
    """The client's book actions as the server decodes them: the action on
    the book (99), page 3 taken out into no bag (101 {book, page - 1, no bag,
    slot 255}), the page item of page 2 put in (100 {page item, book, page -
    1})."""
    return ["99 %d" % BOOK, "101 %d 2 0 255" % BOOK, "100 %d %d 1" % (PAGE_ITEM, BOOK)]


def hostile_opens():
    """Open requests of items that are not books to show."""
    i = "item"
    return [(i, 310, [PLAIN, 0]), (i, 310, [BOOK_NONE, 0]), (i, 310, [UNKNOWN, OPEN_SOUND])]


def run_book(link):
    for module, mid, values in book_entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send_clear(charscripts.encode("item", 310, [BOOK, OPEN_SOUND]))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, book_commands())
    for module, mid, values in hostile_opens():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send_clear(charscripts.encode("item", 309, [END_SOUND]))
    link.send_clear(charscripts.encode("item", 310, [BOOK_ALL_PAGES, 0]))
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_BOOK:
        run_book(link)
