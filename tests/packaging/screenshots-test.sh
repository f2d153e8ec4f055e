#!/usr/bin/env bash
# The screenshots the metainfo shows are the project's own pictures: each image address
# https://lexora.invalid/PATH names the file PATH of the source tree, which must be a PNG.
#   screenshots-test.sh METAINFO SOURCE_DIR
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: ${0##*/} METAINFO SOURCE_DIR" >&2; exit 2; }
metainfo=$1 source=$2
site=https://lexora.invalid/

mapfile -t images < <(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
[ ${#images[@]} -gt 0 ] || { echo "FAIL: $metainfo shows no screenshots" >&2; exit 1; }
failures=0
for url in "${images[@]}"; do
  case "$url" in
    "$site"*) path=${url#"$site"} ;;
    *) echo "FAIL: $url is not on $site" >&2; failures=$((failures + 1)); continue ;;
  esac
  file=$source/$path
  if [ ! -f "$file" ]; then
    echo "FAIL: $path is missing (the metainfo shows it as a screenshot)" >&2
    failures=$((failures + 1))
  elif [ "$(od -An -tx1 -N8 "$file" | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "FAIL: $path is not a PNG file" >&2
    failures=$((failures + 1))
  else
    size=$(od -An -tu1 -j16 -N8 "$file" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }')
    echo "ok: $path ($size)"
  fi
done
[ $failures -eq 0 ]
