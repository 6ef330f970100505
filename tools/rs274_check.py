#!/usr/bin/env python3
"""Runs golden NC programs through a real RS274/NGC interpreter and checks its moves.

For each FILE.nc (given, or every *.nc in the given folders) the interpreter runs in batch
mode with a scratch HOME, a tool table (tools 1-99) and an empty parameter file. The run
fails on any error the interpreter reports. Its STRAIGHT_TRAVERSE, STRAIGHT_FEED and
ARC_FEED calls must then match FILE.nc.moves, the end points of the tool path's motions
in program units:

    units inch|mm
    [resolution R]                       (default 0.0001 inch, 0.001 mm)
    rapid X Y Z | feed X Y Z             ('*' for an axis the motion leaves alone)
    arc X Y Z CX CY CZ ROT               (ROT +1 counter-clockwise seen from the positive
                                          end of the plane's normal axis, -1 clockwise)

A motion that does not move from the previous point may be left out of the program; a
rapid may be split into a Z move and an XY move. Coordinates match within half the
resolution. Exit status 0 when every file passes.

Usage: rs274_check.py [--rs274 PATH] FILE.nc|FOLDER ...
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALL = re.compile(r"\b(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED|SELECT_PLANE|USE_LENGTH_UNITS)"
                  r"\(([^)]*)\)")
# ARC_FEED's first and second axes, and the axis along the normal, per plane.
PLANE_AXES = {"XY": (0, 1, 2), "XZ": (2, 0, 1), "YZ": (1, 2, 0)}


class CheckError(Exception):
    pass


def find_rs274(given):
    if given:
        return given
    for cand in (shutil.which("rs274"), "/usr/bin/rs274"):
        if cand and os.access(cand, os.X_OK):
            return cand
    raise CheckError("rs274 not found (install linuxcnc-uspace)")


def run_interpreter(rs274, nc_path, scratch):
    tools = os.path.join(scratch, "tools.tbl")
    with open(tools, "w") as f:
        for n in range(1, 100):
            f.write("T%d P%d Z0 D0.25 ;tool %d\n" % (n, n, n))
    var = os.path.join(scratch, "params.var")
    open(var, "w").close()
    env = dict(os.environ, HOME=scratch)
    proc = subprocess.run([rs274, "-g", "-t", tools, "-v", var, nc_path],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env=env, cwd=scratch, timeout=60)
    noise = [l for l in proc.stderr.splitlines() if l.strip() and l.strip() != "executing"]
    if proc.returncode != 0 or noise:
        msg = "\n".join(noise) or proc.stdout.strip().splitlines()[-1:]
        raise CheckError("interpreter error (exit %d): %s" % (proc.returncode, msg))
    return proc.stdout


def interpreter_moves(output):
    """The motions the interpreter made: (kind, end xyz, centre xyz or None, rotation)."""
    plane, units, moves = "XY", None, []
    for m in CALL.finditer(output):
        name, args = m.group(1), m.group(2)
        if name == "SELECT_PLANE":
            plane = args.replace("CANON_PLANE_", "").strip()
            continue
        if name == "USE_LENGTH_UNITS":
            if not moves:
                units = "inch" if "INCHES" in args else "mm"
            continue
        v = [float(x) for x in args.split(",")]
        if name == "ARC_FEED":
            first, second, normal = PLANE_AXES[plane]
            end, centre = [0.0] * 3, [None] * 3
            end[first], end[second], end[normal] = v[0], v[1], v[5]
            centre[first], centre[second] = v[2], v[3]
            moves.append(("arc", end, centre, 1 if v[4] > 0 else -1))
        else:
            kind = "rapid" if name == "STRAIGHT_TRAVERSE" else "feed"
            moves.append((kind, v[0:3], None, 0))
    return units, moves


def read_expected(path):
    units, res, moves = None, None, []
    with open(path) as f:
        for n, line in enumerate(f, 1):
            w = line.split()
            if not w:
                continue
            if w[0] == "units":
                units = w[1]
            elif w[0] == "resolution":
                res = float(w[1])
            elif w[0] in ("rapid", "feed") and len(w) == 4:
                moves.append((w[0], [None if x == "*" else float(x) for x in w[1:4]], None, 0))
            elif w[0] == "arc" and len(w) == 8:
                moves.append(("arc", [float(x) for x in w[1:4]],
                              [float(x) for x in w[4:7]], int(w[7])))
            else:
                raise CheckError("%s:%d: unreadable line: %s" % (path, n, line.strip()))
    if units not in ("inch", "mm"):
        raise CheckError("%s: no units line" % path)
    if res is None:
        res = 0.0001 if units == "inch" else 0.001
    return units, res, moves


def check_moves(expected, actual, tol):
    def near(a, b):
        return b is None or abs(a - b) <= tol

    def at(p, want):
        return all(near(p[k], want[k]) for k in range(3))

    pos = [0.0, 0.0, 0.0]
    i = 0
    for n, (kind, want, centre, rot) in enumerate(expected, 1):
        where = "expected move %d (%s %s)" % (n, kind, want)
        if at(pos, want) and not (kind == "arc" and i < len(actual) and actual[i][0] == "arc"
                                  and at(actual[i][1], want)):
            # Not a move: the program may leave it out or write it in place.
            if i < len(actual) and actual[i][0] == kind and at(actual[i][1], pos):
                i += 1
            continue
        if kind == "rapid" and i + 1 < len(actual) and actual[i][0] == "rapid" \
                and not at(actual[i][1], want) and near(actual[i][1][0], pos[0]) \
                and near(actual[i][1][1], pos[1]) and near(actual[i][1][2], want[2]):
            pos = actual[i][1]  # the Z part of a split rapid
            i += 1
        if i >= len(actual):
            raise CheckError("%s: the program ends first" % where)
        akind, aend, acentre, arot = actual[i]
        if akind != kind:
            raise CheckError("%s: interpreter made %s to %s" % (where, akind, aend))
        if not at(aend, want):
            raise CheckError("%s: interpreter ended at %s" % (where, aend))
        if kind == "arc":
            for k in range(3):
                if acentre[k] is not None and not near(acentre[k], centre[k]):
                    raise CheckError("%s: centre %s, want %s" % (where, acentre, centre))
            if arot != rot:
                raise CheckError("%s: turns %+d, want %+d" % (where, arot, rot))
        pos = aend
        i += 1
    rest = [m for m in actual[i:] if not at(m[1], pos)]
    if rest:
        raise CheckError("interpreter moves beyond the expected ones: %s" % (rest[0],))


def check_file(rs274, nc_path):
    units, res, expected = read_expected(nc_path + ".moves")
    scratch = tempfile.mkdtemp(prefix="rs274_check.")
    try:
        output = run_interpreter(rs274, os.path.abspath(nc_path), scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    got_units, actual = interpreter_moves(output)
    if got_units != units:
        raise CheckError("program units %s, expected %s" % (got_units, units))
    if not expected:
        raise CheckError("no expected moves")
    check_moves(expected, actual, res / 2 + 1e-7)
    return len(actual)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rs274", help="path of the interpreter")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    files = []
    for p in args.paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, f) for f in os.listdir(p) if f.endswith(".nc"))
        else:
            files.append(p)
    if not files:
        print("no NC files given")
        return 1
    try:
        rs274 = find_rs274(args.rs274)
    except CheckError as e:
        print(e)
        return 1
    failed = 0
    for f in files:
        try:
            n = check_file(rs274, f)
            print("ok   %s (%d moves)" % (f, n))
        except (CheckError, OSError, ValueError, subprocess.TimeoutExpired) as e:
            failed += 1
            print("FAIL %s: %s" % (f, e))
    print("%d passed, %d failed" % (len(files) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
