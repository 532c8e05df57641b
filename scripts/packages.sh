# Debian packages the SDK needs; sourced by scripts/build and scripts/test.
# Tried on Debian 12.

# The first of the given packages that is installed or that apt can install
# (from the package lists as they are), else the last.
quelvix_first_available() {
    local p
    for p in "$@"; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            apt-cache policy "$p" 2>/dev/null | grep -q "Candidate: [^(]"; then
            echo "$p"
            return 0
        fi
    done
    echo "${@: -1}"
}

# The JDK of the Java bridge: openjdk-17 where the release has it, else the
# release's default JDK (on Debian 12 default-jdk-headless is openjdk-17).
QUELVIX_JDK_PACKAGE=$(quelvix_first_available openjdk-17-jdk-headless default-jdk-headless)
QUELVIX_BUILD_PACKAGES="g++ cmake make pkg-config zlib1g-dev libdeflate-dev libexpat1-dev libopenjp2-7-dev binutils $QUELVIX_JDK_PACKAGE"
# clang builds the installed-package tests' second user program and the
# clang pass of scripts/test, whose fuzz targets need libFuzzer (libclang-rt-dev);
# clang-format checks the sources' layout; lld links the sanitized test
# programs.
QUELVIX_TEST_PACKAGES="libgtest-dev libgmock-dev librapidcheck-dev libbenchmark-dev libxml2-utils libopencv-dev libopencv-contrib-dev libvips-dev python3-pywt python3-numpy python3-scipy python3-skimage libopenjp2-tools python3-jpylyzer python3-pil locales libfftw3-dev clang clang-format libclang-rt-dev lld"

# Installs what is missing from the given packages (apt-get, when root).
quelvix_install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]} (run as root, or install them)" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

quelvix_jobs() {
    nproc 2>/dev/null || echo 2
}
