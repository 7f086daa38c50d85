#!/usr/bin/env python3
"""Checks that no layer of the library includes a layer it does not link.

The layers are the libraries that the CMakeLists.txt files under src-lib/
declare with mcs_add_library (a layer's files are those of its folder, not of
the folders of other layers below it); what a layer may include is itself
and the mcs_* libraries its target_link_libraries names. Every quoted
#include of a layer's sources and headers is resolved as the compiler does
(beside the including file, then from src-lib/) and must land in an allowed
layer. Includes that resolve to no file of the tree (generated headers) are
left alone.
    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ADD = re.compile(r"mcs_add_library\(\s*(mcs_\w+)")
LINKS = re.compile(r"target_link_libraries\(\s*(mcs_\w+)([^)]*)\)", re.S)


def layers_of(lib):
    """{name: folder}, {name: set of linked layer names}"""
    folders, links = {}, {}
    for cmake in sorted(lib.rglob("CMakeLists.txt")):
        text = cmake.read_text()
        for name in ADD.findall(text):
            folders[name] = cmake.parent
            links.setdefault(name, set())
        for name, body in LINKS.findall(text):
            links.setdefault(name, set()).update(re.findall(r"\b(mcs_\w+)\b", body))
    return folders, links


def layer_of(path, folders):
    """The layer whose folder holds `path` most closely."""
    best = None
    for name, folder in folders.items():
        if folder == path.parent or folder in path.parents:
            if best is None or len(folder.parts) > len(folders[best].parts):
                best = name
    return best


def main(source):
    root = pathlib.Path(source).resolve()
    lib = root / "src-lib"
    folders, links = layers_of(lib)
    problems = []
    for path in sorted(p for p in lib.rglob("*") if p.suffix in (".h", ".hpp", ".cpp")):
        own = layer_of(path, folders)
        if own is None:
            continue
        allowed = {own} | links.get(own, set())
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            for candidate in (path.parent / m.group(1), lib / m.group(1)):
                if candidate.exists():
                    target = layer_of(candidate.resolve(), folders)
                    if target is not None and target not in allowed:
                        problems.append(f"{path.relative_to(root)}:{number}: {own} includes {m.group(1)} of "
                                        f"{target}, which it does not link (it links: "
                                        f"{', '.join(sorted(links.get(own, ()))) or 'nothing'})")
                    break
    if not folders:
        problems.append("no layer found under src-lib/")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
