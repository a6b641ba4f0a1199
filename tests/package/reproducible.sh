#!/usr/bin/env bash
# Two clean clones of the source's last commit, in folders of different names, each packed by
# scripts/package.sh under another umask, time zone and language: the two packages must be the
# same bytes.
#   reproducible.sh SOURCE
# Ends with 77 (skipped) when SOURCE is no git checkout, having no commit to clone.
set -euo pipefail
source=$1
if ! git -C "$source" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "reproducible: $source is no git checkout; nothing to clone"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
packages=()
# Each line: the clone's folder, the umask, TZ and LANG it is cloned and packed with (the time
# zones are POSIX rules, which need no tzdata: UTC and fourteen hours east of it).
builds=(
  "$scratch/first/tarvex 022 UTC0 C.UTF-8"
  "$scratch/second/another-name 077 EAST-14 de_DE.UTF-8"
)
for build in "${builds[@]}"; do
  read -r clone mask zone language <<<"$build"
  (umask "$mask" && export TZ=$zone LANG=$language LC_ALL=$language &&
   git clone -q --no-hardlinks "$source" "$clone" &&
   cd "$clone" && bash scripts/package.sh build/package >"$clone.log" 2>&1) || {
    cat "$clone.log"; echo "reproducible: the package command failed in $clone (umask $mask, TZ $zone, LANG $language)"; exit 1; }
  packages+=("$(ls "$clone"/build/package/tarvex_*.deb)")
  # The second build starts at another second, so that a time stamp taken now would differ.
  sleep 1.1
done

if cmp -s "${packages[0]}" "${packages[1]}"; then
  echo "reproducible: both builds of $(git -C "$source" rev-parse --short HEAD) (umask 022 and 077, two time zones and languages) give $(basename "${packages[0]}"), $(stat -c %s "${packages[0]}") bytes alike"
  exit 0
fi
echo "reproducible: the two packages differ"
for p in "${packages[@]}"; do
  echo "== $p"; ar tv "$p"; dpkg-deb --contents "$p"
  (cd "$(mktemp -d -p "$scratch")" && ar x "$p" && md5sum ./*)
done
exit 1
