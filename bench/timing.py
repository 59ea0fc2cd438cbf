"""Timing shared by the bench files: quarnel and its peer timed in alternation in one process, so
that a change of clock speed or load on the machine reaches both sides alike. Ratios are the
peer's time divided by quarnel's (above 1 means quarnel is faster)."""

import math
import timeit


def calls_per_round(function):
    """How many calls of `function` fill one timing round (at least 0.2 s)."""
    number, _ = timeit.Timer(function).autorange()
    return number


def side_by_side(ours, theirs, rounds=7):
    """Best time, in microseconds, of one call of `ours` and of `theirs`, the rounds alternating."""
    our_calls, their_calls = calls_per_round(ours), calls_per_round(theirs)
    best_ours = best_theirs = math.inf
    for _ in range(rounds):
        best_ours = min(best_ours, timeit.timeit(ours, number=our_calls) / our_calls)
        best_theirs = min(best_theirs, timeit.timeit(theirs, number=their_calls) / their_calls)
    return best_ours * 1e6, best_theirs * 1e6


def compare(what, ours, theirs, peer_name, rounds=7):
    """Times both sides and prints one line with the ratio."""
    our_us, their_us = side_by_side(ours, theirs, rounds)
    print(f"{what}: quarnel {our_us:.2f} us, {peer_name} {their_us:.2f} us, ratio {their_us / our_us:.1f}",
          flush=True)
    return our_us, their_us
