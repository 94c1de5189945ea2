"""The test auth server's store checkout and store account scripts
(authpeer.py, script names "checkout" and "storeaccount").

  checkout OPTIONS [34]   the store opens with a linked store account; its
              data hold currency 1, no discount and server products 3 and
              18; every cart request (43) is answered with a subtotal in
              currency 1 (amounts 10.5, 1, 0, 2, 13.5) and the payment
              options OPTIONS, "TYPE[:VALUE],..." (no value: none); with
              34 the first cart request is answered with result 34 (try
              again shortly) instead. A card purchase (54) is reported as
              "checkout:" and the purchase's 22 values in the order the
              store fills them (below), "checkout-clear:" and the card's
              clear field, and answered with order number 4711 in
              currency 1.
  phone COUNTRY [RESULT]   the store opens as for checkout; a phone
              details request (52) is answered in currency 1 with the
              country code COUNTRY, method 1's number "0900123456" and
              method 0's code "80800", and result RESULT (default 0); a
              phone purchase (51) with order number 4711 in currency 1.
  storeaccount   the store opens without a linked store account (176); an
              account creation (31) is reported as "account:" and its 21
              values in order, a login (36) as "login:" name "|" password;
              both succeed, and the store data follow as above.

The purchase's 22 values: line count, server product ids (space
separated), counts (likewise), 0, card type, issue number, start month,
start year, card holder, street, city, state code, country code, card
number, postal code, expiry, region, other country, extra field 1, extra
field 2, extra field 3, security code; the card number and the security
code come from the decrypted block ("number:code"). Values are joined by
"|".

Standard library only (and the repository's test key).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "refs")]
import gen_qlo_vectors as qlo  # noqa: E402

SCRIPTS = ("checkout", "storeaccount", "phone")
PHONE_NUMBER = "0900123456"
PHONE_CODE = "80800"
TRY_AGAIN = 34
NO_ACCOUNT = 176
ORDER_NUMBER = 4711
CURRENCY = 1
AMOUNTS = [10.5, 1.0, 0.0, 2.0, 13.5]
PRODUCTS = "3,18"


def _float_words(amounts):
    # The client turns the third amount's sign (it arrives as a credit).
    words = []
    for k, a in enumerate(amounts):
        value = -a if k == 2 else a
        words.append(struct.unpack("<I", struct.pack("<f", value))[0])
    return words


def _words(blob):
    return [w for (w,) in struct.iter_unpack("<I", blob or b"")]


def _options(text):
    types, values = [], []
    for item in text.split(",") if text else []:
        t, _, v = item.partition(":")
        types.append(int(t))
        values.append(0xFFFFFFFF if v in ("", "-") else int(v))
    return types, values


def _cart_reply(link, trans, script, state):
    if len(script) > 2 and script[2] == str(TRY_AGAIN) and not state.get("retried"):
        state["retried"] = True
        link.send(30, [trans, 0, 0, CURRENCY] + _float_words(AMOUNTS))
        link.send(3, [trans, TRY_AGAIN])
        return
    types, values = _options(script[1] if len(script) > 1 else "")
    link.send(30, [trans, 0, 0, CURRENCY] + _float_words(AMOUNTS))
    link.send(31, [trans, None, struct.pack("<%dI" % len(values), *values), None,
                   struct.pack("<%dI" % len(types), *types)])
    link.send(3, [trans, 0])


def purchase_fields(values):
    """The 22 values of a card purchase (54) in the store's order, and the
    clear field."""
    (_, zero, card_type, issue, start_month, start_year, block, clear, holder, street, city,
     state_code, country, postal, expiry, region, other, extra1, extra2, extra3, _, ids, _,
     counts) = values
    try:
        plain = qlo.oaep_decrypt(block).decode("utf-8")
    except ValueError:
        plain = ":"
    number, _, code = plain.partition(":")
    ids, counts = _words(ids), _words(counts)
    fields = [len(ids), " ".join(map(str, ids)), " ".join(map(str, counts)), zero, card_type,
              issue, start_month, start_year, holder, street, city, state_code, country, number,
              postal, expiry, region, other, extra1, extra2, extra3, code]
    return [str(f) for f in fields], clear


def answer(authpeer, link, mid, values, state):
    """True when the store scripts answered the request."""
    script = state["script"]
    if script[0] not in SCRIPTS or mid in (0, 1, 2, 13, 14, 15, 17, 22, 35, 38):
        return False
    trans = values[0]
    if mid == 29:
        link.send(3, [trans, NO_ACCOUNT if script[0] == "storeaccount" else 0])
    elif mid in (39, 48):
        authpeer.send_store_data(link, trans, [str(CURRENCY), "0", PRODUCTS])
    elif mid == 43:
        _cart_reply(link, trans, script, state)
    elif mid == 54:
        fields, clear = purchase_fields(values)
        link.report("checkout:" + "|".join(fields))
        link.report("checkout-clear:" + clear)
        link.send(30, [trans, 0, ORDER_NUMBER, CURRENCY] + _float_words(AMOUNTS))
        link.send(3, [trans, 0])
    elif mid == 52 and script[0] == "phone":
        country = script[1] if len(script) > 1 else "GB"
        result = int(script[2]) if len(script) > 2 else 0
        link.send(36, [trans, CURRENCY, 0, country, PHONE_NUMBER, PHONE_CODE])
        link.send(3, [trans, result])
    elif mid == 51 and script[0] == "phone":
        link.send(30, [trans, 0, ORDER_NUMBER, CURRENCY] + _float_words(AMOUNTS))
        link.send(3, [trans, 0])
    elif mid == 31:
        link.report("account:" + "|".join(str(v) for v in values[1:]))
        link.send(3, [trans, 0])
    elif mid == 36:
        link.report("login:%s|%s" % (values[1], values[2]))
        link.send(3, [trans, 0])
    else:
        return False
    return True
