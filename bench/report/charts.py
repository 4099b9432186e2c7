"""The charts of docs/benchmarks.md, drawn with matplotlib as SVG: one per workload, time
against the number of keys on log scales, one line per library (ours on UTF-16LE dashed), with
Linux on the left and the Windows build under Wine on the right."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (the back end is chosen first)
from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter  # noqa: E402

from goals import (ENCODINGS, PLATFORM_NAMES, REPARSE_FILES, kept_bytes,  # noqa: E402
                   seconds_text)

KEY_TICKS = [10, 1000, 50000]
STYLE = {"utf8": "-", "utf16le": "--"}
# Ours stands out; every library keeps its colour in every chart.
COLOURS = {"ours": "#d62728", "inih": "#7f7f7f", "SimpleIni": "#2ca02c", "GKeyFile": "#1f77b4",
           "QSettings": "#9467bd", "system": "#ff7f0e", "floor": "#1f77b4",
           "read_bytes": "#1f77b4", "ours_aged": "#d62728", "ours_young": "#8c564b",
           "status": "#1f77b4"}


def setup():
    # Text stays text (small files that a diff can read); the same ids at every run.
    plt.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "tarvo-benchmarks",
                         "font.size": 9, "axes.grid": True, "grid.alpha": 0.3})


FORMAT = "svg"


def save(figure, folder, name):
    path = os.path.join(folder, f"{name}.{FORMAT}")
    figure.savefig(path, format=FORMAT, bbox_inches="tight",
                   metadata={"Date": None} if FORMAT == "svg" else None)
    plt.close(figure)
    return path


def key_axis(axes):
    axes.set_xscale("log")
    axes.set_xticks(KEY_TICKS)
    axes.set_xticklabels([f"{k:,}" for k in KEY_TICKS])
    axes.xaxis.set_minor_formatter(NullFormatter())
    axes.set_xlabel("keys in the file")


def time_axis(axes):
    axes.set_yscale("log")
    label = FuncFormatter(lambda y, _: seconds_text(y))
    axes.yaxis.set_major_formatter(label)
    low, high = axes.get_ylim()
    if high / low < 100:
        # Under two decades: label 2 and 5 of each decade too.
        axes.yaxis.set_minor_locator(LogLocator(subs=(2.0, 5.0)))
        axes.yaxis.set_minor_formatter(label)
    axes.set_ylabel("time per operation")


def series(results, platform, program, workload, contender, encoding):
    points = []
    for keys in results.sizes(platform, program, workload, contender):
        seconds = results.seconds(platform, program, f"{workload}/{contender}/{keys}/{encoding}")
        if seconds:
            points.append((keys, seconds))
    return points


def line(axes, points, contender, encoding, label):
    if not points:
        return
    xs, ys = zip(*points)
    axes.plot(xs, ys, STYLE[encoding], marker="o", markersize=3.5, label=label,
              color=COLOURS.get(contender), linewidth=2.2 if contender.startswith("ours") else 1.4)


def legend_label(results, platform, library, encoding, with_save):
    label = library if library != "ours" else f"ours, {dict(ENCODINGS)[encoding]}"
    if library != "ours" and encoding == "utf16le":
        label += ", UTF-16LE"
    save = results.saves.get((platform, library))
    if with_save and save:
        label += f" ({save.short()})"
    return label


def workload_chart(results, workload, title, folder):
    figure, panels = plt.subplots(1, 2, figsize=(11, 4.2))
    for axes, platform in zip(panels, ("linux", "windows")):
        for library in results.peers(platform):
            for encoding, _ in ENCODINGS:
                points = series(results, platform, "bench_peers", workload, library, encoding)
                line(axes, points, library, encoding,
                     legend_label(results, platform, library, encoding,
                                  workload == "put_persist"))
        key_axis(axes)
        time_axis(axes)
        axes.set_title(f"{PLATFORM_NAMES[platform]}" +
                       (" (Windows build)" if platform == "windows" else ""))
        if axes.lines:
            axes.legend(fontsize=7)
    figure.suptitle(title)
    return save(figure, folder, workload)


def floors_chart(results, workload, contenders, title, folder):
    figure, panels = plt.subplots(1, 2, figsize=(11, 4.2))
    for axes, platform in zip(panels, ("linux", "windows")):
        for contender, name in contenders:
            for encoding, label in ENCODINGS:
                points = series(results, platform, "bench_floors", workload, contender, encoding)
                line(axes, points, contender, encoding, f"{name}, {label}")
        key_axis(axes)
        time_axis(axes)
        axes.set_title(PLATFORM_NAMES[platform])
        if axes.lines:
            axes.legend(fontsize=7)
    figure.suptitle(title)
    return save(figure, folder, workload)


def reparse_chart(results, folder):
    figure, axes = plt.subplots(figsize=(9, 3.8))
    groups = []
    for platform in ("linux", "windows"):
        for encoding, label in ENCODINGS:
            for workload, kind in REPARSE_FILES:
                rates = []
                for contender in ("ours", "read_bytes"):
                    rate = None
                    for keys in results.sizes(platform, "bench_floors", workload, contender):
                        run = results.run(platform, "bench_floors",
                                          f"{workload}/{contender}/{keys}/{encoding}")
                        if run and run.rate:
                            rate = run.rate / 1e6
                    rates.append(rate)
                short = "ASCII" if workload == "reparse_ascii" else "non-ASCII"
                groups.append((f"{PLATFORM_NAMES[platform]}\n{label}\n{short}", rates))
    width = 0.38
    for index, (contender, name) in enumerate((("ours", "ours: read and parse"),
                                               ("read_bytes", "reading the bytes"))):
        xs = [g + (index - 0.5) * width for g in range(len(groups))]
        heights = [rates[index] or 0 for _, rates in groups]
        axes.bar(xs, heights, width, label=name, color=COLOURS[contender],
                 alpha=1.0 if contender == "ours" else 0.5)
    axes.set_xticks(range(len(groups)))
    axes.set_xticklabels([name for name, _ in groups], fontsize=7)
    axes.set_yscale("log")
    axes.set_ylabel("MB/s (10⁶ bytes)")
    axes.axhline(1500, color="#d62728", linestyle=":", linewidth=1)
    axes.axhline(1000, color="#d62728", linestyle=":", linewidth=1)
    axes.legend(fontsize=7)
    figure.suptitle("Re-parse of a changed 5 MB file, text values with and without non-ASCII "
                    "letters (goals dotted: 1,500 MB/s UTF-8, 1,000 MB/s UTF-16LE)")
    return save(figure, folder, "reparse")


def memory_chart(results, folder):
    """The larger of peak and kept over the file's size, for the files of 1,000 keys and more
    (below that, the counters' pages of 4 KiB outweigh the file)."""
    figure, panels = plt.subplots(1, 2, figsize=(11, 4.2))
    for axes, platform in zip(panels, ("linux", "windows")):
        records = results.memory[platform]
        for library in results.peers(platform):
            for encoding, _ in ENCODINGS:
                rows = sorted((r["file_bytes"], r) for (lib, enc, keys), r in records.items()
                              if lib == library and enc == encoding and keys >= 1000 and
                              "error" not in r)
                if not rows:
                    continue
                sizes = [size for size, _ in rows]
                ratios = [max(r["peak_resident"], kept_bytes(platform, r)) / size
                          for size, r in rows]
                axes.plot(sizes, ratios, STYLE[encoding], marker="o", markersize=3.5,
                          color=COLOURS.get(library),
                          linewidth=2.2 if library == "ours" else 1.4,
                          label=legend_label(results, platform, library, encoding, False))
        axes.axhline(3, color="black", linestyle=":", linewidth=1)
        axes.set_xscale("log")
        axes.set_ylim(bottom=0)
        axes.set_xlabel("file size in bytes (1,000 keys and more)")
        axes.set_ylabel("larger of peak and kept / file size")
        axes.set_title(PLATFORM_NAMES[platform] +
                       (" (kept: working set)" if platform == "windows" else " (kept: heap)"))
        if axes.lines:
            axes.legend(fontsize=7)
    figure.suptitle("Memory of a library holding the file (goal dotted: 3×)")
    return save(figure, folder, "memory")


def draw_all(results, folder, workloads):
    """Draws every chart into `folder`; the paths written."""
    setup()
    os.makedirs(folder, exist_ok=True)
    paths = [workload_chart(results, workload, title, folder) for workload, title in workloads]
    paths.append(floors_chart(results, "put_flush",
                              [("ours", "ours"), ("floor", "floor (plain calls)")],
                              "Put + flush against its floor: the same bytes written as durably "
                              "with plain system calls", folder))
    paths.append(floors_chart(results, "put_unchanged",
                              [("ours_aged", "ours, file older than 2.1 s"),
                               ("ours_young", "ours, file just changed"),
                               ("status", "one status query")],
                              "A put that changes nothing, against one status query", folder))
    paths.append(reparse_chart(results, folder))
    paths.append(memory_chart(results, folder))
    return paths
