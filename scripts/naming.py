#!/usr/bin/env python3
"""Holds the tree to the naming convention of .clang-tidy (readability-identifier-naming).

    scripts/naming.py            renames every identifier that breaks the convention, in every file
                                 that uses it (src, tests, bench, fuzz, scripts), then formats the
                                 changed files with clang-format
    scripts/naming.py --check    only reports the identifiers that break it; exit 1 when there are any

Both build a compile database in build/naming (configure, and Qt's moc step only: nothing is compiled)
and run clang-tidy over every translation unit of the tree, headers included, -j at a time.

clang-tidy's own fixes are not applied blindly: a fix is kept only where the text it replaces is the
old identifier itself, so the rewrites clang-tidy 14 makes of lambdas' implicit captures (a `[=]` that
becomes an explicit list missing names) are dropped; the same rename met in several translation units
is applied once, and two different renames of one place are refused and reported. Running it again on
a clean tree changes nothing. Identifiers that clang-tidy cannot rename (a use inside a macro's body)
are listed at the end for a hand edit.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import yaml

    _Loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
except ImportError:  # pragma: no cover
    sys.exit("naming.py: needs PyYAML (Debian: python3-yaml)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = "readability-identifier-naming"
# The folders whose files are ours; everything else (the build's generated files, system headers) is left alone.
OWN_DIRS = ("src", "tests", "bench", "fuzz", "scripts")
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
MESSAGE = re.compile(r"^invalid case style for (.+) '([^']+)'$")
# Extra arguments for clang parsing a compile database that gcc may have written: its warning options
# are not clang's, and a compiler warning must not stop the naming check.
EXTRA_ARGS = ["-Wno-unknown-warning-option", "-Wno-error"]


def find_tool(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def configure(build_dir, quiet):
    """A compile database of every target (tests and benchmarks included) plus the moc output the tests include."""
    out = subprocess.DEVNULL if quiet else None
    args = ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DBUILD_TESTING=ON", "-DBUILD_BENCHMARKS=ON",
            "-DWARNINGS_AS_ERRORS=OFF"]
    subprocess.run(args, check=True, stdout=out)
    # Qt's moc step of every target, run directly: its build targets would first compile the libraries.
    for top, _, names in os.walk(build_dir):
        if "AutogenInfo.json" in names:
            info = os.path.join(top, "AutogenInfo.json")
            subprocess.run(["cmake", "-E", "cmake_autogen", info, "RelWithDebInfo"], check=True, stdout=out)


def own_file(path):
    # Headers are seen through the build's include/<layer> links: judge (and edit) the file itself.
    rel = os.path.relpath(os.path.realpath(path), ROOT)
    return not rel.startswith("..") and rel.split(os.sep)[0] in OWN_DIRS


def ere_escape(text):
    return re.sub(r"([.\\[\](){}*+?|^$])", r"\\\1", text)


def translation_units(build_dir, only):
    """Our sources, each once, and a compile database holding one command per source: clang-tidy runs every
    command a database has for a file, and the tests' helpers are compiled into each test program."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    files = []
    kept = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry.get("directory", ""), entry["file"]))
        if path in kept or not own_file(path) or not os.path.isfile(path):
            continue
        kept[path] = dict(entry, file=path)
        if only and not any(path == p or path.startswith(p + os.sep) for p in only):
            continue
        files.append(path)
    db_dir = os.path.join(build_dir, "naming-db")
    os.makedirs(db_dir, exist_ok=True)
    with open(os.path.join(db_dir, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(list(kept.values()), f, indent=1)
    return sorted(files), db_dir


def run_tidy(tidy, config, build_dir, header_filter, unit, fixes_path):
    args = [tidy, "--quiet", f"-p={build_dir}", f"--header-filter={header_filter}", f"--export-fixes={fixes_path}"]
    if config:
        args.append(f"--config-file={config}")
    args += [f"--extra-arg={a}" for a in EXTRA_ARGS]
    args.append(unit)
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    # A translation unit that does not parse was not checked: say so, it must not pass unseen.
    errors = [line for line in proc.stdout.splitlines() if re.search(r": error: ", line)]
    return unit, errors


class Violation:
    def __init__(self, path, offset, kind, old):
        self.path, self.offset, self.kind, self.old = path, offset, kind, old
        self.new = None
        self.fixable = False


def prefix_of(kind):
    """The prefix .clang-tidy gives a kind of identifier, as clang-tidy's messages name the kind."""
    if "parameter" in kind:
        return "A"
    if "member" in kind:
        return "F"
    if kind in ("constexpr variable", "global constant", "global constant pointer"):
        return "k"
    if kind in ("class", "abstract class", "struct", "union", "enum", "type alias", "typedef"):
        return "T"
    return ""


def fix_new_name(kind, old, new):
    """The new name, keeping the old one's spelling where clang-tidy would change more than the convention asks."""
    if old.endswith("_data") and "method" in kind:
        # QtTest pairs a test function with its data function by name: `Name_data` keeps its suffix.
        base = old[:-5]
        return base[:1].upper() + base[1:] + "_data"
    if "_" in old or not new:
        return new
    prefix = prefix_of(kind)
    if prefix and new.startswith(prefix):
        kept = prefix + old[0].upper() + old[1:]
        # "KJMaxValue" -> "kKJMaxValue", not clang-tidy's "kKjMaxValue" (acronyms stay as written).
        if new.lower() == kept.lower():
            return kept
        # clang-tidy takes a name that begins with the prefix's letter for a prefixed one and fixes the rest
        # ("FloatValue" -> "FLoatValue", "kind" -> "kInd"): the prefix goes before the whole name instead.
        if new.lower() == old.lower() and old[0].upper() == prefix.upper():
            return kept
        return new
    if not prefix and new[0].isupper() and new.lower() == old.lower():
        return old[0].upper() + old[1:]  # "toUTF8" -> "ToUTF8"
    return new


def name_later_on_line(data, offset, name):
    end = data.find(b"\n", offset)
    line = data[offset:end if end >= 0 else len(data)].decode("utf-8", "replace")
    m = re.search(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])", line)
    return None if m is None else offset + len(line[:m.start()].encode("utf-8"))


def read_fixes(paths, contents):
    """Violations keyed by (file, offset), and the replacements worth applying: (file, offset, length) -> text."""
    violations = {}
    replacements = {}
    conflicts = []
    odd = collections.Counter()
    for fixes_path in paths:
        if not os.path.isfile(fixes_path):
            continue
        with open(fixes_path, encoding="utf-8") as f:
            doc = yaml.load(f, Loader=_Loader) or {}
        for diag in doc.get("Diagnostics") or []:
            if diag.get("DiagnosticName") != CHECK:
                continue
            msg = diag.get("DiagnosticMessage") or {}
            m = MESSAGE.match(msg.get("Message", ""))
            path = msg.get("FilePath") or ""
            if not m or not path or not own_file(path):
                continue
            kind, old = m.group(1), m.group(2)
            key = (os.path.realpath(path), msg.get("FileOffset", 0))
            v = violations.setdefault(key, Violation(key[0], key[1], kind, old))
            found = []
            for rep in msg.get("Replacements") or []:
                rpath = os.path.realpath(rep["FilePath"])
                if not own_file(rpath):
                    odd["outside the tree"] += 1
                    continue
                offset, length, text = rep["Offset"], rep["Length"], rep["ReplacementText"]
                if rpath not in contents:
                    with open(rpath, "rb") as f:
                        contents[rpath] = f.read()
                # Only an identifier replaced by an identifier: the capture-list rewrites are dropped here.
                if not IDENT.match(text):
                    odd["replacement is not an identifier"] += 1
                    continue
                original = contents[rpath][offset:offset + length].decode("utf-8", "replace")
                if original != old:
                    # clang-tidy 14 places some renames of a type alias on the declaration's first word
                    # ("static Digest Hash(...)" replaced at "static"): the name further on that line is meant.
                    moved = name_later_on_line(contents[rpath], offset, old)
                    if moved is None:
                        odd["text is not the old name"] += 1
                        continue
                    odd["moved to the name later on its line"] += 1
                    offset, length = moved, len(old.encode("utf-8"))
                found.append(((rpath, offset, length), fix_new_name(kind, old, text)))
            if found and collides(kind, key[0], found[0][1], contents):
                # A local renamed to a name its file already uses could take the place of another
                # variable in scope ("N" -> "n" beside an "n") and change what the code means: left to a
                # person.
                odd["local's new name already used in its file"] += 1
                continue
            for rkey, text in found:
                v.new, v.fixable = text, True
                if replacements.setdefault(rkey, text) != text:
                    conflicts.append((rkey, replacements[rkey], text))
    return violations, replacements, conflicts, odd


def collides(kind, path, new, contents):
    """Whether a local variable or constant would be renamed to an identifier its declaring file already
    holds. (Parameters take the prefix "A", so a clash is with another parameter: the compiler's shadowing
    warning names it; a local's new name may be an outer local's, and the code still compiles.)"""
    if "local" not in kind:
        return False
    if path not in contents:
        with open(path, "rb") as f:
            contents[path] = f.read()
    return re.search(rb"(?<![A-Za-z0-9_])" + re.escape(new.encode("utf-8")) + rb"(?![A-Za-z0-9_])",
                     contents[path]) is not None


def line_col(contents, path, offset):
    data = contents.get(path)
    if data is None:
        with open(path, "rb") as f:
            data = contents[path] = f.read()
    line = data.count(b"\n", 0, offset) + 1
    col = offset - (data.rfind(b"\n", 0, offset) + 1) + 1
    return line, col


def layer_of(path):
    parts = os.path.relpath(path, ROOT).split(os.sep)
    if parts[0] == "src" and len(parts) > 2:
        if parts[1] == "windows" and parts[2] == "grid":
            return "windows/grid"
        return parts[1]
    return parts[0]


def apply(replacements, conflicts, contents):
    bad = {k for k, _, _ in conflicts}
    by_file = collections.defaultdict(list)
    for (path, offset, length), text in replacements.items():
        if (path, offset, length) not in bad:
            by_file[path].append((offset, length, text))
    changed = []
    for path, reps in sorted(by_file.items()):
        data = contents[path]
        reps.sort()
        out = []
        pos = 0
        for offset, length, text in reps:
            if offset < pos:  # overlapping: cannot be one identifier each; leave it to a person
                print(f"naming.py: overlapping renames at {path}:{offset}, skipped", file=sys.stderr)
                continue
            out.append(data[pos:offset])
            out.append(text.encode("utf-8"))
            pos = offset + length
        out.append(data[pos:])
        new = b"".join(out)
        if new != data:
            with open(path, "wb") as f:
                f.write(new)
            changed.append(path)
    return changed


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="report violations only; exit 1 when there are any")
    ap.add_argument("-j", "--jobs", type=int, default=2, help="clang-tidy processes at once (default 2)")
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "naming"),
                    help="where the compile database is made (default build/naming)")
    ap.add_argument("--no-configure", action="store_true",
                    help="use the build directory's compile_commands.json as it is (its moc output must exist)")
    ap.add_argument("--config", help="one clang-tidy configuration for every file (default: the .clang-tidy files "
                    "of the tree, tests/.clang-tidy for the tests)")
    ap.add_argument("--list", action="store_true", help="print every violation, not only the summary")
    ap.add_argument("--fixes-dir", help="keep clang-tidy's exported fixes here (default: a temporary folder)")
    ap.add_argument("--reuse", action="store_true",
                    help="with --fixes-dir: run clang-tidy only for the units without fixes there (unchanged tree)")
    ap.add_argument("paths", nargs="*", help="only the translation units under these paths (default: all)")
    args = ap.parse_args()

    tidy = find_tool("clang-tidy-14", "clang-tidy")
    if not tidy:
        sys.exit("naming.py: clang-tidy not found (Debian: clang-tidy)")
    start = time.monotonic()
    build_dir = os.path.abspath(args.build_dir)
    if not args.no_configure:
        configure(build_dir, quiet=True)
    only = [os.path.abspath(p) for p in args.paths]
    units, db_dir = translation_units(build_dir, only)
    if not units:
        sys.exit("naming.py: no translation units found")
    header_filter = "^(" + ere_escape(ROOT) + "/(" + "|".join(OWN_DIRS) + ")|" + ere_escape(build_dir) + "/include)/"

    failed = {}
    with tempfile.TemporaryDirectory(prefix="naming-") as tmp:
        if args.fixes_dir:
            tmp = os.path.abspath(args.fixes_dir)
            os.makedirs(tmp, exist_ok=True)
        fixes = [os.path.join(tmp, os.path.relpath(u, ROOT).replace(os.sep, "__") + ".yaml") for u in units]
        if args.fixes_dir and args.reuse:
            todo = [(u, fx) for u, fx in zip(units, fixes) if not os.path.isfile(fx)]
        else:
            todo = list(zip(units, fixes))
            for fx in fixes:
                if os.path.isfile(fx):
                    os.remove(fx)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [pool.submit(run_tidy, tidy, args.config, db_dir, header_filter, u, fx)
                       for u, fx in todo]
            for done, fut in enumerate(concurrent.futures.as_completed(futures), 1):
                unit, errors = fut.result()
                if errors:
                    failed[unit] = errors
                if done % 25 == 0 or done == len(todo):
                    print(f"naming.py: {done}/{len(todo)} translation units ({time.monotonic() - start:.0f} s)",
                          file=sys.stderr, flush=True)
        contents = {}
        violations, replacements, conflicts, odd = read_fixes(fixes, contents)

    by_layer = collections.Counter(layer_of(v.path) for v in violations.values())
    unfixable = [v for v in violations.values() if not v.fixable]
    if args.list or args.check:
        for v in sorted(violations.values(), key=lambda v: (v.path, v.offset)):
            line, col = line_col(contents, v.path, v.offset)
            target = f" -> {v.new}" if v.new else " (no automatic rename)"
            print(f"{os.path.relpath(v.path, ROOT)}:{line}:{col}: {v.kind} '{v.old}'{target}")
    for unit, errors in sorted(failed.items()):
        print(f"naming.py: {os.path.relpath(unit, ROOT)} did not parse:", file=sys.stderr)
        for line in errors[:5]:
            print("  " + line, file=sys.stderr)
    summary = ", ".join(f"{layer} {n}" for layer, n in sorted(by_layer.items())) or "none"
    print(f"naming.py: {len(units)} translation units, {len(violations)} violations ({summary})")
    if odd:
        print("naming.py: clang-tidy replacements dropped: " + ", ".join(f"{n} {why}" for why, n in odd.items()))
    for (path, offset, _), a, b in conflicts:
        line, col = line_col(contents, path, offset)
        print(f"naming.py: two renames of {os.path.relpath(path, ROOT)}:{line}:{col} ({a}, {b}); left as it is")

    if args.check:
        elapsed = time.monotonic() - start
        print(f"naming.py: checked in {elapsed:.0f} s")
        return 1 if violations or failed else 0

    changed = apply(replacements, conflicts, contents)
    fmt = find_tool("clang-format-14", "clang-format")
    if changed and fmt:
        subprocess.run([fmt, "-i", "--style=file"] + changed, check=True)
    print(f"naming.py: renamed in {len(changed)} files in {time.monotonic() - start:.0f} s")
    if unfixable:
        print("naming.py: to rename by hand (clang-tidy gives no safe rename):")
        for v in sorted(unfixable, key=lambda v: (v.path, v.offset)):
            line, col = line_col(contents, v.path, v.offset)
            print(f"  {os.path.relpath(v.path, ROOT)}:{line}:{col}: {v.kind} '{v.old}'")
    return 1 if failed or conflicts else 0


if __name__ == "__main__":
    sys.exit(main())
