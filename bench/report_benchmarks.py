#!/usr/bin/python3
"""The figures of one benchmark run: gathers what paint_benchmark, memory_benchmark and
paint_instructions under callgrind measured into one data file, and prints its tables or draws its
plot from that file alone.

For each picture size the data hold the median time per paint of the plug-in, of the cairo peer and
of the two baselines, the instructions of one steady paint of each, and the copies of the number
each drew (the plug-in's and the peer's must agree for the comparison to hold). Every ratio is
formed from figures of the same run.

    report_benchmarks.py collect PAINT_JSON [--memory MEMORY_JSON] [--texts TEXTS_JSON]
                                 [--callgrind FOLDER] [--commit ID] [--load-end "1m 5m 15m"]
                                 --output DATA_JSON
    report_benchmarks.py table DATA_JSON [--markdown]
    report_benchmarks.py plot DATA_JSON PNG

The same data give the same PNG, byte for byte, with the same matplotlib.
"""

import argparse
import json
import os
import re
import statistics
import sys

SERIES = [
    ("PluginPaint", "plug-in"),
    ("CairoPeerPaint", "cairo peer"),
    ("BaselineMapped", "baseline, memory mapped once"),
    ("BaselineAfresh", "baseline, canvas mapped afresh"),
]
TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
# The counters of the timed paints that the tables and the plot read.
PAINT_COUNTERS = ["copies", "text_w", "text_h", "differing_pct", "grey", "em"]


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def medians(report):
    """run name -> {"median_us", "cv", "repetitions", counters...}, or None for a failed run."""
    runs = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            runs[entry["run_name"]] = {"error": entry.get("error_message", "error")}
            continue
        if "real_time" not in entry:
            continue  # a fitted complexity, which has coefficients instead of times
        run = runs.setdefault(entry["run_name"], {"times": [], "counters": entry})
        if "error" in run:
            continue
        time = entry["real_time"] * TO_MICROSECONDS[entry["time_unit"]]
        if entry.get("run_type") == "aggregate":
            if entry["aggregate_name"] == "median":
                run["median"] = time
                run["repetitions"] = entry.get("repetitions")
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
        figures = {"median_us": median, "cv": cv,
                   "repetitions": run.get("repetitions", len(run["times"]))}
        for key, value in run["counters"].items():
            if key in PAINT_COUNTERS or key.endswith("_MiB") or key.endswith("_KiB"):
                figures[key] = value
        result[name] = figures
    return result


def callgrind_counts(folder):
    """run name -> the instructions of each paint counted under that name, in the order counted,
    and the version of callgrind that counted them. Reads the dumps paint_instructions asked for;
    the dump at the program's end holds nothing counted and is skipped."""
    dumps = []
    version = None
    for file_name in os.listdir(folder):
        number = re.fullmatch(r".*\.(\d+)", file_name)
        if not number:
            continue
        name = total = None
        with open(os.path.join(folder, file_name), encoding="utf-8", errors="replace") as file:
            for line in file:
                if line.startswith("creator: "):
                    version = line.split(":", 1)[1].strip()
                elif line.startswith("desc: Trigger: Client Request: "):
                    name = line.split(": ", 3)[3].strip()
                elif line.startswith("totals: "):
                    total = int(line.split()[1])
                    break
        if name is not None and total is not None:
            dumps.append((int(number.group(1)), name, total))
    counts = {}
    for _, name, total in sorted(dumps):
        counts.setdefault(name, []).append(total)
    return counts, version


def collect(arguments):
    report = load(arguments.paint_json)
    context = report.get("context", {})
    data = {
        "about": "The figures of one run of scripts/run-benchmarks.sh. Times are medians in "
                 "microseconds; instructions are those of one steady paint, the median of the "
                 "paints counted, with the lowest and highest count. bench/report_benchmarks.py "
                 "prints the tables and draws the plot from this file.",
        "run": {
            "date": context.get("date"),
            "commit": arguments.commit,
            "cpus": context.get("num_cpus"),
            "mhz_per_cpu": context.get("mhz_per_cpu"),
            "load_average_start": context.get("load_avg"),
            "load_average_end": ([float(value) for value in arguments.load_end.split()]
                                 if arguments.load_end else None),
        },
        "paint": medians(report),
    }
    if arguments.callgrind:
        counts, version = callgrind_counts(arguments.callgrind)
        data["run"]["callgrind"] = version
        for name, paints in counts.items():
            run = data["paint"].setdefault(name, {})
            if run is None:
                continue
            run["instructions"] = int(statistics.median_low(paints))
            run["instructions_low"] = min(paints)
            run["instructions_high"] = max(paints)
            run["paints_counted"] = len(paints)
    if arguments.texts:
        data["texts"] = medians(load(arguments.texts))
    if arguments.memory:
        data["memory"] = medians(load(arguments.memory))
    with open(arguments.output, "w", encoding="utf-8") as file:
        json.dump(data, file, indent=1, ensure_ascii=False, sort_keys=True)
        file.write("\n")
    return data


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


def format_count(count):
    """Every digit, grouped by threes with spaces: the counts are exact."""
    return "-" if count is None else f"{count:,}".replace(",", " ")


def format_ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator == 0:
        return "-"
    return f"{numerator / denominator:.2f}"


def figure_of(runs, series, size, key):
    run = runs.get(f"{series}/{size[0]}/{size[1]}")
    return run.get(key) if run else None


def time_of(runs, series, size):
    return figure_of(runs, series, size, "median_us")


def instructions_of(runs, series, size):
    return figure_of(runs, series, size, "instructions")


def copies_of(runs, series, size):
    copies = figure_of(runs, series, size, "copies")
    return None if copies is None else int(copies)


def layout(header, rows, markdown):
    if markdown:
        lines = ["| " + " | ".join(header) + " |",
                 "|" + "|".join("---:" if i else "---" for i in range(len(header))) + "|"]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]
    return "\n".join("  ".join(cell.rjust(widths[i]) for i, cell in enumerate(row))
                     for row in [header] + rows)


def time_table(runs, markdown):
    header = ["size", "ours", "cairo", "ours÷cairo", "base mapped", "base afresh",
              "ours÷base", "instructions", "copies"]
    rows = []
    for size in sizes_of(runs):
        ours = time_of(runs, "PluginPaint", size)
        mapped = time_of(runs, "BaselineMapped", size)
        cairo = time_of(runs, "CairoPeerPaint", size)
        ours_copies = copies_of(runs, "PluginPaint", size)
        cairo_copies = copies_of(runs, "CairoPeerPaint", size)
        if cairo_copies is None or cairo_copies == ours_copies:
            copies = "-" if ours_copies is None else str(ours_copies)
        else:
            copies = f"{ours_copies} ≠ {cairo_copies}"
        rows.append([f"{size[0]}×{size[1]}", format_time(ours), format_time(cairo),
                     format_ratio(ours, cairo), format_time(mapped),
                     format_time(time_of(runs, "BaselineAfresh", size)),
                     format_ratio(ours, mapped),
                     format_count(instructions_of(runs, "PluginPaint", size)), copies])
    return layout(header, rows, markdown)


def instruction_table(runs, markdown):
    """The instructions of one steady paint of each series, and their ratios; None when nothing
    was counted."""
    header = ["size", "ours", "ours' spread", "cairo", "ours÷cairo", "base mapped",
              "base afresh", "ours÷base"]
    rows = []
    for size in sizes_of(runs):
        ours = instructions_of(runs, "PluginPaint", size)
        if ours is None:
            continue
        cairo = instructions_of(runs, "CairoPeerPaint", size)
        mapped = instructions_of(runs, "BaselineMapped", size)
        low = figure_of(runs, "PluginPaint", size, "instructions_low")
        high = figure_of(runs, "PluginPaint", size, "instructions_high")
        rows.append([f"{size[0]}×{size[1]}", format_count(ours), format_count(high - low),
                     format_count(cairo), format_ratio(ours, cairo), format_count(mapped),
                     format_count(instructions_of(runs, "BaselineAfresh", size)),
                     format_ratio(ours, mapped)])
    return layout(header, rows, markdown) if rows else None


def spread_line(runs):
    """The run whose repetitions spread most, as a line, or None without repetitions."""
    worst = None
    for name, run in runs.items():
        if run is None or run.get("cv") is None or name.split("/")[0] not in dict(SERIES):
            continue
        if worst is None or run["cv"] > worst[1]:
            worst = (name, run["cv"])
    if worst is None:
        return None
    return f"largest spread between repetitions: {worst[1] * 100:.1f} % ({worst[0]})"


def counted_line(runs):
    """How many paints were counted for each instruction figure, as a line."""
    counted = {run.get("paints_counted") for run in runs.values() if run and "instructions" in run}
    if not counted:
        return None
    paints = "/".join(str(count) for count in sorted(counted))
    return (f"instructions: one steady paint, the median of {paints} counted; ours' spread is "
            "its highest count less its lowest")


def picture_line(runs):
    """How much of the peer's picture differs from the plug-in's at each size, as a line."""
    parts = []
    for size in sizes_of(runs):
        run = runs.get(f"CairoPeerPaint/{size[0]}/{size[1]}")
        if run and "differing_pct" in run:
            glyphs = "grey" if run.get("grey", 1) else "bi-level"
            parts.append(f"{size[0]}×{size[1]} {run['differing_pct']:.1f} % ({glyphs})")
    if not parts:
        return None
    return "pixels where the peer's picture differs from the plug-in's: " + ", ".join(parts)


def memory_lines(memory):
    lines = []
    for name, counters in memory.items():
        if counters is None:
            lines.append(f"{name}: failed")
            continue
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


def texts_lines(texts):
    """The paints of long and unmeasured number texts, one line each."""
    return [f"{name}: {format_time(run['median_us'])}" if run else f"{name}: failed"
            for name, run in texts.items()]


def load_line(run):
    parts = []
    for key, when in (("load_average_start", "at the start"), ("load_average_end", "at the end")):
        if run.get(key):
            parts.append(" ".join(f"{value:.2f}" for value in run[key]) + " " + when)
    text = f"{run.get('cpus', '?')} CPUs, load average " + ", ".join(parts) if parts else None
    if text and run.get("date"):
        text += f" ({run['date']})"
    return text


def table(arguments):
    data = load(arguments.data_json)
    runs = data["paint"]
    run = data.get("run", {})
    gap = "\n"  # a Markdown table ends only at a blank line
    lines = []
    heading = load_line(run)
    if heading:
        lines.append(heading + (f", commit {run['commit']}" if run.get("commit") else ""))
    lines += [gap + time_table(runs, arguments.markdown) + gap]
    instructions = instruction_table(runs, arguments.markdown)
    if instructions:
        lines += ["instructions per steady paint:", gap + instructions + gap]
    lines += [line for line in (counted_line(runs), picture_line(runs), spread_line(runs))
              if line]
    if data.get("texts"):
        item = "- " if arguments.markdown else "  "
        lines += ["other number texts:" + gap] + [item + line for line in texts_lines(data["texts"])]
        lines[-1] += gap
    lines += memory_lines(data.get("memory", {}))
    print("\n".join(lines))


def plot(arguments):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib import ticker

    data = load(arguments.data_json)
    runs = data["paint"]
    run = data.get("run", {})
    # matplotlib's own defaults, not whatever a matplotlibrc on this machine says, so that the same
    # data give the same picture.
    matplotlib.rcdefaults()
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
    title = "One paint of the preview, default settings, number 0012345"
    if run.get("load_average_start"):
        title += (f"\n{run.get('cpus', '?')} CPUs, load average "
                  f"{run['load_average_start'][0]:.1f} at the start")
        if run.get("load_average_end"):
            title += f", {run['load_average_end'][0]:.1f} at the end"
    axes.set_title(title, fontsize=10)
    figure.tight_layout()
    # No "Software" entry naming matplotlib's version: the picture is the data's alone.
    figure.savefig(arguments.png, metadata={"Software": None})
    print(f"plot: {arguments.png}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    gather = commands.add_parser("collect", help="gather one run's figures into a data file")
    gather.add_argument("paint_json", help="the JSON of paint_benchmark's table run")
    gather.add_argument("--memory", help="the JSON of memory_benchmark")
    gather.add_argument("--texts", help="the JSON of paint_benchmark's long-number run")
    gather.add_argument("--callgrind", help="the folder of paint_instructions' callgrind dumps")
    gather.add_argument("--commit", help="the commit measured")
    gather.add_argument("--load-end", help="the load averages when the run ended")
    gather.add_argument("--output", required=True, help="the data file to write")
    print_table = commands.add_parser("table", help="print the tables of a data file")
    print_table.add_argument("data_json")
    print_table.add_argument("--markdown", action="store_true", help="as Markdown")
    draw = commands.add_parser("plot", help="draw time per paint against pixels")
    draw.add_argument("data_json")
    draw.add_argument("png")
    arguments = parser.parse_args()
    if arguments.command == "collect":
        collect(arguments)
        print(f"figures: {arguments.output}")
    elif arguments.command == "table":
        table(arguments)
    else:
        plot(arguments)
    return 0


if __name__ == "__main__":
    sys.exit(main())
