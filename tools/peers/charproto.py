"""The character protocol as the game server speaks it: the protocol's tables
of the 86 client-to-server messages and of the 202 server-to-client messages
in its own field notation, turned into message descriptions, and a text
rendering of decoded messages for the tests. Written from the protocol's description, apart from
the client code.

Notation: int8, int16, int32 (integers of 1, 2 and 4 bytes), dword (4 bytes),
point (two 32-bit floats), vec3 (three 32-bit values), text[n] (16-bit length
below n, then UTF-16 units), list[n] (16-bit count up to n, then 4-byte
values), bytes[n] (16-bit count up to n, then bytes), struct[n] (8-bit count up to
n, then the fields after it that many times). The size is the packed
argument block a sender builds: the 32-bit id, then every field unpacked
(integers as 4 bytes, a point as 8, a text[n] as 2n, a list[n] as 4 + 4n, a
bytes[n] as 4 + n).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402

# id | fields | block size
TABLE = """
12 | dword agent, int32 sequence, int32 attribute | 16
13 | dword agent, int32 sequence, int32 attribute | 16
14 | dword agent, list[16] attribute ids, list[16] ranks | 144
15 | int32 quest | 8
16 | int32 quest | 8
17 | none | 4
18 | int32 quest, int8 flag | 12
19 | dword agent, int32 AI mode | 12
20 | dword agent, dword target agent | 12
21 | dword agent | 8
22 | int32 value | 8
23 | dword agent, int32 hot key | 12
24 | dword agent, point position, int32 plane | 20
25 | point position, int32 plane | 16
26 | dword agent, int32 skill id, int32 skill copy index, dword target agent | 20
27 | dword agent, int32 skill id, int32 skill copy index | 16
28 | int16 hero | 8
29 | int16 hero | 8
30 | int8 value | 8
31 | dword agent, int32 value | 12
32 | dword agent, int32 value | 12
33 | int8 action, dword agent | 12
34 | dword agent, int32 skill id | 12
35 | dword agent, int32 item, int32 item | 16
36 | dword target agent, int8 call-out flag | 12
37 | dword skill id, int32 skill copy index, int32 target agent, int8 flag | 20
38 | none | 4
39 | int32 value | 8
40 | int32 quest | 8
41 | int32 value, list[16] knots | 76
42 | int32 value, int8 flag | 12
44 | none | 4
45 | int32 value | 8
46 | int32 item | 8
47 | dword agent, int32 item | 12
48 | int8 slot | 8
49 | dword agent | 8
50 | int32 service, int8 cost, list[4] items | 32
51 | int32 value, int8 value, int32 amount | 16
52 | int32 value, text[32] guild name, text[6] guild tag | 84
53 | int32 value, list[4] items | 28
54 | int32 value, int8, int8, int8, int8, int8, int16, int8 | 36
55 | dword target agent, int8 call-out flag | 12
56 | int32 value, list[4] items | 28
57 | int32 tagged id | 8
58 | int32 skill id | 8
59 | point position, int32 plane, point direction, int32 direction code | 28
60 | point position, int32 plane | 16
61 | dword target agent, int8 call-out flag | 12
62 | int32 target angle, int32 rate factor | 12
63 | dword agent, int8 profession | 12
64 | dword agent | 8
65 | int8 value | 8
66 | int32 value | 8
67 | bytes[256] data | 264
68 | int32 skill id, int32 skill copy index, dword target agent, int8 flag | 20
69 | point position, int32 plane | 16
70 | point position, int32 plane | 16
71 | dword agent | 8
72 | int8 transaction kind, int32 gold given, list[16] items given, int32 gold received, list[16] items received | 152
73 | int8 transaction kind | 8
74 | int8 transaction kind, int8 flag, int32 gold given, list[16] items given, int32 gold received, list[16] items received | 156
75 | int8 transaction kind, int32 gold given, list[16] items given, bytes[16] quantities given, int32 gold received, list[16] items received, bytes[16] quantities received | 192
76 | int8 transaction kind, text[122] text | 252
77 | int8 value, int16 value, int8 value | 16
78 | dword agent, int8 value, int16 value, int8 value | 20
79 | dword target agent, int8 call-out flag | 12
80 | dword agent, int32 value | 12
81 | int32 value | 8
82 | int32, int32, int8, int8, int8, int8, int8 | 32
83 | int32 appearance | 8
84 | int16 hero, int32 value | 12
85 | int32 value, int32 value | 12
86 | int32 value | 8
87 | none | 4
88 | none | 4
89 | int32 skill id | 8
90 | dword agent, int32 hot key, int32 skill id, int32 skill copy index | 20
91 | dword agent, list[8] skill ids | 44
92 | dword agent, int32 skill id, int32 copy index, int32 skill id, int32 copy index | 24
93 | dword agent, int32 skill id, int32 copy index, int32 hot key | 20
94 | int8 value, int8 value | 12
95 | text[32] name | 68
96 | text[32] name, int8 vote | 72
190 | text[32] name, int8 vote | 72
191 | dword agent, dword agent | 12
"""


def _notation(field):
    """(kind, n) of one field of the table."""
    token = field.split()[0]
    if "[" in token:
        kind, n = token[:-1].split("[")
        return kind, int(n)
    return token, 0


def _words(kind, n):
    if kind == "int8":
        return [mp.field(mp.INT, 0, 1)]
    if kind == "int16":
        return [mp.field(mp.INT, 0, 2)]
    if kind == "int32":
        return [mp.field(mp.INT, 0, 4)]
    if kind == "dword":
        return [mp.field(mp.DWORD_ALT, 1)]
    if kind == "point":
        return [mp.field(mp.DWORD2, 1)]
    if kind == "vec3":
        return [mp.field(mp.DWORD3)]
    if kind == "text":
        return [mp.field(mp.STRING, 1, n)]
    if kind == "list":
        return [mp.field(mp.VAR_COUNT, 2, n), mp.field(mp.VAR_BLOB)]
    if kind == "bytes":
        return [mp.field(mp.VAR_COUNT, 0, n), mp.field(mp.VAR_BLOB)]
    raise ValueError("notation %r" % kind)


def _block_bytes(kind, n):
    return {"int8": 4, "int16": 4, "int32": 4, "dword": 4, "point": 8, "vec3": 12}.get(kind) or \
        {"text": 2 * n, "list": 4 + 4 * n, "bytes": 4 + n}[kind]


def _parse():
    rows = {}
    for line in TABLE.strip().splitlines():
        mid, fields, size = (part.strip() for part in line.split("|"))
        kinds = [] if fields == "none" else [_notation(f.strip()) for f in fields.split(",")]
        desc = [int(mid)]
        for kind, n in kinds:
            desc += _words(kind, n)
        if 4 + sum(_block_bytes(k, n) for k, n in kinds) != int(size):
            raise ValueError("message %s: the fields do not make %s bytes" % (mid, size))
        rows[int(mid)] = (desc, kinds)
    return rows


ROWS = _parse()
# The client rows as a server's decoder takes them.
CLIENT_ROWS = {mid: desc for mid, (desc, _) in ROWS.items()}
assert len(CLIENT_ROWS) == 86


def _float(word):
    return "{:g}".format(struct.unpack("<f", struct.pack("<I", word))[0])


def render(mid, values):
    """One decoded message as text: the id, then each field (integers in
    decimal, points as (x,y), texts quoted, lists and byte lists as [a,b])."""
    _, kinds = ROWS[mid]
    out = [str(mid)]
    k = 0
    for kind, _ in kinds:
        v = values[k]
        if kind in ("list", "bytes"):
            data = values[k + 1]
            if kind == "list":
                items = struct.unpack("<%dI" % (len(data) // 4), data)
            else:
                items = list(data)
            out.append("[" + ",".join(str(x) for x in items) + "]")
            k += 2
            continue
        if kind == "point":
            out.append("(%s,%s)" % (_float(v[0]), _float(v[1])))
        elif kind == "vec3":
            out.append("(%d,%d,%d)" % v)
        elif kind == "text":
            out.append('"%s"' % v)
        else:
            out.append(str(v))
        k += 1
    return " ".join(out)


# The server messages: id | fields | receiving operation. "struct[n] of:"
# repeats the fields after it (8-bit count up to n).
SERVER_TABLE = """
48 | text[32] name, int32 value 1, int32 value 2, int32 value 3, int32 value 4, int32 value 5, int32 value 6 | CharCliOnAcctNameData
49 | text[32] name | CharCliOnAcctName
50 | int32 value 1, int32 value 2, int32 value 3, int32 value 4, int32 value 5, int32 value 6 | CharCliOnAcctValues
51 | text[64] text | CharCliOnServerString
52 | int16 player, dword agent | CharCliOnPartyValue
53 | dword agent, int32 float, int32 float | CharCliOnAgentFloats
54 | dword agent, int32 sequence | CharAttribOnAck
55 | dword agent, int8 points available, int8 points total | CharAttribOnCreate
56 | dword agent, int8 points available | CharAttribOnPointsAvail
57 | dword agent, int8 points total | CharAttribOnPointsTotal
58 | dword agent, list[48] attribute data | CharAttribOnSetAll
59 | dword agent, int8 attribute, int8 base, int8 value | CharAttribOnSetOne
60 | text[8] text, text[128] text, int8 byte, int32 value | CharCliOnNotice
61 | dword agent | CharCliOnAgentRemove
62 | dword target agent, dword agent, int16 skill, int32 value, int32 buff id | BuffSourceAdd
63 | dword agent, int32 buff id | BuffSourceRemove
64 | dword agent, dword source agent, int16 skill, int32 value, int32 buff id | BuffTargetAdd
65 | dword agent, int16 skill, int32 value, int32 buff id, int32 duration | BuffTargetAddTimed
66 | dword agent, int32 value, int32 buff id, int32 duration | BuffTargetExtendTimed
67 | dword agent, int32 buff id | BuffTargetRemove
68 | int32 float A, int32 float B | CharCliOnFloatPair
69 | int32 float A, int32 float B, dword agent | CharCliOnFloatPairAgent
70 | int32 float A, int32 float B, point position, int16 plane | CharCliOnFloatPairPoint
71 | dword agent, int8 byte | CharCliOnAgentByte
72 | int32 quest, point position, int16 plane, int16 map, int32 flags, text[8] name, text[8] objective, text[8] log text, int16 log value | CharCliOnQuestAdd
73 | int32 quest | CharCliOnQuestDone
74 | list[64] | CharCliOnQuestDoneBits
75 | int32 quest, text[128] text, text[128] text | CharCliOnQuestDescription
76 | int32 quest, point position, int16 plane, int16 map | CharCliOnQuestMarker
77 | int32 value, int32 value, int32 value | CharCliOnCompletionReward
79 | int32 quest, int32 flags, text[8] name, text[8] objective, text[8] log text, int16 log value | CharCliOnQuestInfo
80 | int32 quest, point position, int16 plane, int16 map | CharCliOnQuestMarkerMove
81 | int32 quest | CharCliOnQuestRemove
82 | int32 quest, point position, int16 plane, int16 map | CharCliOnQuestActive
83 | int32 quest, text[128] text | CharCliOnQuestSummary
85 | int32 monster index, int32 value, int32 value, int32 value, int32 appearance, int32 value, int8 profession, int8 level, text[8] name | CharCliOnMonsterClass
86 | int32 index, list[8] | CharCliOnMonsterValues
87 | int32 index, text[32] name | CharCliOnPlayerCharName
88 | int32 player index, dword agent, int32 appearance, int8 secondary profession, int32 flags, int32 value, text[32] name | CharCliOnPlayerAdd
89 | int32 index | CharCliOnPlayerRemove
90 | int32 client flags | CharCliOnClientFlags
91 | dword agent, dword second agent, int32 value | CharCliOnAgentLink
92 | text[122] text | CharCliOnMessageTextPiece
93 | int16 player, int8 channel | CharCliOnPlayerMessage
94 | dword agent, int8 value, text[8] name | CharCliOnAgentMessage
95 | int8 value, text[32] sender name, text[6] tag | CharCliOnNamedMessage
96 | int16 player, int8 value | CharCliOnPlayerNotice
97 | dword agent, int32 AI mode | HeroSetAiMode
98 | dword agent, dword target agent | HeroSetTarget
99 | dword agent, int8 hotkey, int8 on | CharCliSkillOnSlotFlag
100 | dword agent, int8 mask | CharCliSkillOnSlotFlags
101 | dword agent, point position, int16 plane | CommandMoveToPoint
102 | point position, int16 plane | CharCliOnObjectivePoint
103 | dword agent, int16 skill, int32 copy | CharCliSkillOnActivate
104 | dword agent | CharCliSkillOnActivateEnd
105 | int32 file id | CharCliOnPreloadFile
106 | int8 value, int32 value | CharCliOnScaledValue
107 | int32 value, int32 value, int32 value | CharCliOnCompletionRewardB
108 | dword agent, int32 item, int32 item | CharCliOnEquipPair
109 | dword agent, int32 item 0, int32 item 1, int32 item 2, int32 item 3, int32 item 4, int32 item 5, int32 item 6, int32 item 7, int32 item 8 | CharCliOnEquipAll
110 | dword agent, int32 slot, int32 item | CharCliOnEquipOne
111 | int8 byte | CharCliOnPartyFormationFlag
112 | dword agent | CharCliOnHenchmanAdd
113 | int16 hero, dword agent, int32 inventory id, int32 AI mode | HeroActivate
114 | int16 hero, int8 level, int8 primary profession, int8 secondary profession, int32 value A, int32 value B, int8 value C, int8 disabled flag | HeroDataAdd
115 | int16 hero, int8 level, int8 primary profession, int8 secondary profession, int32 value A, int32 value B, int8 value C, int8 disabled flag, int32 look source, int32 look 1, int32 look 2, int32 look 3, int32 look 4, int32 look 5, int32 dye 1, int32 dye 2, int32 dye 3, int32 dye 4, int32 dye 5, text[32] name | HeroDataAdd
116 | dword agent | HeroDeactivate
117 | int16 hero | HeroDisable
118 | int16 hero | HeroEnable
119 | int8 value, struct[32] of:, int16 hero, int8 profession, int32 value, int32 value, int8 byte | CharCliOnTriple
120 | int16 hero, int32 value B | HeroSetValueB
121 | int32 hint id, text[8] text, int32 seconds, int32 value, int32 value | CharCliOnHint
122 | int32 value | CharCliOnValueE0
123 | int32 value | CharCliOnCharacterValue
124 | int32 inventory id | CharCliOnIgnoredValue
125 | int8 value, text[128] text, int32 value, int32 value | CharCliOnRecordA1
127 | text[122] text | CharCliOnDialogTextPiece
128 | dword agent | CharCliOnDialogText
129 | dword agent, int16 skill | CharCliOnSkillNotice
130 | dword agent, int8 kind, int32 value | CharCliOnAgentNotice
131 | list[16] | CharCliOnListAppend0
132 | int8 value | CharCliOnListFlush0
133 | int8 value | CharCliOnListFlushPairs
134 | int8 value, int32 value, int32 value, int32 value, int32 value, int32 value, int32 value, int32 value, int16 value, int16 value, int16 value, int16 value, int16 value, int8 value, int8 value, int8 value, int8 value, int8 value | AvManagerReusableAdd
135 | int8 value | AvManagerReusableRemove
136 | int8 value, vec3 value, point position | AvManagerReusableUpdate
137 | list[64] | CharCliOnMapInitData
138 | int32 value, int32 value, int32 value | CharCliOnMapInitStart
139 | int32 value, int32 value | CharCliOnMapExplore
140 | int32 marker, point position, int16 plane, int8 value 1, int32 value 2, int32 value 3, text[8] label | CharCliOnMarkerSet
141 | int32 marker | CharCliOnMarkerRemove
142 | int32 marker, int8 value 1 | CharCliOnMarkerValue1
143 | int32 marker, int32 value 3 | CharCliOnMarkerValue3
144 | int16 player, int32 value, list[16] knots | CharCliOnQuad
145 | int32 packed point, int32 value | CharCliOnPairValue
146 | dword agent, int32 counter | CharCliOnAgentCounter
147 | list[32], list[32], list[32], list[32], list[32] | CharCliOnMissionBits
148 | int16 mission, int32 flags | CharCliOnMissionBit
149 | int32 value, int32 value, int32 value, int32 value, int32 value | CharCliOnCompletionRecord
150 | int8 medal, text[128] text | CharCliOnCompletion
151 | int8 kind, int32 value, int32 value, int32 value | CharCliOnCompletionEntry
152 | int16 mission, int8 value | CharCliOnMissionMark
153 | dword agent, int32 info override | CharCliOnAgentLook
154 | dword agent, text[32] name | CharCliOnAgentName
155 | dword agent, int32 morale | MoraleSet
156 | dword agent, int32 float value, int32 float rate | CharCliOnAgentPoolMax
157 | dword agent, text[32] name, int8 byte, text[122] text | CharCliOnValues0C
158 | int32 kind, dword agent, int32 value | CharCliOnAgentValue
159 | int32 kind, dword agent, dword source agent, int32 value | CharCliOnAgentValue
160 | point position, int16 plane, dword agent, int16 value, int8 value, int8 value | CharCliOnAgentView160
161 | int32 kind, dword agent, int32 value | CharCliOnAgentFloat
162 | int32 kind, dword agent, dword source agent, int32 value | CharCliOnAgentFloat
163 | dword agent, point position, int16 plane, int32 float, int32 index, int32 value, int8 byte | CharCliOnAgentPointValue
164 | dword agent, text[122] text | CharCliOnValues17
165 | dword agent, int8 profession, int8 profession | CharCliOnAgentProfessions
166 | dword agent, int32 value, int32 value | CharCliOnAgentPair
167 | point position, int16 plane, int32 value | CharCliOnMapSound
168 | dword agent, int32 file id | CharCliOnAgentFile
169 | dword agent, int32 team token, int32 index | CharCliOnAgentDisplay
170 | none | CharCliOnTextsClear
171 | dword agent, int8 value | ObserverObserveAgent
172 | int32 location, int8 value | ObserverObserveLocation
173 | dword agent, int32 index | CharCliOnAgentClass
174 | text[32] name | CharCliOnOwnPlayerName
175 | int16 player, int8 value | CharCliOnGroupValue
176 | int16 player, int16 target player | CharCliOnGroupLeader
177 | dword pet agent, dword owner agent, text[32] name, int32 value 1, int32 value 2, int32 AI mode | PetAdd
178 | dword pet agent | PetRemove
179 | dword pet agent, text[32] name | PetRename
180 | bytes[256] | CharCliOnPrefData
181 | dword agent, int32 secondary bits | OnProfessionSecondaryBits
182 | dword agent, int8 primary profession, int8 secondary profession, int8 flags | ProfessionSet
183 | none | CharCliOnFlag146
184 | text[128] text, int32 value | CharCliOnInfoLine
185 | none | CharCliOnInfoClear
186 | int32 id, int32 value, text[128] text | CharCliOnTextEntry
187 | int32 id | CharCliOnTextEntryMark
188 | int32 id, text[128] text | CharCliOnTextEntryText
189 | dword agent | CharCliOnAgentValueShort
190 | list[64] score data | CharCliOnScoreListAppend
191 | int32 value, int32 value, int32 value, text[128] text, text[128] text | CharCliOnValues158
192 | int32 slice count, int32 column-set mask | CharCliOnScores
193 | int32 slice index, int32 column-set mask | CharCliOnScoreUpdate
194 | int8 kind, int32 value | CharCliOnDialogValue
195 | dword agent | CharCliOnDialogAgent
196 | int8 kind, text[122] text | CharCliOnDialogButton
197 | int8 byte, int32 value | CharCliOnDialogNotice
198 | int8 kind, int32 value, list[16] numbers | CharCliOnDialogList
199 | int8 kind, int32 value, int32 value | CharCliOnDialogPair
200 | int8 kind, int8 byte | CharCliOnDialogByte
201 | int8 kind, int32 float value | CharCliOnDialogFloatList
202 | int8 kind | CharCliOnDialogFlagList
203 | int8 byte | CharCliOnDialogClose
204 | int8 kind, int32 value, int8 byte, int8 byte | CharCliOnDialogKinded
205 | int32 value, int32 value | CharCliOnDialogCost
206 | dword agent, int32 amount | CharCliSkillOnAdrenalineGain
207 | dword agent | CharCliSkillOnAdrenalineClear
208 | dword agent, int16 skill, int32 copy, int32 value | CharCliSkillOnAdrenalineSet
209 | dword agent, int16 skill, int32 copy | CharCliSkillOnAdrenalineSpend
210 | list[128] | CharCliSkillOnOwnedSkillBytes
211 | none | CharCliOnListFlushSkills
212 | none | CharCliOnSkillListDone
213 | int16 target skill, int16 source skill, int32 source copy | CharCliSkillOnReplace
214 | list[8] | CharCliOnListAppend0
215 | list[4] | CharCliOnListAppend1
216 | dword agent, int8 hotkey, int16 skill, int32 copy | CharCliSkillOnHotkeySet
217 | dword agent, list[8] skills, list[8] copies, int8 create flag | CharCliSkillOnBarSet
218 | list[128] | CharCliSkillOnOwnedSkills
219 | int16 skill, int32 copies | CharCliSkillOnSkillAdd
220 | int16 skill, int32 copies | CharCliSkillOnSkillCopies
221 | int16 skill | CharCliSkillOnSkillRemove
222 | dword agent, int32 value | CharCliOnPrefReset
223 | int8 list selector, list[16] numbers | CharCliOnListAppend
224 | int8 value | CharCliOnListFlushBoth
225 | dword agent, int16 skill, int32 copy | CharCliSkillOnPendingRemove
226 | dword agent, int16 skill, int32 copy | CharCliSkillOnPendingRemove
227 | dword agent, int16 skill, int32 copy | CharCliSkillOnPendingAdd
228 | dword agent, int16 skill, int32 copy, int32 seconds | CharCliSkillOnRechargeStart
229 | dword agent, int16 skill, int32 copy | CharCliSkillOnRechargeEnd
230 | dword agent, int16 skill, int32 copy | CharCliSkillOnDisable
231 | dword agent, int16 skill, int32 copy, int32 total, int32 remaining | CharCliSkillOnRecharge
232 | int32 stat 0, int32 stat 1, int32 stat 2, int32 stat 3, int32 stat 4, int32 stat 5, int32 stat 6, int32 stat 7, int32 stat 8, int32 stat 9, int32 stat 10, int32 stat 11, int32 stat 12, int32 stat 13, int32 stat 14 | CharCliOnStats
233 | int32 value | CharCliOnStatExtra0
234 | int32 value | CharCliOnStatExtra1
235 | int32 value | CharCliOnStatExtra2
236 | int32 value | CharCliOnStatExtra3
237 | int32 stat, int32 delta | CharCliOnStatDelta
238 | int32 bits, int32 mask | CharCliOnVisFlags
239 | dword agent, int32 status | CharCliOnAgentStatus
240 | dword agent, int32 status | CharCliOnAgentStatusSet
241 | int32 team token | CharCliOnTeamToken
242 | int32 track id, int32 flags, int32 tier, text[8] name | CharCliOnTitleTrack
243 | int16 player, int32 value | CharCliOnPlayerValue
244 | int32 title id, int32 value | CharCliOnTitleValue
245 | int32 title id, int32 word 1, int32 word 2, int32 word 3, int32 word 4, int32 word 5, int32 word 6, int32 word 7, int32 word 8, text[8] name, text[8] description | CharCliOnTitle
246 | int32 value, int32 value | CharCliOnPairBB
247 | dword agent | CharCliOnAgentForget
248 | list[16] | CharCliOnListAppend1
249 | list[32] | CharCliOnLocationBits
250 | int16 location bit, int32 value, int32 value | CharCliOnLocationBit
251 | int32 effect count, int32 effect mode | CharCliOnEffectCount
252 | text[32] name, int8 byte | CharCliOnNamedValue
"""


def _server_words(kind, n):
    if kind == "struct":
        return [mp.field(mp.STRUCT, 0, n)]
    return _words(kind, n)


def _parse_server():
    rows = {}
    for line in SERVER_TABLE.strip().splitlines():
        mid, fields, operation = (part.strip() for part in line.split("|"))
        kinds = [] if fields == "none" else [
            _notation(f.strip()) + (" ".join(f.split()[1:]),) for f in fields.split(",")]
        desc = [int(mid)]
        for kind, n, _ in kinds:
            desc += _server_words(kind, n)
        rows[int(mid)] = (desc, kinds, operation)
    return rows


SERVER = _parse_server()
# The server rows as the server encodes them.
SERVER_ROWS = {mid: desc for mid, (desc, _, _) in SERVER.items()}
assert len(SERVER_ROWS) == 202
assert not set(SERVER_ROWS) & {78, 84, 126}
assert set(SERVER_ROWS) | {78, 84, 126} == set(range(48, 253))


# ---------------------------------------------------------------------------
# Server messages with known values, and the calls the client makes of them.

def _sample_field(mid, k, kind, n):
    """A value of field k (counted over the table's fields) of message mid:
    top bits set where the width allows, every room filled."""
    if kind == "int8":
        return 0x80 | (mid + k) & 0x7F
    if kind == "int16":
        return 0x8000 | (mid << 4 | k) & 0x7FFF
    if kind == "int32":
        return 0x80000000 | mid << 8 | k
    if kind == "dword":
        return 0x10000 | mid << 4 | k
    if kind == "point":
        return (0x3FC00000 | mid, 0xC0200000 | k)
    if kind == "vec3":
        return (mid, k, 0xFFFFFFFF)
    if kind == "text":
        text = ("m%df%d-" % (mid, k)) * n
        return text[:n - 1]
    if kind == "list":
        return [mid << 16 | j for j in range(n)]
    if kind == "bytes":
        return bytes((mid + 7 * j) & 0xFF for j in range(n))
    raise ValueError(kind)


def sample(mid):
    """Field values of a full message mid, in the table's field order (a list
    as its values, a struct as its records)."""
    _, kinds, _ = SERVER[mid]
    values = []
    for k, (kind, n, _) in enumerate(kinds):
        if kind == "struct":
            rest = kinds[k + 1:]
            values.append([[_sample_field(mid, k + 1 + j + r, kk, nn)
                            for j, (kk, nn, _) in enumerate(rest)] for r in range(n)])
            break
        values.append(_sample_field(mid, k, kind, n))
    if mid == 144:
        values[2][:2] = [0xFFFF0005, 0x80007FFF]
    elif mid == 145:
        values[0] = 0x8001FFFB
    elif mid == 88:
        values[2] = 0x40A00001  # profession 10 in slot 3
    return values


def wire_values(mid, values):
    """The values as msgproto.encode takes them (lists and byte lists as a
    count field and a block)."""
    _, kinds, _ = SERVER[mid]
    out = []
    for (kind, _, _), v in zip(kinds, values):
        if kind == "list":
            out += [len(v), struct.pack("<%dI" % len(v), *v)]
        elif kind == "bytes":
            out += [len(v), bytes(v)]
        elif kind == "struct":
            out.append([tuple(r) for r in v])
        else:
            out.append(v)
    return out


def _signed16(half):
    return half - 0x10000 if half & 0x8000 else half


def _list(values):
    return "[" + ",".join(str(v) for v in values) + "]"


def expected_calls(mid, values):
    """The receiving operations that message mid with these field values
    calls, each as "Operation(arguments)": integers in decimal (floats as
    their bits), a text quoted, a list as its count and then [values], a
    point with its plane as (x,y,plane), a record as {fields}."""
    _, kinds, op = SERVER[mid]
    v = values

    def call(name, *args):
        return "%s(%s)" % (name, ",".join(str(a) for a in args))

    if mid == 58:
        n = len(v[1]) // 3
        return [call(op, v[0], n, _list(v[1][:n]), _list(v[1][n:2 * n]),
                     _list(v[1][2 * n:3 * n]))]
    if mid == 86:
        return [call(op, v[0], len(v[1]), _list(v[1]))]
    if mid == 88:
        # Slot 3 of the appearance word: 4 bits from bit 20.
        record = "{%d,%d,%d,%d}" % (v[2], v[2] >> 20 & 0xF, v[3], v[4])
        return [call(op, v[0], v[1], record, '"%s"' % v[6])]
    if mid in (97, 98):
        pet = {97: "PetSetAiMode", 98: "PetSetTarget"}[mid]
        return [call(op, v[0], v[1]), call(pet, v[0], v[1])]
    if mid in (114, 115):
        look = v[8:19] if mid == 115 else [0] * 11
        name = v[19] if mid == 115 else ""
        record = "{%s,%s,%s,\"%s\"}" % (",".join(str(x) for x in v[:8] + look[:1]),
                                        _list(look[1:6]), _list(look[6:11]), name)
        return [call(op, record)]
    if mid == 119:
        words = []
        for hero, profession, a, b, flag in v[1]:
            record = [0] * 30
            record[0], record[2], record[3], record[5], record[6] = hero, 20, profession, a, b
            record[8] = 2 if flag else 0
            words += record
        return [call(op, v[0], len(v[1]), _list(words))]
    if mid == 134:
        return [call(op, v[0], v[1], v[2], _list(v[3:8]), _list(v[8:13]), _list(v[13:18]))]
    if mid == 136:
        return [call(op, v[0], _list(v[1]), _list(v[2]))]
    if mid == 144:
        knots = ",".join("(%d,%d)" % (_signed16(k & 0xFFFF), _signed16(k >> 16)) for k in v[2])
        return [call(op, v[0], v[1], len(v[2]), "[" + knots + "]")]
    if mid == 145:
        return [call(op, "(%d,%d)" % (_signed16(v[0] & 0xFFFF), _signed16(v[0] >> 16)), v[1])]
    if mid == 147:
        return [call(op, *sum(([4 * len(x), _list(x)] for x in v), []))]
    if mid in (158, 161):
        return [call(op, v[0], v[1], 0, v[2])]
    if mid == 171:
        return [call(op, v[0], v[1])] + ([call("AvSetSelectedAgent", v[0])] if v[1] else [])
    if mid == 172:
        return [call(op, v[0], v[1]), call("AvSetSelectedAgent", 0)]
    if mid == 182:
        return [call(op, *v), call("CharAttribOnProfessionsChanged", v[0])]
    if mid == 198:
        return [call(op, v[0], v[1], len(v[2]), _list(v[2]))]
    args = []
    k = 0
    while k < len(kinds):
        kind = kinds[k][0]
        if kind == "point" and k + 1 < len(kinds) and kinds[k + 1][2] == "plane":
            args.append("(%d,%d,%d)" % (v[k][0], v[k][1], v[k + 1]))
            k += 2
            continue
        if kind in ("list", "bytes"):
            args += [len(v[k]), _list(v[k])]
        elif kind == "text":
            args.append('"%s"' % v[k])
        elif kind == "vec3":
            args.append(_list(v[k]))
        elif kind == "point":
            args.append(_list(v[k]))
        else:
            args.append(v[k])
        k += 1
    return [call(op, *args)]


def _cases():
    """Named lists of (id, values): 0 every row once with full values, then
    the edge cases of the rows that do more than pass their fields on."""
    full = [(mid, sample(mid)) for mid in sorted(SERVER)]
    edges = []
    m58 = sample(58)
    edges.append((58, [m58[0], m58[1][:47]]))
    edges.append((58, [m58[0], []]))
    edges.append((86, [3, [1, 2]]))
    m119 = sample(119)
    edges.append((119, [m119[0], []]))
    edges.append((119, [m119[0], [[1, 2, 3, 4, 0], [5, 6, 7, 8, 0x80]]]))
    edges.append((144, [1, 2, [0xFFFF0005]]))
    edges.append((145, [0x0000FFFF, 3]))
    edges.append((147, [[], [1], [2, 3], [], [4, 5, 6]]))
    edges.append((171, [9, 0]))
    edges.append((198, [1, 2, []]))
    edges.append((131, [[]]))
    edges.append((180, [b""]))
    edges.append((51, [""]))
    # One value more than the room: the client's message layer must refuse
    # them before a handler sees them.
    over86 = [(86, [1, list(range(9))])]
    over144 = [(144, [1, 2, [k << 16 | k for k in range(17)]])]
    return {0: full, 1: edges, 2: over86, 3: over144}


SERVER_CASES = _cases()


def write_recv_words(path):
    """The server rows' description words as C++ initialisers
    {id, word count, {words}}, for the client's check of its own rows."""
    with open(path + ".tmp", "w") as out:
        out.write("// Written by tools/peers/charproto.py --recv-words: do not edit.\n")
        for mid in sorted(SERVER_ROWS):
            desc = SERVER_ROWS[mid]
            out.write("{%d, %d, {%s}},\n" % (mid, len(desc), ", ".join("0x%x" % w for w in desc)))
    os.replace(path + ".tmp", path)


def write_fuzz_seeds(folder):
    """Seeds of the receive fuzz target (tools/fuzz/charrecv_fuzz.cpp): the
    16-bit index of the row among the rows in id order, then the message's
    bytes after its id, for every message of the case lists."""
    order = sorted(SERVER_ROWS)
    os.makedirs(folder, exist_ok=True)
    for which, cases in sorted(SERVER_CASES.items()):
        if which > 1:
            continue
        for k, (mid, values) in enumerate(cases):
            wire = mp.encode(SERVER_ROWS[mid], wire_values(mid, values))
            with open(os.path.join(folder, "set%d_%03d_msg%d" % (which, k, mid)), "wb") as out:
                out.write(struct.pack("<H", order.index(mid)) + wire[2:])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--recv-words":
        write_recv_words(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(sys.argv[2])
    else:
        sys.exit("usage: charproto.py --recv-words PATH | --fuzz-seeds FOLDER")
