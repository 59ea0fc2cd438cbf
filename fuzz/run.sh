#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer, the core
# instrumented for coverage) through CMake into build/fuzz-build, then runs every target at once
# for a bounded time, starting from the committed seeds and dictionaries.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_FORKS    worker processes per target (default 1: a single in-process run)
#   FUZZ_TIMEOUT  seconds after which one input counts as a hang (default 10)
#   FUZZ_TARGETS  the targets to run (default: every fuzz/fuzz_*.cpp)
#   FUZZ_PYTHON   the interpreter that generates the faces (default: .venv/bin/python if present,
#                 else python3); it needs fontTools
#
# Every committed seed, regression inputs included, is replayed before fuzzing starts. New corpus
# entries go to build/fuzz/corpus/<target>/ (fuzz/corpus/<target>/ is only read); crashing,
# hanging and leaking inputs to build/fuzz/crashes/<target>/. Exits non-zero if any target
# found one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz-build"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
forks="${FUZZ_FORKS:-1}"
timeout="${FUZZ_TIMEOUT:-10}"
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  targets=()
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
python="${FUZZ_PYTHON:-}"
if [[ -z "$python" ]]; then
  if [[ -x "$root/.venv/bin/python" ]]; then python="$root/.venv/bin/python"; else python="$(command -v python3)"; fi
fi

mkdir -p "$out"
# The faces come from the same cache as every other build: generated once, reused after.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DPython_EXECUTABLE="$python" \
  -DQUARNEL_BUILD_MODULE=OFF -DQUARNEL_BUILD_FUZZ=ON -DQUARNEL_SANITIZE=address,undefined \
  -DQUARNEL_WERROR=ON -DQUARNEL_FONT_CACHE="$root/build/fonts" > "$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  args=(-max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1
        -artifact_prefix="$out/crashes/$target/")
  [[ -f "$root/fuzz/$target.dict" ]] && args+=(-dict="$root/fuzz/$target.dict")
  # Fork mode passes over hangs and running out of memory unless told not to.
  (( forks > 1 )) && args+=(-fork="$forks" -ignore_timeouts=0 -ignore_ooms=0)
  seeds=()
  [[ -d "$root/fuzz/corpus/$target" ]] && seeds+=("$root/fuzz/corpus/$target")
  "$build/fuzz/$target" "${args[@]}" "$out/corpus/$target" "${seeds[@]}" > "$out/$target.log" 2>&1 &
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
