#!/bin/sh
# check_layers.sh STAMP LAYER OBJECT... LAYER OBJECT...
# Fails when an object of a layer refers to a symbol that only a later layer
# defines: a call upward. The layers are given lowest first. On success the
# stamp file is touched.
set -eu
stamp=$1
shift
objects=$(mktemp)
symbols=$(mktemp)
upward=$(mktemp)
trap 'rm -f "$objects" "$symbols" "$upward"' EXIT

# The symbols of the objects listed so far, as
# "rank layer symbol D|U object" lines.
flush_layer() {
  if [ -s "$objects" ]; then
    xargs -d '\n' nm -P -A <"$objects" | awk -v rank="$rank" -v layer="$layer" \
      '{ print rank, layer, $2, ($3 == "U" ? "U" : "D"), $1 }' >>"$symbols"
  fi
  : >"$objects"
}
rank=0
layer=
for arg in "$@"; do
  case $arg in
    *.o) printf '%s\n' "$arg" >>"$objects" ;;
    *) flush_layer; rank=$((rank + 1)); layer=$arg ;;
  esac
done
flush_layer
# The lowest layer defining each symbol; then every use of it from below.
awk '
  $4 == "D" { if (!($3 in rank) || $1 < rank[$3]) { rank[$3] = $1; layer[$3] = $2 }; next }
  { uses[NR] = $0 }
  END {
    for (n in uses) {
      split(uses[n], f, " ")
      if ((f[3] in rank) && rank[f[3]] > f[1])
        printf "%s (%s layer) calls %s of the %s layer\n", f[5], f[2], f[3], layer[f[3]]
    }
  }' "$symbols" | sort -u >"$upward"
if [ -s "$upward" ]; then
  c++filt <"$upward" >&2
  exit 1
fi
touch "$stamp"
