"""What scripts/bench.sh left in its results folder, read into plain Python values.

The folder holds, per platform ("linux", "windows"): the JSON report of every program
(PLATFORM-NAME.json), what each library offers (PLATFORM-peers.json), the memory probe's lines
(PLATFORM-memory.txt: ENCODING KEYS JSON) and the save traces (PLATFORM-strace-LIBRARY.txt);
and for the run: revision.txt, started.txt, settings.txt and loadavg.txt.
"""

import json
import os
import re

PLATFORMS = ("linux", "windows")
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


class Run:
    """One benchmark's figure: seconds per operation (the median for the comparison runner),
    or the error that stopped it."""

    def __init__(self, seconds=None, error=None, spread=None, rate=None):
        self.seconds = seconds
        self.error = error
        self.spread = spread  # (lower quartile, upper quartile) in seconds, when known
        self.rate = rate  # bytes per second, when the benchmark gives one


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def runs_of(report):
    """name (without Google Benchmark's "/real_time") -> Run."""
    found = {}
    for b in (report or {}).get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = re.sub(r"/real_time$", "", b["name"])
        if b.get("error_occurred"):
            found[name] = Run(error=b.get("error_message", "error"))
            continue
        scale = UNITS[b.get("time_unit", "ns")]
        spread = None
        if "lower_quartile" in b:
            spread = (b["lower_quartile"] * scale, b["upper_quartile"] * scale)
        found[name] = Run(b["real_time"] * scale, spread=spread, rate=b.get("bytes_per_second"))
    return found


def memory_of(text):
    """(library, encoding, keys) -> the probe's record."""
    found = {}
    for line in (text or "").splitlines():
        parts = line.strip().split(" ", 2)
        if len(parts) < 3:
            continue
        try:
            record = json.loads(parts[2])
            keys = int(parts[1])
        except ValueError:
            continue
        found[(record.get("library"), parts[0], keys)] = record
    return found


class Save:
    """What one traced save did to the file."""

    def __init__(self, renamed, in_place, contents_flushed, folder_flushed):
        self.renamed = renamed
        self.in_place = in_place
        self.contents_flushed = contents_flushed
        self.folder_flushed = folder_flushed

    @property
    def atomic(self):
        return self.renamed

    @property
    def durable(self):
        return self.contents_flushed and (self.folder_flushed or not self.renamed)

    def observed(self):
        parts = []
        if self.renamed:
            parts.append("temporary file renamed over the file")
        elif self.in_place:
            parts.append("file truncated and written in place")
        parts.append("contents flushed" if self.contents_flushed else "contents not flushed")
        if self.renamed:
            parts.append("folder flushed" if self.folder_flushed else "folder not flushed")
        return ", ".join(parts)

    def short(self):
        """A few words for a table's head or a chart's legend."""
        way = "rename" if self.renamed else "in place"
        if not self.contents_flushed:
            return f"{way}, not flushed"
        if self.renamed and not self.folder_flushed:
            return f"{way}, file flushed"
        return f"{way}, file and folder flushed" if self.renamed else f"{way}, flushed"


def save_of(text, target):
    """Reads a strace of one save of the file named `target` (strace -f -y)."""
    if text is None or "no save" in text[:100]:
        return None
    leaf = re.escape(target)
    descriptor = r'(?:\w+<[^>]*>, )?'  # renameat's folder argument
    renames = re.findall(r'rename(?:at2?)?\(' + descriptor + r'"([^"]*)", ' + descriptor +
                         r'"[^"]*/' + leaf + r'"', text)
    in_place = bool(re.search(r'open(?:at)?\(.*/' + leaf + r'", [^)]*O_TRUNC', text) or
                    re.search(r'ftruncate\(\d+<[^>]*/' + leaf + r'>, 0\)', text))
    sources = {os.path.basename(s) for s in renames}
    # The file's folder as the kernel names it: from a descriptor of the file itself.
    opened = re.search(r'<([^<>]*)/' + leaf + r'>', text)
    home = opened.group(1) if opened else None
    contents, folder = False, False
    for path in re.findall(r'(?:fsync|fdatasync)\(\d+<([^>]*)>', text):
        name = os.path.basename(path)
        if path == home:
            folder = True
        elif name == target or name in sources or re.fullmatch(r"#\d+", name):
            # The file, the temporary file renamed over it, or an unnamed temporary file
            # (O_TMPFILE) that is linked and then renamed; never a lock file.
            contents = True
    return Save(bool(renames), in_place, contents, folder)


class Results:
    def __init__(self, folder):
        self.folder = folder
        path = lambda name: os.path.join(folder, name)
        self.runs = {}  # (platform, program) -> {name: Run}
        for name in sorted(os.listdir(folder)):
            match = re.match(r"(linux|windows)-(bench_\w+)\.json$", name)
            if match:
                self.runs[(match.group(1), match.group(2))] = runs_of(load_json(path(name)))
        self.traits = {p: load_json(path(f"{p}-peers.json")) or {} for p in PLATFORMS}
        self.memory = {p: memory_of(read_text(path(f"{p}-memory.txt"))) for p in PLATFORMS}
        self.saves = {}
        for platform in PLATFORMS:
            for library in self.traits[platform]:
                self.saves[(platform, library)] = save_of(
                    read_text(path(f"{platform}-strace-{library}.txt")), f"save-{library}.ini")
        self.revision = (read_text(path("revision.txt")) or "").strip() or "unknown"
        self.started = (read_text(path("started.txt")) or "").strip() or "unknown"
        self.settings = (read_text(path("settings.txt")) or "").strip()
        self.loads = [line.split(" ", 1) for line in
                      (read_text(path("loadavg.txt")) or "").splitlines() if " " in line]

    def run(self, platform, program, name):
        return self.runs.get((platform, program), {}).get(name)

    def seconds(self, platform, program, name):
        found = self.run(platform, program, name)
        return found.seconds if found else None

    def peers(self, platform):
        """The libraries of bench_peers on `platform`, ours first."""
        return list(self.traits[platform])

    def sizes(self, platform, program, workload, contender):
        """The key counts that `contender` of `workload` ran on, ascending."""
        found = set()
        for name in self.runs.get((platform, program), {}):
            parts = name.split("/")
            if len(parts) == 4 and parts[0] == workload and parts[1] == contender:
                found.add(int(parts[2]))
        return sorted(found)
