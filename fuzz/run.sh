#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer straight from
# the core sources they need, then runs every target at once for a bounded time.
#
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_FORKS    worker processes per target (default 1: a single in-process run)
#   FUZZ_TARGETS  the targets to run (default: all)
#
# New corpus entries go to build/fuzz/corpus/<target>/ (the committed seeds in
# fuzz/corpus/<target>/ are only read); crashing inputs to build/fuzz/crashes/<target>/.
# Exits non-zero if any target crashed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-60}"
forks="${FUZZ_FORKS:-1}"
read -r -a targets <<< "${FUZZ_TARGETS:-fuzz_json fuzz_legacy}"
core_sources=("$root"/src/core/{json,component,color,text}.cpp)

mkdir -p "$out"
for target in "${targets[@]}"; do
  echo "building $target"
  clang++ -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -std=c++20 -O1 -g \
    -I "$root/src" "$root/fuzz/$target.cpp" "${core_sources[@]}" -o "$out/$target"
done

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/crashes/$target/")
  [[ -f "$root/fuzz/$target.dict" ]] && args+=(-dict="$root/fuzz/$target.dict")
  (( forks > 1 )) && args+=(-fork="$forks")
  "$out/$target" "${args[@]}" "$out/corpus/$target" "$root/fuzz/corpus/$target" > "$out/$target.log" 2>&1 &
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
