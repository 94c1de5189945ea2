#!/usr/bin/python3
"""Writes placeholder art for every art file id the game UI toolkit's skins
name, at the dimensions the skins give, as 32-bit uncompressed TGA files
(bottom-up rows, alpha in the top byte) that the client's image library
reads. Each nine-slice cell, each image-list cell and each quad region has a
flat colour of its own, so that a read-back tells which art, slice and cell
was drawn: ui_art_color(art, cell) below, which tests repeat.

Usage: make_ui_art.py <output folder>
Writes <id>.tga per art, the form file forms.ini (archive file 96337), and
art.txt with one "<id> <file name>" a line.
"""
import os
import sys

from PIL import Image

# Nine-slice art cut in thirds: id -> (width, height).
THIRDS = {
    134710: (128, 128), 134731: (128, 32), 134712: (128, 128), 158484: (128, 128),
    293020: (128, 128), 293021: (128, 128), 134711: (128, 128),
    195338: (32, 32), 134702: (32, 32), 134703: (32, 32), 134704: (32, 32), 134705: (32, 32),
    134707: (32, 32), 134708: (32, 32), 134709: (32, 32), 134696: (32, 32), 134698: (32, 32),
    134717: (32, 16), 134716: (32, 16), 134713: (128, 32), 134715: (128, 32), 300838: (128, 32),
    134714: (32, 32), 134720: (32, 32), 134721: (32, 32), 134722: (32, 32),
    143005: (32, 32), 284000: (32, 32), 164469: (512, 32), 134727: (16, 16), 134728: (16, 16),
    134729: (32, 16), 205451: (32, 16), 142998: (32, 32),
}
# Image lists: id -> (sheet width, height, cell width, height, cells).
LISTS = {
    134733: (64, 16, 16, 16, 3), 134699: (128, 32, 21, 21, 6), 134723: (64, 16, 16, 16, 4),
    134724: (64, 16, 16, 16, 4), 108147: (32, 16, 13, 13, 2), 8959: (128, 128, 17, 17, 24),
    193142: (32, 32, 16, 16, 4),
}
# Quads drawn whole, or by quarters (157942's check mark is its top-right
# quarter): id -> (width, height, quarters).
QUADS = {
    134700: (32, 32, False), 134725: (16, 16, False), 134726: (16, 16, False),
    134730: (32, 32, False), 205452: (32, 32, False), 157942: (64, 64, True),
}
# The store's promotion page: its banner, the bar under it, the body behind
# the texts, the band behind the two closing texts (their art), and the
# picture and the lines' icon (picture files).
QUADS.update({
    341300: (1024, 256, False), 296979: (32, 32, False), 327189: (256, 256, False),
    200548: (256, 64, False), 327193: (256, 256, False), 327191: (32, 32, False),
})

# Highlights, the hint frame, the divider, the selection border, the
# progress bar skins and their rate arrows.
THIRDS.update({
    144524: (32, 32), 134697: (32, 32), 156340: (32, 32), 191395: (32, 32),
    151817: (32, 32), 151819: (32, 32), 344369: (32, 32), 294789: (32, 16),
    205423: (32, 32), 205424: (32, 32), 205425: (32, 32), 205437: (32, 32), 205438: (16, 16),
    205439: (16, 16), 205440: (16, 16), 205441: (16, 16), 198583: (16, 16),
})
LISTS.update({
    151818: (32, 16, 16, 16, 2), 151820: (32, 16, 16, 16, 2), 31522: (32, 16, 10, 16, 2),
})
QUADS.update({
    143760: (32, 4, False), 329728: (32, 4, False), 164397: (128, 32, False),
    205419: (256, 16, False), 205420: (256, 16, False), 205421: (256, 16, False), 205422: (256, 16, False),
    198581: (16, 16, False), 198582: (16, 16, False),
})
QUADS.update({art: (16, 16, False) for art in range(205426, 205437)})
# The equipment doll: its background sphere's two textures, its turning
# cursor, and the agent doll's two marks.
QUADS.update({122669: (64, 64, False), 122670: (64, 64, False), 122693: (16, 16, False),
              265544: (32, 32, False)})
THIRDS.update({257163: (32, 32)})

# The login screen's rating notice: its three 85 x 128 cells and the
# nine-slice border around its reason panel.
LISTS[106033] = (256, 128, 85, 128, 3)
THIRDS[106034] = (32, 32)
# The login screen's logo, bottom-bar strip and message-of-the-day panel,
# and the matrix card's cell art.
QUADS.update({134737: (512, 128, False), 164426: (256, 64, False), 282827: (32, 32, False)})
THIRDS[164437] = (128, 128)
# The name plates' highlight marker (their nine-slice background is 143005).
QUADS[379423] = (32, 32, False)
# The account pages: the two page background pictures and the create
# frame's start-page banner.
QUADS.update({191398: (256, 256, False), 191400: (256, 256, False), 192400: (512, 64, False)})

# The character sheet: the four faction icons and the attribute buttons'
# cells (the decrease button's four states, then the increase button's).
QUADS.update({191406: (32, 32, False), 191408: (32, 32, False), 191412: (32, 32, False),
              369945: (32, 32, False)})
LISTS[109042] = (128, 64, 32, 32, 8)
# The feat board's medals (three of 32 x 32) and its tip's large medals
# (four of 64 x 96).
LISTS.update({193161: (128, 32, 32, 32, 3), 193163: (256, 128, 64, 96, 4)})

# The character selection's card pictures: one per group of regions, 0 the
# default.
CHARACTER_CARD_PICTURES = 389000
QUADS.update({CHARACTER_CARD_PICTURES + i: (128, 128, False) for i in range(22)})
# The strip behind the cards: its ends 502 pixels each, its middle stretched.
QUADS[CHARACTER_CARD_PICTURES + 22] = (1024, 256, False)

# The skill image: its frames texture (drawn below), the empty-skill icon,
# the effects' image lists and art, the capture animation's sheet and the
# skill progress glows.
SKILL_FRAMES_ID = 265556
# Origins of the twelve 56 x 56 frame cells on the 256 x 256 frames texture,
# by cell number; each cell is a ring SKILL_FRAME_BORDER texels wide in the
# cell's colour around a transparent inside, so that the icon shows within.
SKILL_FRAME_CELLS = [(0, 56), (56, 56), (112, 56), (168, 56), (0, 112), (56, 112),
                     (112, 0), (168, 0), (0, 0), (56, 0), (112, 112), (168, 112)]
SKILL_FRAME_BORDER = 4
QUADS.update({265559: (64, 64, False), 122685: (64, 64, False), 85012: (256, 256, False)})
LISTS.update({
    265557: (64, 64, 56, 56, 1), 144753: (64, 64, 64, 64, 1), 143776: (64, 64, 64, 64, 1),
    265562: (64, 64, 56, 56, 1), 143772: (256, 256, 64, 64, 16), 143032: (128, 128, 24, 24, 22),
    257172: (64, 64, 56, 56, 1), 143774: (256, 256, 64, 64, 16), 164476: (128, 64, 32, 32, 6),
    164477: (128, 64, 32, 32, 6), 158160: (128, 128, 21, 64, 9), 158162: (64, 64, 56, 56, 1),
})
THIRDS.update({155927: (16, 16), 155929: (16, 16), 155931: (16, 16)})

# The gold controls' coins (platinum, gold) and the cursor over a coin that
# can be dragged.
LISTS[122674] = (64, 32, 32, 32, 2)
QUADS[134684] = (32, 32, False)

# The item image: slot backgrounds and frames (four 52 x 64 cells), key
# labels (22 cells of 24 x 24), digits and mark A (12 cells of 20 x 20, mark
# A is cell 11), the placeholder icon and mark B; the colour pick's swatch
# frames and shape (four 32 x 32 cells).
LISTS.update({
    108152: (128, 128, 52, 64, 4), 108154: (128, 128, 52, 64, 4), 143031: (128, 128, 24, 24, 22),
    107278: (128, 64, 20, 20, 12), 175123: (128, 32, 32, 32, 4),
})
QUADS.update({197730: (64, 64, False), 337391: (32, 32, False)})

# The world map view's art, flat so that a read-back tells the layers apart:
# the drifting overlays (two layers of A, then B), the pattern, the
# footprint dot and the quest markers (two halves side by side), the
# frontier's strip textures of factions 0 and 1, and the chunk tiles' fade
# ramp.
QUADS.update({0x13421: (64, 64, False), 0x13420: (64, 64, False), 0x11A70: (64, 64, False),
              0x119E8: (64, 64, False), 0x10446: (16, 16, False), 0x40D74: (32, 32, False),
              0x40D76: (32, 32, False), 0xCB38: (32, 32, False)})
LISTS[0x1B4D5] = (64, 32, 32, 32, 2)

# The selection border of list rows: hovered, selected, both (16 x 16
# corners and edges).
THIRDS.update({122679: (16, 16), 122681: (16, 16), 122683: (16, 16)})
# The bag buttons of the vendor's inventory panel: 20 cells of 32 x 32;
# the crafter's element images: 41 cells of 16 x 16.
LISTS[116978] = (256, 128, 32, 32, 20)
LISTS[143027] = (128, 128, 16, 16, 41)
# The inventory windows: the item slots' backgrounds (20 cells of 52 x 64)
# and their alternate look, the slot cursor, the drag cursors (can drop,
# cannot drop, refused, tool, two salvage cursors), the three tool drag
# overlays, the trash, the bag view's nine-slice background, and the
# visibility menus' icons (8 cells), backgrounds (2 cells) and highlight.
LISTS.update({122694: (512, 256, 52, 64, 20), 122695: (512, 256, 52, 64, 20),
              122708: (128, 64, 24, 24, 8), 122709: (64, 32, 24, 24, 2)})
QUADS.update({art: (32, 32, False) for art in (122676, 122696, 122697, 122698, 122699, 122700, 122701, 122702,
                                              122703, 122704, 122705, 122710)})
THIRDS[122707] = (32, 32)
# The storage window: the tab icons (18 cells of 32 x 32 on a 256 x 256
# sheet) and the art laid over the element pictures of the material page
# (a frame around each 16 x 16 cell, clear inside).
LISTS[122711] = (256, 256, 32, 32, 18)

# The skill statistic's icons (11 cells of 16 x 16), the skill list option
# menus' button backgrounds (3 cells of 24 x 24), icons (36 cells of 24 x
# 24) and highlight (one 32 x 32 cell).
LISTS.update({
    9131: (128, 32, 16, 16, 11), 293022: (64, 64, 24, 24, 3), 277156: (256, 128, 24, 24, 36),
    152636: (32, 32, 32, 32, 1),
})
# The unlock pages' filter buttons: the item type icons (24 cells of 32 x
# 32, a normal and a pushed cell per type), the profession icons (22 cells,
# the same per profession), the profession buttons' hover and the check
# laid over a checked button of either kind (one 32 x 32 cell each; the item
# type buttons' hover is the skill list menu highlight, 152636).
LISTS.update({152635: (256, 128, 32, 32, 24), 152638: (256, 128, 32, 32, 22), 152639: (32, 32, 32, 32, 1),
              152641: (32, 32, 32, 32, 1)})
# The tournament window's party sort icons: 4 cells of 24 x 24 on 128 x 32.
LISTS[277158] = (128, 32, 24, 24, 4)

# The template storage menu: entry backgrounds (2 cells of 24 x 24), icons
# (a normal and a highlighted cell for each of 5 icons) and the highlight.
LISTS.update({122718: (64, 32, 24, 24, 2), 122719: (128, 64, 24, 24, 10), 122720: (32, 32, 32, 32, 1)})
# The template list's row icons: folder, up and template (3 cells of 16 x 16
# on 64 x 16).
LISTS[122721] = (64, 16, 16, 16, 3)

# The book reader: the paper, scroll, slot, letter, missing-page and corner
# art of the book kinds, the slot dialog's background and slot (the fold art in two halves, so that a read-back
# tells a mirrored fold from a plain one), the close and contents buttons
# (three 64 x 36 cells), the state icon (fifteen 32 x 32 cells), the scroll
# bar's arrows, thumb and track. The book's cursor is 134684 above.
BOOK_ART = {332762: (256, 512), 329763: (128, 512), 335309: (64, 64), 329742: (256, 512), 329744: (256, 512),
            329765: (128, 128), 329746: (256, 512), 329768: (512, 512), 332770: (64, 64),
            332773: (256, 512), 332775: (64, 64)}
BOOK_FOLD_ART = (332766, 332768)
QUADS.update({art: (w, h, False) for art, (w, h) in BOOK_ART.items()})
# The picture of book 0's page 1 (the rule tables' page pictures are 340000 +
# book x 32 + zero-based page), a large picture on a 256 x 512 sheet.
BOOK_PAGE_PICTURE = 340000
QUADS[BOOK_PAGE_PICTURE] = (256, 512, False)
QUADS[329771] = (16, 16, False)
LISTS.update({329767: (64, 128, 64, 36, 3), 332772: (64, 128, 64, 36, 3), 329741: (256, 64, 32, 32, 15),
              329770: (64, 16, 16, 16, 4)})
THIRDS[329772] = (16, 16)

# The party windows: the assist icons (four 32 x 16 cells on 64 x 32), the
# commander button (two 20 x 20 cells on 64 x 32), the shared hover
# highlight, the mode buttons (six 22 x 22 cells on 128 x 64), the party
# buttons (21 cells of 22 x 22 on 256 x 64) and the ready menu's backgrounds
# (three 24 x 24 cells on 64 x 64).
LISTS.update({265580: (64, 32, 32, 16, 4), 265581: (64, 32, 20, 20, 2), 265582: (32, 32, 32, 32, 1),
              265583: (128, 64, 22, 22, 6), 265584: (256, 64, 22, 22, 21), 265585: (64, 64, 24, 24, 3)})


def halves(art, w, h):
    """Left half in cell 0's colour, right half in cell 1's."""
    img = Image.new("RGBA", (w, h), ui_art_color(art, 0))
    img.paste(ui_art_color(art, 1), (w // 2, 0, w, h))
    return img


# The form file of the client's data (archive file 96337): the group
# header's toggle and name. UTF-16 profile text with its byte-order mark.
FORMS_FILE_ID = 96337
FORMS = """[UiCtlGroupHeader]
DefSize=200,20
CheckOpen=2,2,16,16,LT
TxtName=22,0,170,20,LRT
[GmGoldEdit]
DefSize=160,24
EditPlat=0,0,44,24,LT
SpinPlat=44,0,12,24,LT
IconPlat=56,0,24,24,LT
EditGold=84,0,36,24,LT
SpinGold=120,0,12,24,LT
IconGold=132,0,24,24,LT
[GmItemSplit]
DefSize=240,110
TxtPrompt=10,8,220,20,LRT
EditValue=10,34,90,24,LT
Spinner=100,34,14,24,LT
BtnMax=124,34,106,24,LRT
BtnOk=10,72,105,26,LB
BtnCancel=125,72,105,26,RB
[GmGoldSplit]
DefSize=270,110
TxtPrompt=10,8,250,20,LRT
GoldEdit=10,34,160,24,LT
BtnMax=176,34,84,24,LRT
BtnOk=10,72,120,26,LB
BtnCancel=140,72,120,26,RB
[VnBuy]
DefSize=300,180
ListItems=8,8,200,120,LRTB
Detail=8,132,200,44,LRB
GoldInv=212,8,80,20,RT
TxtGold=212,30,80,16,RT
TxtHelp=212,50,80,40,RT
BtnBuy=212,130,80,20,RB
BtnExit=212,154,80,20,RB
[VnBuy-Item]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,98,32,LRT
Gold=138,2,40,16,RT
[VnBuy-Item-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,80,20,LT
TxtDesc=44,22,80,20,LT
QuantityEdit=128,2,70,20,RT
Gold=128,24,70,18,RT
[VnQuantity]
DefSize=70,20
Edit=0,0,40,20,LT
Spinner=40,0,12,20,LT
TxtLabel=54,0,16,20,LT
[VnSell]
DefSize=300,180
PlayerInventory=8,8,200,120,LRTB
ItemDetail=8,132,200,44,LRB
TxtHelp=212,50,80,40,RT
BtnSell=212,130,80,20,RB
BtnExit=212,154,80,20,RB
[VnSell-Item]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,98,16,LRT
TxtQuantity=38,18,60,16,LT
Gold=138,2,40,16,RT
[VnSell-Item-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,80,20,LT
TxtDesc=44,22,80,20,LT
QuantityEdit=128,2,70,20,RT
Gold=128,24,70,18,RT
[VnCraft]
DefSize=300,180
ListItems=8,8,200,120,LRTB
Detail=8,132,200,44,LRB
GoldInv=212,8,80,20,RT
TxtGold=212,30,80,16,RT
TxtHelp=212,50,80,40,RT
BtnCraft=212,130,80,20,RB
BtnExit=212,154,80,20,RB
[VnCraft-Item]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,60,16,LT
Formula=38,18,100,16,LT
Gold=138,2,40,16,RT
SkillPoint=138,18,40,16,RT
[VnCraft-Item-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,80,20,LT
Formula=44,24,80,18,LT
QuantityEdit=128,2,70,20,RT
Gold=128,24,40,18,RT
SkillPoint=170,24,28,18,RT
[VnItem]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,140,32,LRT
[VnItem-Detail]
DefSize=200,104
Selection=0,0,200,104,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,154,20,LRT
TxtDesc=44,24,154,78,LRTB
[VnLearnSkill]
DefSize=300,180
ListStock=8,8,284,120,LRTB
TxtCost=8,132,200,40,LRB
BtnAccept=212,130,80,20,RB
BtnCancel=212,154,80,20,RB
[VnCustomize]
DefSize=300,180
PlayerInventory=8,8,200,120,LRTB
ItemDetail=8,132,200,44,LRB
TxtHelp=212,50,80,40,RT
BtnCustomize=212,130,80,20,RB
BtnExit=212,154,80,20,RB
[VnCustomize-Item]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,140,16,LRT
TxtCustomized=38,18,140,16,LRT
[VnCustomize-Item-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,80,20,LT
TxtDesc=44,22,80,20,LT
Gold=128,2,70,18,RT
[GmCtlSkList-Description-NoTag]
DefSize=300,200
ImgIcon=4,4,56,56,LT
TxtName=66,4,230,20,LRT
SkillStat2=66,30,54,20,LT
SkillStat3=122,30,54,20,LT
SkillStat4=178,30,54,20,LT
SkillStat1=234,30,54,20,LT
TxtDesc=4,64,292,132,LRTB
[GmCtlSkList-Description-Tag]
DefSize=300,200
ImgIcon=4,4,56,56,LT
TxtName=66,4,230,20,LRT
SkillStat2=66,30,54,20,LT
SkillStat3=122,30,54,20,LT
SkillStat4=178,30,54,20,LT
SkillStat1=234,30,54,20,LT
TxtTag=4,64,292,18,LRT
TxtDesc=4,84,292,112,LRTB
[Attributes-ListItem]
DefSize=240,32
Name=4,7,130,18,LRT
Level=138,4,30,24,RT
BtnDec=170,0,32,32,RT
BtnInc=204,0,32,32,RT
[Inventory-Bags]
DefSize=316,64
Slot1=0,0,52,64,LT
Slot2=52,0,52,64,LT
Slot3=104,0,52,64,LT
Slot4=156,0,52,64,LT
Slot5=208,0,52,64,LT
Trash=272,16,32,32,LT
[Inventory-Equipment]
DefSize=260,320
Background=0,0,260,320,LRTB
Doll=60,4,140,216,LT
Helm=4,4,52,64,LT
ChestArmor=4,70,52,64,LT
LegArmor=4,136,52,64,LT
Boots=4,202,52,64,LT
Gloves=204,4,52,64,LT
Costume1=204,70,52,64,LT
Costume2=204,136,52,64,LT
Cape=204,202,52,64,LT
PrimaryHand=60,224,52,64,LT
SecondaryHand=148,224,52,64,LT
Gold=4,270,100,20,LT
SaveLoad=112,268,68,20,LT
PvpItem=184,268,72,20,LT
VisCape=4,292,24,24,LT
VisHelm=30,292,24,24,LT
VisCostume1=56,292,24,24,LT
VisCostume2=82,292,24,24,LT
ConfigEquipSets=112,292,144,24,LT
[Inventory-Aux]
DefSize=170,140
AcceptAll=35,110,100,24,B
[Inventory-EquipSet]
DefSize=220,160
Text=8,8,204,40,LRT
CheckF1=8,52,204,24,LT
CheckF2=8,78,204,24,LT
CheckF3=8,104,204,24,LT
CheckF4=8,130,204,24,LT
[VnPlayerInventory]
DefSize=200,120
BagSelect=0,0,192,32,LT
GoldInv=120,100,80,20,RB
TxtGold=0,100,110,20,LB
ListItems=0,34,200,64,LRTB
[VnGuildTabard-Empty]
DefSize=300,180
TxtHelp=8,8,284,60,LRT
BtnCancel=212,154,80,20,RB
[VnGuildTabard-Full]
DefSize=420,300
TxtHelp=8,8,404,32,LRT
Doll=8,44,140,200,LTB
BtnZoom=126,222,21,21,LB
ColorPicker=156,44,256,84,RT
PatternPicker=156,132,256,24,RT
EmblemPicker=156,160,256,128,RTB
Gold=8,250,140,20,LB
BtnAccept=8,274,80,20,LB
BtnRandom=92,274,80,20,LB
BtnCancel=332,274,80,20,RB
[VnGuildTabardColor]
DefSize=256,84
BtnEmblem=0,0,84,20,LT
BtnBackground=86,0,84,20,LT
BtnPattern=172,0,84,20,LT
ColorPick=0,22,256,40,LRT
Brightness=0,64,256,20,LRT
[VnGuldTabardPattern]
DefSize=256,24
BtnLeftLarge=0,1,21,21,LT
BtnLeft=23,1,21,21,LT
TxtPattern=46,2,164,20,LRT
BtnRight=212,1,21,21,RT
BtnRightLarge=235,1,21,21,RT
[VnGuildTabardEmblem]
DefSize=256,128
Emblems=0,0,256,128,LRTB
[VnUnlockItem-Item]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,140,32,LRT
[VnUnlockItem-Item-Unlocked]
DefSize=180,36
Selection=0,0,180,36,LRTB
ImgItem=2,2,32,32,LT
TxtName=38,2,80,32,LRT
TxtTag=120,2,58,16,RT
[VnUnlockItem-Item-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,154,20,LRT
TxtDesc=44,22,154,20,LRT
[VnUnlockItem-Item-Unlocked-Detail]
DefSize=200,44
Selection=0,0,200,44,LRTB
ImgItem=2,2,40,40,LT
TxtName=44,2,94,20,LRT
TxtTag=140,2,58,18,RT
TxtDesc=44,22,154,20,LRT
[PartyEntry]
DefSize=200,20
Selection=0,0,200,20,LRTB
NameProf=4,2,150,16,LRT
TxtCount=156,2,40,16,RT
[PartyEntry-NoCount]
DefSize=200,20
Selection=0,0,200,20,LRTB
NameProf=4,2,192,16,LRT
"""


def ui_art_color(art, cell):
    """The opaque colour of a cell: cell 0-8 of a nine-slice (row-major from
    the top-left), an image-list cell, or 0 for a whole quad. Channels stay
    in 0x20..0xDF so that neighbours differ by far more than filtering."""
    key = (art * 2654435761 + (cell + 1) * 40503) & 0xffffffff
    r = 0x20 + (key >> 0) % 0xC0
    g = 0x20 + (key >> 8) % 0xC0
    b = 0x20 + (key >> 16) % 0xC0
    return (r, g, b, 255)


def thirds(art, w, h):
    img = Image.new("RGBA", (w, h))
    xs = [0, w // 3, w - w // 3, w]
    ys = [0, h // 3, h - h // 3, h]
    for row in range(3):
        for col in range(3):
            img.paste(ui_art_color(art, row * 3 + col), (xs[col], ys[row], xs[col + 1], ys[row + 1]))
    return img


def image_list(art, w, h, cw, ch, cells):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    per_row = w // cw
    for cell in range(cells):
        x, y = (cell % per_row) * cw, (cell // per_row) * ch
        img.paste(ui_art_color(art, cell), (x, y, x + cw, y + ch))
    return img


def quad(art, w, h, quarters):
    img = Image.new("RGBA", (w, h), ui_art_color(art, 0))
    if quarters:
        for q in range(4):
            x, y = (q % 2) * (w // 2), (q // 2) * (h // 2)
            img.paste(ui_art_color(art, q), (x, y, x + w // 2, y + h // 2))
    return img


def skill_frames(art):
    img = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    b = SKILL_FRAME_BORDER
    for cell, (x, y) in enumerate(SKILL_FRAME_CELLS):
        color = ui_art_color(art, cell)
        img.paste(color, (x, y, x + 56, y + 56))
        img.paste((0, 0, 0, 0), (x + b, y + b, x + 56 - b, y + 56 - b))
    return img


# The floating numbers' digit textures (materials 0-4): a 4 x 4 grid of
# 16 x 16 cells, 0-9 the digits, 10 the minus and 11 the plus sign. The
# party labels' icon: one 16 x 16 cell.
LISTS.update({art: (64, 64, 16, 16, 12) for art in (265565, 265566, 265567, 265568, 265569)})
LISTS[9125] = (16, 16, 16, 16, 1)
# The commanders' mode buttons (hero and pet), the hero's target button, and
# the vote dialog's picture.
LISTS.update({265563: (128, 64, 32, 32, 6), 283999: (128, 64, 32, 32, 6), 265564: (128, 32, 32, 32, 4),
              144535: (256, 64, 64, 64, 3)})
# The guild cape page: the pattern picker's arrow buttons (ten 21 x 21
# images, normal and pushed of each button, six to a row) and the emblem
# strip's cell layers (three 64 x 64 images).
LISTS[111776] = (128, 64, 21, 21, 10)
LISTS[61201] = (256, 64, 64, 64, 3)
# The quest marker effect's ray.
QUADS[111831] = (64, 64, False)
# The guild service page's icons: 14 cells of 64 x 64 on a 256 x 256 sheet.
LISTS[175137] = (256, 256, 64, 64, 14)

# The speech bubble: a white body with its edges, the tail's cell (columns
# 0.4375-0.5625 of the sheet, the bottom 0.15625 of it) in a colour of its
# own, ui_art_color(BUBBLE_ID, 0).
BUBBLE_ID = 144538


def bubble(art):
    img = Image.new("RGBA", (64, 64), (255, 255, 255, 255))
    img.paste(ui_art_color(art, 0), (28, 54, 36, 64))
    return img


ELEMENT_OVERLAY_ID = 122712


def element_overlay(art):
    img = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    for cell in range(64):
        x, y = (cell % 8) * 16, (cell // 8) * 16
        img.paste(ui_art_color(art, cell), (x, y, x + 16, y + 16))
        img.paste((0, 0, 0, 0), (x + 2, y + 2, x + 14, y + 14))
    return img


# Art drawn by a function of its own: id -> function of no arguments.
DRAWN = {SKILL_FRAMES_ID: lambda: skill_frames(SKILL_FRAMES_ID), BUBBLE_ID: lambda: bubble(BUBBLE_ID),
         ELEMENT_OVERLAY_ID: lambda: element_overlay(ELEMENT_OVERLAY_ID)}
DRAWN.update({art: (lambda art=art: halves(art, 128, 512)) for art in BOOK_FOLD_ART})


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    arts = {}
    for art, (w, h) in THIRDS.items():
        arts[art] = thirds(art, w, h)
    for art, spec in LISTS.items():
        arts[art] = image_list(art, *spec)
    for art, spec in QUADS.items():
        arts[art] = quad(art, *spec)
    for art, draw in DRAWN.items():
        arts[art] = draw()
    lines = []
    for art in sorted(arts):
        name = "%d.tga" % art
        arts[art].save(os.path.join(out, name), compression=None)
        lines.append("%d %s\n" % (art, name))
    forms = "forms.ini"
    with open(os.path.join(out, forms), "wb") as f:
        f.write(("\ufeff" + FORMS.replace("\n", "\r\n")).encode("utf-16-le"))
    lines.append("%d %s\n" % (FORMS_FILE_ID, forms))
    with open(os.path.join(out, "art.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
