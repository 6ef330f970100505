#!/usr/bin/env python3
"""Fails when a library folder includes a higher one, links one in its CMake DEPENDS, or a Qt
header appears outside the folders that may use the toolkit.

Libraries depend one way: geometry, then machining and dxf, then document, then ui;
platform (plain C++) serves resources, machining, dxf, document and ui. Only platform/qt/
and ui/qt/ (and their tests) include Qt; ui/view, ui/dialogs and ui/app are plain C++.
An include of ours is "folder/file.h" or <folder/file.h> (every library exports the project
root, so both compile); a bare "file.h" is resolved beside the including file, as is one
starting with ".". Paths are normalised ("a/../b") before they are judged.

Usage: check_layering.py [ROOT]     (default: the project folder above tools/)
       check_layering.py --self-test (plants each kind of fault in a scratch tree)
"""
import os
import posixpath
import re
import sys
import tempfile

LOWER_UI = {"document", "machining", "dxf", "geometry", "platform", "resources"}
# Folder -> the folders of ours it may include and link (itself included).
ALLOWED = {
    "geometry": {"geometry"},
    "resources": {"resources", "platform"},
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt"},
    "machining": {"machining", "geometry", "platform"},
    "dxf": {"dxf", "geometry", "platform"},
    "document": {"document", "machining", "dxf", "geometry", "platform", "resources"},
    "ui/view": {"ui/view"} | LOWER_UI,
    "ui/dialogs": {"ui/dialogs", "ui/view"} | LOWER_UI,
    "ui/app": {"ui/app", "ui/dialogs", "ui/view"} | LOWER_UI,
    "ui/qt": {"ui/qt", "ui/app", "ui/dialogs", "ui/view", "platform/qt"} | LOWER_UI,
    "ui": {"ui", "ui/qt", "ui/app", "ui/dialogs", "ui/view", "platform/qt"} | LOWER_UI,
}
# The library target each folder's CMakeLists.txt builds (mc_subsystem's first argument).
TARGETS = {
    "geometry": "geometry", "resources": "resources", "platform": "platform",
    "platform_qt": "platform/qt", "machining": "machining", "dxf": "dxf",
    "document": "document", "ui_view": "ui/view", "ui_dialogs": "ui/dialogs",
    "ui_app": "ui/app", "ui_qt": "ui/qt",
}
# Our top folders: an include whose first component is one of them is ours.
OURS = {"geometry", "resources", "platform", "machining", "dxf", "document", "ui", "tests",
        "bench", "fuzz"}
# The Qt folders and their tests (tests/platform_qt, tests/ui_qt, tests/ui_view, the Qt test
# app header), the view's benchmark, whose floor draws with QPainter, and the start-up
# benchmark, which starts the main window. The rest of ui/
# (view, dialogs, app) is plain C++.
QT_FOLDERS = ("platform/qt", "ui/qt", "tests/platform_qt", "tests/ui_qt", "tests/ui_view",
              "tests/qt_test_app.h", "bench/view.cpp", "bench/startup.cpp")
QT_LIBRARIES = ("platform/qt", "ui/qt")
SCANNED = ("geometry", "resources", "platform", "machining", "dxf", "document", "ui", "tests",
           "bench", "fuzz")
SOURCE = re.compile(r"\.(h|hh|hpp|c|cc|cpp|cxx)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# QtCore/..., <QtWidgets> (a module header), <QString>, <qstring.h>, <qtcore-config.h>.
QT_HEADER = re.compile(r"^(Qt[A-Z][A-Za-z]*(/.*)?|Q[A-Z][A-Za-z0-9]*(\.h)?|q[a-z0-9_-]*\.h)$")
SUBSYSTEM = re.compile(r"mc_subsystem\s*\(([^)]*)\)", re.S)


def layer_of(rel):
    """The library folder a project path belongs to (the longest match), or None."""
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if rel == layer or rel.startswith(layer + "/"):
            return layer
    return None


def in_folders(rel, folders):
    return any(rel == f or rel.startswith(f + "/") for f in folders)


def resolve(root, path, kind, target):
    """The project-relative path an include names, or None when it is not ours."""
    target = target.strip().replace("\\", "/")
    norm = posixpath.normpath(target)
    first = norm.split("/")[0]
    if first in OURS and "/" in norm:
        return norm
    if target.startswith(".") or kind == '"':
        beside = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(path), target)),
                                 root).replace(os.sep, "/")
        if not beside.startswith("../") and (target.startswith(".")
                                             or os.path.exists(os.path.join(root, beside))):
            return beside
    return None


def check_includes(root, rel, path, problems):
    layer = layer_of(rel)
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, target = m.group(1), m.group(2)
            where = "%s:%d" % (rel, number)
            ours = resolve(root, path, kind, target)
            if ours is None and QT_HEADER.match(target.strip()):
                if not in_folders(rel, QT_FOLDERS):
                    problems.append("%s: Qt header <%s> outside platform/qt/ and ui/qt/"
                                    % (where, target))
                continue
            if ours is None or layer is None:
                continue
            used = layer_of(ours)
            if used is not None and used not in ALLOWED[layer]:
                problems.append("%s: %s includes %s%s%s of %s, a layer it may not use"
                                % (where, layer, kind, target, ">" if kind == "<" else '"',
                                   used))


def check_cmake(root, problems):
    """Each library's DEPENDS against the allowed table; Qt only for the Qt libraries."""
    for folder in sorted(ALLOWED):
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in SUBSYSTEM.finditer(text):
            words = m.group(1).split()
            deps = words[words.index("DEPENDS") + 1:] if "DEPENDS" in words else []
            where = "%s/CMakeLists.txt" % folder
            for dep in deps:
                if dep.startswith("Qt"):
                    if folder not in QT_LIBRARIES:
                        problems.append("%s: %s links %s outside platform/qt/ and ui/qt/"
                                        % (where, folder, dep))
                elif dep in TARGETS and TARGETS[dep] not in ALLOWED[folder]:
                    problems.append("%s: %s depends on %s (%s), a layer it may not use"
                                    % (where, folder, dep, TARGETS[dep]))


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
                check_includes(root, rel, path, problems)
    check_cmake(root, problems)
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
        # The angle form of our own folders.
        "geometry/n.cpp": "#include <document/entity_store.h>\n",
        "machining/o.h": "#  include < ui/view/viewport.h >\n",
        # Qt's module headers and its lower-case headers.
        "document/p.cpp": "#include <QtWidgets>\n",
        "dxf/q.cpp": "#include <QtCore>\n",
        "platform/r.cpp": "#include <qstring.h>\n",
        "ui/view/s.cpp": '#include "qwidget.h"\n',
        # A path through "..".
        "geometry/t.cpp": '#include "geometry/../document/entity_store.h"\n',
        "dxf/u.cpp": "#include <dxf/../document/chain.h>\n",
        # The view is plain: neither Qt nor the Qt platform.
        "ui/view/v.cpp": '#include "platform/qt/qt_canvas.h"\n',
        "ui/view/w.cpp": "#include <QPainter>\n",
        "ui/dialogs/x.cpp": '#include "ui/qt/cam_view_widget.h"\n',
        "ui/view/y.cpp": '#include "ui/dialogs/base_dialog.h"\n',
        # CMake DEPENDS against the table.
        "geometry/CMakeLists.txt": "mc_subsystem(geometry DEPENDS platform)\n",
        "dxf/CMakeLists.txt": "# dxf\nmc_subsystem(dxf\n  DEPENDS geometry document)\n",
        "ui/view/CMakeLists.txt": "mc_subsystem(ui_view DEPENDS document platform_qt)\n",
        "ui/app/CMakeLists.txt": "mc_subsystem(ui_app DEPENDS document Qt6::Core)\n",
    }
    clean = {
        "geometry/ok.cpp": '#include "geometry/dml.h"\n#include "arc2.h"\n#include <cmath>\n',
        "geometry/arc2.h": "#include <queue>\n",
        "machining/ok.cpp": '#include "geometry/dml.h"\n#include <platform/atomic_file.h>\n',
        "document/ok.cpp": '#include "dxf/dxf_file.h"\n#include "machining/post.h"\n'
                           '#include "quenvar_doc.h"\n#include "../document/chain.h"\n',
        "document/quenvar_doc.h": "#include <queue>\n#include <sys/stat.h>\n",
        "platform/qt/ok.cpp": '#include <QFile>\n#include "platform/atomic_file.h"\n'
                              "#include <QtWidgets>\n#include <qstring.h>\n",
        "resources/ok.cpp": '#include "platform/dialog_template.h"\n',
        "ui/qt/ok.cpp": '#include <QDialog>\n#include "ui/dialogs/base_dialog.h"\n'
                        '#include "ui/view/viewport.h"\n#include "platform/qt/qt_canvas.h"\n',
        "ui/view/ok.cpp": '#include "document/entity_store.h"\n#include "platform/canvas.h"\n',
        "ui/app/ok.cpp": '#include "ui/dialogs/base_dialog.h"\n#include "ui/view/viewport.h"\n',
        "ui/dialogs/ok.cpp": '#include "ui/view/quenvar_view.h"\n',
        "tests/geometry/ok.cpp": '#include "machining/post.h"\n',
        "tests/platform_qt/ok.cpp": "#include <QWidget>\n",
        "tests/qt_test_app.h": "#include <QApplication>\n",
        "machining/CMakeLists.txt": "mc_subsystem(machining DEPENDS geometry platform)\n",
        "platform/qt/CMakeLists.txt": "mc_subsystem(platform_qt DEPENDS platform Qt6::Widgets)\n",
        "ui/qt/CMakeLists.txt": "mc_subsystem(ui_qt DEPENDS ui_app ui_view platform_qt "
                                "Qt6::Widgets)\n",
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
