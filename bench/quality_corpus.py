# quality_corpus.py -- makes the real graphs of the layout quality benchmark's corpus from what
# a Debian machine has: the apt lists, the python standard library, the C and C++ headers
# under /usr/include and an installed npm package tree.  Run with the Debian python
# (/usr/bin/python3), whose standard library the "py" graphs are of.
#
# Usage: /usr/bin/python3 bench/quality_corpus.py CORPUS-FILE OUT-DIR ?NAME ...?
# Writes OUT-DIR/NAME.graph, one edge "FROM TO" a line, for each deb, py, inc and npm line of
# CORPUS-FILE (only the NAMEs given, if any), and prints "NAME nodes edges" for each.
import ast
import collections
import glob
import json
import os
import re
import subprocess
import sys
import sysconfig


# ---- Debian packages -----------------------------------------------------------------------

class Archive:
    """The package records of the apt lists: each package's dependencies and providers."""

    def __init__(self):
        text = subprocess.run(["apt-cache", "dumpavail"], check=True, capture_output=True,
                              text=True, errors="replace").stdout
        self.records = {}
        self.providers = collections.defaultdict(set)
        for block in text.split("\n\n"):
            fields = {}
            for line in block.split("\n"):
                if line and line[0] not in " \t":
                    key, _, value = line.partition(":")
                    fields[key] = value.strip()
            name = fields.get("Package")
            if not name or name in self.records:
                continue
            self.records[name] = fields
            for item in fields.get("Provides", "").split(","):
                item = item.strip().split(" ")[0]
                if item:
                    self.providers[item].add(name)

    def depends(self, name):
        """The packages that NAME's Pre-Depends and Depends lead to, one per group."""
        fields = self.records[name]
        out = []
        for field in ("Pre-Depends", "Depends"):
            for group in fields.get(field, "").split(","):
                for alternative in group.split("|"):
                    dep = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
                    dep = dep.split(":")[0]
                    if not dep:
                        continue
                    if dep in self.records:
                        out.append(dep)
                        break
                    if self.providers.get(dep):
                        out.append(min(self.providers[dep]))
                        break
        return out

    def roots(self, words):
        roots = []
        for word in words:
            if len(word) > 1 and word[0] == "/" and word[-1] == "/":
                pattern = re.compile(word[1:-1])
                roots += sorted(p for p in self.records if pattern.search(p))
            else:
                roots.append(word)
        return roots


def closure(roots, successors):
    """Edges of everything reachable from ROOTS, in the order first met."""
    seen = set()
    edges = []
    stack = list(reversed(roots))
    while stack:
        node = stack.pop()
        if node in seen:
            continue
        seen.add(node)
        nexts = successors(node)
        for n in nexts:
            edges.append((node, n))
        stack.extend(reversed(nexts))
    return seen, edges


_archive = None


def deb_graph(words):
    global _archive
    if _archive is None:
        _archive = Archive()
    roots = [r for r in _archive.roots(words) if r in _archive.records]
    return closure(roots, lambda p: _archive.depends(p) if p in _archive.records else [])


# ---- Python's standard library -------------------------------------------------------------

class Stdlib:
    """The modules of the running python's standard library and what each one imports."""

    def __init__(self):
        self.root = sysconfig.get_paths()["stdlib"]
        self.files = {}
        for path in sorted(glob.glob(os.path.join(self.root, "**", "*.py"), recursive=True)):
            rel = os.path.relpath(path, self.root)
            parts = rel[:-3].split(os.sep)
            if parts[0] in ("site-packages", "dist-packages") or "__pycache__" in parts \
                    or parts[0].startswith("config-") or "-" in rel:
                continue
            if parts[-1] == "__init__":
                parts = parts[:-1]
            if parts:
                self.files[".".join(parts)] = path
        self.modules = set(self.files) | set(sys.builtin_module_names)
        for path in glob.glob(os.path.join(self.root, "lib-dynload", "*.so")):
            self.modules.add(os.path.basename(path).split(".")[0])
        self.cache = {}

    def resolve(self, name):
        """The module that importing NAME reaches: NAME or its longest known prefix."""
        parts = name.split(".")
        while parts:
            candidate = ".".join(parts)
            if candidate in self.modules:
                return candidate
            parts.pop()
        return None

    def imports(self, module):
        if module in self.cache:
            return self.cache[module]
        out = []
        path = self.files.get(module)
        if path:
            with open(path, "rb") as f:
                try:
                    tree = ast.parse(f.read(), path)
                except SyntaxError:
                    tree = ast.Module(body=[], type_ignores=[])
            package = module if path.endswith("__init__.py") else module.rpartition(".")[0]
            for node in ast.walk(tree):
                targets = []
                if isinstance(node, ast.Import):
                    targets = [a.name for a in node.names]
                elif isinstance(node, ast.ImportFrom):
                    base = node.module or ""
                    if node.level:
                        up = package.split(".") if package else []
                        up = up[:len(up) - (node.level - 1)] if node.level > 1 else up
                        base = ".".join(up + ([base] if base else []))
                    for a in node.names:
                        full = base + "." + a.name if base else a.name
                        targets.append(full if full in self.modules else base)
                for target in targets:
                    resolved = self.resolve(target) if target else None
                    if resolved and resolved not in out:
                        out.append(resolved)
        self.cache[module] = out
        return out


_stdlib = None


def py_graph(words):
    global _stdlib
    if _stdlib is None:
        _stdlib = Stdlib()
    if words == ["*"]:
        return closure(sorted(_stdlib.files), _stdlib.imports)
    if len(words) == 1 and words[0].endswith("/"):
        # A package's own graph: its modules and the imports among them.
        prefix = words[0][:-1]
        inside = [m for m in sorted(_stdlib.files) if m == prefix or m.startswith(prefix + ".")]
        return closure(inside, lambda m: [t for t in _stdlib.imports(m)
                                          if t == prefix or t.startswith(prefix + ".")])
    return closure(words, _stdlib.imports)


# ---- C and C++ headers ---------------------------------------------------------------------

INCLUDE = "/usr/include"


def include_path():
    """The directories that g++ searches under /usr/include, in its order."""
    versions = sorted(glob.glob(os.path.join(INCLUDE, "c++", "[0-9]*")),
                      key=lambda p: int(os.path.basename(p)))
    path = []
    if versions:
        v = os.path.basename(versions[-1])
        path += [os.path.join(INCLUDE, "c++", v),
                 os.path.join(INCLUDE, "x86_64-linux-gnu", "c++", v),
                 os.path.join(INCLUDE, "c++", v, "backward")]
    return path + [os.path.join(INCLUDE, "x86_64-linux-gnu"), INCLUDE]


_include_re = re.compile(rb'^\s*#\s*include(_next)?\s*([<"])([^>"]+)[>"]', re.M)


class Headers:
    def __init__(self):
        self.path = include_path()
        self.cache = {}

    def name(self, file):
        return os.path.relpath(os.path.realpath(file), INCLUDE)

    def find(self, text, quoted, here, after=None):
        dirs = ([here] if quoted else []) + self.path
        if after is not None:
            dirs = self.path[after + 1:]
        for d in dirs:
            candidate = os.path.join(d, text)
            real = os.path.realpath(candidate)
            if os.path.isfile(candidate) and real.startswith(INCLUDE + "/"):
                return candidate, (self.path.index(d) if d in self.path else None)
        return None, None

    def includes(self, node):
        if node in self.cache:
            return self.cache[node]
        out = []
        file = os.path.join(INCLUDE, node)
        here = os.path.dirname(file)
        # Where the file was found along the path, for #include_next.
        index = max((i for i, d in enumerate(self.path) if file.startswith(d + "/")),
                    default=None)
        try:
            with open(file, "rb") as f:
                data = f.read()
        except OSError:
            data = b""
        for m in _include_re.finditer(data):
            text = m.group(3).decode("utf-8", "replace").strip()
            quoted = m.group(2) == b'"'
            after = index if m.group(1) else None
            found, _ = self.find(text, quoted, here, after)
            if found:
                target = self.name(found)
                if target not in out:
                    out.append(target)
        self.cache[node] = out
        return out

    def roots(self, words):
        roots = []
        for word in words:
            if word.endswith("/"):
                for path in sorted(glob.glob(os.path.join(INCLUDE, word, "**", "*"),
                                             recursive=True)):
                    if os.path.isfile(path):
                        roots.append(self.name(path))
            else:
                found, _ = self.find(word, False, INCLUDE)
                if found:
                    roots.append(self.name(found))
        return list(dict.fromkeys(roots))


def inc_graph(words):
    headers = Headers()
    return closure(headers.roots(words), headers.includes)


# ---- npm package trees ---------------------------------------------------------------------

def npm_graph(words):
    where = {}

    def package(folder):
        with open(os.path.join(folder, "package.json")) as f:
            meta = json.load(f)
        key = "%s@%s" % (meta.get("name", os.path.basename(folder)), meta.get("version", "0"))
        where[key] = (folder, meta)
        return key

    def find(folder, name):
        d = folder
        while True:
            candidate = os.path.join(d, "node_modules", name)
            if os.path.isfile(os.path.join(candidate, "package.json")):
                return candidate
            parent = os.path.dirname(d)
            if parent == d:
                return None
            d = parent

    def dependencies(key):
        folder, meta = where[key]
        out = []
        for field in ("dependencies", "optionalDependencies"):
            for name in sorted(meta.get(field) or {}):
                found = find(folder, name)
                if found:
                    dep = package(found)
                    if dep not in out:
                        out.append(dep)
        return out

    return closure([package(os.path.normpath(w)) for w in words], dependencies)


SOURCES = {"deb": deb_graph, "py": py_graph, "inc": inc_graph, "npm": npm_graph}


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: quality_corpus.py CORPUS-FILE OUT-DIR ?NAME ...?")
    corpus, out = sys.argv[1], sys.argv[2]
    wanted = set(sys.argv[3:])
    os.makedirs(out, exist_ok=True)
    with open(corpus) as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    for name, source, *words in lines:
        if source not in SOURCES or (wanted and name not in wanted):
            continue
        nodes, edges = SOURCES[source](words)
        with open(os.path.join(out, name + ".graph"), "w") as f:
            for a, b in edges:
                f.write("%s %s\n" % (a, b))
        print(name, len(nodes), len(edges), flush=True)


if __name__ == "__main__":
    main()
