#!/usr/bin/env python3
"""The files `moxhost export` writes, read back by ffprobe: every picture of the timeline
is there and the file lasts exactly as long as the timeline (the last picture keeps its
duration); a write that fails (the file size limit standing in for a full disk) is
reported as the write error. Usage: export_file_test.py MOXHOST CASE"""
import json, os, resource, shutil, signal, subprocess, sys, tempfile
from fractions import Fraction

MOXHOST, CASE = sys.argv[1], sys.argv[2]
# In a cross build moxhost runs under the emulator (Wine) named by MOX_EMULATOR.
MOXHOST_COMMAND = [os.environ["MOX_EMULATOR"], MOXHOST] if os.environ.get("MOX_EMULATOR") else [MOXHOST]
WORK = tempfile.mkdtemp(prefix="export-file-test-")
ENV = dict(os.environ, MOX_REGISTRY=os.path.join(WORK, "registry.db"))
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def clip(name, rate, seconds, audio):
    """A small test clip made now: testsrc2 at `rate`, with a tone when `audio`."""
    path = os.path.join(WORK, name)
    sound = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"] if audio else []
    codecs = ["-c:a", "aac", "-ac", "2"] if audio else []
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=160x120:rate={rate}", *sound, "-t", str(seconds),
           "-c:v", "libx264", "-g", "12", *codecs, path)
    return path


def export(*args, **kw):
    return subprocess.run([*MOXHOST_COMMAND, "export", *args, "--quiet"], env=ENV, capture_output=True, text=True,
                          timeout=240, **kw)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,nb_read_frames,duration:format=duration", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def case_length():
    # (clip rate, seconds, with sound, timeline rate): the frame count the timeline has is
    # rate x seconds; ffprobe must decode that many and report that length.
    for rate, seconds, audio in [("25", 2, True), ("30000/1001", 1, False), ("24000/1001", 2, True)]:
        source = clip(f"in-{rate.replace('/', '_')}.mp4", rate, seconds, audio)
        out = os.path.join(WORK, "out.mp4")
        r = export(source, "--fps", rate, "--out", out)
        check(r.returncode == 0, f"export at {rate}: exit {r.returncode}: {r.stderr}")
        if r.returncode != 0:
            continue
        fps = Fraction(rate)
        frames = round(fps * seconds)
        info = probe(out)
        video = [s for s in info["streams"] if s["codec_type"] == "video"][0]
        want = float(frames / fps)
        check(int(video["nb_read_frames"]) == frames, f"{rate}: ffprobe decodes {video['nb_read_frames']} of {frames} frames")
        check(abs(float(video["duration"]) - want) < 0.001, f"{rate}: the video lasts {video['duration']} s, not {want:.6f}")
        check(abs(float(info["format"]["duration"]) - want) < 0.001,
              f"{rate}: the file lasts {info['format']['duration']} s, not {want:.6f}")


def limited(size):
    """Runs the child with a file size limit: writes past it fail as a full disk's do."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def case_write_error():
    source = clip("in.mp4", "25", 4, True)
    # A limit hit while pictures are written, and one hit only when the index is written.
    for size in [20000, 4096]:
        out = os.path.join(WORK, f"full-{size}.mp4")
        r = export(source, "--out", out, preexec_fn=limited(size))
        check(r.returncode == 1, f"limit {size}: exit {r.returncode}")
        check(f"cannot write {out}: File too large" in r.stderr, f"limit {size}: the message is {r.stderr!r}")
        check("cannot encode" not in r.stderr, f"limit {size}: a write error is called an encoding error")
        left = [f for f in os.listdir(WORK) if f.startswith(f"full-{size}.mp4")]
        check(not left, f"limit {size}: the failed export left {left}")


try:
    globals()["case_" + CASE]()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
sys.exit(1 if failures else 0)
