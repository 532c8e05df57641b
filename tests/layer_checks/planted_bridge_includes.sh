#!/bin/sh
# planted_bridge_includes.sh CHECK ROOT
# The include check over a copy of the Java bridge and the installed headers:
# the bridge as it is passes; each planted include of a project header that
# is not the public document interface fails the check and is named.
set -eu
check=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folders="w32_system gnr_system gnr_picture gnr_metaformats mul_imageformat gnr_vu2ziz
  java_bridge:gnr_vu2ziz"
copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -R "$root/include" "$root/java_bridge" "$work/tree/"
}
run() {
  # shellcheck disable=SC2086
  sh "$check" "$work/stamp" "$work/tree" $folders -- 2>"$work/errors"
}

copy
if ! run; then
  cat "$work/errors" >&2
  echo "FAIL: the Java bridge as it is was refused" >&2
  exit 1
fi

for planted in '"mul_imageformat/LxImageFormat.h"' \
               '"mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"' \
               '<gnr_system/string/LxString.h>' \
               '"gnr_vu2ziz/meta_inputfile/LxMetaInputFile.h"' \
               '"include/mul_imageformat/LxInputImageFile.h"'; do
  copy
  printf '#include %s\n' "$planted" >>"$work/tree/java_bridge/LxJavaBridge.cpp"
  if run; then
    echo "FAIL: the bridge's include of $planted passed the check" >&2
    exit 1
  fi
  name=$(printf '%s' "$planted" | tr -d '"<>' | sed 's|^include/||')
  if ! grep -q "java_bridge/LxJavaBridge.cpp (java_bridge layer) includes $name" "$work/errors"; then
    cat "$work/errors" >&2
    echo "FAIL: the check did not name the include of $planted" >&2
    exit 1
  fi
done
echo "the bridge's planted includes were refused"
