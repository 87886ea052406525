# shellcheck shell=bash
# Sourced by the scripts for their own lines on standard error: Japanese where the environment asks for Japanese
# messages in UTF-8, judged by the locales' names, so that a Japanese locale that is not installed yet is answered
# in Japanese too; English elsewhere. The choice is made once, as the script starts, so that a script that later
# pins a locale of its own for its tools (release: LC_ALL=C.UTF-8) still speaks the user's language.

speaks_japanese() {
  local messages=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}} characters=${LC_ALL:-${LC_CTYPE:-${LANG:-}}} codeset
  [[ $messages == ja* && $characters == *.* ]] || return 1
  codeset=${characters#*.}
  codeset=${codeset%%@*}
  [[ ${codeset,,} == utf8 || ${codeset,,} == utf-8 ]]
}

if speaks_japanese; then
  messages_language=ja
else
  messages_language=en
fi
# The name each line begins with: the script's own.
messages_from=${0##*/}

# Prints the text of the user's language, of a Japanese one and an English one.
in_language() {
  if [ "$messages_language" = ja ]; then
    printf '%s' "$1"
  else
    printf '%s' "$2"
  fi
}

# Says one line on standard error (or on the descriptor messages_fd names), in Japanese or in English, after the
# script's name.
say() {
  printf '%s: %s\n' "$messages_from" "$(in_language "$1" "$2")" >&"${messages_fd:-2}"
}

# Runs a command, and while it runs calls REPORT with the seconds since it began and the call's number, every SECONDS
# seconds, so that a long wait shows it is alive; the command's own exit status is returned, and progress_reported is set when REPORT
# was called. The command runs in the foreground, so that Ctrl-C ends it as it would end the command alone; the
# clock runs beside it and ends with it, or, should the script be ended first, at its next tick.
#   with_progress SECONDS REPORT COMMAND...
with_progress() {
  local every=$1 report=$2 ticks ticker status=0
  shift 2
  ticks=$(mktemp)
  (
    started=$SECONDS tick=0
    while sleep "$every" >/dev/null 2>&1 && kill -0 $$ 2>/dev/null; do
      tick=$((tick + 1))
      "$report" "$((SECONDS - started))" "$tick"
      echo >>"$ticks"
    done
  ) &
  ticker=$!
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  # shellcheck disable=SC2034  # for the caller
  if [ -s "$ticks" ]; then progress_reported=1; else progress_reported=; fi
  rm -f "$ticks"
  return "$status"
}
