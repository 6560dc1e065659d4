#!/usr/bin/python3
"""Runs the benchmark binary and writes its figures as Markdown tables and gnuplot plots.

    bench/report.py [--build DIR] [--into FILE] [--plots DIR] [--repetitions N] [--min-time S]

Every figure comes from the side-by-side cases, where all contenders take turns in one
process: a ratio is taken inside each repetition (one run of the case) and shown as the
median over the repetitions with the least and the most in brackets. With --into, the
tables replace what lies between the two marker lines of FILE; otherwise they are printed.
CPU=N pins the runs to one core with taskset.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

BLOCKS = ["1", "16", "64", "512", "4096"]
CASES = ["FourPoleSine", "FourPoleSweepOff", "TwoPoleTriangle", "FastestSweep"]
CASE_TEXT = {
    "FourPoleSine": "default program (four poles, sine)",
    "FourPoleSweepOff": "sweep off",
    "TwoPoleTriangle": "two poles, triangle",
    "FastestSweep": "fastest sweep (a redesign every step)",
}
EDITIONS = ["CLAP edition", "VST3 edition", "LV2 edition"]
PEERS = ["mda RezFilter", "Calf Filter", "x42 fil4", "LSP equalizer", "DPF 3BandEQ"]
BEGIN = "<!-- bench/report.py: tables begin -->"
END = "<!-- bench/report.py: tables end -->"

# The targets: (case, blocks, largest ratio to the floor).
TARGETS = [
    (case, blocks, limit)
    for case in CASES
    for blocks, limit in ((("512", "4096"), 1.25), (("16", "64"), 1.35))
] + [("FourPoleSine", ("1",), 1.5), ("FourPoleSweepOff", ("1",), 1.5)]


def run_bench(build, args):
    pin = ["taskset", "-c", os.environ["CPU"]] if os.environ.get("CPU") else []
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = pin + [os.path.join(build, "bench", "zem_bench"), "--benchmark_out=" + out.name,
                         "--benchmark_out_format=json"] + args
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        with open(out.name) as f:
            return json.load(f)["benchmarks"]


def runs_of(benchmarks, family):
    """{argument: [counters of each repetition]} for one benchmark family."""
    runs = {}
    for b in benchmarks:
        if b.get("run_type") != "iteration":
            continue
        name, _, arg = b["name"].partition("/")
        if name == family:
            runs.setdefault(arg.split("/")[0], []).append(b)
    return runs


def spread(values, fmt="%.2f"):
    if not values:
        return "–"
    return (fmt + " [" + fmt + ".." + fmt + "]") % (statistics.median(values), min(values),
                                                    max(values))


def median_text(values, fmt="%.2f"):
    return fmt % statistics.median(values) if values else "–"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|---|" + "---:|" * (len(header) - 1)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def counter(runs, block, key):
    return [r[key] for r in runs.get(block, []) if key in r]


def processing_tables(side, out, entry):
    out.append("#### %s, ratio to the floor: median [least..most] of the repetitions\n" % entry)
    rows = []
    for case in CASES:
        key = "%s/%s ratio" % (case, entry)
        rows.append([CASE_TEXT[case]] + [spread(counter(side, b, key)) for b in BLOCKS])
    out.append(table(["library / floor"] + BLOCKS, rows) + "\n")
    out.append("#### %s, ns per sample: median of the same repetitions\n" % entry)
    rows = [["floor"] + [median_text(counter(side, b, "Floor/%s ns" % entry)) for b in BLOCKS]]
    for case in CASES:
        key = "%s/%s ns" % (case, entry)
        rows.append([CASE_TEXT[case]] + [median_text(counter(side, b, key)) for b in BLOCKS])
    out.append(table(["ns per sample"] + BLOCKS, rows) + "\n")
    # How far the ratio of the median times lies from the median of the ratios.
    gap = 0.0
    for case in CASES:
        for b in BLOCKS:
            ratios = counter(side, b, "%s/%s ratio" % (case, entry))
            ns = counter(side, b, "%s/%s ns" % (case, entry))
            floor = counter(side, b, "Floor/%s ns" % entry)
            if ratios and ns and floor:
                gap = max(gap, abs(statistics.median(ns) / statistics.median(floor) -
                                   statistics.median(ratios)))
    out.append("The ratio of these median times lies within %.3f of the median ratio above in "
               "every cell.\n" % gap)


def editions_tables(editions, out):
    present = [e for e in EDITIONS if counter(editions, "1", e + " ns")]
    if not present:
        return
    out.append("#### The editions beside the library (default program, no events, in turns of "
               "their own)\n")
    rows = [["library", "–"] + [median_text(counter(editions, b, "Library ns")) + " ns"
                                for b in BLOCKS]]
    for e in present:
        over = [r[e + " ns"] - r["Library ns"] for r in editions["1"]]
        rows.append([e, spread(over, "%.1f")] +
                    [spread(counter(editions, b, e + " ratio")) for b in BLOCKS])
    out.append(table(["edition", "ns over the library per call at block 1"] +
                     ["× library at " + b for b in BLOCKS], rows) + "\n")


def peers_tables(peers, out):
    present = [p for p in PEERS if counter(peers, "512", p + " ns")]
    if not present:
        return
    out.append("#### Other filters in the same turns: ns per sample frame, median "
               "(× the library's default program in brackets)\n")
    rows = []
    for name in ["Library", "LV2 edition"] + present:
        cells = []
        for b in BLOCKS:
            ns = counter(peers, b, name + " ns")
            ratio = counter(peers, b, name + " ratio") if name != "Library" else []
            cells.append(median_text(ns) + (" (%s)" % median_text(ratio) if ratio else ""))
        if any(c != "–" for c in cells):
            rows.append([name] + cells)
    out.append(table(["plug-in"] + BLOCKS, rows) + "\n")


def instances_table(many, out):
    counts = sorted(many, key=int)
    rows = []
    for n in counts:
        rows.append([n, median_text(counter(many, n, "Floor ns")),
                     median_text(counter(many, n, "FourPoleSine ns")),
                     spread(counter(many, n, "FourPoleSine ratio"))])
    out.append("#### Instances taken in turn, a block of 64 to each\n")
    out.append(table(["instances", "floor ns/sample", "library ns/sample", "library / floor"],
                     rows) + "\n")


def footprint_table(foot, out):
    runs = foot.get("iterations:1", []) or next(iter(foot.values()), [])
    names = []
    for r in runs:
        for key in r:
            if key.endswith(" heap") and key[:-5] not in names:
                names.append(key[:-5])
    rows = []
    for name in names:
        load = [r[name + " load_us"] for r in runs if name + " load_us" in r]
        rows.append([name,
                     median_text([r[name + " heap"] / 1024 for r in runs], "%.1f"),
                     median_text([r[name + " rss"] / 1024 for r in runs], "%.1f"),
                     median_text([r[name + " create_us"] for r in runs], "%.1f")
                     if runs[0][name + " create_us"] >= 0 else "–",
                     median_text(load, "%.0f") if load else "–"])
    out.append("#### Memory and times per instance (median of the repetitions)\n")
    out.append(table(["instance", "heap KB", "resident KB", "create and close µs",
                      "load µs"], rows) + "\n")


def targets_table(side, out):
    rows = []
    for case, blocks, limit in TARGETS:
        for b in blocks:
            ratios = counter(side, b, "%s/processReplacing ratio" % case)
            if not ratios:
                continue
            med = statistics.median(ratios)
            rows.append([CASE_TEXT[case], b, "≤ %.2f" % limit, spread(ratios),
                         "met" if med <= limit else "**not met**"])
    out.append("#### The library's targets (processReplacing)\n")
    out.append(table(["case", "block", "target", "library / floor", ""], rows) + "\n")


def control_table(controls, out):
    rows = []
    for b in controls:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            rows.append([b["run_name"], "%.1f" % b["real_time"]])
    out.append("#### Control calls, ns per call (median)\n")
    out.append(table(["call", "ns"], rows) + "\n")


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


def plots(side, editions, many, directory):
    os.makedirs(directory, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        names = [(side, "Floor/processReplacing")] + \
            [(side, "%s/processReplacing" % c) for c in CASES] + \
            [(editions, e) for e in EDITIONS if counter(editions, "1", e + " ns")]
        plot = []
        for i, (runs, name) in enumerate(names):
            data = os.path.join(tmp, "blocks%d" % i)
            with open(data, "w") as f:
                for b in BLOCKS:
                    ns = counter(runs, b, name + " ns")
                    if ns:
                        f.write("%s %f\n" % (b, statistics.median(ns)))
            label = name.replace("/processReplacing", "")
            plot.append("'%s' using 1:2 with linespoints lw 2 title '%s'" % (data, label))
        gnuplot("""set terminal pngcairo size 1000,560 font ",11"
set output '%s'
set title 'Time per sample against block size (the editions from their own turns)'
set xlabel 'block size (samples per processing call)'
set ylabel 'ns per sample (median of the repetitions)'
set logscale xy 2
set xtics (1, 16, 64, 512, 4096)
set xrange [0.8:5000]
set grid
set key outside right top
plot %s
""" % (os.path.join(directory, "bench-blocks.png"), ", ".join(plot)))
        data = os.path.join(tmp, "instances")
        with open(data, "w") as f:
            for n in sorted(many, key=int):
                f.write("%s %f %f\n" % (n, statistics.median(counter(many, n, "Floor ns")),
                                        statistics.median(counter(many, n, "FourPoleSine ns"))))
        gnuplot("""set terminal pngcairo size 1000,500 font ",11"
set output '%s'
set title 'Many instances taken in turn, a block of 64 samples to each'
set xlabel 'instances'
set ylabel 'ns per sample (median of the repetitions)'
set logscale x 2
set yrange [0:*]
set grid
set key top left
plot '%s' using 1:2 with linespoints lw 2 title 'floor', \\
     '%s' using 1:3 with linespoints lw 2 title 'library, default program'
""" % (os.path.join(directory, "bench-instances.png"), data, data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--into")
    parser.add_argument("--plots", default="docs")
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--min-time", default="0.3")
    options = parser.parse_args()

    # The repetitions of all cases in random order: a stretch of heavy load from elsewhere
    # then costs each case a few of its repetitions rather than all of them.
    repeat = ["--benchmark_repetitions=%d" % options.repetitions,
              "--benchmark_min_time=" + options.min_time,
              "--benchmark_enable_random_interleaving=true"]
    measured = run_bench(options.build,
                         ["--benchmark_filter=^(SideBySide|Editions|Peers|Instances|Footprint)/"] +
                         repeat)
    controls = run_bench(options.build, [
        "--benchmark_filter=^(SetParameter|ProgramSwitch|ParameterDisplay|CreateAndClose)",
        "--benchmark_repetitions=3", "--benchmark_min_time=0.05",
        "--benchmark_report_aggregates_only=true"])
    side = runs_of(measured, "SideBySide")
    editions = runs_of(measured, "Editions")
    peers = runs_of(measured, "Peers")
    many = runs_of(measured, "Instances")
    foot = runs_of(measured, "Footprint")

    out = ["%d repetitions of every case, each at least %s s, the repetitions of all cases in "
           "random order; all contenders of a case take turns in the same process.\n" %
           (options.repetitions, options.min_time)]
    targets_table(side, out)
    for entry in ("processReplacing", "process"):
        processing_tables(side, out, entry)
    editions_tables(editions, out)
    peers_tables(peers, out)
    instances_table(many, out)
    footprint_table(foot, out)
    control_table(controls, out)
    text = "\n".join(out)
    plots(side, editions, many, options.plots)

    if options.into:
        with open(options.into) as f:
            document = f.read()
        if BEGIN not in document or END not in document:
            sys.exit("report.py: %s has no marker lines" % options.into)
        head, rest = document.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(options.into, "w") as f:
            f.write(head + BEGIN + "\n\n" + text + "\n" + END + tail)
        print("report.py: tables in %s, plots in %s" % (options.into, options.plots))
    else:
        print(text)


if __name__ == "__main__":
    main()
