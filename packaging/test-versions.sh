#!/usr/bin/env bash
# Runs the Python suite, stubtest and the typing checks on every CPython from 3.10 to 3.13 that
# it finds (on PATH as python3.X, or under pyenv), each in its own virtual environment and build
# directory, all at once; prints one line per version and fails if any version fails.
# Usage: packaging/test-versions.sh FONT_CACHE
set -uo pipefail
cd "$(dirname "$0")/.."
font_cache=$1
root=$PWD
find_python() {
  local version=$1 candidate
  # A pyenv shim on PATH exists for every version but runs only the selected ones: try each.
  for candidate in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/"$version".*/bin/"python$version" \
      "$(command -v "python$version" 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] && "$candidate" -c "" 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}
run_version() {
  local version=$1 python=$2 venv=$root/build/venv-$version
  set -e
  [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade pip  # -C needs pip 22.1
  # What building needs and the `test` extra, as pyproject.toml lists them.
  local packages
  packages=$("$venv/bin/python" packaging/requirements.py build && "$venv/bin/python" packaging/requirements.py test)
  # Unquoted: one requirement a line.
  "$venv/bin/python" -m pip install -q --disable-pip-version-check $packages
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --no-build-isolation \
    -Cbuild-dir="$root/build/py-$version" -Ccmake.define.QUARNEL_WERROR=ON \
    -Ccmake.define.QUARNEL_FONT_CACHE="$font_cache" .
  QUARNEL_FONT_DIR=$font_cache "$venv/bin/python" -m pytest -q -p no:cacheprovider
  mkdir -p "$root/build/mypy-$version"
  (cd "$root/build/mypy-$version" && MYPYPATH=$root/src/python "$venv/bin/python" -m mypy.stubtest quarnel \
    --allowlist "$root/tests/stubtest_allowlist.txt")
  MYPYPATH=$root/src/python MYPY_CACHE_DIR=$root/build/mypy-$version "$venv/bin/python" -m mypy --strict \
    examples/*.py tests/typing/stub_usage.py
}
mkdir -p build/versions
pids=() versions=()
for version in 3.10 3.11 3.12 3.13; do
  if python=$(find_python "$version"); then
    (run_version "$version" "$python") > "build/versions/$version.log" 2>&1 &
    pids+=($!) versions+=("$version")
  else
    echo "CPython $version: not found, skipped"
  fi
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "CPython ${versions[$i]}: $(grep -E '^[0-9]+ passed' "build/versions/${versions[$i]}.log" | tail -n 1)"
  else
    echo "CPython ${versions[$i]}: FAILED (build/versions/${versions[$i]}.log):"
    tail -n 30 "build/versions/${versions[$i]}.log"
    failed=1
  fi
done
[ "${#pids[@]}" -gt 0 ] || { echo "no CPython 3.10-3.13 found"; exit 1; }
exit $failed
