#!/usr/bin/python3
"""fcRead against pandas read_csv on the same text data file, side by side.

Usage: bench/pandas_compare.py [BUILD_DIR] [BARS]
Makes a file of BARS one-minute bars (default 1000000) in the store's default
layout with bench_textstore, then reads it
  - with pandas: read_csv, then one datetime64 column from the date and time
    columns, the quickest way found (the dates parsed with their format,
    cached as they repeat, plus the times as timedeltas), and the plain way
    (date and time joined, then parsed with the format);
  - with the store's fcRead as the host calls it (up to four threads on a
    long file), and on one core (bench_textstore --time-read).
Each best of 5, wall time; prints both and the ratio. Needs Debian's
python3-pandas (apt-get install python3-pandas).
"""
import os
import subprocess
import sys
import tempfile
import time

try:
    import pandas as pd
except ImportError:
    sys.exit("pandas is missing: apt-get install python3-pandas")


def best_of(n, fn):
    best = None
    for _ in range(n):
        t0 = time.perf_counter()
        fn()
        elapsed = time.perf_counter() - t0
        best = elapsed if best is None else min(best, elapsed)
    return best


def read_columns(path):
    return pd.read_csv(path, header=None, skiprows=1,
                       names=["date", "time", "open", "high", "low", "close", "volume"],
                       dtype={"date": str, "time": str, "open": "float32", "high": "float32",
                              "low": "float32", "close": "float32", "volume": "float32"})


def pandas_read(path):
    """The quickest way found: dates with their format (cached), times as timedeltas."""
    df = read_columns(path)
    df["datetime"] = (pd.to_datetime(df["date"], format="%d/%m/%y")
                      + pd.to_timedelta(df["time"] + ":00"))
    return len(df)


def pandas_read_plain(path):
    """The plain way: date and time joined, then parsed with the format."""
    df = read_columns(path)
    df["datetime"] = pd.to_datetime(df["date"] + " " + df["time"], format="%d/%m/%y %H:%M")
    return len(df)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bars = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    tool = os.path.join(build, "bench", "bench_textstore")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "BENCH.txt")
        subprocess.run([tool, "--make-file", path, str(bars)], check=True)
        size = os.path.getsize(path)
        rows = pandas_read(path)
        pandas_secs = best_of(5, lambda: pandas_read(path))
        plain_secs = best_of(3, lambda: pandas_read_plain(path))
        def store_read(parts):
            out = subprocess.run([tool, "--time-read", path, str(parts)], check=True,
                                 capture_output=True, text=True).stdout.split()
            return float(out[0]), float(out[1]), out[2]
        wall, cpu, count = store_read(4)
        one_wall, _, _ = store_read(1)
    print(f"file: {bars} bars, {size} bytes")
    print(f"pandas {pd.__version__} read_csv + to_datetime: {pandas_secs * 1000:.1f} ms ({rows} rows); "
          f"joined date and time: {plain_secs * 1000:.1f} ms")
    print(f"fcRead: {wall * 1000:.1f} ms wall, {cpu * 1000:.1f} ms CPU ({count} bars)")
    print(f"fcRead on one core: {one_wall * 1000:.1f} ms")
    print(f"fcRead is {pandas_secs / wall:.1f}x faster ({pandas_secs / one_wall:.1f}x on one core); "
          f"against the joined way {plain_secs / wall:.1f}x ({plain_secs / one_wall:.1f}x on one core)")


if __name__ == "__main__":
    main()
