#!/usr/bin/env python3
"""Lists every include from a library's folder into the folder of a library it does not link.

Usage: tools/layer_includes.py BUILD_DIR

Reads the link graph that `cmake --graphviz=BUILD_DIR/layers.dot` writes and the header
dependencies that `ninja -t deps` records, and exits 1 when a source of one library includes a
header from the folder of a library outside its link closure (a wrong-way include).
"""
import collections
import re
import subprocess
import sys

build = sys.argv[1]
dot = open(build + "/layers.dot", encoding="utf-8").read()
names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', dot))
edges = collections.defaultdict(set)
for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', dot):
    edges[names[a]].add(names[b])
libraries = set(names.values())


def closure(target):
    seen, stack = set(), [target]
    while stack:
        for dep in edges.get(stack.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


deps = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                      check=True).stdout

# The objects of `qv_x_alone` are the sources of qv_x parsed on their own (the include check).
def library_of_object(name):
    return name[: -len("_alone")] if name.endswith("_alone") else name


# Each library's folder, from where its objects are built: a header belongs to the library of the
# deepest folder that holds it (src/utilities/terrain before src/utilities).
folders = {}
for m in re.finditer(r"^(src/\S*?)CMakeFiles/(qv_\w+)\.dir/", deps, re.M):
    folders.setdefault(m.group(1), library_of_object(m.group(2)))


def library_of_header(path):
    i = path.find("src/")
    if i < 0:
        return None
    rel = path[i:]
    best = None
    for folder, library in folders.items():
        if rel.startswith(folder) and (best is None or len(folder) > len(best[0])):
            best = (folder, library)
    return best[1] if best else None


wrong = collections.Counter()
lib = None
closures = {}
for line in deps.splitlines():
    m = re.match(r"^(\S+\.o): #deps", line)
    if m:
        lm = re.match(r"src/\S*CMakeFiles/(qv_\w+)\.dir/", m.group(1))
        lib = library_of_object(lm.group(1)) if lm else None
        continue
    if lib is None or not line.startswith("    "):
        continue
    header = line.strip()
    target = library_of_header(header)
    if target is None or target == lib or target not in libraries:
        continue
    if lib not in closures:
        closures[lib] = closure(lib)
    if target not in closures[lib]:
        wrong[(lib, target, header.split("src/", 1)[-1])] += 1

for (lib, target, header), n in sorted(wrong.items()):
    print(f"{lib} includes {header} of {target}, which it does not link ({n} objects)")
sys.exit(1 if wrong else 0)
