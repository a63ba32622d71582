#!/usr/bin/env python3
"""Interchange timelines (.otio files written here) as `moxhost export` renders them, judged
on the file it writes: which media file and which of its frames every output frame shows,
and how long the output lasts. The media are identity-coded clips made here with ffmpeg
(one small set, made as the cases ask for it).
Usage: otio_export_test.py MOXHOST CASE"""
import json, math, os, struct, subprocess, sys, urllib.parse
from fractions import Fraction
from identity_media import Harness, duration, ffmpeg, framemd5, pictures_at, stream_types

CASE = sys.argv[2]
H = Harness(sys.argv[1], "moxhost-otio-test-")
check, judge = H.check, H.judge
BLACK = (0, 0)

# The media: name -> (rate, frames, file number, extra). Each is made once, when first used.
MEDIA = {"a.mkv": ("30", 60, 1, {"sound": 440}), "b.mkv": ("30", 60, 2, {}), "c24.mkv": ("24", 48, 3, {}),
         "tc.mkv": ("25", 30, 4, {"extra": ("-timecode", "00:00:04:00")}),
         "media dir/shot 1%.mkv": ("30", 20, 5, {})}


def media(name):
    path = os.path.join(H.work, name)
    if os.path.exists(path):
        return path
    if name == "tone.wav":
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100", "-t", "2", path)
        return path
    rate, frames, ident, extra = MEDIA[name]
    return H.identity_clip(name, rate, frames, ident, **extra)


# Timeline pieces, as editors write them. Times are frames at a rate (30 unless given).
def rt(value, rate=30):
    return {"OTIO_SCHEMA": "RationalTime.1", "rate": rate, "value": value}


def tr(start, dur, rate=30):
    return {"OTIO_SCHEMA": "TimeRange.1", "start_time": rt(start, rate), "duration": rt(dur, rate)}


def ext(url, available=None):
    return {"OTIO_SCHEMA": "ExternalReference.1", "name": "", "metadata": {}, "target_url": url,
            "available_range": available}


def clip(name, url, start, dur, rate=30, available=None, effects=(), enabled=True, older=False):
    """A Clip.2 (media_references) or, older, a Clip.1 (media_reference) of a file."""
    out = {"OTIO_SCHEMA": "Clip.1" if older else "Clip.2", "name": name, "metadata": {}, "enabled": enabled,
           "source_range": tr(start, dur, rate), "effects": list(effects), "markers": []}
    if older:
        out["media_reference"] = ext(url, available)
    else:
        out["media_references"] = {"DEFAULT_MEDIA": ext(url, available)}
        out["active_media_reference_key"] = "DEFAULT_MEDIA"
    return out


def gap(dur, rate=30):
    return {"OTIO_SCHEMA": "Gap.1", "name": "", "source_range": tr(0, dur, rate)}


def dissolve(before, after, rate=30):
    return {"OTIO_SCHEMA": "Transition.1", "name": "dissolve", "transition_type": "SMPTE_Dissolve",
            "in_offset": rt(before, rate), "out_offset": rt(after, rate)}


def warp(scalar):
    return {"OTIO_SCHEMA": "LinearTimeWarp.1", "name": "", "effect_name": "", "time_scalar": scalar}


FREEZE = {"OTIO_SCHEMA": "FreezeFrame.1", "name": "", "effect_name": "FreezeFrame", "time_scalar": 0}


def track(kind, children, **extra):
    return {"OTIO_SCHEMA": "Track.1", "name": kind.lower(), "kind": kind, "source_range": None,
            "children": children, **extra}


def stack(children, **extra):
    return {"OTIO_SCHEMA": "Stack.1", "name": "stack", "source_range": None, "children": children, **extra}


def write(name, tracks, global_start=None):
    path = os.path.join(H.work, name)
    with open(path, "w") as out:
        json.dump({"OTIO_SCHEMA": "Timeline.1", "name": "edit", "metadata": {}, "global_start_time": global_start,
                   "tracks": stack(tracks)}, out, indent=1)
    return path


def rendered(what, timeline, want, rate=Fraction(30), *options):
    """Exports the timeline; judges its pictures against want (a (file, frame) or a set of
    them per output frame) and its length against len(want) frames at rate."""
    r, out = H.export(timeline, "--quiet", *options)
    if not check(r.returncode == 0, f"{what}: exit {r.returncode}: {r.stderr}"):
        return None
    judge(what, H.shown(out), want)
    seconds = duration(out)
    check(abs(seconds - len(want) / rate) < 0.5 / rate, f"{what}: lasts {seconds} s, expected {len(want) / rate}")
    return out


def case_layers():
    # A track with gaps (a disabled clip keeps its length, the track's last gap counts), a
    # second video track covering the first where it has a clip, and a disabled track,
    # longer than the others, that neither shows nor counts.
    a, b = media("a.mkv"), media("b.mkv")
    tl = write("layers.otio", [
        track("Video", [gap(5), clip("a", "a.mkv", 10, 10), clip("off", "b.mkv", 0, 4, enabled=False), gap(3),
                        clip("b", "b.mkv", 0, 10, older=True), gap(3)]),
        track("Video", [gap(8), clip("over", "b.mkv", 30, 4)]),
        track("Video", [clip("hidden", "a.mkv", 0, 50)], enabled=False)])
    want = [BLACK] * 5 + [(1, 10 + k) for k in range(10)] + [BLACK] * 7 + [(2, k) for k in range(10)] + [BLACK] * 3
    want[8:12] = [(2, 30 + k) for k in range(4)]
    rendered("layers", tl, want)


def fade_frames(first, frames, outgoing, incoming):
    """A cross-fade's frames: the outgoing picture while the incoming one weighs 0.4 or
    less, the incoming one from 0.6 on, either (or a mix) between."""
    out = []
    for j in range(frames):
        k = first + j
        weight = j / frames
        out.append({outgoing(k)} if weight <= 0.4 else {incoming(k)} if weight >= 0.6 else None)
    return out


def case_dissolve():
    # A dissolve 8 frames before and 2 after the cut at 20: both clips play over frames
    # 12-21. With handles each shows its own further frames; without, the outgoing clip
    # holds its last frame past its media and the incoming one holds its first frame until
    # the cut, then plays on from it.
    media("a.mkv"), media("b.mkv")
    for what, a_start, b_start in [("handles", 10, 10), ("no handles", 40, 0)]:
        tl = write("dissolve.otio", [track("Video", [clip("a", "a.mkv", a_start, 20), dissolve(8, 2),
                                                     clip("b", "b.mkv", b_start, 20)])])
        a_at = lambda k: (1, min(a_start + k, 59))
        b_at = lambda k: (2, max(b_start + k - 20, 0))
        want = [{a_at(k)} for k in range(12)] + fade_frames(12, 10, a_at, b_at) + [{b_at(k)} for k in range(22, 40)]
        rendered(f"dissolve with {what}", tl, want)
    # The holds are told, unless --quiet.
    r, _ = H.export(tl)
    check(r.returncode == 0 and "export: note: edge frame held where the media has no frames" in r.stderr,
          f"the held edge frames are not told: {r.stderr!r}")
    r, _ = H.export(tl, "--quiet")
    check(r.returncode == 0 and r.stderr == "", f"--quiet printed {r.stderr!r}")


def samples_of(path):
    raw = os.path.join(H.work, "sound.s16")
    ffmpeg("-i", path, "-vn", "-ac", "1", "-ar", "44100", "-f", "s16le", raw)
    data = open(raw, "rb").read()
    return struct.unpack(f"<{len(data) // 2}h", data)


def tone_level(samples, frequency, rate=44100):
    """The level of one frequency (Goertzel), in dB of full scale."""
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    x1 = x2 = 0.0
    for x in samples:
        x1, x2 = x / 32768.0 + k * x1 - x2, x1
    power = x1 * x1 + x2 * x2 - k * x1 * x2
    return 20 * math.log10(max(2 * math.sqrt(max(power, 1e-30)) / max(len(samples), 1), 1e-12))


def case_audio():
    # Sound comes from the audio track alone (a WAV from 0.5 s to 2 s); the video track's
    # clip, a file with a 440 Hz tone, is silent. The output lasts as long as the sound.
    media("a.mkv"), media("tone.wav")
    tl = write("audio.otio", [track("Video", [clip("picture", "a.mkv", 0, 30)]),
                              track("Audio", [gap(15), clip("tone", "tone.wav", 0, 45)])])
    want = [(1, k) for k in range(30)] + [BLACK] * 30
    out = rendered("an audio track", tl, want)
    if out is None:
        return
    check(stream_types(out).count("audio") == 1, f"an audio track: streams {stream_types(out)}")
    samples = samples_of(out)
    part = lambda t0, t1: samples[int(t0 * 44100):int(t1 * 44100)]
    check(tone_level(part(0.6, 1.9), 1000) > -30, "the WAV's tone is heard from 0.5 s")
    check(tone_level(part(0.0, 0.45), 1000) < -60, "nothing is heard before the audio track's clip")
    check(tone_level(part(0.0, 1.0), 440) < -60, "the video track's clip is heard")


def aligned(first, frames, out_rate, src_rate):
    """The pictures a clip whose source starts at its frame `first` shows on its output
    frames: the output counts the source on its own grid of frames, so the clip's start
    lands on the output frame just before or just after the source's time (when the two do
    not meet), and every frame of the clip is then that far from the timeline's time. Two
    runs of (frame sets), one per side."""
    start = Fraction(first) / src_rate * out_rate
    sides = {math.floor(start), math.ceil(start)}
    return [[pictures_at(s + k, out_rate, src_rate) for k in range(frames)] for s in sorted(sides)]


def case_rates():
    # A 24 fps file on a 25 and a 30000/1001 timeline (the rate from global_start_time,
    # written as editors write it, 29.97), and on 30 by --fps over the timeline's 25: each
    # output frame shows the file's picture of its time; the clips' edges fall on the
    # nearest output frame.
    media("c24.mkv")
    for rate, written, options in [(Fraction(25), 25, []), (Fraction(30000, 1001), 29.97, []),
                                   (Fraction(30), 25, ["--fps", "30"])]:
        tl = write("rates.otio", [track("Video", [clip("late", "c24.mkv", 12, 24, rate=24),
                                                  clip("early", "c24.mkv", 0, 24, rate=24)])],
                   global_start=rt(0, written))
        r, out = H.export(tl, "--quiet", *options)
        if not check(r.returncode == 0, f"24 fps on {rate}: exit {r.returncode}: {r.stderr}"):
            continue
        got = H.shown(out)
        cut, total = round(rate), round(2 * rate)  # the clips' edges, at the nearest output frame
        check(len(got) == total, f"24 fps on {rate}: {len(got)} frames, expected {total}")
        for what, first, span in [("late", 12, got[:cut]), ("early", 0, got[cut:total])]:
            runs = aligned(first, len(span), rate, Fraction(24))
            check(any(all(seen in {(3, f) for f in frames} for seen, frames in zip(span, run)) for run in runs),
                  f"24 fps on {rate}: the {what} clip shows {span}, expected one of {runs}")
        seconds = duration(out)
        check(abs(seconds - total / rate) < 0.5 / rate, f"24 fps on {rate}: lasts {seconds} s")
        probed = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=r_frame_rate",
                                 "-of", "csv=p=0", out], capture_output=True, text=True).stdout.strip()
        check(probed == f"{rate.numerator}/{rate.denominator}", f"24 fps on {rate}: the output's rate is {probed}")


def case_speed():
    # A clip at twice its speed and one at half keep their lengths in the track; a frozen
    # clip holds its first frame, and so (told in a note) does one played backwards, which
    # a source cannot play.
    media("a.mkv"), media("b.mkv")
    tl = write("speed.otio", [track("Video", [clip("fast", "a.mkv", 0, 20, effects=[warp(2.0)]),
                                              clip("still", "b.mkv", 10, 10, effects=[FREEZE]),
                                              clip("slow", "a.mkv", 0, 10, effects=[warp(0.5)]),
                                              clip("back", "b.mkv", 30, 5, effects=[warp(-1.0)])])])
    want = [(1, 2 * k) for k in range(20)] + [(2, 10)] * 10 + [(1, k // 2) for k in range(10)] + [(2, 30)] * 5
    rendered("speed", tl, want)
    r, _ = H.export(tl)
    check(r.returncode == 0 and "export: note: a clip played backwards is shown as its first frame held (1 clip, "
          "first: back)" in r.stderr, f"reverse play is not told: {r.stderr!r}")


def case_nested():
    # A nested stack shows its own time 5-15 of two tracks (the upper one starting at its
    # time 8), an empty stack lasts its range, and the track goes on after them.
    media("a.mkv"), media("b.mkv")
    inner = stack([track("Video", [clip("under", "b.mkv", 0, 20)]),
                   track("Video", [gap(8), clip("above", "a.mkv", 30, 10)])], source_range=tr(5, 10))
    tl = write("nested.otio", [track("Video", [clip("first", "a.mkv", 0, 10), inner,
                                               stack([], source_range=tr(0, 3)), clip("last", "b.mkv", 40, 5)])])
    want = ([(1, k) for k in range(10)] + [(2, 5 + k) for k in range(3)] + [(1, 30 + k) for k in range(7)] +
            [BLACK] * 3 + [(2, 40 + k) for k in range(5)])
    rendered("a nested stack", tl, want)


def case_media():
    # A file:// URL with escapes (a space and a percent sign in its path); a file the
    # timeline names where it is not, found again by its name in --media-dir, or rendered
    # black with --offline black, else an error naming the clip and the URL.
    shot, _ = media("media dir/shot 1%.mkv"), media("b.mkv")
    url = "file://localhost" + urllib.parse.quote(shot.replace(os.sep, "/"))
    tl = write("media.otio", [track("Video", [clip("escaped", url, 0, 10), clip("moved", "/nowhere/at/all/b.mkv", 5, 10)])])
    want = [(5, k) for k in range(10)] + [(2, 5 + k) for k in range(10)]
    rendered("relinked by --media-dir", tl, want, Fraction(30), "--media-dir", H.work)
    r, _ = H.export(tl, "--quiet")
    check(r.returncode == 1 and '"moved"' in r.stderr and "/nowhere/at/all/b.mkv" in r.stderr,
          f"missing media without --media-dir: exit {r.returncode}, {r.stderr!r}")
    r, out = H.export(tl, "--offline", "black")
    if check(r.returncode == 0 and "media offline" in r.stderr and "/nowhere/at/all/b.mkv" in r.stderr,
             f"--offline black: exit {r.returncode}, {r.stderr!r}"):
        judge("--offline black", H.shown(out), want[:10] + [BLACK] * 10)
    # A file whose timecode starts at 00:00:04:00 (frame 100 at 25): its frame 5 is source
    # frame 105, by its available range or, without one, by its own timecode.
    media("tc.mkv")
    tl = write("timecode.otio", [track("Video", [clip("ranged", "tc.mkv", 105, 10, rate=25, available=tr(100, 30, 25)),
                                                 clip("bare", "tc.mkv", 110, 10, rate=25)])])
    rendered("a file's start timecode", tl, [(4, 5 + k) for k in range(10)] + [(4, 10 + k) for k in range(10)],
             Fraction(25))


def case_bad_input():
    # Usage mistakes exit 2, a timeline that cannot be read 1, each with its reason; a
    # timeline of gaps alone renders black at 1920x1080.
    bad = os.path.join(H.work, "bad.otio")
    open(bad, "w").write('{"OTIO_SCHEMA": "Timeline.1", "tracks": ')
    gaps = write("gaps.otio", [track("Video", [gap(10, 25)])])
    for args, code, text in [((bad,), 1, "malformed JSON"), ((os.path.join(H.work, "none.otio"),), 1, "none.otio"),
                             ((gaps, media("b.mkv")), 2, "is rendered alone"),
                             ((media("b.mkv"), "--media-dir", H.work), 2, "--media-dir"),
                             ((gaps, "--offline", "grey"), 2, "--offline must be black")]:
        r, _ = H.export(*args, "--quiet")
        check(r.returncode == code and text in r.stderr, f"{args}: exit {r.returncode}, {r.stderr!r}")
    r, out = H.export(gaps, "--quiet")
    if check(r.returncode == 0, f"gaps alone: exit {r.returncode}: {r.stderr}"):
        size = H.shown(out, size=(1920, 1080))
        check(len(size) == 10 and set(size) == {BLACK}, f"gaps alone: {size}")


def case_document():
    # Saved as a document and exported from it, a timeline renders the frames and sound
    # it renders from the .otio: cross-fade, held frames, speed, layers, an audio track.
    for name in ["a.mkv", "b.mkv", "c24.mkv", "tone.wav"]:
        media(name)
    tl = write("edit.otio", [
        track("Video", [clip("a", "a.mkv", 10, 20), dissolve(8, 2), clip("b", "b.mkv", 0, 20),
                        clip("fast", "b.mkv", 20, 10, effects=[warp(2.0)])]),
        track("Video", [gap(5), clip("c", "c24.mkv", 0, 12, rate=24)]),
        track("Audio", [gap(10), clip("tone", "tone.wav", 0, 30)])])
    r, direct = H.export(tl, "--quiet", name="direct.mp4")
    if not check(r.returncode == 0, f"export of the .otio: exit {r.returncode}: {r.stderr}"):
        return
    doc = os.path.join(H.work, "project.xml")
    r = H.moxhost("save", tl, "--out", doc, "--quiet")
    if not check(r.returncode == 0 and os.path.exists(doc), f"save of the .otio: exit {r.returncode}: {r.stderr}"):
        return
    r, saved = H.export(doc, "--quiet", name="saved.mp4")
    if check(r.returncode == 0, f"export of the document: exit {r.returncode}: {r.stderr}"):
        check(framemd5(saved) == framemd5(direct), "the document's frames and sound differ from the .otio's")
        check(len(H.shown(saved)) == 50, f"the document renders {len(H.shown(saved))} frames, expected 50")


try:
    globals()["case_" + CASE]()
finally:
    H.close()
sys.exit(1 if H.failures else 0)
