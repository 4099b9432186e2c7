"""The targets of the speed work, decided from one run's figures.

Each goal row has a stable id, so that a run saved as the "before" (docs/benchmarks/before.json)
can stand beside a later run. Every figure is a ratio or a rate of one run: ours and what it is
measured against ran in turns in the same program (bench/runner/RoundRobin.h).
"""

PLATFORM_NAMES = {"linux": "Linux", "windows": "Wine"}
ENCODINGS = [("utf8", "UTF-8"), ("utf16le", "UTF-16LE")]
OTHER_ENCODING = {"utf8": "utf16le", "utf16le": "utf8"}
PUT_FLOOR_TARGET = {"linux": 1.3, "windows": 1.5}


class Goal:
    def __init__(self, goal_id, goal, target, value=None, text="no figures", met=None):
        self.id = goal_id
        self.goal = goal
        self.target = target
        self.value = value  # the number the target is about
        self.text = text  # the value with what it is made of
        self.met = met  # None when there are no figures


def ratio_text(value):
    return f"{value:.2f}"


REPARSE_FILES = [("reparse", "values with non-ASCII letters"),
                 ("reparse_ascii", "ASCII-only values")]


def reparse(results, platform, encoding, label, target_mb):
    """The slower of the two 5 MB files (bench_floors: text values with and without non-ASCII
    letters)."""
    goal = Goal(f"reparse-{platform}-{encoding}",
                f"Re-parse of a changed 5 MB file, {label}, {PLATFORM_NAMES[platform]}: the "
                f"slower file", f"≥ {target_mb:,} MB/s")
    figures = []
    for workload, kind in REPARSE_FILES:
        for keys in results.sizes(platform, "bench_floors", workload, "ours"):
            ours = results.run(platform, "bench_floors", f"{workload}/ours/{keys}/{encoding}")
            read = results.seconds(platform, "bench_floors",
                                   f"{workload}/read_bytes/{keys}/{encoding}")
            if ours and ours.seconds and ours.rate:
                times = f", {ours.seconds / read:.0f}× the read" if read else ""
                figures.append((ours.rate / 1e6, f"{kind}: {ours.rate / 1e6:,.0f} MB/s{times}"))
    if figures:
        goal.value = min(rate for rate, _ in figures)
        goal.text = "; ".join(text for _, text in sorted(figures))
        goal.met = goal.value >= target_mb
    return goal


def open_read(results, platform, keys):
    """Ours against every other library at one size. A library that cannot read one encoding
    is taken on the other one, with the same keys."""
    others = [p for p in results.peers(platform) if p != "ours"]
    goal = Goal(f"open-read-{platform}-{keys}",
                f"Open + one key, {keys:,} keys, {PLATFORM_NAMES[platform]}: ours / the "
                f"fastest other", "< 1 on both encodings")
    worst = None
    for encoding, label in ENCODINGS:
        ours = results.seconds(platform, "bench_peers", f"open_read/ours/{keys}/{encoding}")
        if not ours:
            continue
        for peer in others:
            theirs = results.seconds(platform, "bench_peers", f"open_read/{peer}/{keys}/{encoding}")
            on = encoding
            if not theirs:
                on = OTHER_ENCODING[encoding]
                theirs = results.seconds(platform, "bench_peers", f"open_read/{peer}/{keys}/{on}")
            if not theirs:
                continue
            ratio = ours / theirs
            if worst is None or ratio > worst[0]:
                theirs_label = dict(ENCODINGS)[on]
                against = peer if on == encoding else f"{peer} on {theirs_label}"
                worst = (ratio, f"ours on {label} against {against}")
    if worst:
        goal.value = worst[0]
        goal.text = f"{ratio_text(worst[0])} ({worst[1]})"
        goal.met = worst[0] < 1
    return goal


def put_flush(results, platform, encoding, label):
    target = PUT_FLOOR_TARGET[platform]
    goal = Goal(f"put-flush-{platform}-{encoding}",
                f"Put + flush, {label}, {PLATFORM_NAMES[platform]}: ours / the floor, worst size",
                f"≤ {target}")
    worst = None
    for keys in results.sizes(platform, "bench_floors", "put_flush", "ours"):
        ours = results.seconds(platform, "bench_floors", f"put_flush/ours/{keys}/{encoding}")
        floor = results.seconds(platform, "bench_floors", f"put_flush/floor/{keys}/{encoding}")
        if ours and floor and (worst is None or ours / floor > worst[0]):
            worst = (ours / floor, keys, ours, floor)
    if worst:
        goal.value = worst[0]
        goal.text = (f"{ratio_text(worst[0])} ({worst[1]:,} keys: {seconds_text(worst[2])} "
                     f"against {seconds_text(worst[3])})")
        goal.met = worst[0] <= target
    return goal


def put_unchanged(results, platform):
    goal = Goal(f"put-unchanged-{platform}",
                f"Unchanged put, {PLATFORM_NAMES[platform]}: ours / one status query, worst "
                f"file (older than 2.1 s)", "≤ 3")
    worst = None
    for keys in results.sizes(platform, "bench_floors", "put_unchanged", "ours_aged"):
        for encoding, label in ENCODINGS:
            ours = results.seconds(platform, "bench_floors",
                                   f"put_unchanged/ours_aged/{keys}/{encoding}")
            status = results.seconds(platform, "bench_floors",
                                     f"put_unchanged/status/{keys}/{encoding}")
            if ours and status and (worst is None or ours / status > worst[0]):
                worst = (ours / status, f"{keys:,} keys {label}", ours, status)
    if worst:
        goal.value = worst[0]
        goal.text = (f"{worst[0]:.1f} ({worst[1]}: {seconds_text(worst[2])} against "
                     f"{seconds_text(worst[3])})")
        goal.met = worst[0] <= 3
    return goal


def kept_bytes(platform, record):
    # Wine does not count a private commit: its working set stands for what is kept.
    return record["kept_resident"] if platform == "windows" else record["kept_private"]


def memory(results, platform):
    """The larger of peak and kept over the file's size, worst file of 1,000 keys or more."""
    goal = Goal(f"memory-{platform}",
                f"Memory, {PLATFORM_NAMES[platform]}, files of 1,000 keys and more: the larger "
                f"of peak and kept / file", "≤ 3")
    worst = None
    for (library, encoding, keys), record in results.memory[platform].items():
        if library != "ours" or "error" in record or keys < 1000:
            continue
        kept = kept_bytes(platform, record)
        for what, amount in (("peak", record["peak_resident"]), ("kept", kept)):
            ratio = amount / record["file_bytes"]
            if worst is None or ratio > worst[0]:
                worst = (ratio, what, keys, dict(ENCODINGS)[encoding])
    if worst:
        goal.value = worst[0]
        goal.text = f"{worst[0]:.2f} ({worst[1]}, {worst[2]:,} keys {worst[3]})"
        goal.met = worst[0] <= 3
    return goal


def memory_small(results):
    """A 10-key file on Linux, where only the heap counts bytes: the resident set counts pages
    of 4 KiB, twenty times such a file, and Wine's working set as well."""
    goal = Goal("memory-linux-small",
                "Memory, Linux, files of 10 keys: heap kept / file (the resident set counts "
                "pages of 4 KiB)", "≤ 3")
    worst = None
    for encoding, label in ENCODINGS:
        record = results.memory["linux"].get(("ours", encoding, 10))
        if record and "error" not in record:
            ratio = record["kept_private"] / record["file_bytes"]
            if worst is None or ratio > worst[0]:
                worst = (ratio, label, record["kept_private"], record["file_bytes"])
    if worst:
        goal.value = worst[0]
        goal.text = f"{worst[0]:.2f} ({worst[1]}: {worst[2]} B for {worst[3]} B)"
        goal.met = worst[0] <= 3
    return goal


def all_goals(results):
    goals = []
    for platform in ("linux", "windows"):
        goals.append(reparse(results, platform, "utf8", "UTF-8", 1500))
        goals.append(reparse(results, platform, "utf16le", "UTF-16LE", 1000))
    for platform in ("linux", "windows"):
        for keys in (10, 1000, 50000):
            goals.append(open_read(results, platform, keys))
    for platform in ("linux", "windows"):
        for encoding, label in ENCODINGS:
            goals.append(put_flush(results, platform, encoding, label))
    for platform in ("linux", "windows"):
        goals.append(put_unchanged(results, platform))
    for platform in ("linux", "windows"):
        goals.append(memory(results, platform))
    goals.append(memory_small(results))
    return goals


def as_json(results, goals):
    return {"revision": results.revision, "started": results.started,
            "goals": {g.id: {"value": g.value, "text": g.text} for g in goals}}


def seconds_text(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"
