#!/usr/bin/env python3
"""Groups a library's sources into unity batches whose files may share one translation unit.

usage: unity_batches.py SIZE INCLUDE_ROOT CACHE_FILE SOURCE...

Prints one batch a line, its files joined by "|", in the order given. A batch holds at most SIZE
files, and no two of them define the same name at file scope with internal linkage (in an
anonymous namespace, or `static`): such names may repeat from file to file, and in one unit they
would clash. A file that defines a macro stays on its own, so that the macro never reaches
another file. Files are placed first-fit, so a batch is stable while the files before it stay as
they are.

What a file declares and uses is kept in CACHE_FILE by the file's size and time, so that a
configure reads again only the files that changed.

The scan reads declarations that start in the first column, which is where clang-format puts
everything at namespace scope.
"""
import os
import pickle
import re
import sys

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "alignas",
    "noexcept", "static_assert", "operator", "const", "constexpr", "static", "inline",
    "struct", "class", "enum", "union", "using", "typename", "template", "thread_local",
    "volatile", "extern", "explicit", "default", "delete", "requires",
}
TYPE = re.compile(r"^(?:static\s+)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)")
NAMESPACE_OPEN = re.compile(r"^(?:inline\s+)?namespace\b\s*([\w:]*)\s*\{")
USING_NAMESPACE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace\b")
STRING = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def declared_names(line):
    """Names a namespace-scope declaration on one line introduces: types, functions, variables."""
    m = TYPE.match(line)
    if m:
        return {m.group(1)}
    text = STRING.sub('""', line.split("//", 1)[0])
    if re.search(r"\boperator\b", text):
        return set()
    names = set()
    depth = 0
    last = None  # the last plain identifier of the current declarator
    naming = True  # before the declarator's initialiser, parameters or bounds
    for m in re.finditer(r"\w+|::|->|[()\[\]{}<>=;,]", text):
        token = m.group(0)
        if token in "([{<" and token != "<" or token == "<" and depth == 0 and naming:
            if depth == 0 and naming and last:
                names.add(last)
                naming = token == "<"
            depth += 1
            continue
        if token == "<":
            depth += 1
            continue
        if token in ")]}>":
            depth = max(0, depth - 1)
            continue
        if depth:
            continue
        if token == "=" or token == ";" or token == ",":
            if naming and last:
                names.add(last)
            naming = token == ","
            last = None
            continue
        if token == "::":
            last = None
            continue
        if naming and re.match(r"[A-Za-z_]\w*$", token) and token not in KEYWORDS:
            if text[: m.start()].rstrip().endswith("::"):
                last = None
            else:
                last = token
    if naming and last and text.rstrip().endswith(("{", ";", ",", "=")):
        names.add(last)
    return names


INCLUDE = re.compile(r'^#\s*include\s*"([^"]+)"')
ENUMERATOR = re.compile(r"^\s+(\w+)\s*(?:=|,|$)")
IDENTIFIER = re.compile(r"(?<![\w.>:])(?<!->)(?<!::)([A-Za-z_]\w*)")


class Source:
    """What one file declares at namespace scope and which identifiers it uses."""

    def __init__(self, path):
        self.path = path
        self.names = set()  # declared at namespace scope, in the first column
        self.internal = set()  # of those, the ones with internal linkage
        self.includes = []  # project headers named in quotes
        self.macro = False
        self.uses = set()  # identifiers used unqualified
        self.scopes = {""}  # namespaces whose names its unqualified identifiers may find
        self.directives = set()  # namespaces it names in a using-directive
        stack = []  # the namespaces open at a line, "" for an anonymous one
        enum = None  # inside an unscoped enumeration: whether it is internal
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line in text.splitlines():
            m = INCLUDE.match(line)
            if m:
                self.includes.append(m.group(1))
                continue
            if line.startswith(("#define", "#undef")) and not line.split()[1].endswith("_H"):
                self.macro = True
                continue
            if enum is not None:
                if line.startswith("}"):
                    enum = None
                    continue
                m = ENUMERATOR.match(line)
                if m:
                    self.names.add((enum[0], m.group(1)))
                    if enum[1]:
                        self.internal.add((enum[0], m.group(1)))
                continue
            m = NAMESPACE_OPEN.match(line)
            if m:
                stack.append(m.group(1))
                path = "::".join(n for n in stack if n)
                parts = path.split("::")
                self.scopes |= {"::".join(parts[:i]) for i in range(len(parts) + 1)}
                continue
            m = USING_NAMESPACE.match(line)
            if m:
                here = "::".join(n for n in stack if n)
                named = {m.group(1), f"{here}::{m.group(1)}".lstrip(":")}
                self.scopes |= named
                self.directives |= named
                continue
            if NAMESPACE_CLOSE.match(line):
                if stack:
                    stack.pop()
                continue
            if not line[:1].isalpha() and not line.startswith("["):
                continue
            if line.startswith(("template", 'extern "', "namespace", "#")):
                continue
            internal = "" in stack or line.startswith("static ")
            line = line[len("extern "):] if line.startswith("extern ") else line
            if line.startswith("using ") and "=" not in line:
                names = {re.split(r"\W+", line.rstrip().rstrip(";"))[-1]}
            else:
                names = declared_names(line)
            here = "::".join(n for n in stack if n)
            if re.match(r"^(?:static\s+)?enum\s+(?!class|struct)\w*\s*(?::[^{]*)?\{\s*$", line):
                enum = (here, internal)
            names = {(here, n) for n in names}
            self.names |= names
            if internal:
                self.internal |= names
        code = STRING.sub('""', re.sub(r"//[^\n]*", "", text))
        self.uses = set(IDENTIFIER.findall(code))


    def __getstate__(self):
        # Only what the file itself holds; the batching adds what its headers give.
        keep = ("path", "names", "internal", "includes", "macro", "uses", "scopes", "directives")
        return {key: self.__dict__[key] for key in keep}


class Scanner:
    def __init__(self, root, cache_file):
        self.root = root
        self.cache_file = cache_file
        self.headers = {}  # path: Source
        self.closures = {}  # path: names its header and every header it includes declare
        self.cache = {}  # path: (size, time, Source)
        self.changed = False
        try:
            with open(cache_file, "rb") as f:
                self.cache = pickle.load(f)
        except (OSError, EOFError, pickle.UnpicklingError, AttributeError, ValueError):
            self.cache = {}

    def source(self, path):
        st = os.stat(path)
        kept = self.cache.get(path)
        if kept and kept[0] == st.st_size and kept[1] == st.st_mtime_ns:
            return kept[2]
        source = Source(path)
        self.cache[path] = (st.st_size, st.st_mtime_ns, source)
        self.changed = True
        return source

    def save(self):
        if not self.changed:
            return
        temporary = f"{self.cache_file}.{os.getpid()}"
        try:
            with open(temporary, "wb") as f:
                pickle.dump(self.cache, f)
            os.replace(temporary, self.cache_file)
        except OSError:
            pass  # the next configure scans again

    def resolve(self, source, name):
        for folder in (os.path.dirname(source.path), self.root):
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def closure(self, path):
        if path not in self.closures:
            self.closures[path] = (frozenset(), frozenset())  # an include cycle stops here
            header = self.headers.get(path) or self.headers.setdefault(path, self.source(path))
            names, uses = self.seen(header)
            self.closures[path] = (frozenset(header.names | names), frozenset(header.uses | uses))
        return self.closures[path]

    def seen(self, source):
        """The names declared in the project headers a source includes, directly or not, and the
        identifiers those headers use."""
        names = set()
        uses = set()
        for name in source.includes:
            path = self.resolve(source, name)
            if path:
                more_names, more_uses = self.closure(path)
                names |= more_names
                uses |= more_uses
        return names, uses


def meets(a, b):
    """Whether a name that source a brings into a unit may be found by source b's code there,
    declared by a or by a header it includes, or made visible by its using-directives."""
    for name in a.brought.keys() & b.uses:
        for scope in a.brought[name]:
            if scope in b.scopes and ((scope, name) not in b.sees or (scope, name) in a.internal):
                return True
    # A using-directive may come before b's own (or b's headers') uses of names that a second
    # namespace also declares.
    for directive in a.directives:
        names = a.by_scope.get(directive, set()) | b.by_scope.get(directive, set())
        for name in names & (b.uses | b.header_uses):
            scopes = a.brought.get(name, set()) | b.brought.get(name, set())
            if any(scope != directive and scope in b.scopes for scope in scopes):
                return True
    return False


def clash(a, b):
    return bool(a.internal & b.internal) or meets(a, b) or meets(b, a)


def main():
    size = int(sys.argv[1])
    scanner = Scanner(sys.argv[2], sys.argv[3])
    batches = []  # [sources] or None for a source on its own
    for path in sys.argv[4:]:
        source = scanner.source(path)
        source.sees, source.header_uses = scanner.seen(source)
        source.brought = {}  # name: the namespaces it is declared in
        source.by_scope = {}  # namespace: the names declared in it
        for scope, name in source.names | source.sees:
            source.brought.setdefault(name, set()).add(scope)
            source.by_scope.setdefault(scope, set()).add(name)
        if source.macro:
            batches.append([source, None])
            continue
        for batch in batches:
            if batch[1] is not None and len(batch[0]) < size and not any(
                    clash(source, other) for other in batch[0]):
                batch[0].append(source)
                break
        else:
            batches.append([[source], True])
    scanner.save()
    for sources, _ in batches:
        if isinstance(sources, Source):
            sources = [sources]
        print("|".join(s.path for s in sources))


if __name__ == "__main__":
    main()
