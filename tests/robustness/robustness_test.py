#!/usr/bin/env python3
"""The component under hostile input. `mutations`: small seed files made with ffmpeg,
truncated, with bytes flipped, ranges zeroed and sizes made huge (a fixed seed, a few
dozen variants), each opened and rendered by robustness_host in its own process under a
watchdog: no crash, no sanitizer report, no hang, and every rendered success a real
picture. `special_files`: a FIFO, devices, folders and dangling symlinks through moxhost
(a one-line failure) and through the component (refused, never a hang).
`moxhost_outputs`: a --count past the end, and the parts killed processes leave.
Usage: robustness_test.py ROBUSTNESS_HOST MOXHOST CASE"""
import concurrent.futures, os, random, subprocess, sys, tempfile

HOST, MOXHOST, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
# In a cross build the programs run under the emulator (Wine) named by MOX_EMULATOR.
EMULATOR = [os.environ["MOX_EMULATOR"]] if os.environ.get("MOX_EMULATOR") else []
WINDOWS = bool(EMULATOR)
HOST_COMMAND, MOXHOST_COMMAND = EMULATOR + [HOST], EMULATOR + [MOXHOST]
WORK = tempfile.mkdtemp(prefix="mox-robustness-")
ENV = dict(os.environ, MOX_REGISTRY=os.path.join(WORK, "registry.db"), MOX_LOG_LEVEL="100")
# Per file, generous for a sanitizer build on a loaded 2-core machine: a file that
# takes this long is hanging, not slow.
WATCHDOG_S = 60
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def seeds():
    """A second of H.264 with AAC in MP4, of MPEG-4 with PCM in Matroska, and of MP3."""
    made = []
    for name, video, audio in (
        ("h264.mp4", ["-c:v", "libx264", "-preset", "ultrafast", "-g", "10"], ["-c:a", "aac"]),
        ("mpeg4.mkv", ["-c:v", "mpeg4", "-g", "8"], ["-c:a", "pcm_s16le"]),
        ("tone.mp3", None, ["-c:a", "libmp3lame"]),
    ):
        path = os.path.join(WORK, name)
        inputs = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"]
        if video:
            inputs = ["-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1"] + inputs + video
        ffmpeg(*inputs, *audio, "-t", "1", path)
        made.append(path)
    return made


def mutants(path, rng):
    """(name, bytes) variants of one seed file."""
    data = open(path, "rb").read()
    base = os.path.basename(path)
    out = []
    for fraction in (0.02, 0.1, 0.35, 0.6, 0.9, 0.99):
        out.append((f"cut{int(fraction * 100)}-{base}", data[:int(len(data) * fraction)]))
    for flips in (1, 4, 16, 64):
        b = bytearray(data)
        for _ in range(flips):
            b[rng.randrange(len(b))] ^= rng.randrange(1, 256)
        out.append((f"flip{flips}-{base}", bytes(b)))
    b = bytearray(data)
    at = rng.randrange(len(b) - 512)
    b[at:at + 512] = bytes(512)
    out.append((f"zeroed-{base}", bytes(b)))
    b = bytearray(data)
    for _ in range(3):  # a size or count field near the start made huge
        at = rng.randrange(8, 200)
        b[at:at + 4] = b"\x7f\xff\xff\xff"
    out.append((f"huge-{base}", bytes(b)))
    return out


def run(args, timeout=WATCHDOG_S):
    """(exit code or None for a hang, output)."""
    try:
        r = subprocess.run(args, env=ENV, capture_output=True, text=True, errors="replace", timeout=timeout)
        return r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")


def judge(name, code, output):
    if code is None:
        check(False, f"{name}: no answer within {WATCHDOG_S} s (a hang)")
    elif code < 0:
        check(False, f"{name}: ended by signal {-code}\n{output[-3000:]}")
    elif code == 3:
        check(False, f"{name}: a success without a real picture\n{output[-3000:]}")
    elif code == 4:
        # A frame for which no picture decodes must fail, never report success.
        check(False, f"{name}: renders succeed although no picture of the file decodes\n{output[-3000:]}")
    else:
        check(code == 0, f"{name}: exit {code}\n{output[-3000:]}")


def case_mutations():
    rng = random.Random(15)
    files = []
    for seed in seeds():
        files.append(seed)  # the seed itself must open and render
        for name, data in mutants(seed, rng):
            path = os.path.join(WORK, name)
            open(path, "wb").write(data)
            files.append(path)
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda p: (p, *run([*HOST_COMMAND, p])), files))
    for path, code, output in results:
        judge(os.path.basename(path), code, output)
    opened = sum(1 for _, code, out in results if code == 0 and "open: 0x0000" in out)
    print(f"{len(files)} files, {opened} opened", flush=True)
    check(opened >= 3, "not even the seeds opened")


def special_files():
    empty = os.path.join(WORK, "empty-folder")
    os.mkdir(empty)
    if WINDOWS:  # FIFOs, devices and symlinks in the file system are POSIX's
        return {"empty-folder": empty}
    fifo = os.path.join(WORK, "pipe.mp4")
    os.mkfifo(fifo)
    dangling = os.path.join(WORK, "dangling.mp4")
    os.symlink(os.path.join(WORK, "nowhere.mp4"), dangling)
    to_fifo = os.path.join(WORK, "to-pipe.mp4")
    os.symlink(fifo, to_fifo)
    return {"fifo": fifo, "symlink-to-fifo": to_fifo, "device-null": "/dev/null", "device-zero": "/dev/zero",
            "empty-folder": empty, "dangling-symlink": dangling}


def special_file(kind, path):
    code, output = run([*MOXHOST_COMMAND, "probe", path])
    check(code == 1, f"moxhost probe of a {kind}: exit {code}: {output}")
    check(output.count("\n") == 1, f"moxhost probe of a {kind}: not one line: {output!r}")
    code, output = run([*HOST_COMMAND, path])
    judge(kind, code, output)
    check(code != 0 or "open: 0x8" in output, f"the component opened a {kind}: {output}")


def case_special_files():
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        list(pool.map(lambda item: special_file(*item), special_files().items()))


def case_moxhost_outputs():
    """A --count past the end renders what exists; parts of dead processes go, a live
    process's part stays."""
    seed = seeds()[0]  # 25 frames
    code, output = run([*MOXHOST_COMMAND, "framemd5", seed, "--start", "20", "--count", "50"])
    lines = [l for l in output.splitlines() if l[:1].isdigit()]
    check(code == 0, f"framemd5 --count past the end: exit {code}: {output}")
    check([l.split(",")[0] for l in lines] == ["20", "21", "22", "23", "24"], f"frames rendered: {lines}")
    check("goes past the end (25 frames): 5 frames are rendered" in output, f"no word of the end: {output}")
    pictures = os.path.join(WORK, "pictures")
    os.mkdir(pictures)
    code, output = run([*MOXHOST_COMMAND, "frames", seed, "--out", pictures, "--count", "100"])
    check(code == 0 and len(os.listdir(pictures)) == 25, f"frames --count 100: exit {code}, {os.listdir(pictures)}")

    subprocess.run([*MOXHOST_COMMAND, "register"], env=ENV, capture_output=True, check=True)
    # Process ids of the system moxhost runs on (under Wine, Windows ids): one of a
    # process that still runs, then one of a process that has ended (and was reaped).
    # In this order: a fresh Wine server hands a just-freed id to the next process.
    hold = [*HOST_COMMAND, "--pid"]
    alive = subprocess.Popen(hold, env=ENV, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    alive_pid = int(alive.stdout.readline())
    gone = int(subprocess.run(hold, env=ENV, input="", capture_output=True, text=True, check=True).stdout)
    try:
        for out, command in ((os.path.join(WORK, "out.mp4"), ["export", seed, "--quiet"]),
                             (os.path.join(WORK, "out.wav"), ["audio", seed])):
            dead_part, live_part = f"{out}.part-{gone}", f"{out}.part-{alive_pid}"
            kept = [live_part, f"{out}.part-x{gone}", os.path.join(WORK, f"other.part-{gone}")]
            for part in [dead_part] + kept:
                open(part, "wb").write(b"half")
            code, output = run([*MOXHOST_COMMAND, *command, "--out", out])
            check(code == 0 and os.path.exists(out), f"{command[0]} beside stale parts: exit {code}: {output}")
            check(not os.path.exists(dead_part), f"{command[0]}: the part of a dead process was left")
            for part in kept:
                check(os.path.exists(part), f"{command[0]}: removed {os.path.basename(part)}")
    finally:
        alive.stdin.close()  # its input ends: it exits by itself
        try:
            alive.wait(timeout=30)
        except subprocess.TimeoutExpired:
            alive.kill()
            alive.wait()


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
if CASE not in CASES:
    sys.exit(f"unknown case {CASE}; cases: {' '.join(CASES)}")
try:
    CASES[CASE]()
finally:
    subprocess.run(["rm", "-rf", WORK])
sys.exit(1 if failures else 0)
