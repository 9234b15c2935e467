#!/usr/bin/env python3
"""Runs lcdsim (its command line after --) with --out DIR and checks how the run went: the
console byte for byte against a file, report.json's end, program name and simulated time, the exit code, and
patterns standard error must show. Every failed check is printed; the exit status is 1 if any
failed."""

import argparse
import json
import os
import re
import subprocess
import sys


def first_difference(got: bytes, want: bytes) -> str:
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    line = want.count(b"\n", 0, at) + 1
    return (f"they differ at byte {at} (line {line} of the expected): expected "
            f"{want[at:at + 40]!r}, got {got[at:at + 40]!r} ({len(want)} bytes expected, "
            f"{len(got)} got)")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="lcdsim's --out folder")
    parser.add_argument("--console", help="file holding the console's exact bytes")
    parser.add_argument("--end", help="report.json's end")
    parser.add_argument("--firmware", help="report.json's firmware (the binary's program name)")
    parser.add_argument("--exit", type=int, default=0, help="lcdsim's exit code")
    parser.add_argument("--stderr", action="append", default=[],
                        help="a pattern standard error must show; may repeat")
    parser.add_argument("--time", nargs=2, type=float, metavar=("LO", "HI"),
                        help="report.json's sim_time_s within [LO, HI]")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no lcdsim command after --")

    command = command + ["--out", args.out]
    print("running:", " ".join(command))
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    stderr = run.stderr.decode(errors="replace")
    sys.stdout.write(stderr)
    failures = []

    if run.returncode != args.exit:
        failures.append(f"exit code {run.returncode}, expected {args.exit}")
    report = {}
    try:
        with open(os.path.join(args.out, "report.json"), encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        failures.append(f"no readable report.json: {e}")
    if report and args.end is not None and report.get("end") != args.end:
        failures.append(f"end {report.get('end')!r}, expected {args.end!r}")
    if report and args.firmware is not None and report.get("firmware") != args.firmware:
        failures.append(f"firmware {report.get('firmware')!r}, expected {args.firmware!r}")
    if report and args.time is not None:
        t = report.get("sim_time_s")
        if not isinstance(t, (int, float)) or not args.time[0] <= t <= args.time[1]:
            failures.append(f"sim_time_s {t}, expected {args.time[0]} to {args.time[1]}")
    if args.console is not None:
        with open(args.console, "rb") as f:
            want = f.read()
        if run.stdout != want:
            failures.append("console: " + first_difference(run.stdout, want))
    for pattern in args.stderr:
        if not re.search(pattern, stderr):
            failures.append(f"standard error does not show /{pattern}/")

    for failure in failures:
        print("FAILED:", failure)
    if failures:
        print("console was:", run.stdout.decode(errors="replace"), sep="\n")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
