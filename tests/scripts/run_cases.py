#!/usr/bin/env python3
"""scripts/run's own lines on standard error: each exit status of the tool explained, and a locale that cannot show
the tool's messages named, in Japanese under a Japanese UTF-8 locale and in English elsewhere.

The script runs from a folder of the case's own, beside stand-ins for what it calls: the dependency and build steps
do nothing, the server lookup finds a server (or, where a case says so, none, and the private server's helpers
start nothing but print an address), and the tool prints its arguments and the server it was given, and ends with
the status the case gives it.

Environment: RUN_SCRIPT (the script), LOCPATH (a folder holding ja_JP.UTF-8, de_DE.UTF-8 and en_US.UTF-8).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402

PRIVATE_SERVER = 'case $1 in running) exit 1 ;; start) echo "unix:$2/native" ;; esac\n'
STAND_INS = {
    "scripts/install-deps": "exit 0\n",
    "scripts/build-native": "exit 0\n",
    "scripts/private-pulse": PRIVATE_SERVER,
    "scripts/private-pipewire": PRIVATE_SERVER,
    "build/native/tools/tonmar_server_presence": 'exit "$STAND_IN_PRESENCE"\n',
    "build/native/tonmar": 'echo "tool: $*"\n[ -z "${PULSE_SERVER+set}" ] || echo "server: $PULSE_SERVER"\n'
                           'exit "$STAND_IN_STATUS"\n',
}

JAPANESE = {"LANG": "ja_JP.UTF-8"}
ENGLISH = {"LANG": "C.UTF-8"}
# No locale at all but those built into the C library (C, C.UTF-8, POSIX).
NO_LOCALES = "no locales"


def run_script(environment, status=0, arguments=("0.5",), locales=None, server_found=True, runtime=None):
    """scripts/run in a folder of its own: (exit status, standard output, its lines on standard error, its path).
    runtime(folder) gives the XDG_RUNTIME_DIR, if any."""
    with tempfile.TemporaryDirectory() as folder:
        for path, body in STAND_INS.items():
            write_executable(os.path.join(folder, path), "#!/bin/sh\n" + body)
        script = os.path.join(folder, "scripts", "run")
        shutil.copy(os.environ["RUN_SCRIPT"], script)
        os.makedirs(os.path.join(folder, "scripts", "lib"))
        shutil.copy(os.path.join(os.path.dirname(os.environ["RUN_SCRIPT"]), "lib", "messages.bash"),
                    os.path.join(folder, "scripts", "lib"))
        empty = os.path.join(folder, "empty")
        os.mkdir(empty)
        if runtime:
            environment = {**environment, "XDG_RUNTIME_DIR": runtime(folder)}
        env = {"PATH": "/usr/bin:/bin", "HOME": folder, "STAND_IN_STATUS": str(status),
               "STAND_IN_PRESENCE": "0" if server_found else "1",
               "LOCPATH": empty if locales == NO_LOCALES else os.environ["LOCPATH"], **environment}
        result = subprocess.run([script, *arguments], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=30)
        lines = [line for line in result.stderr.decode("utf-8").splitlines() if line.startswith("run: ")]
        return result.returncode, result.stdout.decode("utf-8"), lines, script


def write_executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, 0o755)


def is_japanese(text):
    return any("\u3040" <= character <= "\u30ff" or "\u4e00" <= character <= "\u9fff" for character in text)


def japanese_faults(line):
    """What keeps a line from reading as Japanese: half-width punctuation, no closing 。, no Japanese at all."""
    text = line[len("run: "):]
    faults = []
    if not is_japanese(text):
        faults.append("no Japanese")
    # A full stop or a colon inside a name (0.5, ~/.asoundrc, LC_ALL=C.UTF-8) is no punctuation.
    half_width = re.findall(r"[(),;!?]|[.:](?=\s|$)|[.:]\s", text)
    if half_width:
        faults.append(f"half-width punctuation {half_width}")
    if not text.endswith("。"):
        faults.append("no closing 。")
    return faults


def english_faults(line):
    return [] if line.isascii() and not is_japanese(line) else ["not English"]


def ascii_words(line):
    """The names, commands and numbers a line gives, with the punctuation around them left out."""
    return set(re.findall(r"[A-Za-z0-9_~/.@=-]*[A-Za-z0-9_~]", line))


def explanation_rows():
    """(status, language, what the line must name besides the status): 143 is the tool ended by signal 15."""
    rows = {}
    for status, named in [(1, []), (2, []), (3, []), (4, []), (5, []), (9, []), (143, ["15"])]:
        for language in ["japanese", "english"]:
            rows[f"explains_{status}_in_{language}"] = (status, language, named)
    return rows


def names_number(line, number):
    """The number stands alone in the line, not as a part of another (0.5, 15)."""
    return re.search(rf"(?<![0-9.]){number}(?![0-9.])", line) is not None


EXPLANATIONS = explanation_rows()


def explains_a_status(name):
    """One line for the status, in the language's own punctuation, naming the status; the tool's output and its exit
    status pass through."""
    status, language, named = EXPLANATIONS[name]
    failures = []
    code, output, lines, _ = run_script(JAPANESE if language == "japanese" else ENGLISH, status)
    expect(failures, "exit status", code, status)
    expect(failures, "the tool's output", output, "tool: 0.5\n")
    expect(failures, "lines", len(lines), 1)
    for line in lines:
        failures += japanese_faults(line) if language == "japanese" else english_faults(line)
        for number in [status, *named]:
            if not names_number(line, number):
                failures.append(f"{number} is not named: {line!r}")
    return failures


# The causes of status 2 that the README and the man page give beyond the common ones: what each language's line
# must say of them.
STATUS_2_CAUSES = {
    "a_malformed_answer": {"japanese": "異常な応答を返した", "english": "sent a malformed answer"},
    "an_unreadable_client_configuration": {"japanese": "クライアント設定ファイルを読めなかった",
                                           "english": "the client configuration could not be read"},
}


def explains_a_cause_of_status_2(name):
    cause, language = re.fullmatch(r"explains_2_with_(.+)_in_(japanese|english)", name).groups()
    _, _, lines, _ = run_script(JAPANESE if language == "japanese" else ENGLISH, 2)
    wanted = STATUS_2_CAUSES[cause][language]
    return [] if any(wanted in line for line in lines) else [f"{wanted!r} is not said: {lines!r}"]


# A level that is no number in the locale: (environment, arguments, the number the tool reads of it), or no warning
# (None) where the tool reads the whole argument or sets nothing.
NO_NUMBER_ROWS = {
    "help_in_english": (ENGLISH, ["--help"], "0"),
    "a_word_in_japanese": (JAPANESE, ["abc"], "0"),
    "a_decimal_comma_under_c": (ENGLISH, ["0,5"], "0"),
    "a_decimal_comma_after_a_one_under_c": (ENGLISH, ["1,5"], "1"),
    "a_decimal_point_under_german": ({"LANG": "de_DE.UTF-8"}, ["0.5"], "0"),
    "a_number_and_a_word": (ENGLISH, ["0.5abc"], "0.5"),
    "a_sign_alone": (ENGLISH, ["-"], "0"),
    "none_for_a_decimal_comma_under_german": ({"LANG": "de_DE.UTF-8"}, ["0,5"], None),
    "none_for_a_number": (JAPANESE, ["0.5"], None),
    "none_for_an_exponent_and_white_space": (ENGLISH, [" .5e0 "], None),
    "none_for_two_words": (ENGLISH, ["abc", "def"], None),
    "none_without_an_argument": (ENGLISH, [], None),
}


def warns_of_a_level_that_is_no_number(name):
    """One line before the run: the argument, what the tool sets, and the run without an argument that shows the
    level instead; the tool still gets the argument as it was."""
    environment, arguments, taken = NO_NUMBER_ROWS[name]
    failures = []
    code, output, lines, script = run_script(environment, 0, arguments)
    expect(failures, "exit status", code, 0)
    expect(failures, "the tool's output", output, f"tool: {' '.join(arguments)}\n")
    if taken is None:
        expect(failures, "lines", lines, [])
        return failures
    expect(failures, "lines", len(lines), 1)
    japanese = environment is JAPANESE
    wanted = [f"「{arguments[0]}」", f"音量を {taken} に設定", f"引数を付けずに {script} を実行"] if japanese else \
        [f'"{arguments[0]}"', f"sets the level to {taken};", f"run {script} without an argument"]
    for line in lines:
        # The argument is quoted as it was given, half-width punctuation and all.
        failures += japanese_faults(line.replace(arguments[0], "")) if japanese else english_faults(line)
        failures += [f"{word!r} is not said: {line!r}" for word in wanted if word not in line]
    return failures


def says_nothing_of_a_run_that_completed():
    failures = []
    for environment in [JAPANESE, ENGLISH]:
        code, _, lines, _ = run_script(environment, 0)
        expect(failures, f"exit status ({environment})", code, 0)
        expect(failures, f"lines ({environment})", lines, [])
    return failures


def each_status_has_its_own_explanation():
    """No two statuses share a line: an explanation copied to the wrong status is caught here."""
    failures = []
    for environment in [JAPANESE, ENGLISH]:
        texts = {}
        for status in [2, 3, 4, 5]:
            _, _, lines, _ = run_script(environment, status)
            texts[status] = tuple(re.sub(rf"(?<![0-9.]){status}(?![0-9.])", "N", line) for line in lines)
        if len(set(texts.values())) != len(texts):
            failures.append(f"statuses explained alike under {environment}: {texts}")
    return failures


def japanese_and_english_name_the_same_things():
    """Each name, command and number of a Japanese explanation is in the English one too."""
    failures = []
    for status in [2, 3, 4, 5]:
        _, _, japanese, _ = run_script(JAPANESE, status)
        _, _, english, _ = run_script(ENGLISH, status)
        missing = ascii_words(" ".join(japanese)) - ascii_words(" ".join(english))
        if missing or not japanese or not english:
            failures.append(f"status {status}: {sorted(missing)} only in {japanese}, English {english}")
        missing = {word for word in ascii_words(" ".join(english)) if re.search(r"[A-Z0-9_~/]", word)} - \
            ascii_words(" ".join(japanese))
        if missing:
            failures.append(f"status {status}: {sorted(missing)} only in {english}, Japanese {japanese}")
    return failures


# Which language each environment gets: Japanese only where the messages are asked for in Japanese and the
# characters in UTF-8.
LANGUAGE_ROWS = {
    "japanese_in_lang": ({"LANG": "ja_JP.UTF-8"}, "japanese"),
    "japanese_with_the_codeset_in_lowercase": ({"LANG": "ja_JP.utf8"}, "japanese"),
    "japanese_messages_over_a_utf8_lang": ({"LANG": "C.UTF-8", "LC_MESSAGES": "ja_JP.UTF-8"}, "japanese"),
    "an_empty_lc_all_counts_as_unset": ({"LANG": "ja_JP.UTF-8", "LC_ALL": ""}, "japanese"),
    "lc_all_over_a_japanese_lang": ({"LANG": "ja_JP.UTF-8", "LC_ALL": "C.UTF-8"}, "english"),
    "lc_messages_over_a_japanese_lang": ({"LANG": "ja_JP.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, "english"),
    "japanese_in_euc_jp": ({"LANG": "ja_JP.eucJP"}, "english"),
    "japanese_messages_in_c_characters": ({"LANG": "ja_JP.UTF-8", "LC_CTYPE": "C"}, "english"),
    "japanese_without_a_codeset": ({"LANG": "ja_JP"}, "english"),
    "english_in_utf8": ({"LANG": "en_US.UTF-8"}, "english"),
}


def chooses_the_language(name):
    environment, language = LANGUAGE_ROWS[name]
    failures = []
    _, _, lines, _ = run_script(environment, 2)
    if not lines:
        failures.append("no line")
    for line in lines:
        wanted = is_japanese(line) if language == "japanese" else not english_faults(line)
        if not wanted:
            failures.append(f"not {language}: {line!r}")
    return failures


# The hint for a locale that cannot show the tool's messages: (environment, locales, language, what it must name),
# or no hint (language None).
HINT_ROWS = {
    "names_c_utf8_under_c": ({"LANG": "C"}, None, "english", ["ANSI_X3.4-1968"]),
    "names_a_japanese_locale_not_installed_in_japanese": (
        {"LANG": "ja_JP.UTF-8"}, NO_LOCALES, "japanese", ["ja_JP.UTF-8", "locale-gen"]),
    "names_a_german_locale_not_installed_in_english": (
        {"LANG": "de_DE.UTF-8"}, NO_LOCALES, "english", ["de_DE.UTF-8", "locale-gen"]),
    "names_one_category_not_installed": (
        {"LANG": "C.UTF-8", "LC_TIME": "de_DE.UTF-8"}, NO_LOCALES, "english", ["de_DE.UTF-8"]),
    "names_lc_all_not_installed_over_an_installed_lang": (
        {"LANG": "C.UTF-8", "LC_ALL": "ja_JP.UTF-8"}, NO_LOCALES, "japanese", ["ja_JP.UTF-8"]),
    "none_for_a_variable_that_names_no_category": (
        {"LANG": "C.UTF-8", "LC_TERMINAL": "iTerm2", "LC_TERMINAL_VERSION": "3.4.19"}, NO_LOCALES, None, []),
    "none_under_an_installed_japanese_locale": ({"LANG": "ja_JP.UTF-8"}, None, None, []),
    "none_under_an_installed_german_locale": ({"LANG": "de_DE.UTF-8"}, None, None, []),
    "none_under_c_utf8_with_no_locales_installed": ({"LANG": "C.UTF-8"}, NO_LOCALES, None, []),
}


def hints_at_the_locale(name):
    """The hint ends with the same run under C.UTF-8, its arguments kept."""
    environment, locales, language, names = HINT_ROWS[name]
    failures = []
    code, _, lines, script = run_script(environment, 0, ("0.5", "x y"), locales)
    expect(failures, "exit status", code, 0)
    if language is None:
        expect(failures, "lines", lines, [])
        return failures
    expect(failures, "lines", len(lines), 1)
    for line in lines:
        failures += japanese_faults(line) if language == "japanese" else english_faults(line)
        for word in names + [f"LC_ALL=C.UTF-8 {script} 0.5 x y"]:
            if word not in line:
                failures.append(f"{word!r} is not named: {line!r}")
    return failures


def own_runtime_folder(folder):
    path = os.path.join(folder, "runtime")
    os.mkdir(path, 0o700)
    return path


def runtime_folder_of_another_user(folder):
    """As root, a folder given to nobody; for anybody else, the root folder."""
    if os.geteuid() != 0:
        return "/"
    path = os.path.join(folder, "theirs")
    os.mkdir(path, 0o755)
    os.chown(path, 65534, 65534)
    return path


def without_a_sound_card():
    if glob.glob("/dev/snd/controlC*"):
        raise case_table.Skip("this machine has a sound card, which scripts/run uses before a private server")


PRIVATE_SERVER_ROWS = {"japanese": JAPANESE, "english": ENGLISH}


def announces_the_private_server(name):
    """No server and no sound card: the private server is announced, and the tool is given its address."""
    language = name.rsplit("_", 1)[1]
    without_a_sound_card()
    failures = []
    code, output, lines, _ = run_script(PRIVATE_SERVER_ROWS[language], 0, ("0.5",), None, False, own_runtime_folder)
    expect(failures, "exit status", code, 0)
    if not re.fullmatch(r"tool: 0\.5\nserver: unix:/\S+/runtime/tonmar-(pulse|pipewire)/native\n", output):
        failures.append(f"the tool's output: {output!r}")
    expect(failures, "lines", len(lines), 1)
    for line in lines:
        failures += japanese_faults(line) if language == "japanese" else english_faults(line)
        if not re.search(r"\bprivate-(pulse|pipewire)\b", line):
            failures.append(f"the helper is not named: {line!r}")
    return failures


def refuses_a_runtime_folder_of_another_user(name):
    """No server and no sound card, and XDG_RUNTIME_DIR another user's: no private server there, the tool not run."""
    language = name.rsplit("_", 1)[1]
    without_a_sound_card()
    failures = []
    code, output, lines, _ = run_script(PRIVATE_SERVER_ROWS[language], 0, ("0.5",), None, False,
                                        runtime_folder_of_another_user)
    expect(failures, "exit status", code, 1)
    expect(failures, "the tool's output", output, "")
    expect(failures, "lines", len(lines), 1)
    for line in lines:
        failures += japanese_faults(line) if language == "japanese" else english_faults(line)
    return failures


CASES = {
    **{name: explains_a_status for name in EXPLANATIONS},
    **{f"explains_2_with_{cause}_in_{language}": explains_a_cause_of_status_2
       for cause in STATUS_2_CAUSES for language in ["japanese", "english"]},
    **{f"no_number_{name}": lambda name: warns_of_a_level_that_is_no_number(name[len("no_number_"):])
       for name in NO_NUMBER_ROWS},
    "says_nothing_of_a_run_that_completed": lambda name: says_nothing_of_a_run_that_completed(),
    "each_status_has_its_own_explanation": lambda name: each_status_has_its_own_explanation(),
    "japanese_and_english_name_the_same_things": lambda name: japanese_and_english_name_the_same_things(),
    **{f"language_{name}": lambda name: chooses_the_language(name[len("language_"):]) for name in LANGUAGE_ROWS},
    **{f"hint_{name}": lambda name: hints_at_the_locale(name[len("hint_"):]) for name in HINT_ROWS},
    **{f"announces_the_private_server_in_{language}": announces_the_private_server for language in PRIVATE_SERVER_ROWS},
    **{f"refuses_a_runtime_folder_of_another_user_in_{language}": refuses_a_runtime_folder_of_another_user
       for language in PRIVATE_SERVER_ROWS},
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name](name)))
