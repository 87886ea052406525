#!/bin/sh
# Compiles the locales the tests run under into a private folder, for LOCPATH; the system's own are left alone.
set -eu
out=$1
mkdir -p "$out"
for locale in de_DE.UTF-8 ja_JP.UTF-8 en_US.UTF-8; do
  [ -d "$out/$locale" ] && continue
  # localedef exits 1 on mere warnings; the folder it writes is what counts.
  localedef --no-archive -i "${locale%%.*}" -f "${locale#*.}" "$out/$locale" || [ -f "$out/$locale/LC_CTYPE" ]
done
