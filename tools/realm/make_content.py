#!/usr/bin/python3
"""Writes the test realm's content folder: every file the realm's file
server serves, as the client stores it once downloaded, and content.json:
  {"manifest": <file id of the manifest>, "program": <program file id>,
   "served": [<file id>, ...],
   "files": [{"id", "kind", "name", "path"}, ...]}
(paths relative to the folder). The files are those of fileids.py marked
held, each written by the generator of its kind; "served" names the files
that the manifest lists and realm.py serves from the build (the login
client library).
Usage: make_content.py OUTDIR
"""
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content",)]

import fileids  # noqa: E402
import gen_fonts  # noqa: E402
import gen_forms  # noqa: E402
import gen_images  # noqa: E402
import gen_manifest  # noqa: E402
import gen_scene  # noqa: E402
import gen_strings  # noqa: E402
import make_composite_data  # noqa: E402
import make_ui_art  # noqa: E402

# Pictures beyond the toolkit's skins: id -> (writer, width, height, drawing).
PICTURES = {
    134737: ("atex", lambda: gen_images.logo(512, 128)),
    164437: ("dds", lambda: gen_images.panel(256, 256)),
    134732: ("dds", lambda: gen_images.panel(256, 32)),
    164426: ("bmp", lambda: gen_images.logo(256, 64, "Test Realm")),
    192402: ("bmp", lambda: gen_images.panel(16, 16, gen_images.INK)),
    151338: ("tga", lambda: gen_images.panel(64, 32)),
    144535: ("tga", lambda: make_ui_art.image_list(144535, 128, 32, 32, 32, 4)),
    122679: ("tga", lambda: make_ui_art.thirds(122679, 32, 32)),
    122681: ("tga", lambda: make_ui_art.thirds(122681, 32, 32)),
    122683: ("tga", lambda: make_ui_art.thirds(122683, 32, 32)),
}
# Font files beyond the interface's (fileids.FONT_FILES): id -> (first
# character, end character, cell height).
FONTS = {111770: (40, 63, 7)}
STARTUP_NOTE = b"Varnholt test realm: the start-up set depends on every file of the realm.\r\n"


def toolkit_art(art):
    if art in make_ui_art.DRAWN:
        return make_ui_art.DRAWN[art]()
    if art in make_ui_art.THIRDS:
        return make_ui_art.thirds(art, *make_ui_art.THIRDS[art])
    if art in make_ui_art.LISTS:
        return make_ui_art.image_list(art, *make_ui_art.LISTS[art])
    return make_ui_art.quad(art, *make_ui_art.QUADS[art])


def file_bytes(file_id, kind):
    """(bytes, extension) of a held file other than the manifest."""
    if kind == "startup":
        return STARTUP_NOTE, "txt"
    if kind == "form":
        return gen_forms.forms_file(), "ini"
    if kind == "strings":
        index = fileids.ENGLISH_STRING_FILES.index(file_id)
        return gen_strings.string_file(index, fileids.STRINGS_PER_FILE, fileids.STRING_COUNT), "str"
    if kind == "font" and file_id in fileids.FONT_FILES:
        return gen_fonts.face_file(*fileids.FONT_FILES[file_id]), "fnt"
    if kind == "font":
        return gen_fonts.font_file(*FONTS[file_id]), "fnt"
    if kind == "model" and file_id in gen_scene.MODELS:
        return gen_scene.model_file(file_id), "smdl"
    if kind == "model":
        return gen_scene.part_model_file(file_id), "smdl"
    if kind == "effects":
        return gen_scene.effects_file(), "amet"
    if kind == "profile":
        return gen_scene.profile_file(file_id), "ini"
    if kind == "sound":
        return gen_scene.sound_file(file_id), "mp3"
    if kind == "composite":
        return make_composite_data.serialise(*make_composite_data.build()), "bin"
    if kind == "image" and file_id in gen_scene.part_images():
        # A part's image: the panel in a colour of its part type.
        part_kind = gen_scene.part_images()[file_id][0]
        colour = (0x40 + 9 * part_kind, 0x60 + 5 * part_kind, 0x90 - 4 * part_kind, 255)
        return gen_images.dds_file(gen_images.panel(64, 64, colour)), "dds"
    if file_id in PICTURES:
        fmt, draw = PICTURES[file_id]
        return gen_images.WRITERS[fmt](draw()), fmt
    if kind == "image":
        return gen_images.tga_file(toolkit_art(file_id)), "tga"
    raise ValueError("no generator for file %u (%s)" % (file_id, kind))


def make(out):
    os.makedirs(os.path.join(out, "files"), exist_ok=True)
    listed = []
    for file_id, kind, name, _ in fileids.held():
        if kind == "manifest":
            continue
        data, ext = file_bytes(file_id, kind)
        path = "files/%u.%s" % (file_id, ext)
        with open(os.path.join(out, path), "wb") as f:
            f.write(data)
        listed.append({"id": file_id, "kind": kind, "name": name, "path": path})
    # Every file is its own base; the start-up base depends on all others,
    # the files the realm serves from the build included.
    records = [(fileids.MANIFEST_BASE, fileids.MANIFEST_BASE, [])]
    others = [e["id"] for e in listed if e["id"] != fileids.STARTUP_BASE] + fileids.SERVED
    records += [(file_id, file_id, []) for file_id in fileids.SERVED]
    for e in listed:
        records.append((e["id"], e["id"], others if e["id"] == fileids.STARTUP_BASE else []))
    path = "files/%u.bin" % fileids.MANIFEST_BASE
    with open(os.path.join(out, path), "wb") as f:
        f.write(gen_manifest.manifest(records))
    listed.insert(0, {"id": fileids.MANIFEST_BASE, "kind": "manifest",
                      "name": "file dependency table", "path": path})
    content = {"manifest": fileids.MANIFEST_BASE, "program": fileids.PROGRAM_FILE_ID,
               "served": fileids.SERVED, "files": listed}
    tmp = os.path.join(out, "content.json.tmp")
    with open(tmp, "w") as f:
        f.write("{\"manifest\": %u, \"program\": %u, \"served\": %s, \"files\": [\n" % (
            content["manifest"], content["program"], json.dumps(content["served"])))
        f.write(",\n".join("  " + json.dumps(e) for e in listed))
        f.write("\n]}\n")
    os.replace(tmp, os.path.join(out, "content.json"))
    return content


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    start = time.monotonic()
    content = make(sys.argv[1])
    print("make_content: %u files in %s (%.1f s)" % (len(content["files"]), sys.argv[1],
                                                      time.monotonic() - start))


if __name__ == "__main__":
    main()
