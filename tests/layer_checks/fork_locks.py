"""Every lock of static storage in the library is registered with the fork
handlers (w32_system/LxForkLocks.h), so that no fork finds one held.
The C library's calls that take a lock of its own that a child does not get
back (glibc's time-zone lock: local and UTC conversions, mktime, tzset,
strftime; syslog's lock) are made only in w32_system/timer/LxLocalTime.cpp,
under a registered lock.

Usage: fork_locks.py <source root>

Finds every declaration of a lock type (the POSIX mutexes and reader-writer
locks, the library's pthread_mutexCS_t, the std mutexes) in the library's
sources and sorts it by storage:
- at namespace scope, or `static` in a function or (defined inline) in a
  class: the lock must be named in a CLxForkGuard of its file; a
  function-local one may be named through its function;
- a member of a class: one lock per object, unless its file registers it
  (a member of a static object); each such member is listed below with the
  reason it needs no registration, so that a new one is a decision;
- a local, a parameter, a constant, a pointer or a reference: not a lock
  of its own.
Every slot of ELxForkLock is registered exactly once. Prints each finding
and exits 1 when there is one.
"""

import os
import re
import sys

# The core library's sources. The Java bridge is a library of its own,
# held to the public headers, and serves a JVM, whose children exec.
SOURCE_DIRS = ("w32_system", "gnr_system", "gnr_picture", "gnr_metaformats",
               "mul_imageformat", "gnr_vu2ziz", "include")

LOCK_TYPE = (r"(?:std::(?:recursive_timed_|recursive_|timed_|shared_timed_|shared_)?mutex"
             r"|pthread_mutex_t|pthread_rwlock_t|pthread_spinlock_t|pthread_mutexCS_t)")

# Calls of the C library under its own locks; TIME_CALLS_AT alone makes them.
TIME_CALL = re.compile(
    r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?(?P<name>localtime|localtime_r|gmtime|gmtime_r|mktime"
    r"|timegm|timelocal|tzset|strftime|strftime_l|wcsftime|ctime|ctime_r|strptime|getdate"
    r"|getdate_r|syslog|vsyslog|openlog|put_time)\s*\(")
TIME_CALLS_AT = "w32_system/timer/LxLocalTime.cpp"

# Members of classes, one per object: file, member, why it is not registered.
PER_OBJECT = {
    ("include/gnr_system/LxList.h", "m_mutex"): "each list object's own lock",
    ("include/w32_system/debugging/LxLogFile.h", "m_classLock"):
        "the log file object's lock, taken under the registered instance lock",
    ("include/w32_system/debugging/LxTraceWindow.h", "m_lock"):
        "the tracing window framework's lock, re-made by its fork hooks",
    ("w32_system/LxMutexCS.cpp", "mutex"): "the record behind each pthread_mutexCS_t",
    ("w32_system/LxAsyncIO.cpp", "lock"): "each worker's lock, under the module lock",
    ("w32_system/timer/LxTimerEvent.h", "m_mutex"): "each timer event's lock",
    ("mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h", "m_codingLock"):
        "each JPEG 2000 reader's lock",
    ("mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h", "m_walkLock"):
        "each JPEG 2000 reader's lock of its codestream walks, held for a look-up",
}

# Locks of static objects registered through an accessor of the object.
REGISTERED_AS = {
    ("w32_system/LxFileMapping.cpp", "m_lock"): "views().Lock()",
}


def strip(text):
    """Comments, literals and preprocessor lines blanked, line breaks
    kept."""
    text = re.sub(r"(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
                  lambda m: re.sub(r"[^\n]", " ", m.group()), text)
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' and i > 0 and text[i - 1] == "R":
            delimiter = text[i + 1:text.find("(", i)]
            j = text.find(")" + delimiter + '"', i)
            j = n if j < 0 else j + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j, n) - i + 1))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


DECLARATION = re.compile(
    r"(?P<type>" + LOCK_TYPE + r")(?![\w:])\s*(?P<indirect>[*&]*)\s*"
    r"(?P<name>[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*(?P<after>[=;{\[(,)])")


def scopes(text):
    """For each offset of an opening brace: its kind and, for a function
    body, the function's name."""
    kinds = {}
    start = 0
    for m in re.finditer(r"[{};]", text):
        if m.group() == "{":
            head = text[start:m.start()]
            if re.search(r"\bnamespace\b|\bextern\s*\"", head):
                kinds[m.start()] = ("namespace", None)
            elif re.search(r"\b(class|struct|union)\b[^()=]*$", head):
                kinds[m.start()] = ("class", None)
            elif re.search(r"\benum\b", head):
                kinds[m.start()] = ("enum", None)
            else:
                name = re.search(r"(\w+)\s*\([^;{}]*\)[\s\w]*$", head)
                kinds[m.start()] = ("block", name.group(1) if name else None)
        start = m.end()
    return kinds


def enclosing(text, kinds, at):
    """The scopes around offset at, innermost last."""
    stack = []
    for m in re.finditer(r"[{}]", text[:at]):
        if m.group() == "{":
            stack.append(kinds.get(m.start(), ("block", None)))
        elif stack:
            stack.pop()
    return stack


def statement_start(text, at):
    cut = max(text.rfind(";", 0, at), text.rfind("{", 0, at), text.rfind("}", 0, at))
    return text[cut + 1:at]


def guards(text):
    """The argument texts of the fork registrations in a file, with their
    slots."""
    found = []
    for m in re.finditer(r"\bCLxForkGuard\s+\w+\s*\(|\bLX_GuardAcrossFork\s*\(", text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        found.append(text[m.end():i - 1])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    files = {}
    for folder in SOURCE_DIRS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".cpp", ".h", ".hpp", ".c")):
                    path = os.path.join(base, name)
                    rel = os.path.relpath(path, root)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files[rel] = strip(f.read())

    findings = []
    slots = {}
    for rel, text in sorted(files.items()):
        if rel.startswith("w32_system/LxForkLocks."):
            continue
        if rel != TIME_CALLS_AT:
            for m in TIME_CALL.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                findings.append(f"{rel}:{line}: {m.group('name')}() outside {TIME_CALLS_AT}: "
                                "a child forked while a thread is inside it can hang on the C "
                                "library's lock (use the LX_ call of w32_system/timer/"
                                "LxLocalTime.h)")
        registered = guards(text)
        for arg in registered:
            slot = re.match(r"\s*(LX_FORK_\w+)", arg)
            if slot:
                slots.setdefault(slot.group(1), []).append(rel)
        tokens = set()
        for arg in registered:
            tokens.update(re.findall(r"[A-Za-z_]\w*", arg))
        kinds = scopes(text)
        for m in DECLARATION.finditer(text):
            if m.group("indirect"):
                continue
            line = text.count("\n", 0, m.start()) + 1
            head = statement_start(text, m.start())
            if re.search(r"[(,]\s*(const\s+)?$", head) or m.group("after") in ",)":
                continue  # a parameter
            if re.search(r"\b(typedef|using|friend|return|sizeof|new|static_cast)\b", head):
                continue
            if re.search(r"\b(const|constexpr)\b", head):
                continue  # a value, such as an initialiser kept to copy

            name = m.group("name").split("::")[-1]
            stack = enclosing(text, kinds, m.start())
            inner = stack[-1][0] if stack else "namespace"
            is_static = re.search(r"\bstatic\b", head) is not None
            if re.search(r"\bthread_local\b", head):
                continue
            if re.search(r"\bextern\b", head) and m.group("after") == ";":
                continue  # declared here, defined and checked elsewhere
            where = f"{rel}:{line}: {m.group('name')}"
            if inner == "class":
                if is_static and not re.search(r"\binline\b", head):
                    continue  # declared here, defined at namespace scope
                if not is_static:
                    alias = REGISTERED_AS.get((rel, name))
                    if name in tokens or (rel, name) in PER_OBJECT:
                        continue
                    if alias and any(alias in arg.replace(" ", "") for arg in registered):
                        continue
                    findings.append(f"{where}: a lock member neither registered with the fork "
                                    "handlers nor listed as one per object in "
                                    "tests/layer_checks/fork_locks.py")
                    continue
            elif inner in ("block", "enum") and not is_static:
                continue  # a local of a function
            function = next((s[1] for s in reversed(stack) if s[0] == "block" and s[1]), None)
            if name in tokens or (function and function in tokens):
                continue
            findings.append(f"{where}: a lock of static storage not registered with the fork "
                            "handlers (const CLxForkGuard ...(LX_FORK_..., &lock) in its file)")

    enum = re.search(r"enum\s+ELxForkLock[^{]*\{(.*?)\}", files["w32_system/LxForkLocks.h"], re.S)
    for slot in re.findall(r"\b(LX_FORK_\w+)", enum.group(1)):
        if slot in ("LX_FORK_LOCK_COUNT",):
            continue
        users = slots.get(slot, [])
        if len(users) != 1:
            findings.append(f"w32_system/LxForkLocks.h: {slot} is registered {len(users)} times"
                            + (f" ({', '.join(users)})" if users else ""))

    for finding in findings:
        print(finding)
    if not findings:
        print(f"fork locks: {sum(len(v) for v in slots.values())} registrations, every lock of "
              "static storage among them")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
