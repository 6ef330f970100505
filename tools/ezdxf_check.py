#!/usr/bin/env python3
"""Reads a DXF drawing with ezdxf and checks it against a JSON expectation.

Usage: ezdxf_check.py DRAWING.dxf EXPECT.json   check, exit 0 when everything matches
       ezdxf_check.py DRAWING.dxf               print layers, counts and entities

The expectation (written by the export test):
  {"tol": 1e-6,
   "layers": {"NAME": dxf_colour, ...},       every layer that must be in the table
   "counts": {"LINE": n, ...},                model-space entities by type, exactly
   "entities": [ {...}, ... ]}                model-space entities in file order
An entity holds "type", "layer" and optionally "color" (absent: no colour group, i.e.
BYLAYER), and by type: LINE "start" "end"; CIRCLE "center" "radius"; ARC "center"
"radius" "start_angle" "end_angle" (degrees); POINT "location"; POLYLINE "closed" and
"points" ([x, y, z] in world coordinates) with optional "bulges".
"""
import json
import math
import sys

import ezdxf


def wcs_points(e):
    """World points of a POLYLINE's vertices."""
    if e.is_2d_polyline:
        ocs = e.ocs()
        elev = e.dxf.elevation.z if e.dxf.hasattr("elevation") else 0.0
        pts = []
        for v in e.vertices:
            p = v.dxf.location
            pts.append(tuple(ocs.to_wcs((p.x, p.y, elev))))
        return pts
    return [tuple(v.dxf.location) for v in e.vertices]


def describe(e):
    t = e.dxftype()
    d = {"type": t, "layer": e.dxf.layer}
    if e.dxf.hasattr("color") and e.dxf.color != 256:
        d["color"] = e.dxf.color
    if t == "LINE":
        d["start"] = list(e.dxf.start)
        d["end"] = list(e.dxf.end)
    elif t in ("CIRCLE", "ARC"):
        d["center"] = list(e.ocs().to_wcs(e.dxf.center))
        d["radius"] = e.dxf.radius
        d["extrusion"] = list(e.dxf.extrusion)
        if t == "ARC":
            d["start_angle"] = e.dxf.start_angle
            d["end_angle"] = e.dxf.end_angle
    elif t == "POINT":
        d["location"] = list(e.dxf.location)
    elif t == "POLYLINE":
        d["closed"] = bool(e.is_closed)
        d["points"] = [list(p) for p in wcs_points(e)]
        d["bulges"] = [v.dxf.bulge for v in e.vertices]
    return d


def close(a, b, tol):
    return abs(a - b) <= tol * max(1.0, abs(a), abs(b))


def close_pt(a, b, tol):
    return len(a) == len(b) and all(close(x, y, tol) for x, y in zip(a, b))


def angle_close(a, b, tol):
    d = (a - b) % 360.0
    return min(d, 360.0 - d) <= tol * 360.0


def check_entity(i, got, want, tol, errors):
    where = "entity %d (%s)" % (i, want.get("type"))
    if got["type"] != want["type"]:
        errors.append("%s: type %s" % (where, got["type"]))
        return
    if got["layer"] != want.get("layer", got["layer"]):
        errors.append("%s: layer %r, expected %r" % (where, got["layer"], want["layer"]))
    if got.get("color") != want.get("color"):
        errors.append("%s: colour %r, expected %r" % (where, got.get("color"), want.get("color")))
    for key in ("start", "end", "center", "location"):
        if key in want and not close_pt(got[key], want[key], tol):
            errors.append("%s: %s %r, expected %r" % (where, key, got[key], want[key]))
    if "radius" in want and not close(got["radius"], want["radius"], tol):
        errors.append("%s: radius %r, expected %r" % (where, got["radius"], want["radius"]))
    for key in ("start_angle", "end_angle"):
        if key in want:
            # An arc may be written clockwise about a reversed extrusion; compare in world terms.
            g = got[key]
            if got.get("extrusion", [0, 0, 1])[2] < 0:
                g = 180.0 - got["end_angle" if key == "start_angle" else "start_angle"]
            if not angle_close(g, want[key], tol):
                errors.append("%s: %s %r, expected %r" % (where, key, g, want[key]))
    if "closed" in want and got["closed"] != want["closed"]:
        errors.append("%s: closed %r, expected %r" % (where, got["closed"], want["closed"]))
    if "points" in want:
        gp, wp = got["points"], want["points"]
        if len(gp) != len(wp) or not all(close_pt(a, b, tol) for a, b in zip(gp, wp)):
            errors.append("%s: points %r, expected %r" % (where, gp, wp))
    if "bulges" in want:
        gb, wb = got["bulges"], want["bulges"]
        if len(gb) != len(wb) or not all(close(a, b, tol) for a, b in zip(gb, wb)):
            errors.append("%s: bulges %r, expected %r" % (where, gb, wb))


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    doc = ezdxf.readfile(argv[1])
    layers = {l.dxf.name: l.dxf.color for l in doc.layers}
    entities = [describe(e) for e in doc.modelspace()]
    counts = {}
    for e in entities:
        counts[e["type"]] = counts.get(e["type"], 0) + 1
    if len(argv) == 2:
        print(json.dumps({"layers": layers, "counts": counts, "entities": entities}, indent=1))
        return 0

    with open(argv[2]) as f:
        want = json.load(f)
    tol = want.get("tol", 1e-6)
    errors = []
    for name, colour in want.get("layers", {}).items():
        if name not in layers:
            errors.append("layer %r missing (have %r)" % (name, sorted(layers)))
        elif layers[name] != colour:
            errors.append("layer %r colour %r, expected %r" % (name, layers[name], colour))
    if "counts" in want and counts != want["counts"]:
        errors.append("counts %r, expected %r" % (counts, want["counts"]))
    wents = want.get("entities", [])
    if len(wents) != len(entities):
        errors.append("%d entities, expected %d" % (len(entities), len(wents)))
    for i, (g, w) in enumerate(zip(entities, wents)):
        check_entity(i, g, w, tol, errors)
    for e in errors:
        print("ezdxf_check: " + e)
    print("ezdxf_check: %s, %d layers, %d entities, %d problems"
          % (argv[1], len(layers), len(entities), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
