"""What the export tests share: a private work folder and registry, moxhost run as a user
runs it, identity-coded clips made with ffmpeg (each picture carries its frame number and
its file's number as black and white stripes, which survive the H.264 round trip exactly),
and the reading of an exported file back as (file, frame) per output frame."""
import json, os, shutil, subprocess, tempfile
from fractions import Fraction

WIDTH, HEIGHT = 128, 32  # top half: eight stripes of the frame number; bottom: the file's

RATES = {"23.976": Fraction(24000, 1001), "25": Fraction(25), "29.97": Fraction(30000, 1001), "30": Fraction(30),
         "50": Fraction(50), "59.94": Fraction(60000, 1001), "60": Fraction(60)}


def rate_text(rate):
    return f"{rate.numerator}/{rate.denominator}"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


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


def duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    return float(json.loads(out)["format"]["duration"])


def stream_types(path):
    return subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.split()


def framemd5(path, *select):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, *select, "-f", "framemd5", "-"],
                          capture_output=True, text=True, check=True).stdout


class Harness:
    """One test process: its work folder (removed by close), moxhost's environment (a private
    registry, no log level) and the failures found."""

    def __init__(self, moxhost, prefix):
        moxhost = os.path.abspath(moxhost)
        # In a cross build moxhost runs under the emulator (Wine) named by MOX_EMULATOR.
        self.command = [os.environ["MOX_EMULATOR"], moxhost] if os.environ.get("MOX_EMULATOR") else [moxhost]
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.env = dict(os.environ, MOX_REGISTRY=os.path.join(self.work, "registry.db"))
        self.env.pop("MOX_LOG_LEVEL", None)
        self.failures = []

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def check(self, cond, what):
        if not cond:
            self.failures.append(what)
            print("FAIL:", what)
        return cond

    def moxhost(self, *args):
        return subprocess.run([*self.command, *args], env=self.env, capture_output=True, text=True, timeout=240)

    def export(self, *args, name="out.mp4"):
        out = os.path.join(self.work, name)
        if os.path.exists(out):
            os.remove(out)
        return self.moxhost("export", *args, "--out", out), out

    def identity_clip(self, name, rate, frames, ident, size=(WIDTH, HEIGHT), sound=None, extra=()):
        """`frames` pictures at `rate`: stripe b of the top half is white when bit b of the frame
        number is set, of the bottom half when bit b of `ident` is; with a tone when `sound`
        is its frequency. extra: more output options (a timecode, say)."""
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        w = size[0] // 8
        lum = (f"255*if(lt(Y\\,{size[1] // 2})\\,mod(floor(N/pow(2\\,floor(X/{w})))\\,2)\\,"
               f"mod(floor({ident}/pow(2\\,floor(X/{w})))\\,2))")
        tone = ["-f", "lavfi", "-i", f"sine=frequency={sound}:sample_rate=44100"] if sound else []
        codec = ["-c:a", "pcm_s16le", "-shortest"] if sound else []
        ffmpeg("-f", "lavfi", "-i", f"color=black:size={size[0]}x{size[1]}:rate={rate},format=gray,geq=lum='{lum}'",
               *tone, "-frames:v", str(frames), "-c:v", "ffv1", *codec, *extra, path)
        return path

    def shown(self, path, size=(WIDTH, HEIGHT)):
        """[(file number, frame number)] for every frame of an exported file; (0, 0) is black."""
        raw = os.path.join(self.work, "shown.gray")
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

    def judge(self, what, got, want, frames_checked=True):
        """want: [(file, frame)] per output frame, or a set of them (any one will do), or
        None (anything will do); frames_checked False compares files only."""
        if not self.check(len(got) == len(want), f"{what}: {len(got)} frames, expected {len(want)}"):
            return
        for k, (seen, expected) in enumerate(zip(got, want)):
            if expected is None:
                continue
            options = expected if isinstance(expected, set) else {expected}
            same = seen in options if frames_checked else seen[0] in {o[0] for o in options}
            if not self.check(same, f"{what}: output frame {k} shows {seen}, expected {expected}"):
                return
