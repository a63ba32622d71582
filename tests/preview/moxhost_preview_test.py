#!/usr/bin/env python3
"""moxhost filmstrip, waveform and sheet as a user runs them, over the preview fixtures:
picture sizes, the JSON of the peaks against ffmpeg's decode, exit codes and messages
for bad input. Usage: moxhost_preview_test.py MOXHOST FIXTURES"""
import json, os, struct, subprocess, sys, tempfile

MOXHOST, FIXTURES = sys.argv[1], sys.argv[2]
# In a cross build moxhost runs under the emulator (Wine) named by MOX_EMULATOR.
MOXHOST_COMMAND = [os.environ["MOX_EMULATOR"], MOXHOST] if os.environ.get("MOX_EMULATOR") else [MOXHOST]
WORK = tempfile.mkdtemp(prefix="moxhost-preview-")
ENV = dict(os.environ, MOX_REGISTRY=os.path.join(WORK, "registry.db"))
failures = []


def run(*args):
    return subprocess.run([*MOXHOST_COMMAND, *args], env=ENV, capture_output=True, text=True, timeout=120)


def fixture(name):
    return os.path.join(FIXTURES, name)


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


# filmstrip: N pictures side by side, each as wide as the picture's aspect asks.
out = os.path.join(WORK, "strip.png")
r = run("filmstrip", fixture("gop.mp4"), "--count", "8", "--height", "48", "--out", out)
check(r.returncode == 0, f"filmstrip exit {r.returncode}: {r.stderr}")
check(os.path.exists(out) and png_size(out) == (8 * 64, 48), "filmstrip picture size")
for args, code, text in [
    (["filmstrip", fixture("noise.m4a"), "--out", out], 1, "no video stream"),
    (["filmstrip", fixture("gop.mp4"), "--count", "0", "--out", out], 2, "--count"),
    (["filmstrip", fixture("gop.mp4"), "--count", "-5", "--out", out], 2, "--count"),
    (["filmstrip", fixture("gop.mp4"), "--count", "99999", "--out", out], 2, "--count"),
    (["filmstrip", fixture("gop.mp4")], 2, "--out"),
    (["filmstrip", fixture("missing.mp4"), "--out", out], 1, "cannot open"),
]:
    r = run(*args)
    check(r.returncode == code and text in r.stderr, f"{' '.join(args)}: exit {r.returncode}, {r.stderr!r}")

# waveform --json: an array per channel of [min, max] pairs, ffmpeg's numbers.
r = run("waveform", fixture("mono48.wav"), "--buckets", "100", "--json")
check(r.returncode == 0, f"waveform exit {r.returncode}: {r.stderr}")
peaks = json.loads(r.stdout) if r.returncode == 0 else [[], []]
check(len(peaks) == 2 and all(len(c) == 100 for c in peaks), "waveform JSON shape")
raw = open(fixture("mono48.wav.raw"), "rb").read()
samples = struct.unpack(f"<{len(raw) // 2}h", raw)
n = len(samples) // 2
for b in range(0, 100, 9):
    lo, hi = b * n // 100, (b + 1) * n // 100
    for c in range(2):
        want = [min(samples[2 * i + c] for i in range(lo, hi)), max(samples[2 * i + c] for i in range(lo, hi))]
        check(peaks[c][b] == want, f"waveform bucket {b} channel {c}: {peaks[c][b]} != {want}")
r = run("waveform", fixture("mono48.wav"), "--buckets", "3")
lines = r.stdout.splitlines()
check(r.returncode == 0 and len(lines) == 4 and lines[0].startswith("bucket"), f"waveform lines: {r.stdout!r}")
wave = os.path.join(WORK, "wave.png")
r = run("waveform", fixture("noise.m4a"), "--buckets", "300", "--out", wave)
check(r.returncode == 0 and png_size(wave) == (300, 256), f"waveform PNG: {r.stderr}")
for args, code, text in [
    (["waveform", fixture("gop.mp4"), "--buckets", "10"], 1, "no sound stream"),
    (["waveform", fixture("mono48.wav"), "--buckets", "0"], 1, "buckets"),
    (["waveform", fixture("mono48.wav"), "--buckets", "-7"], 1, "buckets"),
    (["waveform", fixture("mono48.wav"), "--buckets", "2000000000"], 1, "buckets"),
    (["waveform", fixture("mono48.wav"), "--buckets", "99999999999"], 2, "--buckets"),
    (["waveform", fixture("mono48.wav")], 2, "--buckets"),
    (["waveform", fixture("mono48.wav"), "--buckets", "4", "--json", "--out", wave], 2, "exclude"),
]:
    r = run(*args)
    check(r.returncode == code and text in r.stderr, f"{' '.join(args)}: exit {r.returncode}, {r.stderr!r}")

# probe: the start timecode under its key where the file has one, and no such key where not.
for name, want in [("tc.mov", "01:02:03:04"), ("tcdrop.mov", "00:59:59;28"), ("notc.mp4", None)]:
    r = run("probe", fixture(name), "--json")
    props = json.loads(r.stdout) if r.returncode == 0 else {}
    got = props.get("Source.kSource_Timecode", {}).get("text")
    check(r.returncode == 0 and got == want, f"probe {name}: exit {r.returncode}, timecode {got!r}, {r.stderr!r}")
r = run("probe", fixture("tc.mov"))
check(r.returncode == 0 and "Source.kSource_Timecode\tstd::wstring\t01:02:03:04\n" in r.stdout, f"probe text: {r.stdout!r}")

# sheet: a file with a start timecode (drop-frame too) still makes its sheet.
for name in ["tc.mov", "tcdrop.mov", "notc.mp4"]:
    sheet = os.path.join(WORK, name + ".png")
    r = run("sheet", fixture(name), "--out", sheet, "--cols", "2", "--rows", "1", "--width", "256")
    check(r.returncode == 0 and os.path.exists(sheet), f"sheet {name}: exit {r.returncode}, {r.stderr!r}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
