#!/usr/bin/env python3
"""Reads the local preference file that the client writes, with Python's
configparser, and checks it against the local preference rows: one section
"Prefs", one key per local row in the order flags, enums (their index),
values, strings, each row's name as key. Values that hold ',', '"', ';', CR
or LF or have outer white space are written between double quotes with inner
quotes doubled; configparser keeps the quotes, so they are taken off here.

    check_pref_local.py --run -- <test program and its arguments>

runs the test program (which writes the file named by VH_PREF_LOCAL_OUT, a
path relative to the current folder) in a temporary folder, then checks the
file. The program's preferences are the defaults with the changes of
SetLocalChanges (game/pref/prdata_test.cpp), on an adapter that reports
capabilities 0x808100 and 256 MB.
"""
import configparser
import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib")]
import runcheck  # noqa: E402

# (name, default) of the local rows, kind by kind in row order.
FLAGS = [("LanguageAudioMatchText", 1), ("AutoHideUi", 0), ("PostProcess", 1),
         ("EmailAddress", 1), ("Windowed", 1), ("SoundEax", 0), ("SoundGlobalFocus", 0),
         ("SoundHardware3d", 0), ("VerticalSync", 1), ("WarnOnUrlLaunchGeneric", 1),
         ("WarnOnUrlLaunchWiki", 1), ("MarketplaceDelistWarning", 1),
         ("MarketplaceOverdraftWarning", 1), ("SealedC0", 1), ("SealedC1", 1), ("SealedC2", 1),
         ("SealedC3", 1), ("SealedC4", 1), ("SoundOptimizeStereo", 0), ("PortalAuth", 0),
         ("DisablePortal", 0), ("PlayerResolution", 0), ("WindowedFullscreen", 0), ("NoLod", 0)]
# Indices; Reflections, ShadowQuality and TerrainQuality as recommended for
# the adapter (shaders, 256 MB, shader versions taken as 1).
ENUMS = [("CharSortOrder", 0), ("MultiSample", 0), ("Reflections", 2), ("ShaderQuality", 3),
         ("ShadowQuality", 2), ("TerrainQuality", 3), ("UiScale", 1), ("FpsLimit", 0)]
VALUES = [("ChatState", 0), ("ChatTab", 0), ("FloaterScale", 50), ("FullscreenGamma", 0),
          ("InventoryBag", 1), ("Language", 0), ("LanguageAudio", 0), ("LastDevice", 0),
          ("Refresh", 0), ("ScreenSizeX", 1024), ("ScreenSizeY", 768), ("SoundQuality", 2),
          ("StorageBagPage", 0), ("Territory", 0), ("TextureLod", 0), ("TexFilterMode", 0),
          ("VolBackground", 75), ("VolDialog", 75), ("VolEffect", 75), ("VolMusic", 75),
          ("VolUi", 75), ("WindowPosX", 0), ("WindowPosY", 0), ("WindowSizeX", 1024),
          ("WindowSizeY", 768), ("SealedSeed", 0), ("SealedCount", 0), ("CameraFov", 75),
          ("CameraRotationSpeed", 100), ("ScreenBorderless", 2), ("VolMaster", 100)]
STRINGS = [("Email", ""), ("SecurityCharacterName", "")]

CHANGES = {"Email": ' a,b;"c" ', "SecurityCharacterName": "Tam Ravel", "NoLod": "1",
           "Windowed": "0", "UiScale": "3", "FpsLimit": "3", "VolMusic": "33",
           "ScreenSizeX": "1280", "Language": "3", "SealedSeed": "4294967295"}


def unquote(value):
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return value[1:-1].replace('""', '"')
    return value


def check(path):
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xff\xfe"):
        return ["the file does not begin with the UTF-16 byte-order mark"]
    parser = configparser.RawConfigParser()
    parser.optionxform = str
    parser.read_string(raw.decode("utf-16"))
    errors = []
    if parser.sections() != ["Prefs"]:
        return [f"sections {parser.sections()}, expected ['Prefs']"]
    expected = [(n, str(v)) for n, v in FLAGS + ENUMS + VALUES] + STRINGS
    expected = [(n, CHANGES.get(n, v)) for n, v in expected]
    got = [(k, unquote(v)) for k, v in parser.items("Prefs")]
    if [k for k, _ in got] != [k for k, _ in expected]:
        errors.append(f"keys {[k for k, _ in got]}\nexpected {[k for k, _ in expected]}")
    for (name, want), (key, value) in zip(expected, got):
        if key == name and value != want:
            errors.append(f"{name} = {value!r}, expected {want!r}")
    return errors


def main():
    return runcheck.run_and_check(__doc__, "VH_PREF_LOCAL_OUT", "pref_local.ini",
                                  "the test program wrote no local file",
                                  lambda path: (check(path), ""), "local preference file:")


if __name__ == "__main__":
    sys.exit(main())
