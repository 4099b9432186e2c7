"""The tables of docs/benchmarks.md, each appended to a list of Markdown lines."""

import os

from goals import ENCODINGS, PLATFORM_NAMES, REPARSE_FILES, kept_bytes, seconds_text

SIZES = [10, 1000, 50000]
# Disturbed: the middle half of a contender's batches spread wider than this share of its median.
DISTURBED_SPREAD = 0.25


def bytes_text(count):
    if count >= 1 << 20:
        return f"{count / (1 << 20):.2f} MiB"
    if count >= 1024:
        return f"{count / 1024:.1f} KiB"
    return f"{count} B"


def problem_text(message):
    if message.startswith("unsupported"):
        return "n/a (no save)"
    if message.startswith("unreadable"):
        return "cannot read"
    return f"error: {message}"


def ratio_cell(ours, theirs):
    return f"{seconds_text(theirs)} ({ours / theirs:.2f})" if ours else seconds_text(theirs)


def save_row(results, platform, libraries):
    """The first row of a table of saves: how each library's save reached the disk."""
    cells = []
    for library in libraries:
        save = results.saves.get((platform, library))
        cells.append(save.short() if save else "")
    return "| *its save* | " + " | ".join(cells) + " |"


def workload_table(results, platform, workload, out):
    libraries = results.peers(platform)
    out.append("| file | " + " | ".join(libraries) + " |")
    out.append("|---" * (len(libraries) + 1) + "|")
    if workload == "put_persist":
        out.append(save_row(results, platform, libraries))
    for keys in SIZES:
        for encoding, label in ENCODINGS:
            ours = results.run(platform, "bench_peers", f"{workload}/ours/{keys}/{encoding}")
            ours_seconds = ours.seconds if ours else None
            row = [f"{keys:,} keys, {label}"]
            for library in libraries:
                run = results.run(platform, "bench_peers",
                                  f"{workload}/{library}/{keys}/{encoding}")
                if run is None:
                    row.append("not run")
                elif run.seconds is None:
                    row.append(problem_text(run.error))
                elif library == "ours":
                    row.append(seconds_text(run.seconds))
                else:
                    row.append(ratio_cell(ours_seconds, run.seconds))
            out.append("| " + " | ".join(row) + " |")
    out.append("")


def reparse_table(results, out):
    out += ["| platform | file | ours: read and parse | reading its bytes | ours / read | "
            "ours | reading |", "|---|---|---|---|---|---|---|"]
    for platform in ("linux", "windows"):
        for workload, kind in REPARSE_FILES:
            for encoding, label in ENCODINGS:
                for keys in results.sizes(platform, "bench_floors", workload, "ours"):
                    ours = results.run(platform, "bench_floors",
                                       f"{workload}/ours/{keys}/{encoding}")
                    read = results.run(platform, "bench_floors",
                                       f"{workload}/read_bytes/{keys}/{encoding}")
                    if not ours or not read or not ours.seconds or not read.seconds:
                        continue
                    size = ours.rate * ours.seconds if ours.rate else 0
                    out.append(f"| {PLATFORM_NAMES[platform]} | {label}, {kind}, {keys:,} keys, "
                               f"{bytes_text(size)} | {seconds_text(ours.seconds)} | "
                               f"{seconds_text(read.seconds)} | "
                               f"{ours.seconds / read.seconds:.0f} | "
                               f"{ours.rate / 1e6:,.0f} MB/s | {read.rate / 1e6:,.0f} MB/s |")
    out.append("")


def put_flush_table(results, out):
    head = ["file"]
    for platform in ("linux", "windows"):
        name = PLATFORM_NAMES[platform]
        head += [f"{name}: ours", f"{name}: floor", f"{name}: ours / floor"]
    out += ["| " + " | ".join(head) + " |", "|---" * len(head) + "|"]
    saves = ["*its save*"]
    for platform in ("linux", "windows"):
        save = results.saves.get((platform, "ours"))
        floor = ("rename, file and folder flushed" if platform == "linux"
                 else "rename with MOVEFILE_WRITE_THROUGH, file flushed")
        saves += [save.short() if save else "", floor, ""]
    out.append("| " + " | ".join(saves) + " |")
    for keys in SIZES:
        for encoding, label in ENCODINGS:
            row = [f"{keys:,} keys, {label}"]
            for platform in ("linux", "windows"):
                ours = results.seconds(platform, "bench_floors",
                                       f"put_flush/ours/{keys}/{encoding}")
                floor = results.seconds(platform, "bench_floors",
                                        f"put_flush/floor/{keys}/{encoding}")
                row += [seconds_text(ours) if ours else "", seconds_text(floor) if floor else "",
                        f"{ours / floor:.2f}" if ours and floor else ""]
            out.append("| " + " | ".join(row) + " |")
    out.append("")


def put_unchanged_table(results, out):
    out += ["| platform | file | ours, file older than 2.1 s | ours, file just changed | "
            "one status query | older / status | just changed / status |",
            "|---|---|---|---|---|---|---|"]
    for platform in ("linux", "windows"):
        for keys in SIZES:
            for encoding, label in ENCODINGS:
                figures = [results.seconds(platform, "bench_floors",
                                           f"put_unchanged/{who}/{keys}/{encoding}")
                           for who in ("ours_aged", "ours_young", "status")]
                if not all(figures):
                    continue
                aged, young, status = figures
                out.append(f"| {PLATFORM_NAMES[platform]} | {keys:,} keys, {label} | "
                           f"{seconds_text(aged)} | {seconds_text(young)} | "
                           f"{seconds_text(status)} | {aged / status:.1f} | "
                           f"{young / status:.1f} |")
    out.append("")


def memory_table(results, platform, out):
    kept_label = "working set kept" if platform == "windows" else "heap kept"
    out += [f"| library | file | peak resident | peak / file | {kept_label} | kept / file |",
            "|---|---|---|---|---|---|"]
    records = results.memory[platform]
    for library in results.peers(platform):
        for encoding, label in ENCODINGS:
            rows = sorted((keys, r) for (lib, enc, keys), r in records.items()
                          if lib == library and enc == encoding)
            if rows and all("error" in r for _, r in rows):
                out.append(f"| {library} | {label}, every file | cannot read | | | |")
                continue
            for keys, r in rows:
                if "error" in r:
                    out.append(f"| {library} | {label}, {keys:,} keys | cannot read | | | |")
                    continue
                size, kept = r["file_bytes"], kept_bytes(platform, r)
                out.append(f"| {library} | {label}, {keys:,} keys, {bytes_text(size)} | "
                           f"{bytes_text(r['peak_resident'])} | {r['peak_resident'] / size:.2f} | "
                           f"{bytes_text(kept)} | {kept / size:.2f} |")
    out.append("")


def saves_table(results, out):
    out += ["| library | save | observed | atomic | contents flushed | folder flushed | durable |",
            "|---|---|---|---|---|---|---|"]
    for platform in ("linux", "windows"):
        for library, traits in results.traits[platform].items():
            label = library if platform == "linux" else f"{library} (Wine)"
            if not traits.get("save"):
                out.append(f"| {label} | none: the library does not write files | | | | | |")
                continue
            save = results.saves.get((platform, library))
            if not save:
                out.append(f"| {label} | {traits['save']} | not traced | | | | |")
                continue
            yes = lambda flag: "yes" if flag else "no"
            folder = yes(save.folder_flushed) if save.renamed else "n/a (no rename)"
            out.append(f"| {label} | {traits['save']} | {save.observed()} | {yes(save.atomic)} | "
                       f"{yes(save.contents_flushed)} | {folder} | {yes(save.durable)} |")
    out.append("")


def disturbed(results, out):
    """Contenders whose batches spread widely: their figures may be disturbed by the load."""
    found = []
    for (platform, program), runs in sorted(results.runs.items()):
        for name, run in runs.items():
            if run.seconds and run.spread:
                spread = (run.spread[1] - run.spread[0]) / run.seconds
                if spread > DISTURBED_SPREAD:
                    found.append(f"{PLATFORM_NAMES[platform]} `{name}` ({spread:.0%})")
    if found:
        out += ["Figures whose middle half of batches spread over more than "
                f"{DISTURBED_SPREAD:.0%} of their median (the spread in parentheses): " +
                ", ".join(found) + ".", ""]
    else:
        out += [f"No comparison's middle half of batches spread over more than "
                f"{DISTURBED_SPREAD:.0%} of its median.", ""]


def engine_benchmarks(results, out):
    """The Google Benchmark programs, Linux and Windows side by side."""
    programs = sorted({program for (_, program) in results.runs
                       if program not in ("bench_peers", "bench_floors")})
    for program in programs:
        on_linux = results.runs.get(("linux", program), {})
        on_windows = results.runs.get(("windows", program), {})
        out += [f"### {program}", "", "| benchmark | Linux | Windows (Wine) |", "|---|---|---|"]
        for bench in list(on_linux) + [b for b in on_windows if b not in on_linux]:
            cells = []
            for runs in (on_linux, on_windows):
                run = runs.get(bench)
                cells.append("" if run is None else
                             seconds_text(run.seconds) if run.seconds else run.error or "")
            out.append(f"| {bench} | {cells[0]} | {cells[1]} |")
        out.append("")


def findings(out):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "findings.md")
    try:
        with open(path, encoding="utf-8") as f:
            out += [f.read().strip(), ""]
    except OSError:
        pass


def listing_note(results):
    traits = results.traits["linux"]
    return "How each library lists names: " + "; ".join(
        f"{k}: {v['listing']}" for k, v in traits.items()) + "."

