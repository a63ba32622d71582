#!/usr/bin/env python3
"""moxhost as a user runs it: exit codes and messages for bad input, probe's JSON,
frame sums in any order, the sound as WAV, an exported composition checked by ffprobe
and by its pixels, and the contact sheet. Usage: host_test.py MOXHOST FIXTURES CASE"""
import hashlib, json, os, signal, struct, subprocess, sys, tempfile, time

MOXHOST, FIXTURES, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
# A cross build's program runs through the emulator the build names (Wine).
MOXHOST_COMMAND = [os.environ["MOX_EMULATOR"], MOXHOST] if os.environ.get("MOX_EMULATOR") else [MOXHOST]
WINDOWS = bool(os.environ.get("MOX_EMULATOR"))  # the cross build's programs under Wine
WORK = tempfile.mkdtemp(prefix="moxhost-test-")
ENV = dict(os.environ, MOX_REGISTRY=os.path.join(WORK, "registry.db"))
failures = []


def run(*args, **kw):
    # A hang is a failure of its own: the timeout raises rather than waiting for ctest's.
    return subprocess.run([*MOXHOST_COMMAND, *args], env=ENV, capture_output=True, text=kw.get("text", True), timeout=240)


def fixture(name):
    return os.path.join(FIXTURES, name)


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def ffprobe(path, entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", entries, "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def decode_rgb(path, frame, size):
    """Frame `frame` of a file as raw RGB bytes, decoded by ffmpeg."""
    out = os.path.join(WORK, "frame.rgb")
    ffmpeg("-i", path, "-vf", f"select=eq(n\\,{frame})", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", out)
    data = open(out, "rb").read()
    check(len(data) == size[0] * size[1] * 3, f"decoded frame {frame} of {path} has {len(data)} bytes")
    return data


def pixel(data, width, x, y):
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


def near(rgb, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def claiming_forever(name, source):
    """A Matroska file whose header and tracks claim a duration of 10^14 ms: 2^31 - 1 frames."""
    path = os.path.join(WORK, name)
    ffmpeg("-f", "lavfi", "-i", source, "-t", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", path)
    data = bytearray(open(path, "rb").read())
    at = data.find(b"\x44\x89\x88")  # the Duration element, an 8-byte float
    data[at + 3:at + 11] = struct.pack(">d", 1e14)
    # Each track states its own length too (a DURATION tag): claim forever there as well.
    data = data.replace(b"00:00:01.000000000", b"99999999:00:00.000")
    open(path, "wb").write(bytes(data))
    return path


def case_bad_input():
    open(os.path.join(WORK, "notmedia.mp4"), "w").write("not a media file")
    unreadable = os.path.join(WORK, "locked.mp4")
    open(unreadable, "w").write("x")
    os.chmod(unreadable, 0)
    fifo = os.path.join(WORK, "pipe.mp4")
    os.mkfifo(fifo)
    h264 = fixture("h264.mp4")
    blip = os.path.join(WORK, "blip.wav")  # 44 samples: less than one frame of sound
    ffmpeg("-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "0.001", blip)
    endless_sound = claiming_forever("endless.mkv", "sine=sample_rate=44100")
    endless_video = claiming_forever("endless-video.mkv", "testsrc2=size=64x48:rate=25")
    # (arguments, exit code, text the one-line message must hold)
    table = [
        (["probe"], 2, "missing input"),
        (["probe", "/no/such/file.mp4"], 1, "cannot read /no/such/file.mp4"),
        (["probe", os.path.join(WORK, "notmedia.mp4")], 1, "cannot open"),
        (["probe", fixture("truncated.mp4")], 1, "cannot open"),
        (["probe", fifo], 1, "not a file or folder"),
        (["probe", fifo, "--video-stream", "0"], 1, "not a file or folder"),
        (["bench", "/dev/zero"], 1, "not a file or folder"),
        (["probe", h264, "--bogus"], 2, "unknown option '--bogus'"),
        (["probe", h264, "--video-stream"], 2, "needs a value"),
        (["probe", h264, "--video-stream", "x"], 2, "--video-stream must be an integer"),
        (["probe", h264, "--json", "--json"], 2, "given twice"),
        (["probe", fixture("multi.mp4"), "--audio-stream", "3"], 2, "--audio-stream must be from -1 to 2"),
        (["probe", h264, "extra"], 2, "unexpected argument 'extra'"),
        (["frames", h264], 2, "--out DIR is required"),
        (["frames", h264, "--out", "/no/such/dir"], 1, "does not exist"),
        (["frames", h264, "--out", h264], 1, "is not a folder"),
        (["make-recording", "/no/such/dir/r.mkv"], 1, "cannot write /no/such/dir/r.mkv"),
        (["frames", h264, "--out", WORK, "--size", "0x10"], 2, "--size must be"),
        (["frames", h264, "--out", WORK, "--size", "wide"], 2, "--size must be"),
        (["framemd5", h264, "--start", "150"], 2, "--start must be an integer from 0 to 149"),
        (["framemd5", h264, "--count", "-3"], 2, "--count must be"),
        (["framemd5", h264, "--order", "backwards"], 2, "--order must be sequential|random"),
        (["framemd5", h264, "--video", "--audio"], 2, "exclude each other"),
        (["framemd5", fixture("noise.wav")], 1, "has no video stream"),
        (["framemd5", h264, "--audio"], 1, "has no audio stream"),
        (["framemd5", endless_sound, "--audio"], 2, "more than one run renders"),
        (["audio", blip, "--out", os.path.join(WORK, "blip-out.wav")], 1, "the file has no frames"),
        (["audio", h264, "--out", os.path.join(WORK, "x.wav")], 1, "has no audio stream"),
        (["sheet", h264, "--out", os.path.join(WORK, "s.png"), "--cols", "0"], 2, "--cols must be"),
        (["sheet", h264, "--out", os.path.join(WORK, "s.png"), "--cols", "1", "--rows", "64", "--width", "8192"], 2,
         "sheet is too large"),
        (["export", h264], 2, "--out OUT.mp4 is required"),
        (["export", h264 + "#0.5,0.5,0.6,0.5", "--out", os.path.join(WORK, "o.mp4")], 2, "bad region"),
        (["export", h264 + ":0", "--out", os.path.join(WORK, "o.mp4")], 2, "level"),
        (["export", h264, "--fps", "0/1", "--out", os.path.join(WORK, "o.mp4")], 2, "--fps must be"),
        (["export", h264, "--filters", "sparkles", "--out", os.path.join(WORK, "o.mp4")], 2, "unknown filter 'sparkles'"),
        (["export", "/no/such.mp4", "--out", os.path.join(WORK, "o.mp4")], 1, "cannot read"),
        (["export", endless_video + "@100", "--out", os.path.join(WORK, "o.mp4")], 1, "would end past frame"),
        (["bench", h264, "--count", "100000"], 2, "--count must be"),
        (["bench", h264, "--audio"], 1, "has no audio stream"),
        (["bench", fixture("noise.wav"), "--seek"], 1, "has no video stream"),
        (["register", fifo], 1, "not a regular file"),
        (["frobnicate"], 2, "unknown command"),
    ]
    if os.geteuid() != 0:
        table.append((["probe", unreadable], 1, "Permission denied"))
    if WINDOWS:  # FIFOs and devices in the file system are POSIX's
        table = [row for row in table if fifo not in row[0] and "/dev/zero" not in row[0]]
    for args, code, text in table:
        r = run(*args)
        what = "moxhost " + " ".join(args)
        check(r.returncode == code, f"{what}: exit {r.returncode}, expected {code}")
        check(text in r.stderr, f"{what}: message lacks '{text}': {r.stderr!r}")
        check(r.stderr.count("\n") == 1, f"{what}: {r.stderr.count(chr(10))} lines on standard error")
    check(not os.path.exists(os.path.join(WORK, "o.mp4")), "a refused export left a file")
    check(not [f for f in os.listdir(WORK) if ".part-" in f], "a temporary file was left")


def case_probe_json():
    r = run("probe", fixture("h264.mp4"), "--json")
    check(r.returncode == 0, f"probe --json exit {r.returncode}: {r.stderr}")
    d = json.loads(r.stdout)
    want = {
        "Source.kSource_TotalFrameCount": ("int", "150"),
        "Source.kSource_HasVideoStream": ("int", "1"),
        "Source.kSource_HasAudioStream": ("int", "0"),
        "Codec.Video.kName": ("std::wstring", "h264"),
    }
    for key, (type_name, text) in want.items():
        check(d.get(key) == {"type": type_name, "text": text}, f"{key} is {d.get(key)}")
    check(d["Render.kRender_Size"]["type"] == "MoxSize" and "128" in d["Render.kRender_Size"]["text"], "picture size")
    # 30000/1001 as the component publishes it: 29970030/1000000, reduced.
    check(d["Source.kSource_Framerate"]["text"].startswith("[2997003, 100000]"), "frame rate text")
    # Choosing the second sound track keeps the first video stream.
    d = json.loads(run("probe", fixture("multi.mp4"), "--audio-stream", "2", "--json").stdout)
    check(d["Source.kSource_HasVideoStream"]["text"] == "1", "video kept when an audio stream is chosen")
    check(d["SourceRender.kSourceRender_CurrentVideoStreamIndex"]["text"] == "0", "first video stream chosen")
    d = json.loads(run("probe", fixture("multi.mp4"), "--video-stream", "-1", "--json").stdout)
    check(d["Source.kSource_HasVideoStream"]["text"] == "0" and d["Source.kSource_HasAudioStream"]["text"] == "1",
          "--video-stream -1 drops the video and keeps the sound")


def case_framemd5():
    h264 = fixture("h264.mp4")
    seq = run("framemd5", h264, "--count", "60", "--order", "sequential").stdout
    rnd = run("framemd5", h264, "--count", "60", "--order", "random", "--seed", "7").stdout
    check(seq == rnd and seq.count("\n") == 60, "random order gives the same lines as sequential order")
    # Every picture equals ffmpeg's own decode of that frame.
    raw = open(fixture("h264.mp4.bgra"), "rb").read()
    size = 128 * 96 * 4
    for line in seq.splitlines():
        frame, start, duration, count, md5 = line.split(",")
        n = int(frame)
        check(int(count) == size, f"frame {n} size {count}")
        check(md5 == hashlib.md5(raw[n * size:(n + 1) * size]).hexdigest(), f"frame {n} differs from ffmpeg's decode")
    stepped = run("framemd5", h264, "--start", "10", "--step", "20", "--count", "3").stdout.splitlines()
    check([l.split(",")[0] for l in stepped] == ["10", "30", "50"], f"start/step/count: {stepped}")
    # The sound of each frame, summed, rebuilds the decoded sound.
    audio = run("framemd5", fixture("noise.wav"), "--audio", "--count", "5").stdout.splitlines()
    noise = open(fixture("noise.raw"), "rb").read()
    for line in audio:
        n, _, _, count, md5 = line.split(",")
        check(int(count) == 7056 and md5 == hashlib.md5(noise[int(n) * 7056:(int(n) + 1) * 7056]).hexdigest(),
              f"audio frame {n}")


def case_frames_png():
    out = os.path.join(WORK, "frames")
    os.mkdir(out)
    r = run("frames", fixture("h264.mp4"), "--out", out, "--start", "10", "--step", "45", "--count", "3",
            "--order", "random")
    check(r.returncode == 0, f"frames exit {r.returncode}: {r.stderr}")
    check(sorted(os.listdir(out)) == ["frame-000010.png", "frame-000055.png", "frame-000100.png"],
          f"files {sorted(os.listdir(out))}")
    # PNG is lossless: each picture is ffmpeg's own decode of that frame.
    raw = open(fixture("h264.mp4.bgra"), "rb").read()
    for n in (10, 55, 100):
        rgb = decode_rgb(os.path.join(out, f"frame-{n:06d}.png"), 0, (128, 96))
        bgra = raw[n * 128 * 96 * 4:(n + 1) * 128 * 96 * 4]
        want = bytes(b for i in range(0, len(bgra), 4) for b in (bgra[i + 2], bgra[i + 1], bgra[i]))
        check(rgb == want, f"frame-{n:06d}.png differs from ffmpeg's decode")
    small = os.path.join(WORK, "small")
    os.mkdir(small)
    check(run("frames", fixture("h264.mp4"), "--out", small, "--count", "1", "--size", "64x48").returncode == 0,
          "frames --size")
    s = ffprobe(os.path.join(small, "frame-000000.png"), "stream=width,height")["streams"][0]
    check((s["width"], s["height"]) == (64, 48), f"--size 64x48 gave {s}")


def case_audio_wav():
    out = os.path.join(WORK, "noise.wav")
    r = run("audio", fixture("noise.wav"), "--out", out, "--start", "25", "--count", "50")
    check(r.returncode == 0, f"audio exit {r.returncode}: {r.stderr}")
    data = open(out, "rb").read()
    noise = open(fixture("noise.raw"), "rb").read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", "WAV header")
    check(data[44:] == noise[25 * 7056:75 * 7056], "the WAV holds the sound of frames 25 .. 74")
    s = ffprobe(out, "stream=sample_rate,channels")["streams"][0]
    check(s["sample_rate"] == "44100" and s["channels"] == 2, f"WAV format {s}")


def make_colour_clip(name, colour, seconds, tone):
    path = os.path.join(WORK, name)
    ffmpeg("-f", "lavfi", "-i", f"color=c={colour}:size=160x120:rate=25", "-f", "lavfi",
           "-i", f"sine=frequency={tone}:sample_rate=44100", "-t", str(seconds), "-c:v", "libx264", "-pix_fmt",
           "yuv420p", "-c:a", "aac", path)
    return path


def case_export_regions():
    lower = make_colour_clip("blue.mp4", "0x2040C0", 4, 440)
    upper = make_colour_clip("orange.mp4", "0xC08020", 2, 880)
    out = os.path.join(WORK, "out.mp4")
    r = run("export", lower + ":1", upper + "@25:2#0.5,0.25,0.5,0.5", "--out", out, "--size", "320x240", "--quiet")
    check(r.returncode == 0, f"export exit {r.returncode}: {r.stderr}")
    check(r.stderr == "", f"--quiet printed {r.stderr!r}")
    info = ffprobe(out, "stream=codec_type,codec_name,width,height,nb_frames:format=duration")
    video = [s for s in info["streams"] if s["codec_type"] == "video"][0]
    check(video["codec_name"] == "h264" and (video["width"], video["height"]) == (320, 240), f"video stream {video}")
    check(int(video["nb_frames"]) == 100, f"{video['nb_frames']} frames, expected 100")
    check(abs(float(info["format"]["duration"]) - 4.0) < 0.1, f"duration {info['format']['duration']}")
    check(any(s["codec_type"] == "audio" and s["codec_name"] == "aac" for s in info["streams"]), "an AAC stream")
    blue, orange = (0x20, 0x40, 0xC0), (0xC0, 0x80, 0x20)
    # Frame 10: only the lower clip. Frame 40: the upper clip inside its region.
    early = decode_rgb(out, 10, (320, 240))
    check(near(pixel(early, 320, 240, 120), blue), f"frame 10 inside the region: {pixel(early, 320, 240, 120)}")
    late = decode_rgb(out, 40, (320, 240))
    for x, y, want, where in [(240, 120, orange, "inside"), (200, 80, orange, "inside near the corner"),
                              (80, 120, blue, "left of"), (240, 30, blue, "above"), (240, 210, blue, "below")]:
        check(near(pixel(late, 320, x, y), want), f"frame 40 {where} the region at ({x},{y}): {pixel(late, 320, x, y)}")
    # After the upper clip ends (frame 75), the lower one shows everywhere again.
    after = decode_rgb(out, 90, (320, 240))
    check(near(pixel(after, 320, 240, 120), blue), "frame 90 after the upper clip")
    # A file's own rate, as its maker wrote it, is not another rate.
    ntsc = os.path.join(WORK, "ntsc.mp4")
    r = run("export", fixture("h264.mp4"), "--fps", "30000/1001", "--out", ntsc, "--quiet")
    check(r.returncode == 0, f"export --fps 30000/1001 of a 30000/1001 file: exit {r.returncode}: {r.stderr}")
    if r.returncode == 0:
        rate = ffprobe(ntsc, "stream=r_frame_rate")["streams"][0]["r_frame_rate"]
        check(rate == "30000/1001", f"exported at {rate}")


def make_identity_clip(name, num, frames):
    """128x32 pictures whose eight 16-pixel stripes carry the frame number, at num/1001 fps."""
    path = os.path.join(WORK, name)
    ffmpeg("-f", "lavfi", "-i", f"color=black:size=128x32:rate={num}/1001,format=gray,"
           "geq=lum='255*mod(floor(N/pow(2\\,floor(X/16)))\\,2)'", "-frames:v", str(frames), "-c:v", "ffv1", path)
    return path


def case_export_rates():
    # 72 frames at 24000/1001 and 90 at 30000/1001 both last 3.003 s: 76 frames at 25 fps.
    film = make_identity_clip("film.mkv", 24000, 72)
    ntsc = make_identity_clip("ntsc.mkv", 30000, 90)
    out = os.path.join(WORK, "rates.mp4")
    r = run("export", film, ntsc + "@76", "--fps", "25/1", "--out", out, "--quiet")
    check(r.returncode == 0, f"export of two rates: exit {r.returncode}: {r.stderr}")
    if r.returncode != 0:
        return
    raw = os.path.join(WORK, "rates.gray")
    ffmpeg("-i", out, "-f", "rawvideo", "-pix_fmt", "gray", raw)
    data = open(raw, "rb").read()
    count = len(data) // (128 * 32)
    # The encoder's last 25 fps frame does not decode back (its packet timing, not the
    # timeline's: a 25 fps input exported as it is loses it too); every other frame counts.
    check(count in (151, 152), f"{count} frames exported, expected 152")
    for n in range(min(count, 152)):
        got = sum(1 << b for b in range(8) if data[n * 4096 + 16 * 128 + 16 * b + 8] > 128)
        want = n * 24000 // 25025 if n < 76 else (n - 76) * 30000 // 25025
        check(got == want, f"output frame {n} shows picture {got}, expected {want}")


def tone_level(samples, frequency, rate=44100):
    """The level in dB (full scale = 0) of one frequency in mono 16-bit samples (Goertzel)."""
    import math
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    a = b = 0.0
    for x in samples:
        a, b = x / 32768.0 + k * a - b, a
    power = a * a + b * b - k * a * b
    amplitude = 2 * math.sqrt(max(power, 1e-30)) / len(samples)
    return 20 * math.log10(max(amplitude, 1e-12))


def case_export_mix():
    # A 440 Hz clip under a 1000 Hz clip: both are heard where they overlap.
    low = make_colour_clip("low.mp4", "0x2040C0", 4, 440)
    high = make_colour_clip("high.mp4", "0xC08020", 2, 1000)
    out = os.path.join(WORK, "mix.mp4")
    r = run("export", low + ":1", high + "@25:2", "--out", out, "--quiet")
    check(r.returncode == 0, f"export of overlapping sound: exit {r.returncode}: {r.stderr}")
    if r.returncode != 0:
        return
    raw = os.path.join(WORK, "mix.s16")
    ffmpeg("-i", out, "-vn", "-ac", "1", "-ar", "44100", "-f", "s16le", raw)
    data = open(raw, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    both = samples[int(1.4 * 44100):int(2.6 * 44100)]  # inside the overlap, 1 s to 3 s
    alone = samples[int(3.2 * 44100):int(3.8 * 44100)]  # after the upper clip
    for name, part, frequency, want in [("overlap", both, 440, True), ("overlap", both, 1000, True),
                                        ("after", alone, 440, True), ("after", alone, 1000, False)]:
        level = tone_level(part, frequency)
        check((level > -40) == want, f"{frequency} Hz {'heard' if not want else 'not heard'} in the {name}: {level:.1f} dB")


def case_export_interrupt():
    clip = os.path.join(WORK, "long.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25", "-t", "60", "-c:v", "libx264", "-preset",
           "ultrafast", clip)
    # Ctrl-C, and the SIGTERM of a kill or a timeout, stop alike (Windows has Ctrl-C alone).
    for sig in (signal.SIGINT,) if WINDOWS else (signal.SIGINT, signal.SIGTERM):
        out = os.path.join(WORK, f"cut-{sig.name}.mp4")
        p = subprocess.Popen([*MOXHOST_COMMAND, "export", clip, "--out", out], env=ENV, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 30
        while time.time() < deadline and p.poll() is None:
            # The first progress line comes once a frame is queued; a later one may be the
            # last, as a fast machine renders the whole clip between two lines.
            if "frames" in p.stderr.readline():
                break
        p.send_signal(sig)
        rest = p.communicate(timeout=60)[1]
        check(p.returncode == 1, f"export stopped by {sig.name}: exit {p.returncode}")
        check("interrupted" in rest, f"no word of the {sig.name}: {rest!r}")
        check(not [f for f in os.listdir(WORK) if ".part-" in f], f"the temporary file was left behind after {sig.name}")
        if os.path.exists(out):
            info = ffprobe(out, "stream=nb_frames")
            frames = int(info["streams"][0]["nb_frames"])
            check(0 < frames < 1500, f"the file cut by {sig.name} holds {frames} frames")


def case_export_filters():
    recording = os.path.join(WORK, "recording.mkv")
    r = run("make-recording", recording)
    check(r.returncode == 0, f"make-recording exit {r.returncode}: {r.stderr}")
    plain, filtered = os.path.join(WORK, "plain.mp4"), os.path.join(WORK, "filtered.mp4")
    check(run("export", recording, "--out", plain, "--quiet").returncode == 0, "export without filters")
    r = run("export", recording, "--out", filtered, "--quiet", "--filters", "highlight,clicks")
    check(r.returncode == 0, f"export with filters exit {r.returncode}: {r.stderr}")
    size = (640, 360)
    for frame in (15, 45):
        a, b = decode_rgb(plain, frame, size), decode_rgb(filtered, frame, size)
        changed = sum(1 for i in range(0, len(a), 3) if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 60)
        # The highlight is a disc around the cursor: more than a few pixels, far less than the picture.
        check(200 < changed < len(a) // 3 // 4, f"frame {frame}: the filters changed {changed} pixels")


def case_sheet():
    out = os.path.join(WORK, "sheet.png")
    r = run("sheet", fixture("h264.mp4"), "--out", out, "--cols", "3", "--rows", "2", "--width", "384")
    check(r.returncode == 0, f"sheet exit {r.returncode}: {r.stderr}")
    s = ffprobe(out, "stream=codec_name,width,height")["streams"][0]
    check((s["codec_name"], s["width"], s["height"]) == ("png", 384, 192), f"sheet {s}")
    data = decode_rgb(out, 0, (384, 192))
    cells = []
    for row in range(2):
        for col in range(3):
            # The upper part of each cell, above the time code.
            cells.append(bytes(b for y in range(row * 96, row * 96 + 60)
                               for b in data[(y * 384 + col * 128) * 3:(y * 384 + col * 128 + 128) * 3]))
    check(len(set(cells)) == 6, "every cell shows a different frame")
    # The time code is drawn: white font pixels on a black box at the bottom left of a cell.
    band = [pixel(data, 384, x, y) for y in range(85, 96) for x in range(0, 60)]
    check(any(near(p, (255, 255, 255), 10) for p in band) and any(near(p, (0, 0, 0), 10) for p in band),
          "the time code is drawn")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
if CASE not in CASES:
    sys.exit(f"unknown case {CASE}; cases: {' '.join(CASES)}")
subprocess.run([*MOXHOST_COMMAND, "register"], env=ENV, capture_output=True, check=True)
try:
    CASES[CASE]()
finally:
    subprocess.run(["rm", "-rf", WORK])
sys.exit(1 if failures else 0)
