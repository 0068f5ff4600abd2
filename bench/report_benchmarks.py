#!/usr/bin/python3
"""Turns the JSON of one run of paint_benchmark (and of memory_benchmark) into the comparison table
and the plot: for each picture size the median time per paint of the plug-in, of the cairo peer and
of the two baselines, the ratios of the plug-in to the peer and to the baseline on mapped memory,
and the copies of the number each drew (the plug-in's and the peer's must agree for the comparison
to hold). Every ratio is formed from figures of the same run.

    report_benchmarks.py PAINT_JSON [--memory MEMORY_JSON] [--plot PNG] [--markdown]
"""

import argparse
import json
import statistics
import sys

SERIES = [
    ("PluginPaint", "plug-in"),
    ("CairoPeerPaint", "cairo peer"),
    ("BaselineMapped", "baseline, memory mapped once"),
    ("BaselineAfresh", "baseline, canvas mapped afresh"),
]
TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def medians(report):
    """run name -> (median real time in µs, coefficient of variation or None, counters)."""
    runs = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            runs.setdefault(entry["run_name"], {"error": entry.get("error_message", "error")})
            continue
        run = runs.setdefault(entry["run_name"], {"times": [], "counters": entry})
        if "error" in run:
            continue
        time = entry["real_time"] * TO_MICROSECONDS[entry["time_unit"]]
        if entry.get("run_type") == "aggregate":
            if entry["aggregate_name"] == "median":
                run["median"] = time
            elif entry["aggregate_name"] == "cv":
                run["cv"] = entry["real_time"]  # a fraction; the unit does not apply
        else:
            run["times"].append(time)
            run["counters"] = entry
    result = {}
    for name, run in runs.items():
        if "error" in run:
            result[name] = None
            continue
        median = run.get("median")
        if median is None and run["times"]:
            median = statistics.median(run["times"])
        cv = run.get("cv")
        if cv is None and len(run["times"]) > 1:
            cv = statistics.stdev(run["times"]) / statistics.mean(run["times"])
        result[name] = (median, cv, run["counters"])
    return result


def sizes_of(runs):
    sizes = set()
    for name in runs:
        parts = name.split("/")
        if parts[0] == "PluginPaint" and len(parts) == 3:
            sizes.add((int(parts[1]), int(parts[2])))
    return sorted(sizes, key=lambda size: size[0] * size[1])


def format_time(microseconds):
    if microseconds is None:
        return "-"
    if microseconds >= 10000:
        return f"{microseconds / 1000:.1f} ms"
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    return f"{microseconds:.0f} µs"


def format_ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator == 0:
        return "-"
    return f"{numerator / denominator:.2f}"


def time_of(runs, series, size):
    run = runs.get(f"{series}/{size[0]}/{size[1]}")
    return run[0] if run else None


def copies_of(runs, series, size):
    run = runs.get(f"{series}/{size[0]}/{size[1]}")
    return int(run[2].get("copies", -1)) if run else None


def table(runs, markdown):
    header = ["size", "ours", "cairo", "ours÷cairo", "base mapped", "base afresh",
              "ours÷base", "copies"]
    rows = []
    for size in sizes_of(runs):
        ours = time_of(runs, "PluginPaint", size)
        cairo = time_of(runs, "CairoPeerPaint", size)
        mapped = time_of(runs, "BaselineMapped", size)
        afresh = time_of(runs, "BaselineAfresh", size)
        ours_copies = copies_of(runs, "PluginPaint", size)
        cairo_copies = copies_of(runs, "CairoPeerPaint", size)
        if cairo_copies is None or cairo_copies == ours_copies:
            copies = str(ours_copies)
        else:
            copies = f"{ours_copies} ≠ {cairo_copies}"
        rows.append([f"{size[0]}×{size[1]}", format_time(ours), format_time(cairo),
                     format_ratio(ours, cairo), format_time(mapped), format_time(afresh),
                     format_ratio(ours, mapped), copies])
    if markdown:
        lines = ["| " + " | ".join(header) + " |",
                 "|" + "|".join("---:" if i else "---" for i in range(len(header))) + "|"]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
    lines = ["  ".join(cell.rjust(widths[i]) for i, cell in enumerate(row))
             for row in [header] + rows]
    return "\n".join(lines)


def spread(runs):
    """The run whose repetitions spread most, as a line, or None without repetitions."""
    worst = None
    for name, run in runs.items():
        if run is None or run[1] is None or name.split("/")[0] not in dict(SERIES):
            continue
        if worst is None or run[1] > worst[1]:
            worst = (name, run[1])
    if worst is None:
        return None
    return f"largest spread between repetitions: {worst[1] * 100:.1f} % ({worst[0]})"


def picture_line(runs):
    """How much of the peer's picture differs from the plug-in's at each size, as a line."""
    parts = []
    for size in sizes_of(runs):
        run = runs.get(f"CairoPeerPaint/{size[0]}/{size[1]}")
        if run and "differing_pct" in run[2]:
            glyphs = "grey" if run[2].get("grey", 1) else "bi-level"
            parts.append(f"{size[0]}×{size[1]} {run[2]['differing_pct']:.1f} % ({glyphs})")
    if not parts:
        return None
    return "pixels where the peer's picture differs from the plug-in's: " + ", ".join(parts)


def memory_lines(report):
    lines = []
    for name, run in medians(report).items():
        if run is None:
            lines.append(f"{name}: failed")
            continue
        counters = run[2]
        parts = name.split("/")
        if parts[0] == "PluginResidentMemory":
            paints = f"{int(parts[3]):,}".replace(",", " ")
            lines.append(
                f"resident memory, one object painting {parts[1]}×{parts[2]}: "
                f"{counters['rss_1000_MiB']:.1f} MiB after 1 000 paints, "
                f"{counters['rss_last_MiB']:.1f} MiB after {paints} paints "
                f"(grew by {counters['growth_KiB']:.0f} KiB)")
        elif parts[0] == "PluginPeakMemory":
            lines.append(
                f"peak resident memory over {parts[3]} paints of {parts[1]}×{parts[2]}: "
                f"{counters['peak_MiB']:.1f} MiB, against three canvases + 32 MiB = "
                f"3 × {counters['canvas_MiB']:.1f} + 32 = {counters['budget_MiB']:.1f} MiB "
                f"(resident before the host's bitmap: {counters['rss_before_MiB']:.1f} MiB, "
                f"after the paints: {counters['rss_after_MiB']:.1f} MiB)")
    return lines


def plot(runs, context, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import ticker

    figure, axes = plt.subplots(figsize=(8, 5.5), dpi=100)
    for (series, label), marker in zip(SERIES, ["o", "s", "^", "v"]):
        points = [(size[0] * size[1], time_of(runs, series, size)) for size in sizes_of(runs)]
        points = [(x, y / 1000) for x, y in points if y is not None]
        if points:
            axes.plot([x for x, _ in points], [y for _, y in points], marker=marker, label=label)
    axes.set_xscale("log")
    axes.set_yscale("log")
    sizes = sizes_of(runs)
    axes.set_xticks([width * height for width, height in sizes])
    axes.set_xticklabels([f"{width}×{height}" for width, height in sizes], rotation=30,
                         fontsize=8)
    axes.xaxis.set_minor_locator(ticker.NullLocator())
    axes.yaxis.set_major_formatter(ticker.FormatStrFormatter("%g"))
    axes.set_xlabel("canvas pixels (log scale), labelled by size")
    axes.set_ylabel("time per paint (ms, median)")
    axes.grid(True, which="both", linewidth=0.3)
    axes.legend()
    load_average = context.get("load_avg")
    title = "One paint of the preview, default settings, number 0012345"
    if load_average:
        title += (f"\n{context.get('num_cpus', '?')} CPUs, load average {load_average[0]:.1f} "
                  "at the start")
    axes.set_title(title, fontsize=10)
    figure.tight_layout()
    figure.savefig(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paint_json")
    parser.add_argument("--memory", help="the JSON of memory_benchmark")
    parser.add_argument("--plot", help="draw the plot into this PNG file")
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    arguments = parser.parse_args()

    report = load(arguments.paint_json)
    runs = medians(report)
    context = report.get("context", {})
    load_average = context.get("load_avg")
    if load_average:
        print(f"{context.get('num_cpus', '?')} CPUs, load average "
              + " ".join(f"{value:.2f}" for value in load_average)
              + f" when the run started ({context.get('date', '')})")
    if arguments.markdown:
        print(f"\n{table(runs, True)}\n")  # a Markdown table ends only at a blank line
    else:
        print(table(runs, False))
    for line in (picture_line(runs), spread(runs)):
        if line:
            print(line)
    if arguments.memory:
        for line in memory_lines(load(arguments.memory)):
            print(line)
    if arguments.plot:
        plot(runs, context, arguments.plot)
        print(f"plot: {arguments.plot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
