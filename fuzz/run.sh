#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer, the core
# instrumented for coverage) through CMake into build/fuzz-build, and the module instrumented the
# same way into build/fuzz-python for the Python target, then runs every target at once for a
# bounded time, starting from the committed seeds and dictionaries.
#
# The Python target, fuzz/fuzz_python.py, drives the module under atheris (which `make fuzz`
# installs into .venv) in an interpreter with atheris's libFuzzer and AddressSanitizer runtime
# preloaded, so that the module's own code guides it. It always runs as one process: libFuzzer's
# fork mode would start the script as a program, without the interpreter and its environment.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_FORKS    worker processes per C++ target (default 1: a single in-process run)
#   FUZZ_TIMEOUT  seconds after which one input counts as a hang (default 10)
#   FUZZ_TARGETS  the targets to run (default: every fuzz/fuzz_*.cpp and fuzz/fuzz_*.py)
#   FUZZ_PYTHON   the interpreter that generates the faces and runs the Python target (default:
#                 .venv/bin/python if present, else python3); it needs fontTools, and atheris for
#                 the Python target
#
# Every committed seed, regression inputs included, is replayed before fuzzing starts. New corpus
# entries go to build/fuzz/corpus/<target>/ (fuzz/corpus/<target>/ is only read); crashing,
# hanging and leaking inputs, and for the Python target inputs that raise an exception the
# harness does not expect, to build/fuzz/crashes/<target>/. Exits non-zero if any target found
# one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz-build"
python_build="$root/build/fuzz-python"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
forks="${FUZZ_FORKS:-1}"
timeout="${FUZZ_TIMEOUT:-10}"
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  targets=()
  for source in "$root"/fuzz/fuzz_*.cpp "$root"/fuzz/fuzz_*.py; do
    name="$(basename "$source")"
    targets+=("${name%.*}")
  done
fi
native_targets=()
python_targets=()
for target in "${targets[@]}"; do
  if [[ -f "$root/fuzz/$target.py" ]]; then python_targets+=("$target"); else native_targets+=("$target"); fi
done
python="${FUZZ_PYTHON:-}"
if [[ -z "$python" ]]; then
  if [[ -x "$root/.venv/bin/python" ]]; then python="$root/.venv/bin/python"; else python="$(command -v python3)"; fi
fi

mkdir -p "$out"
# The faces come from the same cache as every other build: generated once, reused after.
configure() {  # build directory, whether the module is built, log name
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DPython_EXECUTABLE="$python" \
    -DQUARNEL_BUILD_MODULE="$2" -DQUARNEL_BUILD_FUZZ=ON -DQUARNEL_SANITIZE=address,undefined \
    -DQUARNEL_WERROR=ON -DQUARNEL_FONT_CACHE="$root/build/fonts" > "$out/$3" 2>&1 ||
    { cat "$out/$3"; exit 1; }
}
if (( ${#native_targets[@]} > 0 )); then
  configure "$build" OFF configure.log
  cmake --build "$build" --target "${native_targets[@]}"
fi
if (( ${#python_targets[@]} > 0 )); then
  atheris="$("$python" -c 'import atheris; print(atheris.path())')" ||
    { echo "the Python fuzz targets need atheris in $python (make fuzz installs it)"; exit 1; }
  configure "$python_build" ON configure-python.log
  cmake --build "$python_build" --target quarnel
fi

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  args=(-max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1
        -artifact_prefix="$out/crashes/$target/")
  [[ -f "$root/fuzz/$target.dict" ]] && args+=(-dict="$root/fuzz/$target.dict")
  # Fork mode passes over hangs and running out of memory unless told not to.
  if (( forks > 1 )) && [[ ! -f "$root/fuzz/$target.py" ]]; then
    args+=(-fork="$forks" -ignore_timeouts=0 -ignore_ooms=0)
  fi
  seeds=()
  [[ -d "$root/fuzz/corpus/$target" ]] && seeds+=("$root/fuzz/corpus/$target")
  if [[ -f "$root/fuzz/$target.py" ]]; then
    # The interpreter allocates through malloc, so that AddressSanitizer sees the objects freed
    # under the module (PYTHONMALLOC); leaks are not looked for, since CPython keeps memory to
    # the end by design.
    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
      LD_PRELOAD="$atheris/asan_with_fuzzer.so" PYTHONPATH="$python_build" \
      "$python" "$root/fuzz/$target.py" "${args[@]}" "$out/corpus/$target" "${seeds[@]}" > "$out/$target.log" 2>&1 &
  else
    "$build/fuzz/$target" "${args[@]}" "$out/corpus/$target" "${seeds[@]}" > "$out/$target.log" 2>&1 &
  fi
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    result=ok
  else
    result="FAILED with exit status $? (see $out/$target.log and $out/crashes/$target/)"
    status=1
  fi
  summary=$(grep -E '^#[0-9]+' "$out/$target.log" | tail -n 1 || true)
  echo "$target: $result; last status: ${summary:-none}"
done
exit "$status"
