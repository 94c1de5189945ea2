"""The test server's script of the party windows (gcpeer.py script 94): the
hero commander's mode and target buttons, the pet commander's buttons and
the vote dialog, each command decoded field by field from the wire.

    94 the map entry (player 3 controls agent 10; hero 5 is agent 12, in AI
      mode 1), then text 14 {MAP_ID, LAST_PART, "MAP", ""}. It checks the
      client's messages against hero_commands in order, answering each text
      14 {id, LAST_PART, "OK" or "WRONG <what came> WANT <what was due>",
      ""}; then locks the hero's target (message 98 {12, FOE}) and says
      LOCKED; checks locked_commands; adds the hero's pet 40 (message 177)
      and says PET; checks pet_commands; then vote_commands; then text 14
      {DONE_ID, LAST_PART, "DONE", ""}, and serves until the client closes.

Standard library only.
"""
import charscripts

SCRIPT_COMMANDERS = 94
SCRIPTS = (SCRIPT_COMMANDERS,)

LAST_PART = 0x80000000
MAP_ID = 0x4D4150
LOCKED_ID = 0x4C4F434B
PET_ID = 0x504554
DONE_ID = 0x444F4E45

PLAYER, AGENT, HERO, HERO_AGENT = 3, 10, 5, 12
PET = 40
FOE = 700  # the client's current target, a character of kind 2
VOTE_NAME = "v" * 40


def entry():
    c = "char"
    return [
        (c, 88, [PLAYER, AGENT, 0, 2, 0, 0, "Aldric Vane"]),
        (c, 114, [HERO, 20, 1, 2, 10, 11, 12, 0]),
        (c, 113, [HERO, HERO_AGENT, HERO_AGENT, 1]),
    ]


# The mode button of mode 2, then the target button on the current target.
HERO_COMMANDS = ["19 %d 2" % HERO_AGENT, "20 %d %d" % (HERO_AGENT, FOE)]
# The target button on the locked target unlocks it.
LOCKED_COMMANDS = ["20 %d 0" % HERO_AGENT]
# The pet's aggressive button on a new target, then on the locked one (the
# pet's shown mode 2 comes back), then its mode-1 button.
PET_COMMANDS = ["20 %d %d" % (PET, FOE), "19 %d 0" % PET,
                "20 %d 0" % PET, "19 %d 2" % PET,
                "20 %d 0" % PET, "19 %d 1" % PET]
# The vote with the leech reason stored but disabled: reason 2, the name cut
# to 31 units.
VOTE_COMMANDS = ['190 "%s" 2' % VOTE_NAME[:31]]


def run_commanders(link):
    for module, mid, values in entry():
        link.send_clear(charscripts.encode(module, mid, values))
    link.send(14, [MAP_ID, LAST_PART, "MAP", ""])
    charscripts.check_commands(link, HERO_COMMANDS)
    link.send_clear(charscripts.encode("char", 98, [HERO_AGENT, FOE]))
    link.send(14, [LOCKED_ID, LAST_PART, "LOCKED", ""])
    charscripts.check_commands(link, LOCKED_COMMANDS)
    link.send_clear(charscripts.encode("char", 177, [PET, HERO_AGENT, "Rex", 0, 0, 2]))
    link.send(14, [PET_ID, LAST_PART, "PET", ""])
    charscripts.check_commands(link, PET_COMMANDS)
    charscripts.check_commands(link, VOTE_COMMANDS)
    link.send(14, [DONE_ID, LAST_PART, "DONE", ""])
    link.drain()


def run_script(link, script, arg1, arg2):
    if script == SCRIPT_COMMANDERS:
        run_commanders(link)
