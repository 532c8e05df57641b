#!/bin/sh
# Runs a test program with the OpenJPEG unpacked under PREFIX (its library
# and tools) in place of the system's; LXTEST_OPENJPEG_VERSION, set by the
# entry, names its version, which the program checks it finds loaded.
# Exits 77 (skipped) when there is none.
prefix=$1
shift
lib=$prefix/usr/lib/x86_64-linux-gnu
if [ -z "${LXTEST_OPENJPEG_VERSION:-}" ] || [ ! -e "$lib/libopenjp2.so.7" ]; then
    echo "no later OpenJPEG unpacked: configure with QUELVIX_LATER_OPENJPEG_DEBS set to a" \
        "folder holding its Debian packages libopenjp2-7 and libopenjp2-tools" >&2
    exit 77
fi
LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} PATH=$prefix/usr/bin:$PATH exec "$@"
