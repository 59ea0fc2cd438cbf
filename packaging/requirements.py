"""Prints the requirements pyproject.toml lists for one use, one a line: `build` for the
build-system's, any other name for that extra of the project. pyproject.toml keeps the one list
of each; the Makefile and packaging/test-versions.sh install from it, and cibuildwheel installs
the wheel with its `test` extra.
Usage: python packaging/requirements.py build|test|bench   (any Python 3.10 or later)"""

from __future__ import annotations

import ast
import pathlib
import sys

PYPROJECT = pathlib.Path(__file__).resolve().parents[1] / "pyproject.toml"


def arrays_of(table: str, text: str) -> dict[str, list[str]]:
    """The arrays of strings of one table, for Python 3.10, which has no tomllib: a TOML array of
    basic strings, on one line or several, reads as the Python list it looks like."""
    arrays: dict[str, list[str]] = {}
    current = None
    pending: list[str] = []
    for line in text.splitlines():
        stripped = line.strip()
        if pending:
            pending.append(stripped)
        elif stripped.startswith("["):
            current = stripped.strip("[]").strip()
            continue
        elif current == table and "=" in stripped and not stripped.startswith("#"):
            key, value = stripped.split("=", 1)
            pending = [key.strip(), value.strip()]
        if pending:
            try:
                arrays[pending[0]] = ast.literal_eval(" ".join(pending[1:]))
            except (SyntaxError, ValueError):
                continue  # the array goes on on the next line
            pending = []
    return arrays


def requirements(use: str) -> list[str]:
    text = PYPROJECT.read_text(encoding="utf-8")
    table, key = ("build-system", "requires") if use == "build" else ("project.optional-dependencies", use)
    try:
        import tomllib
    except ModuleNotFoundError:
        found = arrays_of(table, text).get(key)
    else:
        found = tomllib.loads(text)
        for part in table.split("."):
            found = found.get(part, {})
        found = found.get(key)
    if not isinstance(found, list) or not all(isinstance(r, str) for r in found):
        sys.exit(f"{PYPROJECT}: no list `{key}` in [{table}]")
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print("\n".join(requirements(sys.argv[1])))
