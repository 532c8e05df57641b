#!/bin/sh
# check_layer_includes.sh STAMP ROOT FOLDER... -- ALLOWED...
# Fails when a source or header of a layer folder (or of its installed
# headers, include/FOLDER) includes a header of a later layer folder: an
# inline function or template of a later layer reaches the earlier one
# without leaving an undefined symbol, so the object check cannot see it.
# FOLDERs are given lowest first. A FOLDER given as FOLDER:PUBLIC may include
# of the project's headers only its own and the installed headers of PUBLIC
# (include/PUBLIC/), besides the platform's. ALLOWED are "file -> included"
# pairs, relative to ROOT, of files built with the later layer. On success
# the stamp file is touched.
set -eu
stamp=$1
root=$2
shift 2
files=$(mktemp)
allowed=$(mktemp)
found=$(mktemp)
trap 'rm -f "$files" "$allowed" "$found"' EXIT
ranks=
public=
rank=0
in_allowed=0
for arg in "$@"; do
  if [ "$arg" = "--" ]; then
    in_allowed=1
  elif [ $in_allowed = 1 ]; then
    printf '%s\n' "$arg" >>"$allowed"
  else
    case $arg in
      *:*) public="$public ${arg%%:*}=${arg#*:}"; arg=${arg%%:*} ;;
    esac
    rank=$((rank + 1))
    ranks="$ranks $arg=$rank"
    for dir in "$arg" "include/$arg"; do
      [ -d "$root/$dir" ] || continue
      (cd "$root" && find "$dir" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \
        -o -name '*.c' -o -name '*.inc' \) -print) | sort >>"$files"
    done
  fi
done
# Each file's folder is its first path component (after include/).
(cd "$root" && xargs -d '\n' awk -v ranks="$ranks" -v public="$public" -v allowedfile="$allowed" '
  BEGIN {
    n = split(ranks, pairs, " ")
    for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); rank[kv[1]] = kv[2] }
    n = split(public, pairs, " ")
    for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); only[kv[1]] = kv[2] }
    while ((getline line < allowedfile) > 0) ok[line] = 1
  }
  FNR == 1 {
    split(FILENAME, parts, "/")
    folder = parts[1] == "include" ? parts[2] : parts[1]
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    inc = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", inc)
    sub(/[">].*$/, "", inc)
    while (substr(inc, 1, 3) == "../") inc = substr(inc, 4)
    if (substr(inc, 1, 8) == "include/") inc = substr(inc, 9)
    top = inc
    if (!sub(/\/.*$/, "", top)) next
    if ((top in rank) && rank[top] > rank[folder] && !((FILENAME " -> " inc) in ok))
      printf "%s (%s layer) includes %s of a later layer\n", FILENAME, folder, inc
    else if ((folder in only) && (top in rank) && top != folder &&
             !(top == only[folder] && readable("include/" inc)))
      printf "%s (%s layer) includes %s, not a header of include/%s/\n", FILENAME, folder, inc,
             only[folder]
  }
  function readable(path,    line, status) {
    status = (getline line < path)
    close(path)
    return status >= 0
  }' <"$files") >"$found"
if [ -s "$found" ]; then
  cat "$found" >&2
  exit 1
fi
touch "$stamp"
