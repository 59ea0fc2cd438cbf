"""Reading the process's memory, shared by the leak and size-limit tests."""

import os

_PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes() -> int:
    """The current (not the peak) resident memory of this process."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * _PAGE


def under_sanitizer() -> bool:
    """AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there."""
    with open("/proc/self/maps") as f:
        return any(name in f.read() for name in ("libasan", "libtsan", "clang_rt.asan"))


SANITIZED = under_sanitizer()
