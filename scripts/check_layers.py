#!/usr/bin/env python3
"""Checks that every include in src/ points down the layer order.

    base < platform < {catalogue, preview, video, caution, update} < shell < app

A folder may include its own headers and those of any lower layer; the
subsystems of the middle layer never include one another. Prints each pair of
folders that include one another with its count, then every include that runs
up or sideways (or names no known folder), and exits 1 when there is one.

Usage: scripts/check_layers.py [source folder, default src/ beside this script]
"""
import pathlib
import re
import sys

# Each entry is one layer; the folders of a layer may not include each other.
LAYERS = [("base",), ("platform",), ("catalogue", "preview", "video", "caution", "update"), ("shell",), ("app",)]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
SOURCE_ENDINGS = {".c", ".cc", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def verdict(source_folder, target_folder):
    """None when the include may stand, else why it may not."""
    if source_folder not in RANK:
        return f"src/{source_folder} is no layer"
    if target_folder not in RANK:
        return f'"{target_folder}" is no layer'
    if target_folder == source_folder:
        return None
    if RANK[target_folder] < RANK[source_folder]:
        return None
    if RANK[target_folder] == RANK[source_folder]:
        return f"{source_folder} and {target_folder} are subsystems side by side"
    return f"{target_folder} is above {source_folder}"


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"check_layers: no folder {src}", file=sys.stderr)
        return 2
    pairs = {}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_ENDINGS or not path.is_file():
            continue
        relative = path.relative_to(src)
        source_folder = relative.parts[0] if len(relative.parts) > 1 else "."
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            target_folder = target.split("/", 1)[0] if "/" in target else "."
            pairs[(source_folder, target_folder)] = pairs.get((source_folder, target_folder), 0) + 1
            why = verdict(source_folder, target_folder)
            if why:
                faults.append(f"src/{relative}:{number}: #include \"{target}\": {why}")

    order = " < ".join("{" + ", ".join(layer) + "}" if len(layer) > 1 else layer[0] for layer in LAYERS)
    print(f"layers: {order}")
    by_rank = lambda folder: (RANK.get(folder, len(LAYERS)), folder)
    for (source_folder, target_folder), count in sorted(
            pairs.items(), key=lambda item: (by_rank(item[0][0]), by_rank(item[0][1]))):
        mark = "" if verdict(source_folder, target_folder) is None else "  <- not allowed"
        print(f"  {source_folder:>9} -> {target_folder:<9} {count:4}{mark}")
    if faults:
        print(f"{len(faults)} include(s) against the layer order:")
        for fault in faults:
            print(f"  {fault}")
        return 1
    print(f"every include points down ({sum(pairs.values())} includes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
