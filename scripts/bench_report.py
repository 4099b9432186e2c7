#!/usr/bin/env python3
"""Writes docs/benchmarks.md from the results of scripts/bench.sh.

    scripts/bench_report.py RESULTS_FOLDER OUTPUT.md

RESULTS_FOLDER holds what scripts/bench.sh left there: the JSON reports of every benchmark
program (linux-NAME.json, windows-NAME.json), what each library offers (linux-peers.json,
windows-peers.json), the memory probe's lines (PLATFORM-memory.txt) and the save traces
(strace-LIBRARY.txt). The findings written by hand (bench/peers/findings.md) are copied in.
"""

import datetime
import json
import os
import platform
import re
import subprocess
import sys

WORKLOADS = [
    ("open_read", "(a) open the file and read one key",
     "A fresh object opens the file and reads one text, as a host does at start. Every "
     "library's in-process copy is made stale first (ours: the engine's cache emptied through "
     "its test hook; Qt's cache and the system's: the file's time moved). The file itself is "
     "in the operating system's cache."),
    ("typed_2000", "(b) 2,000 typed reads",
     "2,000 keys in file order, each through the getter of its type (text, signed, unsigned, "
     "boolean, floating point, list of four integers). The others read their parsed copy; "
     "ours and the system's functions check the file at every call and so see changes made by "
     "other processes. A library without a list getter reads the text and converts it."),
    ("put_persist", "(c) change one key and save",
     "One text changed (two values in turn, so every save changes the file) and written to "
     "the disk by the library's own save. What each save does is in the table of saves below."),
    ("list_all", "(d) list all sections and keys",
     "Every section name, then every key name of each section."),
]
SIZES = ["10", "1000", "50000"]
ENCODINGS = [("utf8", "UTF-8"), ("utf16le", "UTF-16LE")]
LINUX_PEERS = ["inih", "SimpleIni", "GKeyFile", "QSettings"]
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def command_output(*command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=60)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.SubprocessError):
        return "unknown"


def machine(folder):
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    system = platform.system()
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    system = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            kb = int(f.readline().split()[1])
            memory = f"{kb / 1024 / 1024:.0f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    temp = os.environ.get("TMPDIR", "/tmp")
    filesystem = command_output("findmnt", "-n", "-o", "FSTYPE", "-T", temp)
    return [
        ("Date", datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")),
        ("CPU", f"{cpu}, {os.cpu_count()} logical cores"),
        ("Memory", memory),
        ("OS", f"{system}, kernel {platform.release()}"),
        ("Compilers", f"{command_output('g++', '--version')}; "
                      f"{command_output('x86_64-w64-mingw32-g++-posix', '--version')}"),
        ("Wine", command_output("wine", "--version")),
        ("Benchmark files", f"the temporary folder, on {filesystem}"),
        ("Revision measured", revision(folder)),
    ]


def revision(folder):
    try:
        with open(os.path.join(folder, "revision.txt"), encoding="utf-8") as f:
            return f.read().strip() or "unknown"
    except OSError:
        return "unknown"


def runs(report):
    """name without the "/real_time" suffix -> (seconds, error)."""
    found = {}
    for b in (report or {}).get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = re.sub(r"/real_time$", "", b["name"])
        if b.get("error_occurred"):
            found[name] = (None, b.get("error_message", "error"))
        else:
            found[name] = (b["real_time"] * UNITS[b.get("time_unit", "ns")], None)
    return found


def seconds_text(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            value = seconds / scale
            break
    else:
        unit, value = "ns", seconds / 1e-9
    return f"{value:.3g} {unit}"


def bytes_text(count):
    if count >= 1 << 20:
        return f"{count / (1 << 20):.2f} MiB"
    return f"{count / 1024:.0f} KiB"


def problem_text(message):
    if message.startswith("unsupported"):
        return "n/a (no save)"
    if message.startswith("unreadable"):
        return "cannot read"
    return f"error: {message}"


def workload_table(results, workload, peers, out):
    out.append("| file | ours | " + " | ".join(peers) + " |")
    out.append("|---" * (len(peers) + 2) + "|")
    for size in SIZES:
        for encoding, label in ENCODINGS:
            ours, ours_error = results.get(f"{workload}/ours/{size}/{encoding}", (None, "missing"))
            row = [f"{int(size):,} keys, {label}",
                   seconds_text(ours) if ours else problem_text(ours_error)]
            for peer in peers:
                time, error = results.get(f"{workload}/{peer}/{size}/{encoding}", (None, None))
                if time is None:
                    row.append(problem_text(error) if error else "not run")
                elif ours:
                    row.append(f"{seconds_text(time)} ({ours / time:.2f})")
                else:
                    row.append(seconds_text(time))
            out.append("| " + " | ".join(row) + " |")
    out.append("")


def memory_lines(path):
    found = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                encoding, _, text = line.strip().partition(" ")
                try:
                    record = json.loads(text)
                except ValueError:
                    continue
                found[(record.get("library"), encoding)] = record
    except OSError:
        pass
    return found


def memory_table(records, libraries, kept_label, kept_key, out):
    out.append(f"| library | file | peak resident | peak / file | {kept_label} kept | "
               f"kept / file |")
    out.append("|---|---|---|---|---|---|")
    for library in libraries:
        for encoding, label in ENCODINGS:
            r = records.get((library, encoding))
            if not r:
                continue
            if "error" in r:
                out.append(f"| {library} | {label} | cannot read | | | |")
                continue
            size = r["file_bytes"]
            out.append(f"| {library} | {label}, {bytes_text(size)} | "
                       f"{bytes_text(r['peak_resident'])} | {r['peak_resident'] / size:.2f} | "
                       f"{bytes_text(r[kept_key])} | {r[kept_key] / size:.2f} |")
    out.append("")


def save_summary(path, windows=False):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    if "no save" in text:
        return None
    target = re.sub(r"^\w+-strace-", "save-", os.path.basename(path)).replace(".txt", ".ini")
    renamed = re.search(r'rename(?:at2?)?\(.*"[^"]*' + re.escape(target) + r'"', text)
    in_place = (re.search(r'open(?:at)?\(.*' + re.escape(target) + r'".*O_TRUNC', text) or
                re.search(r'ftruncate\(\d+<[^>]*/' + re.escape(target) + r'>, 0\)', text))
    flushes = re.findall(r'(?:fsync|fdatasync)\(\d+<([^>]*)>', text)
    file_flushed = any(not p.endswith("/files") and "files/" in p for p in flushes)
    folder_flushed = any(p.endswith("/files") for p in flushes)
    parts = []
    if renamed:
        parts.append("temporary file renamed over the file")
    elif in_place:
        parts.append("file truncated and written in place")
    parts.append("file flushed" if file_flushed else "file not flushed")
    if renamed and not windows:
        parts.append("folder flushed" if folder_flushed else "folder not flushed")
    atomic = bool(renamed)
    durable = file_flushed and (folder_flushed or not renamed or windows)
    return ", ".join(parts), atomic, durable


def goal(out, text, met):
    out.append(f"| {text} | {'met' if met else '**missed**'} |")


def main():
    folder, output = sys.argv[1], sys.argv[2]
    linux = runs(load_json(os.path.join(folder, "linux-bench_peers.json")))
    windows = runs(load_json(os.path.join(folder, "windows-bench_peers.json")))
    linux_traits = load_json(os.path.join(folder, "linux-peers.json")) or {}
    windows_traits = load_json(os.path.join(folder, "windows-peers.json")) or {}
    linux_peers = [p for p in LINUX_PEERS if p in linux_traits]
    missing = [p for p in LINUX_PEERS if p not in linux_traits]
    linux_memory = memory_lines(os.path.join(folder, "linux-memory.txt"))
    windows_memory = memory_lines(os.path.join(folder, "windows-memory.txt"))

    out = ["# Benchmarks", "",
           "Written by `scripts/bench.sh` (do not edit by hand; the findings come from "
           "`bench/peers/findings.md`). Every figure of a table comes from the same run.", ""]
    out += ["| | |", "|---|---|"] + [f"| {k} | {v} |" for k, v in machine(folder)] + [""]

    # The goals, decided from the figures of this run.
    out += ["## Goals", "",
            "Ratios are ours / the other library: below 1 ours is faster (or smaller).", "",
            "| goal | result |", "|---|---|"]
    details = []

    def compare(results, workload, peers, want, label, system=False):
        misses, worst = [], None
        for size in SIZES:
            for encoding, elabel in ENCODINGS:
                ours = results.get(f"{workload}/ours/{size}/{encoding}", (None, None))[0]
                if not ours:
                    continue
                for peer in peers:
                    time = results.get(f"{workload}/{peer}/{size}/{encoding}", (None, None))[0]
                    if not time:
                        continue
                    ratio = ours / time
                    if not want(ratio):
                        misses.append(f"{peer} on {int(size):,} keys {elabel}: {ratio:.2f}")
        return misses

    savers = [p for p in linux_peers if linux_traits[p].get("save")]
    for workload, peers, text in (("open_read", linux_peers, "(a) ahead of every library"),
                                  ("put_persist", savers, "(c) ahead of every library")):
        misses = compare(linux, workload, peers, lambda r: r < 1.0, text)
        goal(out, f"{text}: ratio below 1 everywhere", not misses)
        if misses:
            details.append(f"- {text}, missed against " + "; ".join(misses) + ".")
    fast = [p for p in linux_peers if not linux_traits[p].get("revalidates")]
    misses = []
    for size in SIZES:
        for encoding, elabel in ENCODINGS:
            ours = linux.get(f"typed_2000/ours/{size}/{encoding}", (None, None))[0]
            times = [(linux.get(f"typed_2000/{p}/{size}/{encoding}", (None, None))[0], p)
                     for p in fast]
            times = [t for t in times if t[0]]
            if ours and times:
                best, who = min(times)
                if ours / best > 2.0:
                    misses.append(f"{int(size):,} keys {elabel}: {ours / best:.1f} × {who}")
    goal(out, "(b) within 2× of the fastest library that does not revalidate", not misses)
    if misses:
        details.append("- (b), ours / the fastest: " + "; ".join(misses) + ".")

    for workload, factor, text in (("typed_2000", 50, "(b) under Wine: 50× faster than the "
                                                      "system's functions"),
                                   ("put_persist", 3, "(c) under Wine: 3× faster than the "
                                                      "system's functions")):
        figures, met = [], bool(windows)
        for size in SIZES:
            for encoding, elabel in ENCODINGS:
                ours = windows.get(f"{workload}/ours/{size}/{encoding}", (None, None))[0]
                system = windows.get(f"{workload}/system/{size}/{encoding}", (None, None))[0]
                if ours and system:
                    figures.append(f"{int(size):,} keys {elabel}: {system / ours:.1f}×")
                    met = met and system / ours >= factor
        goal(out, text, met and bool(figures))
        details.append(f"- {text}: " + ("; ".join(figures) if figures else "no figures") + ".")

    ratios, met = [], bool(linux_memory)
    for platform_name, records in (("Linux", linux_memory), ("Windows", windows_memory)):
        for encoding, elabel in ENCODINGS:
            r = records.get(("ours", encoding))
            if r and "error" not in r:
                kept = r["kept_private"] or r["kept_resident"]
                worst = max(r["peak_resident"], kept) / r["file_bytes"]
                ratios.append(f"{platform_name} {elabel}: {worst:.2f}×")
                met = met and worst <= 4.0
    goal(out, "(e) memory at most 4× the file (peak, and heap kept)", met and bool(ratios))
    details.append("- (e), the larger of peak and kept, over the file's size: " +
                   "; ".join(ratios) + ".")
    out += [""] + details + [""]

    out += ["## Against other libraries (Linux)", "",
            "Each cell: the time of one operation, and in parentheses ours / that library. "
            "\"cannot read\": the library could not open the file or read back what it holds "
            "(checked before timing); none of the others reads UTF-16LE. ", ""]
    if missing:
        out += [f"Not built (package missing): {', '.join(missing)}.", ""]
    for workload, title, text in WORKLOADS:
        out += [f"### {title}", "", text, ""]
        workload_table(linux, workload, linux_peers, out)

    out += ["## Peak memory, 50,000 keys", "",
            "Each library in a process of its own (`bench_peers_probe`): it opens a small file "
            "and closes it (so that its own start is not counted), then the memory is sampled, "
            "the 50,000-key file opened and one key read, the object kept, and the memory "
            "sampled again. *Peak resident*: the highest resident set during the load above "
            "the resident set before it (the kernel counts it in steps of up to 64 pages). "
            "*Kept*: the C library's heap in use afterwards (Linux; under Wine the working "
            "set).", ""]
    memory_table(linux_memory, ["ours"] + linux_peers, "heap", "kept_private", out)
    if windows_memory:
        out += ["Windows build under Wine, which does not count a private commit: the working "
                "set is shown as kept.", ""]
        memory_table(windows_memory, ["ours", "system"], "working set", "kept_resident", out)

    out += ["## How each library saves", "",
            "What the library documents, and what a system-call trace of one save of a "
            "10-key file shows (`strace` on `bench_peers_probe --save`; under Wine the Wine "
            "server is traced with the program). Atomic: a reader, or a crash, sees the old file "
            "or the new one, never a part. Durable: on the disk when the save returns; under "
            "Windows, which has no flush of a folder (the rename is written through instead), "
            "a flushed file counts as durable.", "",
            "| library | save | observed | atomic | durable |", "|---|---|---|---|---|"]
    rows = [("linux", library, library, linux_traits) for library in ["ours"] + linux_peers]
    rows += [("windows", library, f"{library} (Wine)", windows_traits)
             for library in ("ours", "system") if library in windows_traits]
    for platform_name, library, label, traits_of in rows:
        traits = traits_of.get(library, {})
        summary = save_summary(os.path.join(folder, f"{platform_name}-strace-{library}.txt"),
                               platform_name == "windows")
        if not traits.get("save"):
            out.append(f"| {label} | none: the library does not write files | | | |")
        elif summary:
            observed, atomic, durable = summary
            out.append(f"| {label} | {traits['save']} | {observed} | "
                       f"{'yes' if atomic else 'no'} | {'yes' if durable else 'no'} |")
        else:
            out.append(f"| {label} | {traits['save']} | not traced | | |")
    out += ["", "How each library lists names: " +
            "; ".join(f"{k}: {v['listing']}" for k, v in linux_traits.items()) + ".", ""]

    if windows:
        out += ["## Windows build under Wine: ours against the system's profile functions", "",
                "Same workloads and files, in one process, with the stand-in runner of "
                "bench/shim (wall-clock time). The system's functions read a file without a "
                "byte-order mark in the ANSI code page, so they cannot read the UTF-8 files; "
                "the files are an hour old, as Wine re-reads a file younger than 2.1 s at every "
                "call. Each cell: time, and in parentheses ours / the system's.", ""]
        for workload, title, _ in WORKLOADS:
            out += [f"### {title}", ""]
            workload_table(windows, workload, ["system"], out)

    findings = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench",
                            "peers", "findings.md")
    try:
        with open(findings, encoding="utf-8") as f:
            out += [f.read().strip(), ""]
    except OSError:
        pass

    out += ["## The engine's and the manager's benchmarks", "",
            "The programs bench/bench_*.cpp, in the same run. Times per operation.", ""]
    for name in sorted(os.listdir(folder)):
        match = re.match(r"linux-(bench_\w+)\.json$", name)
        if not match or match.group(1) == "bench_peers":
            continue
        program = match.group(1)
        on_linux = runs(load_json(os.path.join(folder, name)))
        on_windows = runs(load_json(os.path.join(folder, f"windows-{program}.json")))
        out += [f"### {program}", "", "| benchmark | Linux | Windows (Wine) |", "|---|---|---|"]
        for bench in list(on_linux) + [b for b in on_windows if b not in on_linux]:
            cells = []
            for results in (on_linux, on_windows):
                time, error = results.get(bench, (None, None))
                cells.append(seconds_text(time) if time else (error or ""))
            out.append(f"| {bench} | {cells[0]} | {cells[1]} |")
        out.append("")

    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out).rstrip() + "\n")


if __name__ == "__main__":
    main()
