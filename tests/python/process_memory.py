"""Reading the process's memory, shared by the leak and size-limit tests."""

import os
import subprocess
import sys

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


def peak_growth(setup: str, statement: str) -> tuple[str, int]:
    """Runs `setup`, then `statement`, in a new interpreter: what the statement raised ("" if
    nothing), and how far its peak resident memory rose above the memory resident before it, in
    bytes. The peak is reset first: a new process starts with its parent's."""
    script = "\n".join([
        "import os",
        "def resident():",
        "    with open('/proc/self/statm') as f:",
        "        return int(f.read().split()[1]) * os.sysconf('SC_PAGE_SIZE')",
        "def peak():",
        "    with open('/proc/self/status') as f:",
        "        return next(int(line.split()[1]) * 1024 for line in f if line.startswith('VmHWM:'))",
        setup,
        "before = resident()",
        "with open('/proc/self/clear_refs', 'w') as f:",
        "    f.write('5')",
        "outcome = ''",
        "try:",
        f"    {statement}",
        "except Exception as error:",
        "    outcome = f'{type(error).__name__}: {error}'",
        "print(outcome)",
        "print(peak() - before)",
    ])
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, check=True)
    outcome, grown = done.stdout.splitlines()[-2:]
    return outcome, int(grown)


def on_the_smallest_stack(call, *args):
    """`call(*args)` in a thread with the smallest stack Python allows, 32 KiB, where the default
    is megabytes: every reader and walk must work at the depth limit in it. Sanitizers widen every
    frame many times over (about 6 KB a level), so there it is 2 MiB. Whatever the call raised
    (the internal-failure type derives from BaseException) is raised here."""
    import threading

    outcome = []

    def run():
        try:
            outcome.append(call(*args))
        except BaseException as error:  # noqa: B902
            outcome.append(error)

    old_size = threading.stack_size((2048 if SANITIZED else 32) * 1024)
    try:
        thread = threading.Thread(target=run)
        thread.start()
    finally:
        threading.stack_size(old_size)
    thread.join()
    if isinstance(outcome[0], BaseException):
        raise outcome[0]
    return outcome[0]
