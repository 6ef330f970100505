#!/usr/bin/env python3
"""Fails when a library folder includes a higher one, or a Qt header appears outside the
folders that may use the toolkit.

Libraries depend one way: geometry, then machining and dxf, then document, then ui;
platform (plain C++) serves resources, machining, dxf, document and ui. Only platform/qt/
and ui/qt/ (and their tests) include Qt. An include of ours is "folder/file.h"; a bare "file.h" is
resolved beside the including file, as is one starting with "."

Usage: check_layering.py [ROOT]     (default: the project folder above tools/)
       check_layering.py --self-test (plants each kind of fault in a scratch tree)
"""
import os
import re
import sys
import tempfile

# Folder -> the folders of ours it may include (itself included).
ALLOWED = {
    "geometry": {"geometry"},
    "resources": {"resources", "platform"},
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt"},
    "machining": {"machining", "geometry", "platform"},
    "dxf": {"dxf", "geometry", "platform"},
    "document": {"document", "machining", "dxf", "geometry", "platform", "resources"},
    "ui": {"ui", "document", "machining", "dxf", "geometry", "platform", "platform/qt",
           "resources"},
}
# The Qt folders and their tests (tests/platform_qt, tests/ui_qt, tests/ui_view, the Qt test
# app header), the view's benchmark, whose floor draws with QPainter, and the start-up
# benchmark, which starts the main window. The rest of ui/
# (view, dialogs, app) is plain C++.
QT_FOLDERS = ("platform/qt", "ui/qt", "tests/platform_qt", "tests/ui_qt", "tests/ui_view",
              "tests/qt_test_app.h", "bench/view.cpp", "bench/startup.cpp")
SCANNED = ("geometry", "resources", "platform", "machining", "dxf", "document", "ui", "tests", "bench",
           "fuzz")
SOURCE = re.compile(r"\.(h|hh|hpp|c|cc|cpp|cxx)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z0-9]*(\.h)?$|qt[a-z]*\.h$)")


def layer_of(rel):
    """The layer a project path belongs to ("platform/qt" before "platform"), or None."""
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if rel == layer or rel.startswith(layer + "/"):
            return layer
    return None


def in_qt_folder(rel):
    return any(rel == f or rel.startswith(f + "/") for f in QT_FOLDERS)


def check(root):
    problems = []
    for top in SCANNED:
        base = os.path.join(root, top)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                layer = layer_of(rel)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.group(1), m.group(2)
                        where = "%s:%d" % (rel, number)
                        if QT_HEADER.match(target) and not in_qt_folder(rel):
                            problems.append("%s: Qt header <%s> outside platform/qt/ and ui/qt/"
                                            % (where, target))
                            continue
                        if kind != '"' or layer is None:
                            continue
                        used = layer_of(target) if not target.startswith(".") else None
                        if used is None:
                            used = layer_of(os.path.relpath(
                                os.path.join(os.path.dirname(path), target), root)
                                .replace(os.sep, "/"))
                        if used is not None and used not in ALLOWED[layer]:
                            problems.append("%s: %s includes \"%s\" of %s, a layer it may not use"
                                            % (where, layer, target, used))
    return problems


def self_test():
    """Each planted fault must be found, and the allowed includes must pass."""
    planted = {
        "geometry/a.cpp": '#include "machining/nc_writer.h"\n',
        "geometry/b.h": '#include "platform/atomic_file.h"\n',
        "platform/c.cpp": '#include "geometry/dml.h"\n',
        "machining/d.cpp": '#include "document/entity_store.h"\n',
        "dxf/e.cpp": '#include "machining/post.h"\n',
        "document/f.cpp": '#include "ui/view.h"\n',
        "document/g.cpp": "#include <QString>\n",
        "machining/h.cpp": "#include <QtCore/QFile>\n",
        "tests/machining/j.cpp": "#include <QString>\n",
        "geometry/i.cpp": '#include "../machining/post.h"\n',
        "platform/k.cpp": '#include "resources/ids.h"\n',
        "ui/dialogs/l.cpp": "#include <QDialog>\n",
        "ui/app/m.cpp": "#include <QtCore/QDir>\n",
    }
    clean = {
        "geometry/ok.cpp": '#include "geometry/dml.h"\n#include "arc2.h"\n#include <cmath>\n',
        "machining/ok.cpp": '#include "geometry/dml.h"\n#include "platform/atomic_file.h"\n',
        "document/ok.cpp": '#include "dxf/dxf_file.h"\n#include "machining/post.h"\n',
        "platform/qt/ok.cpp": '#include <QFile>\n#include "platform/atomic_file.h"\n',
        "resources/ok.cpp": '#include "platform/dialog_template.h"\n',
        "ui/qt/ok.cpp": '#include <QDialog>\n#include "ui/dialogs/base_dialog.h"\n',
        "ui/ok.cpp": '#include "document/entity_store.h"\n',
        "tests/geometry/ok.cpp": '#include "machining/post.h"\n',
        "tests/platform_qt/ok.cpp": "#include <QWidget>\n",
        "tests/qt_test_app.h": "#include <QApplication>\n",
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in list(planted.items()) + list(clean.items()):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        found = {p.split(":")[0] for p in check(root)}
    missed = sorted(set(planted) - found)
    wrong = sorted(found - set(planted))
    for m in missed:
        print("self-test: fault not found in " + m)
    for w in wrong:
        print("self-test: allowed include reported in " + w)
    print("layering self-test: " + ("ok" if not missed and not wrong else "FAILED"))
    return 0 if not missed and not wrong else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print("layering: %d problem(s)" % len(problems))
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
