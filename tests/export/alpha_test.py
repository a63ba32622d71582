#!/usr/bin/env python3
"""Pictures with alpha as `moxhost export --alpha` and `moxhost frames` write them, read back
by ffmpeg, and `frames` reading every input `export` reads. The media are made here with
ffmpeg: a blue base with a tone, and a PNG logo with alpha (an opaque red square, a
half-transparent green one, and red under fully transparent pixels).
Usage: alpha_test.py MOXHOST CASE"""
import json, os, subprocess, sys
from identity_media import Harness, duration, ffmpeg

CASE = sys.argv[2]
H = Harness(sys.argv[1], "moxhost-alpha-test-")
check, moxhost, export = H.check, H.moxhost, H.export
W, HT = 64, 32
# Where the logo's parts lie (x ranges) and the pixel each is judged at.
SQUARE, HALF, CLEAR = range(0, 16), range(16, 32), range(32, 64)
AT = {"square": 8, "half": 24, "clear": 48}
PRORES = 3      # 8-bit levels ProRes 4444 may move a flat colour by
PRORES_ALPHA = 2


def base():
    path = os.path.join(H.work, "base.mkv")
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"color=blue:size={W}x{HT}:rate=25", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=44100", "-frames:v", "25", "-t", "1", "-ac", "2", "-c:v", "ffv1",
               "-c:a", "pcm_s16le", path)
    return path


def logo():
    path = os.path.join(H.work, "logo.png")
    if not os.path.exists(path):
        alpha = f"if(lt(X,{HALF.start}),255,if(lt(X,{CLEAR.start}),128,0))"
        green = f"if(between(X,{HALF.start},{HALF.stop - 1}),255,0)"
        red = f"255-{green}"
        ffmpeg("-f", "lavfi", "-i", f"color=black:size={W}x{HT},format=rgba,geq=r='{red}':g='{green}':b=0:a='{alpha}'",
               "-frames:v", "1", path)
    return path


def rgba(path, frame=0, pattern=False):
    """The (R, G, B, A) pixels of one frame of a file (or of an image sequence), row by row."""
    data = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", *(["-f", "image2"] if pattern else []), "-i", path,
                           "-vf", f"select=eq(n\\,{frame})", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba",
                           "-"], capture_output=True, check=True).stdout
    return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def pixel(pixels, x, y=HT // 2, width=W):
    return pixels[y * width + x]


def judge(what, pixels, want, colour_tolerance=0, alpha_tolerance=0):
    """want: part name -> (R, G, B, A)."""
    for part, expected in want.items():
        got = pixel(pixels, AT[part])
        ok = all(abs(g - e) <= colour_tolerance for g, e in zip(got[:3], expected[:3])) and \
            abs(got[3] - expected[3]) <= alpha_tolerance
        check(ok, f"{what}: the {part} pixel is {got}, expected {expected}")


def alpha_everywhere(pixels):
    return sorted({p[3] for p in pixels})


def probe_value(path, key):
    r = moxhost("probe", path)
    for line in r.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == key:
            return fields[2]
    return None


def reader_gives_alpha():
    """Whether this build's reader hands pictures with alpha to the composition (premultiplied
    and flagged): until it does, a clip with alpha is copied over what lies beneath, and the
    composed cases are skipped."""
    ok = probe_value(logo(), "Source.kSource_HasAlpha") == "1"
    if not ok:
        print("SKIP: the reader does not publish the logo's alpha yet: composed pictures are not judged")
    return ok


def streams(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_type,codec_name,codec_tag_string,profile,sample_rate,channels,nb_frames",
                          "-of", "compact=p=0", path], capture_output=True, text=True, check=True).stdout
    return [dict(kv.split("=", 1) for kv in line.split("|")) for line in out.splitlines() if line]


def pcm(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac", "2",
                           "-ar", "44100", "-"], capture_output=True, check=True).stdout


# The logo's parts as straight alpha, over black, and over the blue base (premultiplied
# composition: the half-transparent green is half green, half blue).
STRAIGHT = {"square": (255, 0, 0, 255), "half": (0, 255, 0, 128), "clear": (0, 0, 0, 0)}
OVER_BLACK = {"square": (255, 0, 0, 255), "half": (0, 128, 0, 255), "clear": (0, 0, 0, 255)}
OVER_BLUE = {"square": (255, 0, 0, 255), "half": (0, 128, 127, 255), "clear": (0, 0, 255, 255)}


def case_alpha_export():
    # A timeline of the logo alone on a transparent background: ProRes 4444 with the logo's
    # straight alpha; the colour under fully transparent pixels is not kept (black).
    r, out = export(f"{logo()}~0~1s", "--alpha", "--quiet", name="logo.mov")
    if check(r.returncode == 0, f"--alpha export of the logo: exit {r.returncode}: {r.stderr}"):
        video = [s for s in streams(out) if s["codec_type"] == "video"]
        check(len(video) == 1 and video[0]["codec_name"] == "prores" and video[0]["profile"] == "4444" and
              video[0]["codec_tag_string"] == "ap4h", f"the logo's movie holds {video}")
        check(abs(duration(out) - 1.0) < 0.01 and video and video[0]["nb_frames"] == "25",
              f"the logo's movie lasts {duration(out)} s")
        for frame in (0, 24):
            judge(f"logo frame {frame}", rgba(out, frame), STRAIGHT, PRORES, PRORES_ALPHA)
    # An opaque timeline with --alpha is opaque everywhere; its sound is 16-bit PCM.
    r, out = export(base(), "--alpha", "--quiet", name="base.mov")
    if check(r.returncode == 0, f"--alpha export of the base: exit {r.returncode}: {r.stderr}"):
        kinds = {s["codec_type"]: s for s in streams(out)}
        sound = kinds.get("audio", {})
        check(sound.get("codec_name") == "pcm_s16le" and sound.get("sample_rate") == "44100" and
              sound.get("channels") == "2", f"the base's movie has the sound {sound}")
        # The timeline's second of sound: the base's samples, then silence where it ends early.
        sound, original = pcm(out), pcm(base())
        check(len(sound) == 44100 * 4 and sound[:len(original)] == original and not any(sound[len(original):]),
              f"the movie's sound ({len(sound)} bytes) is not the base's ({len(original)} bytes)")
        pixels = rgba(out, 12)
        check(alpha_everywhere(pixels) == [255], f"an opaque timeline's alpha: {alpha_everywhere(pixels)}")
        judge("the base", pixels, {k: (0, 0, 255, 255) for k in AT}, PRORES)
    # The logo over the base, on a transparent background: the base is opaque, so is the frame.
    if reader_gives_alpha():
        r, out = export(base(), f"{logo()}@0:2~0~1s", "--alpha", "--quiet", name="over.mov")
        if check(r.returncode == 0, f"--alpha export of the logo over the base: exit {r.returncode}: {r.stderr}"):
            pixels = rgba(out, 5)
            check(alpha_everywhere(pixels) == [255], f"the logo over the base: alpha {alpha_everywhere(pixels)}")
            judge("the logo over the base", pixels, OVER_BLUE, PRORES + 2)


def frames_of(*args, folder):
    out = os.path.join(H.work, folder)
    os.makedirs(out, exist_ok=True)
    return moxhost("frames", *args, "--out", out), out


def pictures(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


def case_frames_alpha():
    # Without --alpha every frame is opaque (composed over black); with it, straight alpha.
    composed = reader_gives_alpha()
    for what, inputs, alpha, want in [
            ("an edit of the logo", [f"{logo()}~0~1s"], False, OVER_BLACK),
            ("an edit of the logo, --alpha", [f"{logo()}~0~1s"], True, STRAIGHT),
            ("the logo file", [logo()], False, OVER_BLACK),
            ("the logo file, --alpha", [logo()], True, STRAIGHT)]:
        if want is OVER_BLACK and not composed:
            continue
        r, out = frames_of(*inputs, *(["--alpha"] if alpha else []), "--count", "1", folder=what)
        if not check(r.returncode == 0, f"frames of {what}: exit {r.returncode}: {r.stderr}"):
            continue
        pixels = rgba(os.path.join(out, "frame-000000.png"))
        if not alpha:
            check(alpha_everywhere(pixels) == [255], f"frames of {what}: alpha {alpha_everywhere(pixels)}")
        judge(f"frames of {what}", pixels, want, 1)
    if composed:
        r, out = frames_of(base(), f"{logo()}@0:2~0~1s", "--alpha", "--count", "1", folder="over")
        if check(r.returncode == 0, f"frames of the logo over the base: exit {r.returncode}: {r.stderr}"):
            pixels = rgba(os.path.join(out, "frame-000000.png"))
            check(alpha_everywhere(pixels) == [255], f"the logo over the base: alpha {alpha_everywhere(pixels)}")
            judge("frames of the logo over the base", pixels, OVER_BLUE, 2)


def case_frames_inputs():
    # frames reads what export reads: the input grammar, an input list, a saved document and
    # an interchange timeline; each renders the frames export encodes.
    a = H.identity_clip("a.mkv", "30", 20, 1)
    b = H.identity_clip("b.mkv", "30", 10, 2)
    inputs = [f"{a}~2", f"{b}@5:2"]
    r, grammar = frames_of(*inputs, folder="grammar")
    if check(r.returncode == 0, f"frames of inputs: exit {r.returncode}: {r.stderr}"):
        got = H.shown(os.path.join(grammar, "frame-%06d.png"))
        want = [(1, 2 + k) if not 5 <= k < 15 else (2, k - 5) for k in range(18)]
        check(got == want, f"frames of inputs show {got}, expected {want}")
    listing = os.path.join(H.work, "list.txt")
    with open(listing, "w") as f:
        f.write("# the same edit\n" + "\n".join(os.path.relpath(i, H.work) for i in inputs) + "\n")
    r, listed = frames_of("--inputs", listing, folder="listed")
    check(r.returncode == 0 and pictures(listed) == pictures(grammar), f"frames of a list: {r.stderr}")
    doc = os.path.join(H.work, "edit.xml")
    r = moxhost("save", *inputs, "--out", doc, "--quiet")
    check(r.returncode == 0, f"save: {r.stderr}")
    r, documented = frames_of(doc, folder="document")
    check(r.returncode == 0 and pictures(documented) == pictures(grammar), f"frames of a document: {r.stderr}")
    r, part = frames_of(doc, "--start", "4", "--count", "3", "--order", "random", folder="document part")
    check(r.returncode == 0 and sorted(pictures(part)) == ["frame-000004.png", "frame-000005.png", "frame-000006.png"]
          and all(pictures(part)[n] == pictures(grammar)[n] for n in pictures(part)),
          f"frames 4 to 6 of a document, in random order: {r.stderr}")
    timeline = os.path.join(H.work, "edit.otio")
    rt = lambda v: {"OTIO_SCHEMA": "RationalTime.1", "rate": 30, "value": v}
    clip = {"OTIO_SCHEMA": "Clip.2", "name": "a", "metadata": {}, "enabled": True, "effects": [], "markers": [],
            "source_range": {"OTIO_SCHEMA": "TimeRange.1", "start_time": rt(3), "duration": rt(6)},
            "media_references": {"DEFAULT_MEDIA": {"OTIO_SCHEMA": "ExternalReference.1", "name": "", "metadata": {},
                                                   "target_url": "a.mkv", "available_range": None}},
            "active_media_reference_key": "DEFAULT_MEDIA"}
    track = {"OTIO_SCHEMA": "Track.1", "name": "V1", "kind": "Video", "metadata": {}, "children": [clip]}
    json.dump({"OTIO_SCHEMA": "Timeline.1", "name": "t", "metadata": {}, "global_start_time": None,
               "tracks": {"OTIO_SCHEMA": "Stack.1", "name": "", "metadata": {}, "children": [track]}},
              open(timeline, "w"))
    r, interchange = frames_of(timeline, folder="interchange")
    if check(r.returncode == 0, f"frames of an interchange timeline: exit {r.returncode}: {r.stderr}"):
        got = H.shown(os.path.join(interchange, "frame-%06d.png"))
        check(got == [(1, 3 + k) for k in range(6)], f"frames of an interchange timeline show {got}")
    # A lone file named as it stands keeps its own size (130 wide); as an edit it takes the
    # timeline's (the width down to a multiple of 4).
    odd = os.path.join(H.work, "odd.mkv")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=130x66:rate=25", "-frames:v", "2", "-c:v", "ffv1", odd)
    for what, inputs, width in [("a lone file", [odd], 130), ("the file as an edit", [f"{odd}@0"], 128)]:
        r, out = frames_of(*inputs, folder=what)
        if check(r.returncode == 0, f"frames of {what}: {r.stderr}"):
            size = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width", "-of", "csv=p=0",
                                   os.path.join(out, "frame-000001.png")], capture_output=True, text=True).stdout
            check(size.strip() == str(width), f"frames of {what} are {size.strip()} wide, expected {width}")


def case_hd_colour():
    # Above 576 lines the export converts with BT.709 and both files say so; at 576 and below
    # with BT.601. Read back by ffmpeg (which follows what a file names), a solid colour
    # comes back as it went in.
    colour = (230, 120, 20)
    for width, height, space in [(1280, 720, "bt709"), (320, 240, "smpte170m")]:
        clip = os.path.join(H.work, f"orange-{height}.mkv")
        ffmpeg("-f", "lavfi", "-i", f"color=0x{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}:size={width}x{height}:rate=25",
               "-frames:v", "3", "-pix_fmt", "bgr0", "-c:v", "ffv1", clip)
        for name, extra in [(f"orange-{height}.mp4", []), (f"orange-{height}.mov", ["--alpha"])]:
            r, out = export(clip, *extra, "--quiet", name=name)
            if not check(r.returncode == 0, f"{name}: exit {r.returncode}: {r.stderr}"):
                continue
            tags = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "stream=color_space,color_range", "-of", "csv=p=0", out],
                                  capture_output=True, text=True).stdout.strip()
            check(tags == f"tv,{space}", f"{name} names its colour {tags!r}, expected 'tv,{space}'")
            data = rgba(out, 1)
            got = data[(height // 2) * width + width // 2]
            check(all(abs(g - c) <= 3 for g, c in zip(got[:3], colour)), f"{name}: the colour reads back as {got}")


def case_bad_input():
    a = H.identity_clip("a.mkv", "30", 5, 1)
    out_dir = os.path.join(H.work, "frames")
    os.makedirs(out_dir)
    doc = os.path.join(H.work, "edit.xml")
    moxhost("save", a, "--out", doc, "--quiet")
    table = [
        (["export", a, "--alpha", "--out", os.path.join(H.work, "out.mp4")], 2,
         "--alpha writes ProRes 4444 with PCM sound in a QuickTime movie: name the output OUT.mov, not '"),
        (["export", a, "--alpha", "--out", os.path.join(H.work, "out.mkv")], 2, "name the output OUT.mov"),
        (["save", a, "--alpha", "--out", doc], 2, "unknown option '--alpha'"),
        (["frames", "--out", out_dir], 2, "missing input"),
        (["frames", doc, a, "--out", out_dir], 2, "is rendered alone"),
        (["frames", a, "--media-dir", H.work, "--out", out_dir], 2, "--media-dir relinks an interchange timeline"),
        (["frames", a, "--offline", "grey", "--out", out_dir], 2, "--offline must be black"),
        (["frames", os.path.join(H.work, "missing.mkv") + "@3", "--out", out_dir], 1, "cannot read"),
        (["frames", a, "--out", os.path.join(H.work, "no such folder")], 1, "does not exist or is not a folder"),
    ]
    for args, code, message in table:
        r = moxhost(*args)
        check(r.returncode == code and message in r.stderr, f"{args[0]} {args[1:]}: exit {r.returncode}, {r.stderr!r}")
    check(not os.path.exists(os.path.join(H.work, "out.mp4")), "a refused --alpha export wrote a file")
    # A clip whose frames cannot be read stops frames of an edit as it stops the export.
    plain = H.identity_clip("bad.src.mkv", "30", 10, 2)
    bad = os.path.join(H.work, "bad.mp4")
    ffmpeg("-i", plain, "-c:v", "libx264", "-pix_fmt", "yuv420p", bad)
    data = bytearray(open(bad, "rb").read())
    at = data.find(b"avcC")
    data[at + 9:at + 24] = b"\xff" * 15  # the parameter-set counts and lengths
    open(bad, "wb").write(bytes(data))
    r, _ = frames_of(a, bad, folder="bad")
    check(r.returncode == 1 and f"cannot read {bad} at output frame 5 (clip frame 0): " in r.stderr,
          f"frames of an edit with a bad clip: exit {r.returncode}, {r.stderr!r}")
    r, out = frames_of(a, bad, "--offline", "black", folder="bad offline")
    check(r.returncode == 0 and len(os.listdir(out)) == 15, f"frames --offline black: exit {r.returncode}, {r.stderr!r}")


try:
    globals()["case_" + CASE]()
finally:
    H.close()
sys.exit(1 if H.failures else 0)
