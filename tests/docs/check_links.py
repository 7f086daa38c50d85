#!/usr/bin/env python3
"""Checks the links of the front page and the user guide.

Every relative link of README.md and docs/*.md must name a file of the
checkout, and a link with #anchor a heading of that page (anchors as the
hosting sites make them: lower case, punctuation dropped, blanks as '-').
Every page of docs/ must be reachable from the front page.
    check_links.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(page):
    found = set()
    fenced = False
    for line in page.read_text().splitlines():
        if line.startswith("```"):
            fenced = not fenced
        if fenced or not line.startswith("#"):
            continue
        text = line.lstrip("#").strip().lower()
        slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
        found.add(slug)
    return found


def links(page):
    fenced = False
    for number, line in enumerate(page.read_text().splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
        if fenced or line.startswith("    "):
            continue
        for target in LINK.findall(line):
            yield number, target


def main(source):
    root = pathlib.Path(source).resolve()
    front = root / "README.md"
    pages = [front] + sorted((root / "docs").glob("*.md"))
    problems = []
    edges = {}
    for page in pages:
        edges[page] = set()
        for number, target in links(page):
            if re.match(r"^[a-z]+:", target):
                continue  # a URL or mail address: not checked offline
            path, _, anchor = target.partition("#")
            dest = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(root)}:{number}"
            if not dest.exists():
                problems.append(f"{where}: link to {target}: no such file")
                continue
            if dest.suffix == ".md":
                edges[page].add(dest)
                if anchor and anchor not in anchors(dest):
                    problems.append(f"{where}: link to {target}: no heading '{anchor}' there")
    reached, todo = {front}, [front]
    while todo:
        for dest in edges.get(todo.pop(), ()):
            if dest not in reached:
                reached.add(dest)
                todo.append(dest)
    for page in pages:
        if page not in reached:
            problems.append(f"{page.relative_to(root)}: no link leads to it from README.md")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
