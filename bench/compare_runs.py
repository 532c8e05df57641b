#!/usr/bin/python3
"""Compares two sets of Google Benchmark JSON results (before and after).

    compare_runs.py BEFORE AFTER [--threshold 10]

BEFORE and AFTER are JSON files of --benchmark_format=json (or
--benchmark_out) or folders of them. Prints, as Markdown tables:
  - every case whose time changed by more than the threshold (percent): for
    the side-by-side cases our median (sdk_ms) with the peer's (ref_ms)
    and the ratio's change beside it, so that a change the peer shares
    reads as the machine's;
    for the others the real time of an iteration;
  - every side-by-side case (counter "ratio", ours over the peer): ratios
    and pages faulted a call, before and after;
  - cases that failed or ran on one side only.
"""

import argparse
import json
import os
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(path):
    """Name -> benchmark entry of every JSON file at path."""
    files = [path]
    if os.path.isdir(path):
        files = sorted(
            os.path.join(path, f) for f in os.listdir(path) if f.endswith(".json")
        )
    cases = {}
    for name in files:
        with open(name) as f:
            text = f.read()
        # A case's own prints may come before or after the JSON on stdout.
        start = text.find("{")
        try:
            results, _ = json.JSONDecoder().raw_decode(text[max(start, 0):])
        except ValueError:
            print("%s: no complete results, left out" % name, file=sys.stderr)
            continue
        for entry in results.get("benchmarks", []):
            if entry.get("run_type", "iteration") != "iteration":
                continue
            cases[entry["name"]] = entry
    return cases


def time_ms(entry):
    return entry.get("real_time", 0.0) * TO_MS[entry.get("time_unit", "ns")]


def ours_ms(entry):
    """Our time: the side-by-side cases' median, else an iteration's."""
    return entry["sdk_ms"] if "sdk_ms" in entry else time_ms(entry)


def change(before, after):
    return (after / before - 1.0) * 100.0 if before > 0 else float("inf")


def fmt(value, digits=3):
    if value is None:
        return "-"
    if abs(value) >= 1000:
        return "%.0f" % value
    return "%.*g" % (digits, value)


def failed(entry):
    return entry.get("error_occurred", False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--threshold", type=float, default=10.0)
    args = parser.parse_args()
    before, after = load(args.before), load(args.after)
    both = [n for n in after if n in before and not failed(before[n]) and not failed(after[n])]

    print("## Cases whose time changed by more than %g %%\n" % args.threshold)
    print("| case | ours before ms | ours after ms | change | peer before ms | peer after ms | peer change | ratio change |")
    print("|---|---|---|---|---|---|---|---|")
    changed = 0
    for name in both:
        b, a = before[name], after[name]
        d = change(ours_ms(b), ours_ms(a))
        if abs(d) <= args.threshold:
            continue
        changed += 1
        peer = ("ref_ms" in b and "ref_ms" in a)
        ratio = "ratio" in b and "ratio" in a
        print(
            "| %s | %s | %s | %+.1f %% | %s | %s | %s | %s |"
            % (
                name,
                fmt(ours_ms(b)),
                fmt(ours_ms(a)),
                d,
                fmt(b["ref_ms"]) if peer else "-",
                fmt(a["ref_ms"]) if peer else "-",
                "%+.1f %%" % change(b["ref_ms"], a["ref_ms"]) if peer else "-",
                "%+.1f %%" % change(b["ratio"], a["ratio"]) if ratio else "-",
            )
        )
    print("\n%d of %d cases changed.\n" % (changed, len(both)))

    print("## Side-by-side cases (ratio = ours / peer)\n")
    print("| case | ratio before | ratio after | ratio_min before | ratio_min after | faults a call before (ours/peer) | after (ours/peer) |")
    print("|---|---|---|---|---|---|---|")
    for name in both:
        b, a = before[name], after[name]
        if "ratio" not in a and "ratio" not in b:
            continue
        faults = lambda e: "%s / %s" % (fmt(e.get("sdk_faults")), fmt(e.get("ref_faults")))
        print(
            "| %s | %s | %s | %s | %s | %s | %s |"
            % (
                name,
                fmt(b.get("ratio")),
                fmt(a.get("ratio")),
                fmt(b.get("ratio_min")),
                fmt(a.get("ratio_min")),
                faults(b),
                faults(a),
            )
        )

    odd = [n for n in sorted(set(before) | set(after)) if n not in both]
    if odd:
        print("\n## Cases failed or run on one side only\n")
        for name in odd:
            state = []
            for label, cases in (("before", before), ("after", after)):
                if name not in cases:
                    state.append(label + ": absent")
                elif failed(cases[name]):
                    state.append(label + ": " + cases[name].get("error_message", "failed"))
            print("- %s (%s)" % (name, "; ".join(state)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
