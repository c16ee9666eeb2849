"""What the Python drivers of the peer run share: best-of-3 timing and the
resident-memory figures read from /proc."""
import time

RUNS = 3


def best_ms(operation, warm_up=True):
    """The best of RUNS timed runs (after one untimed run when warm_up) in
    milliseconds, and the last run's result. The previous result is dropped
    before each run, so no run pays for freeing the one before."""
    if warm_up:
        operation()
    best, result = None, None
    for _ in range(RUNS):
        result = None
        start = time.perf_counter()
        result = operation()
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def _status_mb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def resident_mb():
    return _status_mb("VmRSS")


def print_memory(resident_before_mb):
    """The `@memory peak_mb table_mb` line: peak resident memory so far, and
    the growth of resident memory since `resident_before_mb`."""
    print(f"@memory {_status_mb('VmHWM'):.1f} {resident_mb() - resident_before_mb:.1f}", flush=True)
