"""scripts/test's closing lines: what each suite's ctest log counts, and its skipped cases grouped by why they
skipped, each group in one line that says where the reason lies (this machine, or the user the suite ran as, or
neither) and what would run them. The last line, `test: N passed, N failed, N skipped`, is for machines and stays
in English.

    python3 test_summary.py LANGUAGE LOGS BUILD    (LANGUAGE: ja or en; LOGS: the steps' logs; BUILD: the builds)

Each skipped case and its reason go to LOGS/skipped.txt.
"""
import os
import re
import sys

PRESETS = ("sanitize", "fuzz", "dev")

# Why cases skip, by the reasons they give: (pattern, where it lies, English, Japanese). The first that matches
# counts; {n} is the number of cases, {details} what the reasons name (the ports).
GROUPS = [
    (r"^no mount namespace here",
     ("from this machine", "このマシンの環境によるもの"),
     "need a mount namespace of their own, which this machine does not give (a container, or a chroot whose root is "
     "no mount point); they run as root on a machine or virtual machine that allows unshare --mount, as "
     ".ci/fresh-machine's chroot does",
     "ケースごとのマウント名前空間が必要ですが、このマシンでは作成できません（コンテナー、またはルートディレクトリがマウントポイントで"
     "ない chroot）。unshare --mount を使えるマシンか仮想マシンで root として実行すると、これらも実行されます（.ci/fresh-machine の "
     "chroot がその例です）。"),
    (r"\bport (\d+)\b.*\btaken\b|\bport (\d+) free\b",
     ("from this machine", "このマシンの環境によるもの"),
     "found a port they need taken by another program (port {details}); they run once it is free: run scripts/test "
     "again",
     "必要なポート（{details}）がほかのプログラムに使われていました。ポートが空いたら、scripts/test をもう一度実行してください。"),
    (r"\bneeds? root\b|\bonly root can\b",
     ("from running as a user", "一般ユーザーでの実行によるもの"),
     "need root (to give a folder to another user, to make a mount namespace, to install a package); they run when "
     "scripts/test runs as root",
     "root 権限が必要です（ディレクトリの所有者をほかのユーザーに変更する、マウント名前空間を作成する、パッケージをインストールする）。"
     "scripts/test を root で実行すると、これらも実行されます。"),
    (r"\broot may open any file\b",
     ("from running as root", "root での実行によるもの"),
     "need a user who is not root, since root may open any file; they run when scripts/test runs as a user",
     "root 以外のユーザーでの実行が必要です（root はどのファイルでも開けるため）。scripts/test を一般ユーザーで実行すると、これらも実行されます。"),
    (r"\bsanitizer\b",
     ("by design", "設計どおり"),
     "check what only one of the two builds has (with sanitizers or without); each runs in the other build",
     "サニタイザーありとなしの二つのビルドの、一方にしかないものを確かめるケースです。それぞれもう一方のビルドで実行されています。"),
    (r"\bno server plays a part\b",
     ("by design", "設計どおり"),
     "involve no sound server, so they run once, in the table of PulseAudio's cases",
     "サウンドサーバーが関わらないケースのため、PulseAudio のケースとして一度だけ実行されています。"),
    (r"PipeWire's pulse service|\bthis server refuses\b",
     ("by design", "設計どおり"),
     "ask of the sound server what only one of the two servers does; the other server's table runs them",
     "二つのサウンドサーバーの、一方にしかない動作を確かめるケースです。もう一方のサーバーのケースとして実行されています。"),
]
OTHER = ("from this machine", "このマシンの環境によるもの")
NO_REASON = "no reason given"


def cases_of(preset_log, last_test_log):
    """(passed, failed, [(case, reason)]) from a ctest log and its LastTest.log, or None without a summary."""
    # ctest's own line is the last of its kind: a failed case's output, shown above it, may quote such a line.
    summaries = list(re.finditer(r"^(\d+)% tests passed, (\d+) tests failed out of (\d+)$", preset_log, re.M))
    if not summaries:
        return None
    summary = summaries[-1]
    # A parameterised gtest case's name holds its parameter: "NAME  # GetParam() = X".
    skipped = re.findall(r"^\s*\d+ - (.+?) \(Skipped\)$", preset_log, re.M)
    failed, total = int(summary.group(2)), int(summary.group(3))
    return total - failed - len(skipped), failed, [(name, reason_of(name, last_test_log)) for name in skipped]


def reason_of(name, last_test_log):
    """The reason a case gave: a table's `skipped: REASON`, or the message under gtest's `FILE:LINE: Skipped`."""
    found = re.search(r"Test: " + re.escape(name) + r"\n.*?Output:\n-+\n(.*?)<end of output>", last_test_log, re.S)
    if not found:
        return NO_REASON
    lines = [line.strip() for line in found.group(1).splitlines()]
    for index, line in enumerate(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):]
        if line.endswith(": Skipped"):
            message = [text for text in lines[index + 1:] if text and not text.startswith("[")]
            return message[0] if message else NO_REASON
    given = [line for line in lines if line and not line.startswith("[")]
    return given[-1] if given else NO_REASON


def grouped(skips, language):
    """The lines for the skipped cases: one a group, the most cases first; a reason of no group has a line of its
    own."""
    japanese = language == "ja"
    counts = {}
    details = {}
    for _, reason in skips:
        for index, (pattern, _, _, _) in enumerate(GROUPS):
            found = re.search(pattern, reason)
            if found:
                counts[index] = counts.get(index, 0) + 1
                details.setdefault(index, set()).update(number for number in found.groups() if number)
                break
        else:
            counts[reason] = counts.get(reason, 0) + 1
    lines = []
    for key, count in sorted(counts.items(), key=lambda item: -item[1]):
        if isinstance(key, int):
            _, where, english, japanese_text = GROUPS[key]
            ports = sorted(details[key], key=int)
            text = (japanese_text if japanese else english).format(details=("、" if japanese else ", ").join(ports))
        else:
            where, text = OTHER, ("理由が記載されていません。" if japanese and key == NO_REASON else key)
        if japanese:
            lines.append(f"test: スキップ {count} 件（{where[1]}）：{text}")
        else:
            lines.append(f"test: {count} skipped ({where[0]}): {text}")
    return lines


def main(language, logs, build):
    passed = failed = 0
    skips = []
    for preset in PRESETS:
        path = os.path.join(logs, f"ctest-{preset}.log")
        if not os.path.exists(path):
            continue
        last = os.path.join(build, preset, "Testing", "Temporary", "LastTest.log")
        record = open(last, errors="replace").read() if os.path.exists(last) else ""
        counted = cases_of(open(path, errors="replace").read(), record)
        if counted is None:
            continue
        passed += counted[0]
        failed += counted[1]
        skips += [(f"{preset}: {name}", reason) for name, reason in counted[2]]
    if skips:
        with open(os.path.join(logs, "skipped.txt"), "w") as listing:
            listing.write("".join(f"{name}: {reason}\n" for name, reason in skips))
        for line in grouped(skips, language):
            print(line)
        listing = os.path.join(logs, "skipped.txt")
        print(f"test: スキップした各ケースとその理由は {listing} にあります。" if language == "ja"
              else f"test: each skipped case and its reason: {listing}")
    print(f"test: {passed} passed, {failed} failed, {len(skips)} skipped")


if __name__ == "__main__":
    main(*sys.argv[1:4])
