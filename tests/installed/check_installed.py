#!/usr/bin/env python3
"""Checks of the installed package, the way a user meets it.

  check_installed.py exports LIBRARY INCLUDE_DIR
      every function and class declared with LX_EXPORT under INCLUDE_DIR is
      in the library's dynamic symbol table, and no installed header
      declares a function that is not
  check_installed.py paths LIBRARY [--sanitized] FOLDER...
      the library holds none of the FOLDERs (absolute build paths); with
      --sanitized, but for the source file names the sanitizers embed
  check_installed.py detail-log PROGRAM LIBRARY_DIR
      the program runs with "lxappdetail.log" present, which then holds its
      trace record
  check_installed.py debug-stderr PROGRAM LIBRARY_DIR
      the program runs with QUELVIX_DEBUG_STDERR=1, its records on stderr
  check_installed.py runtime-only PROGRAM LIBRARY_DIR
      the program runs from a folder holding only libquelvixcore.so.5*, and
      from the installed folder (with the development link); also with a
      relative LD_LIBRARY_PATH when the program then moves to another folder
  check_installed.py htj2k PROGRAM LIBRARY_DIR CODESTREAM
      a JP2 file around the HTJ2K CODESTREAM is read whole by the program
      (lx_read_frames) with the installed library, whose decoder program
      apart lies in LIBRARY_DIR/quelvix/; also through links to the library
      in another folder, and with a relative LD_LIBRARY_PATH when the
      program then moves to a folder where a decoder program is planted
      under that relative path (never run); from a folder holding the
      runtime files without it, its frame is refused, and the process lives
      on
  check_installed.py user-build WAY COMPILER PREFIX LIBRARY_DIR SOURCE_DIR WORK_DIR
                     CMAKE PKG_CONFIG [PRELOAD]
      the user program of SOURCE_DIR, with a source that includes every
      installed header, builds in WORK_DIR with COMPILER at its default
      language level and runs; WAY cmake builds it with find_package(quelvix),
      WAY pkg-config with the flags of `pkg-config --cflags --libs quelvix`.
      PRELOAD is the sanitizer runtime of a sanitized library. Exits 77 when
      COMPILER is missing.
  check_installed.py readme-programs README EXAMPLES_DIR PREFIX LIBRARY_DIR WORK_DIR CMAKE
                     [PRELOAD]
      every program the README shows in full (a ```cpp block right after a
      line "<!-- program: examples/NAME.cpp -->") is that file, byte for
      byte; the examples build with find_package(quelvix), and the document
      write_document writes (QX2 and JPEG 2000) reads back through
      read_document with every image, time, Z position and channel;
      append_document adds 3 time points to the QX2 one, which then reads
      back with all 6
  check_installed.py link-commands README EXAMPLES_DIR PREFIX WORK_DIR [PRELOAD]
      the README's link commands (the indented lines after "<!-- link
      commands -->"), run as written by bash in a folder of WORK_DIR with
      QUELVIX naming PREFIX, build read_document as prog twice (CMake and
      pkg-config); both programs then run from another folder without
      LD_LIBRARY_PATH, their run paths absolute
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

LOG_FOLDER = os.path.join('Veltmarshoptronica', 'TORVEL5.30')


def fail(message):
    print('FAILED: ' + message)
    sys.exit(1)


def exported_symbols(library):
    out = subprocess.run(['nm', '-D', '--defined-only', '-C', library], check=True,
                         capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split(' ', 2)
        if len(parts) == 3:
            symbols.append(parts[2])
    return symbols


def strip_comments_and_strings(text):
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])*'", "''", text)
    # Preprocessor lines, with their continuations.
    text = re.sub(r'^[ \t]*#([^\n]*\\\n)*[^\n]*', '', text, flags=re.M)
    return text


def namespace_statements(text):
    """Statements at namespace scope (inside namespaces and extern "C"
    blocks, outside classes and function bodies), each with the character
    that ended it (';' or '{')."""
    statements = []
    stack = []  # True: a transparent scope (namespace, extern "C")
    current = ''
    for c in text:
        opaque = any(not s for s in stack)
        if c == '{':
            head = current.strip()
            transparent = not opaque and (re.match(r'^(inline\s+)?namespace\b', head) or
                                          re.match(r'^extern\s+""$', head))
            if not opaque:
                statements.append((head, '{'))
            stack.append(bool(transparent))
            current = ''
        elif c == '}':
            if stack:
                stack.pop()
            current = ''
        elif c == ';':
            if not opaque:
                statements.append((current.strip(), ';'))
            current = ''
        else:
            current += c
    return statements


SKIPPED_STARTS = ('typedef', 'using', 'static_assert', 'template', 'friend', 'extern template',
                  'enum', 'class', 'struct', 'union', 'inline', 'constexpr', 'static')


def declared_function_name(statement):
    s = ' '.join(statement.split())
    if not s or s.startswith(SKIPPED_STARTS) or '(' not in s:
        return None
    if re.search(r'\boperator\b', s):
        return None
    head = s[:s.index('(')]
    match = re.search(r'([A-Za-z_][A-Za-z_0-9]*)\s*$', head)
    if not match or ' ' not in head.strip() and 'LX_EXPORT' not in head:
        # A bare call such as a macro invocation, not a declaration.
        return None
    return match.group(1)


def out_of_line_members(text, body_start):
    """Names of the member functions that the class body starting at
    body_start declares without defining them (their code must then be in
    the library)."""
    members = []
    depth = 1
    current = ''
    i = body_start
    while i < len(text) and depth > 0:
        c = text[i]
        if c == '{':
            if depth == 1:
                current = ''  # an inline definition or a nested type
            depth += 1
        elif c == '}':
            depth -= 1
            current = ''
        elif c == ';' and depth == 1:
            s = ' '.join(current.split())
            s = re.sub(r'^(public|protected|private)\s*:\s*', '', s)
            if ('(' in s and not s.startswith(SKIPPED_STARTS[:6]) and
                    not re.search(r'=\s*(default|delete|0)\s*$', s) and
                    not re.search(r'\boperator\b', s) and
                    not s.startswith(('using', 'typedef', 'friend', 'static_assert'))):
                head = s[:s.index('(')]
                name = re.search(r'(~?[A-Za-z_][A-Za-z_0-9]*)\s*$', head)
                if name and not name.group(1).startswith('~'):
                    members.append(name.group(1))
            current = ''
        elif depth == 1:
            current += c
        i += 1
    return members


def check_exports(library, include_dir):
    symbols = exported_symbols(library)
    names = set()
    for symbol in symbols:
        head = symbol.split('(')[0]
        for identifier in re.findall(r'[A-Za-z_][A-Za-z_0-9]*', head):
            names.add(identifier)
    problems = []
    headers = 0
    for folder, _, files in os.walk(include_dir):
        for name in sorted(files):
            if not name.endswith('.h'):
                continue
            headers += 1
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, include_dir)
            text = strip_comments_and_strings(open(path, encoding='utf-8').read())
            for match in re.finditer(r'\b(class|struct)\s+LX_EXPORT\s+([A-Za-z_][A-Za-z_0-9]*)[^;{]*\{',
                                     text):
                cls = match.group(2)
                for member in out_of_line_members(text, match.end()):
                    pattern = re.compile(r'(^|[^A-Za-z_0-9])%s(<[^()]*>)?::%s(\[abi:[^]]*\])?\(' %
                                         (re.escape(cls), re.escape(member)))
                    if not any(pattern.search(symbol) for symbol in symbols):
                        problems.append('%s: member %s::%s is not in the library' %
                                        (relative, cls, member))
            for statement, end in namespace_statements(text):
                function = declared_function_name(statement)
                if function and function not in names:
                    what = 'exported' if 'LX_EXPORT' in statement else 'declared'
                    problems.append('%s: %s function %s is not in the library' %
                                    (relative, what, function))
    if headers == 0:
        fail('no headers under ' + include_dir)
    for problem in problems:
        print(problem)
    if problems:
        fail('%d declarations without an export' % len(problems))
    print('%d headers, %d exported symbols: every declaration links' % (headers, len(symbols)))


SOURCE_NAME = re.compile(rb'/[A-Za-z0-9_.+/-]+\.(c|cc|cpp|h|hpp|inc|tcc)')


def check_paths(library, folders):
    # GCC writes the sanitizers' source locations (the names of the compiled
    # files and of the headers their inline code comes from) with the full
    # path, whatever the prefix maps say. Only those whole strings, naming a
    # source file that exists, are let pass in a sanitizer build.
    sanitized = bool(folders) and folders[0] == '--sanitized'
    if sanitized:
        folders = folders[1:]
    data = open(library, 'rb').read()
    ignored = 0
    for folder in folders:
        folder = os.path.realpath(folder).encode()
        start = data.find(folder)
        while start >= 0:
            end = data.find(b'\0', start)
            text = data[start:end]
            rest = text[len(folder):]
            # The name starts at the folder, not inside a longer path. What
            # precedes it is padding, a string's end or other constant data,
            # so any byte but a separator may come before.
            whole = start > 0 and data[start - 1] != ord('/')
            if not (sanitized and whole and SOURCE_NAME.fullmatch(rest) and
                    os.path.isfile(text.decode(errors='replace'))):
                fail('%s holds the build path in "%s"' % (library, text.decode(errors='replace')))
            ignored += 1
            start = data.find(folder, end)
    print('no build path in %s (%d sanitizer source names let pass)' % (library, ignored))


def run(program, library_dir, data_home, extra_env=None):
    env = dict(os.environ)
    env['LD_LIBRARY_PATH'] = library_dir
    env['XDG_DATA_HOME'] = data_home
    env.pop('QUELVIX_DEBUG_STDERR', None)
    env.update(extra_env or {})
    result = subprocess.run([program], env=env, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail('%s exited with %d\nstdout: %s\nstderr: %s' %
             (program, result.returncode, result.stdout, result.stderr))
    return result


def check_detail_log(program, library_dir):
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, LOG_FOLDER)
        os.makedirs(folder)
        log = os.path.join(folder, 'lxappdetail.log')
        open(log, 'wb').close()
        run(program, library_dir, home)
        text = open(log, 'rb').read().decode('utf-16-le', errors='replace')
        if 'lx_runs_at_load: detail log 1' not in text:
            fail('the detail log lacks the program\'s record:\n' + text)
        # Records name the library's sources relative to the repository.
        if 'File : w32_system/dynlib/LxDynLib.cpp\r\n' not in text:
            fail('the library\'s report does not name its source file relative to the '
                 'repository:\n' + text)
        if os.path.exists(os.path.join(folder, 'lxapp.log')):
            fail('the normal log was written in detail mode')
    print('runs with the detail log')


def check_debug_stderr(program, library_dir):
    with tempfile.TemporaryDirectory() as home:
        result = run(program, library_dir, home, {'QUELVIX_DEBUG_STDERR': '1'})
        if 'lx_runs_at_load: detail log 0' not in result.stderr:
            fail('no trace record on stderr:\n' + result.stderr)
    print('runs with QUELVIX_DEBUG_STDERR=1')


def check_runtime_only(program, library_dir):
    runtime = [n for n in os.listdir(library_dir) if n.startswith('libquelvixcore.so.5')]
    if not runtime:
        fail('no runtime files in ' + library_dir)
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as folder:
        for name in runtime:
            source = os.path.join(library_dir, name)
            target = os.path.join(folder, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), target)
            else:
                shutil.copy2(source, target)
        for where in (folder, library_dir):
            result = run(program, where, home)
            if 'made' not in result.stdout:
                fail('not made from ' + where)
        # The catalogue is read where the library's file is, not under a
        # relative library path from the folder the program moved to.
        parent, relative = os.path.split(os.path.normpath(library_dir))
        env = dict(os.environ, LD_LIBRARY_PATH=relative, XDG_DATA_HOME=home)
        env.pop('QUELVIX_DEBUG_STDERR', None)
        result = subprocess.run([program, folder], cwd=parent, env=env, capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0 or 'made' not in result.stdout:
            fail('with a relative library path and a later change of working folder, not '
                 'made:\n' + result.stdout + result.stderr)
    print('classes are made by name from the runtime files alone: ' + ', '.join(sorted(runtime)))


def jp2_around(codestream, width, height):
    """A grey 8-bit JP2 file around the codestream."""
    def box(kind, contents):
        return (8 + len(contents)).to_bytes(4, 'big') + kind + contents
    ihdr = box(b'ihdr', height.to_bytes(4, 'big') + width.to_bytes(4, 'big') +
               bytes([0, 1, 7, 7, 0, 0]))
    colr = box(b'colr', bytes([1, 0, 0]) + (17).to_bytes(4, 'big'))
    return (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + bytes(4) + b'jp2 ') +
            box(b'jp2h', ihdr + colr) + box(b'jp2c', codestream))


def check_htj2k(program, library_dir, codestream):
    runtime = [n for n in os.listdir(library_dir) if n.startswith('libquelvixcore.so.5')]
    if not os.access(os.path.join(library_dir, 'quelvix', 'quelvix-htj2k-decoder'), os.X_OK):
        fail('no decoder program in ' + os.path.join(library_dir, 'quelvix'))
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as folder:
        document = os.path.join(home, 'htj2k.jp2')
        with open(codestream, 'rb') as f:
            data = f.read()
        with open(document, 'wb') as f:
            f.write(jp2_around(data, 20, 20))
        for name in runtime:
            source = os.path.join(library_dir, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), os.path.join(folder, name))
            else:
                shutil.copy2(source, os.path.join(folder, name))
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, LD_LIBRARY_PATH=library_dir)
        result = subprocess.run([program, document], env=env, capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0 or 'read 1' not in result.stdout:
            fail('the HTJ2K document is not read with the installed library:\n' +
                 result.stdout + result.stderr)
        check_htj2k_found_by_real_path(program, library_dir, runtime, document, env)
        env['LD_LIBRARY_PATH'] = folder
        result = subprocess.run([program, document], env=env, capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 1 or 'image 0 not read' not in result.stdout:
            fail('without the decoder program the frame is not refused:\n' + result.stdout +
                 result.stderr)
    print('HTJ2K read with the installed decoder program, refused without it')


def check_htj2k_found_by_real_path(program, library_dir, runtime, document, env):
    """The decoder program is the one beside the library's real file,
    however the library was found."""
    with tempfile.TemporaryDirectory() as linked:
        for name in runtime:
            os.symlink(os.path.realpath(os.path.join(library_dir, name)),
                       os.path.join(linked, name))
        result = subprocess.run([program, document], env=dict(env, LD_LIBRARY_PATH=linked),
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0 or 'read 1' not in result.stdout:
            fail('through links to the library in another folder, the HTJ2K document is not '
                 'read:\n' + result.stdout + result.stderr)
    parent, relative = os.path.split(os.path.normpath(library_dir))
    with tempfile.TemporaryDirectory() as elsewhere:
        planted = os.path.join(elsewhere, relative, 'quelvix', 'quelvix-htj2k-decoder')
        marker = os.path.join(elsewhere, 'planted program ran')
        os.makedirs(os.path.dirname(planted))
        with open(planted, 'w') as f:
            f.write('#!/bin/sh\ntouch "%s"\nexit 3\n' % marker)
        os.chmod(planted, 0o755)
        result = subprocess.run([program, document, elsewhere], cwd=parent,
                                env=dict(env, LD_LIBRARY_PATH=relative), capture_output=True,
                                text=True, timeout=120)
        if os.path.exists(marker):
            fail('after a change of working folder, a decoder program planted under the '
                 'relative library path ran')
        if result.returncode != 0 or 'read 1' not in result.stdout:
            fail('with a relative library path and a later change of working folder, the '
                 'HTJ2K document is not read:\n' + result.stdout + result.stderr)


def build_step(command, env=None):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        fail('%s failed\n%s%s' % (' '.join(command), result.stdout, result.stderr))
    return result.stdout


def check_user_build(way, compiler, prefix, library_dir, source_dir, work_dir, cmake, pkg_config,
                     preload=None):
    if not os.path.isfile(compiler):
        print('skipped: no compiler ' + compiler)
        sys.exit(77)
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    include_dir = os.path.join(prefix, 'include')
    headers = sorted(os.path.relpath(os.path.join(folder, name), include_dir)
                     for folder, _, files in os.walk(include_dir)
                     for name in files if name.endswith('.h'))
    if not headers:
        fail('no headers under ' + include_dir)
    every_header = os.path.join(work_dir, 'every_header.cpp')
    with open(every_header, 'w') as f:
        f.writelines('#include "%s"\n' % header for header in headers)
    if way == 'cmake':
        build = os.path.join(work_dir, 'build')
        build_step([cmake, '-S', source_dir, '-B', build, '-DCMAKE_CXX_COMPILER=' + compiler,
                    '-DCMAKE_PREFIX_PATH=' + prefix, '-DEVERY_HEADER=' + every_header,
                    '-DCMAKE_SKIP_RPATH=ON'])
        build_step([cmake, '--build', build])
        program = os.path.join(build, 'lx_user_program')
    elif way == 'pkg-config':
        env = dict(os.environ)
        env['PKG_CONFIG_PATH'] = os.path.join(library_dir, 'pkgconfig')
        flags = build_step([pkg_config, '--cflags', '--libs', 'quelvix'], env)
        program = os.path.join(work_dir, 'lx_user_program')
        build_step([compiler, os.path.join(source_dir, 'lx_user_program.cpp'), every_header] +
                   shlex.split(flags) + ['-o', program])
        print('pkg-config --cflags --libs quelvix: ' + flags.strip())
    else:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as home:
        result = run(program, library_dir, home, {'LD_PRELOAD': preload} if preload else None)
    if 'ran' not in result.stdout:
        fail('the program did not run to its end:\n' + result.stdout)
    print('%s with %s, %d headers: %s' % (way, compiler, len(headers), result.stdout.strip()))


README_PROGRAM = re.compile(r'<!-- program: (examples/[A-Za-z0-9_]+\.cpp) -->\n```cpp\n(.*?)```\n',
                            re.S)


def check_readme_programs(readme, examples_dir, prefix, library_dir, work_dir, cmake,
                          preload=None):
    text = open(readme, encoding='utf-8').read()
    shown = {name: code for name, code in README_PROGRAM.findall(text)}
    for name in ('examples/read_document.cpp', 'examples/write_document.cpp',
                 'examples/append_document.cpp'):
        if name not in shown:
            fail('the README does not show %s in full' % name)
        source = open(os.path.join(examples_dir, os.path.basename(name)), encoding='utf-8').read()
        if shown[name] != source:
            fail('the README\'s copy of %s differs from the file' % name)
    shutil.rmtree(work_dir, ignore_errors=True)
    build = os.path.join(work_dir, 'build')
    build_step([cmake, '-S', examples_dir, '-B', build, '-DCMAKE_PREFIX_PATH=' + prefix,
                '-DCMAKE_SKIP_RPATH=ON'])
    build_step([cmake, '--build', build, '--target', 'read_document', 'write_document',
                'append_document'])
    env = {'LD_PRELOAD': preload} if preload else None
    for name, times in (('cells.qx2', 3), ('cells.jp2', 3), ('cells.qx2', 6)):
        path = os.path.join(work_dir, name)
        with tempfile.TemporaryDirectory() as home:
            program = 'write_document' if times == 3 else 'append_document'
            wrote = run_with_args([os.path.join(build, program), path], library_dir,
                                  home, env).stdout
            read = run_with_args([os.path.join(build, 'read_document'), path], library_dir,
                                 home, env).stdout
        lines = read.splitlines()
        # 3 time points (6 once added to) x 5 Z planes x 2 channels; time
        # 1 min apart; Z 100 at the home plane, the middle one (plane 2),
        # each plane 2.5 below the one before; channels DAPI and GFP.
        wanted = '%d images in 3 loops: type 1 x %d type 2 x 5 type 3 x 2' % (10 * times, times)
        if not lines or lines[0] != wanted:
            fail('%s: loops read back as %r' % (name, lines[:1]))
        if len(lines) != 10 * times + 1:
            fail('%s: %d image lines\n%s' % (name, len(lines) - 1, read))
        for seq, line in enumerate(lines[1:]):
            frame, channel = seq // 2, seq % 2
            wanted = 'image %d: 40x30, 12 bits, %d ms, z %.2f, %s %d nm, row 0 sum %d' % (
                seq, 60000 * (frame // 5), 100.0 - 2.5 * (frame % 5 - 2),
                ('DAPI', 'GFP')[channel], (461, 510)[channel],
                sum((frame * 300 + 2 * x + channel) & 0xFFF for x in range(40)))
            if line != wanted:
                fail('%s: image %d read back as\n  %s\nnot\n  %s' % (name, seq, line, wanted))
        print('%s: %s%s' % (name, wrote, read))


LINK_COMMANDS = re.compile(r'<!-- link commands -->\n((?:    .*\n)+)')


def check_link_commands(readme, examples_dir, prefix, work_dir, preload=None):
    found = LINK_COMMANDS.search(open(readme, encoding='utf-8').read())
    if not found:
        fail('the README shows no link commands')
    commands = [line[4:] for line in found.group(1).splitlines()]
    shutil.rmtree(work_dir, ignore_errors=True)
    project = os.path.join(work_dir, 'project')
    elsewhere = os.path.join(work_dir, 'elsewhere')
    os.makedirs(project)
    os.makedirs(elsewhere)
    shutil.copy(os.path.join(examples_dir, 'read_document.cpp'),
                os.path.join(project, 'prog.cpp'))
    with open(os.path.join(project, 'CMakeLists.txt'), 'w') as f:
        f.write('cmake_minimum_required(VERSION 3.25)\nproject(prog LANGUAGES CXX)\n'
                'find_package(quelvix REQUIRED)\nadd_executable(prog prog.cpp)\n'
                'target_link_libraries(prog PRIVATE quelvix::quelvixcore)\n')
    env = dict(os.environ)
    for name in ('LD_LIBRARY_PATH', 'PKG_CONFIG_PATH', 'CMAKE_PREFIX_PATH'):
        env.pop(name, None)
    env['QUELVIX'] = os.path.abspath(prefix)
    script = 'set -e\n' + '\n'.join(commands) + '\n'
    result = subprocess.run(['bash', '-c', script], cwd=project, env=env, capture_output=True,
                            text=True, timeout=600)
    if result.returncode != 0:
        fail('the README\'s link commands failed:\n%s\n%s%s' %
             (script, result.stdout, result.stderr))
    if preload:
        env['LD_PRELOAD'] = preload
    for program in (os.path.join(project, 'build', 'prog'), os.path.join(project, 'prog')):
        dynamic = subprocess.run(['readelf', '-d', program], capture_output=True,
                                 text=True).stdout
        paths = re.findall(r'\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]', dynamic)
        if not paths or not all(p.startswith('/') for p in paths[0].split(':')):
            fail('%s: run path %r is not absolute' % (program, paths))
        ran = subprocess.run([program], cwd=elsewhere, env=env, capture_output=True, text=True,
                             timeout=120)
        if ran.returncode != 2 or 'usage: read_document' not in ran.stderr:
            fail('%s from another folder exited with %d\n%s' %
                 (program, ran.returncode, ran.stderr))
        print('%s: run path %s' % (program, paths[0]))


def run_with_args(command, library_dir, data_home, extra_env=None):
    env = dict(os.environ)
    env['LD_LIBRARY_PATH'] = library_dir
    env['XDG_DATA_HOME'] = data_home
    env.update(extra_env or {})
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail('%s exited with %d\nstdout: %s\nstderr: %s' %
             (' '.join(command), result.returncode, result.stdout, result.stderr))
    return result


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'exports':
        check_exports(*args)
    elif command == 'paths':
        check_paths(args[0], args[1:])
    elif command == 'detail-log':
        check_detail_log(*args)
    elif command == 'debug-stderr':
        check_debug_stderr(*args)
    elif command == 'runtime-only':
        check_runtime_only(*args)
    elif command == 'htj2k':
        check_htj2k(*args)
    elif command == 'user-build':
        check_user_build(*args)
    elif command == 'readme-programs':
        check_readme_programs(*args)
    elif command == 'link-commands':
        check_link_commands(*args)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
