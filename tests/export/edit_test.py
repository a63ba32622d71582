#!/usr/bin/env python3
"""Edits that `moxhost export` renders, judged on the file it writes: which input and which
of its frames every output frame shows, and how long the output lasts. The inputs are
identity-coded clips made here with ffmpeg (each picture carries its frame number and its
file's number as black and white stripes, which survive the H.264 round trip exactly).
Usage: edit_test.py MOXHOST CASE"""
import json, os, shutil, subprocess, sys, tempfile
from fractions import Fraction

MOXHOST, CASE = sys.argv[1], sys.argv[2]
# In a cross build moxhost runs under the emulator (Wine) named by MOX_EMULATOR.
MOXHOST_COMMAND = [os.environ["MOX_EMULATOR"], MOXHOST] if os.environ.get("MOX_EMULATOR") else [MOXHOST]
WORK = tempfile.mkdtemp(prefix="moxhost-edit-test-")
ENV = dict(os.environ, MOX_REGISTRY=os.path.join(WORK, "registry.db"))
ENV.pop("MOX_LOG_LEVEL", None)
failures = []
WIDTH, HEIGHT = 128, 32  # top half: eight stripes of the frame number; bottom: the file's


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)
    return cond


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def moxhost(*args):
    return subprocess.run([*MOXHOST_COMMAND, *args], env=ENV, capture_output=True, text=True, timeout=240)


def identity_clip(name, rate, frames, ident, size=(WIDTH, HEIGHT), sound=None):
    """`frames` pictures at `rate`: stripe b of the top half is white when bit b of the frame
    number is set, of the bottom half when bit b of `ident` is; with a tone when `sound`
    is its frequency."""
    path = os.path.join(WORK, name)
    w = size[0] // 8
    lum = (f"255*if(lt(Y\\,{size[1] // 2})\\,mod(floor(N/pow(2\\,floor(X/{w})))\\,2)\\,"
           f"mod(floor({ident}/pow(2\\,floor(X/{w})))\\,2))")
    tone = ["-f", "lavfi", "-i", f"sine=frequency={sound}:sample_rate=44100"] if sound else []
    codec = ["-c:a", "pcm_s16le", "-shortest"] if sound else []
    ffmpeg("-f", "lavfi", "-i", f"color=black:size={size[0]}x{size[1]}:rate={rate},format=gray,geq=lum='{lum}'",
           *tone, "-frames:v", str(frames), "-c:v", "ffv1", *codec, path)
    return path


def shown(path, size=(WIDTH, HEIGHT)):
    """[(file number, frame number)] for every frame of an exported file; (0, 0) is black."""
    raw = os.path.join(WORK, "shown.gray")
    ffmpeg("-i", path, "-f", "rawvideo", "-pix_fmt", "gray", raw)
    data = open(raw, "rb").read()
    w, h = size
    picture = w * h
    out = []
    for n in range(len(data) // picture):
        base = n * picture
        def bits(row):
            return sum(1 << b for b in range(8) if data[base + row * w + b * (w // 8) + w // 16] > 128)
        out.append((bits(h // 4), bits(3 * h // 4)))
    return [(ident, frame) for frame, ident in out]


def duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return float(json.loads(out)["format"]["duration"])


def frame_at_time_of(n, src, dst):
    """The frame at rate dst shown at the start of frame n at rate src (the component's clock:
    a frame starts at ceil(n * 10^7 / rate) 100-ns units)."""
    start = -((-n * 10**7 * src.denominator) // src.numerator)
    return (start * dst.numerator) // (10**7 * dst.denominator)


def pictures_at(n, src, dst):
    """The frames at rate dst that frame n at rate src may show: the one its start time falls
    in, and the one before when that time is exactly where a frame starts (single-precision
    rates put such a time on either side)."""
    if src == dst:
        return {n}
    f = frame_at_time_of(n, src, dst)
    exact = Fraction(n) / src == Fraction(f) / dst
    return {f, f - 1} if exact and f > 0 else {f}


def first_frame_showing(k, src, dst):
    """The first frame at rate dst that shows frame k of rate src or a later one."""
    n = max(0, k * dst.numerator * src.denominator // (src.numerator * dst.denominator) - 2)
    while frame_at_time_of(n, dst, src) < k:
        n += 1
    return n


def export(*args):
    out = os.path.join(WORK, "out.mp4")
    if os.path.exists(out):
        os.remove(out)
    r = moxhost("export", *args, "--out", out)
    return r, out


RATES = {"23.976": Fraction(24000, 1001), "25": Fraction(25), "29.97": Fraction(30000, 1001), "30": Fraction(30),
         "50": Fraction(50), "59.94": Fraction(60000, 1001), "60": Fraction(60)}


def rate_text(rate):
    return f"{rate.numerator}/{rate.denominator}"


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


try:
    globals()["case_" + CASE]()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if failures else 0)
