#!/usr/bin/env python3
"""Writes docs/benchmarks.md, and its charts, from the results of scripts/bench.sh.

    scripts/bench_report.py [--before BEFORE.json] [--charts FOLDER] RESULTS OUTPUT.md
    scripts/bench_report.py --goals RESULTS OUTPUT.json

RESULTS is the folder that scripts/bench.sh filled (bench/report/results.py says what it holds).
--before gives the goal figures of an earlier run (written with --goals), shown beside this
run's; --charts draws the charts into FOLDER (matplotlib: Debian's python3-matplotlib, for
/usr/bin/python3). --goals writes only this run's goal figures, as JSON. The findings written by
hand (bench/peers/findings.md) are copied into the report.
"""

import argparse
import json
import os
import platform
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache folders in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench",
                                "report"))
import goals as speed_goals  # noqa: E402
import tables  # noqa: E402
from results import Results  # noqa: E402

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
     "One text changed (two values in turn, so that every save changes the file) and written "
     "to the disk by the library's own save. Before each save, not timed, everything pending "
     "is written to the disk (sync; Linux only, the Windows build has no such call), so that "
     "a save's flushes carry its own writes only, and a save that does not flush leaves its "
     "writes out of its time. The first row says how far each save goes, as its system-call "
     "trace shows (the table of saves below)."),
    ("list_all", "(d) list all sections and keys",
     "Every section name, then every key name of each section."),
]
# Many changes or reads at once: ours through a batch or a snapshot of the manager, against
# ours one call at a time and the others (bench_peers names the variants of ours).
TOGETHER = [
    ("batch_persist", "(e) 100 changes and one save", ["ours_one_put", "ours"],
     "100 keys of a section of their own changed (two values in turn) and written to the disk "
     "by one save of each library: ours through one batch of the manager (ours_together), "
     "beside one single put of ours on a file of the same size (ours_one_put) and 100 puts of "
     "ours (ours). Before each, not timed, everything pending is written to the disk."),
    ("typed_snapshot", "(f) 2,000 typed reads from one snapshot", ["ours"],
     "The reads of (b), ours from one snapshot of the manager (one status query for all), "
     "beside ours one read at a time and the others reading their parsed copy."),
]
CHARTS = [
    ("open_read", "Open the file and read one key"),
    ("typed_2000", "2,000 typed reads"),
    ("put_persist", "Change one key and save (each library's own save: see the legend)"),
    ("list_all", "List all sections and keys"),
]
CHART_CAPTIONS = [
    ("open_read", "open + one key"), ("typed_2000", "2,000 typed reads"),
    ("put_persist", "change one key and save"), ("list_all", "list all names"),
    ("put_flush", "put + flush against its floor"), ("put_unchanged", "unchanged put"),
    ("reparse", "re-parse of a changed 5 MB file"), ("memory", "memory against the file's size"),
]


def command_output(*command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=60)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.SubprocessError):
        return "unknown"


def first_field(path, prefix, separator):
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith(prefix):
                    return line.split(separator, 1)[1].strip().strip('"')
    except OSError:
        pass
    return None


def machine(results):
    memory = first_field("/proc/meminfo", "MemTotal", ":")
    memory = f"{int(memory.split()[0]) / 1024 / 1024:.0f} GiB" if memory else ""
    temp = os.environ.get("TMPDIR", "/tmp")
    loads = "; ".join(f"{stage}: {figures}" for stage, figures in results.loads)
    return [
        ("Measured", results.started.replace("T", " ").replace("Z", " UTC")),
        ("CPU", f"{first_field('/proc/cpuinfo', 'model name', ':') or 'unknown'}, "
                f"{os.cpu_count()} logical cores"),
        ("Memory", memory),
        ("OS", f"{first_field('/etc/os-release', 'PRETTY_NAME=', '=') or platform.system()}, "
               f"kernel {platform.release()}"),
        ("Compilers", f"{command_output('g++', '--version')}; "
                      f"{command_output('x86_64-w64-mingw32-g++-posix', '--version')}"),
        ("Wine", command_output("wine", "--version")),
        ("Benchmark files", "the temporary folder, on "
                            f"{command_output('findmnt', '-n', '-o', 'FSTYPE', '-T', temp)}"),
        ("Revision measured", results.revision),
        ("Settings", results.settings or "unknown"),
        ("Load average (1, 5, 15 min) at each stage", loads or "not recorded"),
    ]


def speed_work(results, goals, before, out):
    """The targets of the speed work: the saved "before" run beside this one."""
    same_run = before is not None and before.get("started") == results.started
    if before:
        earlier = (f"the run of revision {before['revision']}, started {before['started']} "
                   "(docs/benchmarks/before.json)")
    else:
        earlier = "this run (no run is saved as the before yet)"
    later = ("pending: the run after the speed work fills it" if same_run or not before
             else f"this run, of revision {results.revision}")
    out += ["## The speed work: before and after", "",
            "The engine's targets, each a rate or a ratio of one run (ours and what it is "
            f"measured against took turns in one program). *Before*: {earlier}. *After*: "
            f"{later}.", "",
            "| goal | target | before | after | met |", "|---|---|---|---|---|"]
    for goal in goals:
        earlier = (before or {}).get("goals", {}).get(goal.id)
        before_text = earlier["text"] if earlier else "not measured"
        if same_run:
            after_text, met = "pending", "pending"
        elif before is None:
            before_text, after_text = goal.text, "pending"
            met = "pending"
        else:
            after_text = goal.text
            met = "no figures" if goal.met is None else ("yes" if goal.met else "**no**")
        out.append(f"| {goal.goal} | {goal.target} | {before_text} | {after_text} | {met} |")
    out += ["", "Open + one key: a library that cannot read one encoding (none of the others reads "
            "UTF-16LE; the system's functions under Wine read no UTF-8 without a byte-order "
            "mark) is taken on the other encoding of the same keys. Put + flush: the floor "
            "writes the same bytes as durably with plain system calls (below). Unchanged put: "
            "on a file older than the engine's trust delay of 2.1 s; a file changed just before "
            "must be read again and is shown apart. Memory: the probe's peak resident set and "
            "what stays allocated, over the file's size.", ""]


def standing_goals(results, out):
    """The library's standing goals against the other libraries, decided from this run."""
    out += ["## Standing goals", "",
            "Ratios are ours / the other library: below 1 ours is faster (or smaller).", "",
            "| goal | result |", "|---|---|"]
    details = []
    linux_peers = [p for p in results.peers("linux") if p != "ours"]
    traits = results.traits["linux"]

    def seconds(platform_name, workload, library, keys, encoding):
        return results.seconds(platform_name, "bench_peers",
                               f"{workload}/{library}/{keys}/{encoding}")

    def row(text, met):
        out.append(f"| {text} | {'met' if met else '**missed**'} |")

    savers = [p for p in linux_peers if traits[p].get("save")]
    for workload, peers, text in (("open_read", linux_peers, "(a) ahead of every library"),
                                  ("put_persist", savers, "(c) ahead of every library")):
        misses = []
        for keys in tables.SIZES:
            for encoding, label in speed_goals.ENCODINGS:
                ours = seconds("linux", workload, "ours", keys, encoding)
                for peer in peers:
                    theirs = seconds("linux", workload, peer, keys, encoding)
                    if ours and theirs and ours >= theirs:
                        misses.append(f"{peer} on {keys:,} keys {label}: {ours / theirs:.2f}")
        row(f"{text}: ratio below 1 everywhere", not misses)
        if misses:
            details.append(f"- {text}, missed against " + "; ".join(misses) + ".")

    fast = [p for p in linux_peers if not traits[p].get("revalidates")]
    misses = []
    for keys in tables.SIZES:
        for encoding, label in speed_goals.ENCODINGS:
            ours = seconds("linux", "typed_2000", "ours", keys, encoding)
            times = [(seconds("linux", "typed_2000", p, keys, encoding), p) for p in fast]
            times = [t for t in times if t[0]]
            if ours and times:
                best, who = min(times)
                if ours / best > 2.0:
                    misses.append(f"{keys:,} keys {label}: {ours / best:.1f} × {who}")
    row("(b) within 2× of the fastest library that does not revalidate", not misses)
    if misses:
        details.append("- (b), ours / the fastest: " + "; ".join(misses) + ".")

    for workload, factor, text in (("typed_2000", 50, "(b) under Wine: 50× faster than the "
                                                      "system's functions"),
                                   ("put_persist", 3, "(c) under Wine: 3× faster than the "
                                                      "system's functions")):
        figures, met = [], True
        for keys in tables.SIZES:
            for encoding, label in speed_goals.ENCODINGS:
                ours = seconds("windows", workload, "ours", keys, encoding)
                system = seconds("windows", workload, "system", keys, encoding)
                if ours and system:
                    figures.append(f"{keys:,} keys {label}: {system / ours:.1f}×")
                    met = met and system / ours >= factor
        row(text, met and bool(figures))
        details.append(f"- {text}: " + ("; ".join(figures) if figures else "no figures") + ".")

    ratios, met = [], True
    for platform_name in ("linux", "windows"):
        for encoding, label in speed_goals.ENCODINGS:
            record = results.memory[platform_name].get(("ours", encoding, 50000))
            if record and "error" not in record:
                kept = speed_goals.kept_bytes(platform_name, record)
                worst = max(record["peak_resident"], kept) / record["file_bytes"]
                ratios.append(f"{speed_goals.PLATFORM_NAMES[platform_name]} {label}: "
                              f"{worst:.2f}×")
                met = met and worst <= 4.0
    row("(e) memory at most 4× the file at 50,000 keys (peak, and kept)", met and bool(ratios))
    details.append("- (e), the larger of peak and kept, over the file's size: " +
                   "; ".join(ratios) + ".")
    out += [""] + details + [""]


def charts_section(folder, output, out):
    relative = os.path.relpath(folder, os.path.dirname(os.path.abspath(output)))
    out += ["## Charts", "",
            "Drawn by `scripts/bench.sh` from the tables below: time against the number of keys "
            "on log scales, one line per library (ours on UTF-16LE dashed), Linux on the left "
            "and the Windows build under Wine on the right.", ""]
    for name, caption in CHART_CAPTIONS:
        out += [f"![{caption}]({relative}/{name}.svg)", ""]


def report(results, before, charts, output):
    goals = speed_goals.all_goals(results)
    out = ["# Benchmarks", "",
           "Written by `scripts/bench.sh` (do not edit by hand; the findings come from "
           "`bench/peers/findings.md`). Every figure of a table comes from the same run. "
           "`bench_floors` and `bench_peers` measure the contenders of each comparison in "
           "turns: every repetition runs one batch of each (at least one operation, more only "
           "for operations shorter than the batch), the first contender moving on by one each "
           "time, so that no library runs twice in a row or keeps its data in the processor's "
           "caches from its own last run; a figure is the median of its batches. The Google "
           "Benchmark programs (the last section) run each benchmark on its own.", ""]
    out += ["| | |", "|---|---|"] + [f"| {k} | {v} |" for k, v in machine(results)] + [""]
    speed_work(results, goals, before, out)
    if charts:
        charts_section(charts, output, out)
    standing_goals(results, out)

    out += ["## Against the floor of each operation", "",
            "`bench_floors`: the engine through the profile functions of the shared library, "
            "and beside it in turns the least that the same operation can cost, on files of "
            "their own.", "",
            "### Re-parse of a changed file", "",
            "Another program changes one byte of the file (a letter of a value, in place); the "
            "next read of a key reads the file again and parses it. Beside it: opening the "
            "same file, changed the same way, reading its bytes into a new buffer and closing "
            "it. Two files of about 5 MB: the text values of one end in a few non-ASCII "
            "letters, as in every file of the comparison with other libraries, those of the "
            "other are ASCII only. Rates in MB/s of 10⁶ bytes.", ""]
    tables.reparse_table(results, out)
    out += ["### Put + flush against its floor", "",
            "A put that changes one value, against the same bytes written as durably with "
            "plain system calls: a new temporary file written, flushed and renamed over the "
            "file, and on POSIX the folder flushed (Windows renames with "
            "MOVEFILE_WRITE_THROUGH instead). Before each, not timed, everything pending is "
            "written to the disk (sync, Linux). The first row says what ours did, as its trace "
            "shows.", ""]
    tables.put_flush_table(results, out)
    out += ["### A put that changes nothing, against one status query", "",
            "The put of the value the key has. The engine trusts its cached copy of a file only "
            "when it read the file at least 2.1 s after the file's last change; a file changed "
            "just before the put (its time set to now) is read again.", ""]
    tables.put_unchanged_table(results, out)

    out += ["## Against other libraries (Linux)", "",
            "Each cell: the time of one operation, and in parentheses ours / that library. "
            "\"cannot read\": the library could not open the file or read back what it holds "
            "(checked before timing); none of the others reads UTF-16LE.", ""]
    for workload, title, text in WORKLOADS:
        out += [f"### {title}", "", text, ""]
        tables.workload_table(results, "linux", workload, out)
    for workload, title, variants, text in TOGETHER:
        out += [f"### {title}", "", text, ""]
        tables.together_table(results, "linux", workload, out, variants)

    out += ["## Memory", "",
            "Each library in a process of its own (`bench_peers_probe`), for every file of the "
            "benchmarks: it opens a small file and closes it (so that its own start is not "
            "counted), then the memory is sampled, the file opened and one key read, the "
            "object kept, and the memory sampled again. *Peak resident*: the highest resident "
            "set during the load above the resident set before it (on Linux the recorded peak "
            "is first lowered to the resident set of that moment; pages of 4 KiB, so small "
            "files show 0 or a page or two). *Kept*: the C library's heap in use afterwards "
            "(Linux, counted with the C library's per-thread caches of freed blocks off, so "
            "that a block freed by the warm-up and taken again counts; under Wine the working "
            "set).", "", "### Linux", ""]
    tables.memory_table(results, "linux", out)
    if results.memory["windows"]:
        out += ["### Windows build under Wine", "",
                "Wine does not count a private commit: the working set is shown as kept, and "
                "the peak working set cannot be lowered first.", ""]
        tables.memory_table(results, "windows", out)

    out += ["## How each library saves", "",
            "What the library documents, and what a system-call trace of one save of a "
            "10-key file shows (`strace` on `bench_peers_probe --save`; under Wine the Wine "
            "server is traced with the program). Atomic: a reader, or a crash, sees the old file "
            "or the new one, never a part. Contents flushed: the new bytes reach the disk "
            "(fsync or fdatasync of the file or of the temporary file renamed over it). Folder "
            "flushed: the rename reaches the disk too. Durable: both, so that the save "
            "survives a crash once it has returned. Under Wine no folder is flushed: Wine does "
            "not turn MOVEFILE_WRITE_THROUGH into one, which Windows itself honours.", ""]
    tables.saves_table(results, out)
    out += [tables.listing_note(results), ""]

    if results.runs.get(("windows", "bench_peers")):
        out += ["## Windows build under Wine: ours against the system's profile functions", "",
                "Same workloads and files, in one process, measured in turns as on Linux. The "
                "system's functions read a file without a byte-order mark in the ANSI code "
                "page, so they cannot read the UTF-8 files; the files are an hour old, as Wine "
                "re-reads a file younger than 2.1 s at every call. Each cell: time, and in "
                "parentheses ours / the system's.", ""]
        for workload, title, _ in WORKLOADS:
            out += [f"### {title}", ""]
            tables.workload_table(results, "windows", workload, out)
        for workload, title, variants, _ in TOGETHER:
            out += [f"### {title}", ""]
            tables.together_table(results, "windows", workload, out, variants)

    out += ["## Disturbed figures", ""]
    tables.disturbed(results, out)
    tables.findings(out)
    out += ["## The engine's and the manager's benchmarks", "",
            "The Google Benchmark programs bench/bench_*.cpp, in the same run, each benchmark on "
            "its own. Times per operation.", ""]
    tables.engine_benchmarks(results, out)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out).rstrip() + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="goal figures of an earlier run (JSON)")
    parser.add_argument("--charts", help="folder for the charts (SVG)")
    parser.add_argument("--goals", action="store_true", help="write the goal figures only")
    parser.add_argument("results")
    parser.add_argument("output")
    options = parser.parse_args()
    results = Results(options.results)
    if options.goals:
        os.makedirs(os.path.dirname(os.path.abspath(options.output)), exist_ok=True)
        with open(options.output, "w", encoding="utf-8") as f:
            json.dump(speed_goals.as_json(results, speed_goals.all_goals(results)), f, indent=2,
                      ensure_ascii=False)
            f.write("\n")
        return
    before = None
    if options.before:
        with open(options.before, encoding="utf-8") as f:
            before = json.load(f)
    if options.charts:
        import charts  # matplotlib is needed only here
        charts.draw_all(results, options.charts, CHARTS)
    report(results, before, options.charts, options.output)


if __name__ == "__main__":
    main()
