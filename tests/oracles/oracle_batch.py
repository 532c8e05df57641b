"""What the Python oracle checks share: the skip when a module they compare
with is missing, one run of the dump program over a batch of requests (a
second batch when the checks of the first add requests), and the closing
count.

A check script is run as `python3 SCRIPT ARGUMENT` (the dump program, or a
folder of cases) with this folder on PYTHONPATH. It exits 77 (skipped) when
an import fails, 1 when a check fails, 0 otherwise.
"""
import contextlib
import struct
import subprocess
import sys

DUMP = sys.argv[1]
failures = []
requests = []
sent = 0  # the requests that earlier runs sent


@contextlib.contextmanager
def skip_without_modules():
    """Wraps the imports of the modules compared with."""
    try:
        yield
    except ImportError as e:
        print("skipped: %s" % e)
        sys.exit(77)


def add(args, payload, then, size=None):
    """A request: its command line, the bytes that follow it, and the check
    that gets its answer. The answer is `size` bytes long, or, without a
    size, follows its length as a little-endian 64-bit count."""
    line = " ".join(str(a) for a in args) + "\n"
    requests.append((line.encode() + payload, size, then))


def run(*args):
    """Runs the dump program once on every request not sent yet and hands
    each check its answer; the dump must write exactly the answers, nothing
    more. A check may add requests, which the next run sends."""
    global sent
    batch = requests[sent:]
    sent = len(requests)
    data = b"".join(request for request, _, _ in batch)
    r = subprocess.run([DUMP, *args], input=data, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=False)
    if r.returncode != 0:
        print("dump program failed: %s" % r.stderr.decode())
        sys.exit(1)
    at = 0
    for _, size, then in batch:
        if size is None:
            size = struct.unpack("<Q", r.stdout[at:at + 8])[0]
            at += 8
        then(r.stdout[at:at + size])
        at += size
    if at != len(r.stdout):
        failures.append("dump program wrote %d bytes, expected %d" % (len(r.stdout), at))


def report(cases=None):
    """Prints the failures and the count of cases (the requests unless
    given), then exits: 1 on a failure or when nothing was checked."""
    if cases is None:
        cases = len(requests)
    for f in failures:
        print(f)
    print("%d cases, %d failures" % (cases, len(failures)))
    sys.exit(1 if failures or cases == 0 else 0)
