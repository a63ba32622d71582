#!/usr/bin/env python3
"""Edits that `moxhost export` renders, judged on the file it writes: which input and which
of its frames every output frame shows, and how long the output lasts. The inputs are
identity-coded clips made here with ffmpeg (each picture carries its frame number and its
file's number as black and white stripes, which survive the H.264 round trip exactly).
Usage: edit_test.py MOXHOST CASE"""
import json, os, shutil, subprocess, sys
from fractions import Fraction
from identity_media import (HEIGHT, RATES, WIDTH, Harness, duration, ffmpeg, first_frame_showing, frame_at_time_of,
                            framemd5, pictures_at, rate_text)

CASE = sys.argv[2]
H = Harness(sys.argv[1], "moxhost-edit-test-")
WORK, ENV, failures = H.work, H.env, H.failures
check, moxhost, export, shown, judge = H.check, H.moxhost, H.export, H.shown, H.judge


def identity_clip(name, rate, frames, ident, size=(WIDTH, HEIGHT), sound=None):
    return H.identity_clip(name, rate, frames, ident, size=size, sound=sound)


def case_positions():
    # (timeline rate, the placed clip's rate, positions): the clip placed at P shows its
    # frame 0 at output frame P, the clip beneath it up to P - 1. The first input sets the
    # output's rate; a clip of another rate shows its picture of each output frame's time.
    table = [("23.976", "23.976", [1, 7, 13]), ("25", "25", [1, 2, 3, 7]), ("29.97", "29.97", [1, 5, 13]),
             ("30", "30", [1, 2, 3, 5, 7, 13, 20, 31, 45]), ("50", "50", [1, 7, 45]),
             ("59.94", "59.94", [1, 13, 31]), ("60", "60", [1, 7, 45]), ("25", "30", [1, 7, 13]),
             ("30", "25", [1, 7, 13]), ("23.976", "29.97", [1, 5, 31])]
    for top, placed, positions in table:
        rt, rp = RATES[top], RATES[placed]
        lower = identity_clip(f"lower-{top}.mkv", rate_text(rt), 80, 1)
        upper = identity_clip(f"upper-{placed}.mkv", rate_text(rp), 20, 2)
        upper_frames = first_frame_showing(20, rp, rt)
        for p in positions:
            r, out = export(lower, f"{upper}@{p}:2", "--quiet")
            if not check(r.returncode == 0, f"{top}/{placed} @{p}: exit {r.returncode}: {r.stderr}"):
                continue
            got = shown(out)
            total = max(80, p + upper_frames)
            check(len(got) == total, f"{top}/{placed} @{p}: {len(got)} frames, expected {total}")
            for k, seen in enumerate(got):
                if p <= k < p + upper_frames:
                    wants = {(2, f) for f in pictures_at(k - p, rt, rp)}
                else:
                    wants = {(1, k) if k < 80 else (0, 0)}
                if not check(seen in wants, f"{top}/{placed} @{p}: output frame {k} shows {seen}, expected {wants}"):
                    break



def identity_clip_tc(name, rate, frames, ident, timecode):
    """An identity clip whose container names its start timecode."""
    plain = identity_clip(name + ".src.mkv", rate, frames, ident)
    path = os.path.join(WORK, name)
    ffmpeg("-i", plain, "-c:v", "ffv1", "-timecode", timecode, path)
    return path


IDENTS = {}


def ident_of(clip):
    return IDENTS[clip]


def clip_of(name, rate, frames, ident, **kw):
    path = identity_clip(name, rate, frames, ident, **kw)
    IDENTS[path] = ident
    return path




def case_trims():
    # IN inclusive, OUT exclusive, as frames, seconds or the source's own timecode; a clip
    # without POSITION follows the previous one on its level.
    a = clip_of("a.mkv", "30", 90, 1)
    b = clip_of("b.mkv", "30", 90, 2)
    IDENTS[os.path.join(WORK, "tc.mkv")] = 3
    tc = identity_clip_tc("tc.mkv", "25", 50, 3, "01:00:00:00")
    df = identity_clip_tc("df.mkv", "30000/1001", 30, 4, "00:00:59;28")
    IDENTS[df] = 4
    table = [
        ([f"{a}~10~20", f"{b}~5"], [(1, 10 + k) for k in range(10)] + [(2, 5 + k) for k in range(85)]),
        ([f"{a}~1s~1.5s", f"{b}@30:2~0~3"], [(1, 30 + k) for k in range(15)] + [(0, 0)] * 15 + [(2, k) for k in range(3)]),
        # 25 fps timecode on a 30 fps output: [01:00:00:10, 01:00:01:00) is 15 source frames, 18 output frames.
        ([f"{a}~0~2", f"{tc}~01:00:00:10~01:00:01:00"],
         [(1, 0), (1, 1)] + [(3, frame_at_time_of(k + 12, RATES["30"], Fraction(25))) for k in range(18)]),
        # Drop-frame: 00:01:00;02 comes 2 frames after 00:00:59;28 (;00 and ;01 do not exist).
        ([f"{df}~00:01:00;02~00:01:00;05", "--fps", "30000/1001"], [(4, 2), (4, 3), (4, 4)]),
    ]
    for inputs, want in table:
        r, out = export(*inputs, "--quiet")
        if check(r.returncode == 0, f"{inputs}: exit {r.returncode}: {r.stderr}"):
            judge(" ".join(os.path.basename(i) for i in inputs), shown(out), want)
    for bad, message in [(f"{a}~20~10", "must lie after its in-point"), (f"{tc}~00:59:59:00", "lies before the source's start"),
                         (f"{df}~00:01:00;01", "is not one of the source's rate")]:
        r, _ = export(bad, "--quiet")
        check(r.returncode == 1 and message in r.stderr, f"{bad}: exit {r.returncode}, {r.stderr!r}")


def case_stills_sound():
    # A still lasts as long as asked; a WAV adds sound and no picture.
    a = clip_of("a.mkv", "30", 10, 1)
    still = os.path.join(WORK, "still.png")
    ffmpeg("-f", "lavfi", "-i", f"color=white:size={WIDTH}x{HEIGHT}", "-frames:v", "1", still)
    wav = os.path.join(WORK, "tone.wav")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1", wav)
    r, out = export(a, f"{still}~0~1s", f"{still}~0~4", "--quiet")
    if check(r.returncode == 0, f"stills: exit {r.returncode}: {r.stderr}"):
        # OUT counts in the still's own frames (25 a second): 4 of them last 5 output frames.
        judge("stills", shown(out), [(1, k) for k in range(10)] + [(255, 255)] * 35)
        check(abs(duration(out) - 45 / 30) < 0.01, f"stills: the output lasts {duration(out)} s")
    r, out = export(a, wav, "--quiet")
    if check(r.returncode == 0, f"a WAV input: exit {r.returncode}: {r.stderr}"):
        judge("a WAV after a clip", shown(out), [(1, k) for k in range(10)] + [(0, 0)] * 30)
        streams = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", out],
                                 capture_output=True, text=True).stdout.split()
        check(streams.count("audio") == 1, f"a WAV input: streams {streams}")
    r, out = export(wav, "--quiet")
    if check(r.returncode == 0, f"a WAV alone: exit {r.returncode}: {r.stderr}"):
        check(abs(duration(out) - 1.0) < 0.05, f"a WAV alone lasts {duration(out)} s")


def case_lists():
    # Any number of inputs from a list: comments, relative paths, levels up to 1,000,000.
    clips = [clip_of(f"c{i}.mkv", "30", 2, i + 1) for i in range(3)]
    folder = os.path.join(WORK, "project")
    os.mkdir(folder)
    lines = ["# an edit of 70 two-frame clips", ""]
    for n in range(70):
        lines.append(os.path.relpath(clips[n % 3], folder) + ("   # a comment" if n == 5 else ""))
    top = clip_of("top.mkv", "30", 2, 9)
    lines.insert(2, f"{os.path.relpath(top, folder)}:1000000#0,0,1,1")
    listed = os.path.join(folder, "edit.txt")
    open(listed, "w").write("\n".join(lines) + "\n")
    r, out = export("--inputs", listed, "--quiet")
    if check(r.returncode == 0, f"a list of 71 inputs: exit {r.returncode}: {r.stderr}"):
        want = [((n // 2) % 3 + 1, n % 2) for n in range(140)]
        want[0:2] = [(9, 0), (9, 1)]
        judge("a list of 71 inputs", shown(out), want)
    open(listed, "a").write("missing.mkv\n")
    r, _ = export("--inputs", listed, "--quiet")
    check(r.returncode == 1 and os.path.join(folder, "missing.mkv") in r.stderr, f"a missing listed input: {r.stderr!r}")
    r, _ = export(f"{clips[0]}:1000001", "--quiet")
    check(r.returncode == 2 and "level" in r.stderr, f"level 1000001: exit {r.returncode}, {r.stderr!r}")




def case_documents():
    # A saved timeline renders the frames the inputs render; media paths are kept relative
    # to the document, so the project folder may move; foreign classes are refused.
    folder = os.path.join(WORK, "project")
    os.mkdir(folder)
    a = identity_clip("project/a.mkv", "30", 30, 1, sound=440)
    b = identity_clip("project/b.mkv", "25", 20, 2, sound=880)
    inputs = [f"{a}~5", f"{b}@10:2#0.5,0,0.5,1", f"{a}~0~8"]
    r, direct = export(*inputs, "--quiet")
    check(r.returncode == 0, f"export of the inputs: {r.stderr}")
    expected = framemd5(direct)
    doc = os.path.join(folder, "edit.xml")
    r = moxhost("save", *inputs, "--out", doc, "--quiet")
    check(r.returncode == 0, f"save: exit {r.returncode}: {r.stderr}")
    text = open(doc).read()
    check('text="a.mkv"' in text and WORK not in text, "the document names its media relative to its folder")
    moved = os.path.join(WORK, "moved")
    shutil.move(folder, moved)
    out = os.path.join(WORK, "from-document.mp4")
    r = moxhost("export", os.path.join(moved, "edit.xml"), "--out", out, "--quiet")
    if check(r.returncode == 0, f"export of the moved document: exit {r.returncode}: {r.stderr}"):
        check(framemd5(out) == expected, "the document's frames and sound equal the inputs'")
    # A cross-fade's picture is the same; its sound's gain fade is moxhost's own.
    a2 = os.path.join(moved, "a.mkv")
    r, direct = export(a2, f"{a2}%6", "--quiet")
    doc = os.path.join(moved, "fade.xml")
    r = moxhost("save", a2, f"{a2}%6", "--out", doc)
    check(r.returncode == 0 and "export: note: a cross-fade's sound" in r.stderr, f"save of a cross-fade: {r.stderr!r}")
    r = moxhost("export", doc, "--out", out, "--quiet")
    check(r.returncode == 0 and framemd5(out, "-map", "0:v") == framemd5(direct, "-map", "0:v"),
          f"a cross-fade's document renders other pictures: {r.stderr}")
    # Only the four classes an export builds are loaded, whatever else is registered.
    original = open(os.path.join(moved, "edit.xml")).read()
    foreign = "{F5FBAF87-F7E5-FF43-1BD4-797906CF224E}"  # the platform's media factory: creatable, no timeline
    for what, changed in [("a timeline", original.replace("{CD61E0E4-0074-3FD5-4915-951546E34A03}", foreign, 1)),
                          ("a mouse filter's set", original.replace(
                              '<property key="Base.kLevel"',
                              f'<property key="Base.kCLSID" type="GUID" text="{foreign}" /><property key="Base.kLevel"', 1))]:
        bad = os.path.join(WORK, "foreign.xml")
        open(bad, "w").write(changed)
        r = moxhost("export", bad, "--out", out, "--quiet")
        check(r.returncode == 1 and foreign in r.stderr and "does not load" in r.stderr,
              f"{what} of another class: exit {r.returncode}, {r.stderr!r}")
    r = moxhost("export", os.path.join(WORK, "none.xml"), "--out", out, "--quiet")
    check(r.returncode == 1 and "none.xml" in r.stderr, f"a missing document: {r.stderr!r}")


def tone_level(samples, frequency, rate=44100):
    import math
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    x1 = x2 = 0.0
    for x in samples:
        x1, x2 = x / 32768.0 + k * x1 - x2, x1
    power = x1 * x1 + x2 * x2 - k * x1 * x2
    return 20 * math.log10(max(2 * math.sqrt(max(power, 1e-30)) / len(samples), 1e-12))


def case_crossfade():
    # b%30 follows a, starting 30 frames before a's end: the picture dissolves from a to b
    # over those frames and the sound's gains cross linearly.
    import struct
    a = clip_of("a.mkv", "30", 60, 1, sound=440)
    b = clip_of("b.mkv", "30", 60, 2, sound=1000)
    r, out = export(a, f"{b}%30", "--quiet")
    if not check(r.returncode == 0, f"cross-fade: exit {r.returncode}: {r.stderr}"):
        return
    got = shown(out)
    check(len(got) == 90, f"cross-fade: {len(got)} frames, expected 90")
    judge("before the fade", got[:30], [(1, k) for k in range(30)])
    judge("after the fade", got[60:], [(2, k) for k in range(30, 60)])
    # Inside, the stripes are a mix: the first frame is all a, a frame past the middle b's.
    check(got[30] == (1, 30), f"the fade's first frame shows {got[30]}")
    check(got[50][0] == 2, f"two thirds into the fade the picture is b's: {got[50]}")
    raw = os.path.join(WORK, "fade.s16")
    ffmpeg("-i", out, "-vn", "-ac", "1", "-ar", "44100", "-f", "s16le", raw)
    data = open(raw, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    def part(t0, t1):
        return samples[int(t0 * 44100):int(t1 * 44100)]
    early, late = part(1.0, 1.25), part(1.75, 2.0)
    if not check(len(late) > 0, f"cross-fade: {len(samples)} samples of sound"):
        return
    check(tone_level(early, 440) - tone_level(late, 440) > 6, "a's tone falls over the fade")
    check(tone_level(late, 1000) - tone_level(early, 1000) > 6, "b's tone rises over the fade")


def case_notes():
    # Fallbacks are one line per kind, whatever MOX_LOG_LEVEL says; --quiet hides them.
    a = clip_of("a.mkv", "30", 10, 1)
    for env in [{}, {"MOX_LOG_LEVEL": "0"}]:
        ENV.update(env)
        r, _ = export(f"{a}~20", f"{a}~30", f"{a}@40%5")
        lines = [l for l in r.stderr.splitlines() if l.startswith("export: note: ")]
        check(r.returncode == 0, f"notes: exit {r.returncode}: {r.stderr}")
        check(any("in-point past the end" in l and "(2 clips, first: " in l for l in lines), f"in-point note: {lines}")
        check(any("cross-fade with nothing before it" in l and "(1 clip" in l for l in lines), f"fade note: {lines}")
    ENV.pop("MOX_LOG_LEVEL", None)
    r, _ = export(f"{a}~20", "--quiet")
    check(r.returncode == 0 and r.stderr == "", f"--quiet printed {r.stderr!r}")
    r, _ = export(f"{a}~0~0", "--quiet")
    check(r.returncode == 1 and "must lie after its in-point" in r.stderr, f"--quiet hid an error: {r.stderr!r}")


def case_offline():
    # A clip whose pictures cannot be decoded (its decoder configuration is damaged) stops
    # the export naming it and the frame; with --offline black its frames show the level's
    # fill and it is listed.
    good = clip_of("good.mkv", "30", 30, 1)
    plain = identity_clip("bad.src.mkv", "30", 30, 2)
    bad = os.path.join(WORK, "bad.mp4")
    ffmpeg("-i", plain, "-c:v", "libx264", "-pix_fmt", "yuv420p", bad)
    data = bytearray(open(bad, "rb").read())
    at = data.find(b"avcC")
    check(at > 0, "the H.264 fixture has no decoder configuration")
    data[at + 9:at + 24] = b"\xff" * 15  # the parameter-set counts and lengths
    open(bad, "wb").write(bytes(data))
    r, out = export(good, bad, "--quiet")
    check(r.returncode == 1 and f"export: cannot read {bad} at output frame 30 (clip frame 0): " in r.stderr,
          f"a bad clip: exit {r.returncode}, {r.stderr!r}")
    r, out = export(good, bad, "--offline", "black")
    check(r.returncode == 0 and f"offline, rendered as its level's fill: {bad}" in r.stderr,
          f"--offline black: exit {r.returncode}, {r.stderr!r}")
    if r.returncode == 0:
        got = shown(out)
        check(len(got) == 60 and got[:30] == [(1, k) for k in range(30)] and all(g == (0, 0) for g in got[30:]),
              f"--offline black: the bad clip shows {got[30:]}")


try:
    globals()["case_" + CASE]()
finally:
    H.close()
sys.exit(1 if failures else 0)
