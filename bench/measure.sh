# Sourced by the bench scripts: whole-process timing of a command.
# measure CMD...: the median wall seconds and the largest peak memory (KiB) of $runs runs
# of CMD, as "SECONDS KIB"; a run that fails stops the script, naming $measure_who, the
# command and what it wrote on standard error.
measure() {
  python3 - "$runs" "${measure_who:-bench}" "$@" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
runs, who, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
walls, peaks = [], []
for _ in range(runs):
    with tempfile.TemporaryFile() as err:
        t = time.monotonic()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
        walls.append(time.monotonic() - t)
        peaks.append(usage.ru_maxrss)
        if status != 0:
            err.seek(0)
            sys.exit(f"{who}: {' '.join(cmd)} failed: {err.read().decode(errors='replace').strip()}")
print(f"{statistics.median(walls):.3f} {max(peaks)}")
PY
}
