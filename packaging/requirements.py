"""Prints the requirements pyproject.toml lists for one use, one a line: `build` for the
build-system's, any other name for that extra of the project. pyproject.toml keeps the one list
of each; the Makefile and packaging/test-versions.sh install from it, and cibuildwheel installs
the wheel with its `test` extra.
Usage: python packaging/requirements.py build|test|bench   (any Python 3.10 or later)"""

from __future__ import annotations

import pathlib
import sys

try:
    import tomllib
except ModuleNotFoundError:  # Python 3.10: the TOML reader pip itself carries
    from pip._vendor import tomli as tomllib

PYPROJECT = pathlib.Path(__file__).resolve().parents[1] / "pyproject.toml"


def requirements(use: str) -> list[str]:
    project = tomllib.loads(PYPROJECT.read_text(encoding="utf-8"))
    if use == "build":
        table, found = "build-system", project.get("build-system", {}).get("requires")
    else:
        table, found = "project.optional-dependencies", project.get("project", {}).get("optional-dependencies", {}).get(use)
    if not isinstance(found, list) or not all(isinstance(r, str) for r in found):
        sys.exit(f"{PYPROJECT}: no list `{'requires' if use == 'build' else use}` in [{table}]")
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print("\n".join(requirements(sys.argv[1])))
