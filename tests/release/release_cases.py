#!/usr/bin/env python3
"""The release as a user gets it: what scripts/release writes, checked with Debian's and the signer's own tools (the
package's own judges, lintian, blhc and hardening-check, run in tests/package/check).

--setup makes the releases the cases look at, once: a plain one, and one signed with a throwaway certificate.

Environment: TONMAR_SOURCE (the source tree), TONMAR_RELEASES (a folder for the releases), TONMAR_EXE (the Windows
build, whose bytes the zip must hold), TONMAR_VERSION (the project version), WINEPREFIX, LOCPATH and PULSE_SERVER
(for running the signed executable under Wine, and the installed tool).
"""
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import zipfile
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402

SOURCE = os.environ.get("TONMAR_SOURCE", "")
RELEASES = os.environ.get("TONMAR_RELEASES", "")
VERSION = os.environ.get("TONMAR_VERSION", "")
PASSWORD = "throwaway password"
ZIP = f"tonmar-{VERSION}-windows-x86.zip"
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], check=True, stdout=subprocess.PIPE,
                              text=True).stdout.strip()
DEB = f"tonmar_{VERSION}-1_{ARCHITECTURE}.deb"
PACKAGE_FILES = ["./usr/bin/tonmar", "./usr/share/doc/tonmar/changelog.Debian.gz",
                 "./usr/share/doc/tonmar/changelog.gz", "./usr/share/doc/tonmar/copyright",
                 "./usr/share/man/ja/man1/tonmar.1.gz",
                 "./usr/share/man/man1/tonmar.1.gz"]
# man-pages(7)'s order, SEE ALSO last.
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "CAVEATS",
                "SEE ALSO"]
# The Japanese page's headings, as Japanese man pages name them, in the English page's order.
JA_SECTIONS = ["名前", "書式", "説明", "環境変数", "ファイル", "終了ステータス", "例", "注意", "関連項目"]
# The widest line a terminal of 80 columns shows whole, and the width man is told to fill.
COLUMNS = 80


class Environment(dict):
    """A whole environment for a run, rather than variables to add to this one's."""


def folder(name):
    return os.path.join(RELEASES, name)


def certificate():
    return os.path.join(RELEASES, "certificate")


def run(command, env=None, **options):
    """env: variables to add, or, as a whole environment, the variables to run with."""
    environment = env if isinstance(env, Environment) else dict(os.environ, **(env or {}))
    return subprocess.run(command, env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **options)


def release(dist, *arguments, env=None):
    """In English under any locale of the user's, since the cases read the release's own lines."""
    english = {"LC_ALL": "C.UTF-8"}
    env = Environment(env, **english) if isinstance(env, Environment) else dict(env or {}, **english)
    return run([os.path.join(SOURCE, "scripts", "release"), "--dist", dist, *arguments], env=env)


def make_certificate():
    """A self-signed code-signing certificate and its key in a PKCS#12 file, with a password."""
    where = certificate()
    os.makedirs(where, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=tonmar throwaway signing", "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", os.path.join(where, "key.pem"), "-out", os.path.join(where, "cert.pem")],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", os.path.join(where, "key.pem"),
                    "-in", os.path.join(where, "cert.pem"), "-out", os.path.join(where, "cert.p12"),
                    "-passout", "pass:" + PASSWORD], check=True, capture_output=True)


def setup():
    shutil.rmtree(RELEASES, ignore_errors=True)
    os.makedirs(RELEASES)
    make_certificate()
    for name, arguments, env in (("plain", [], None),
                                 ("signed", ["--sign", os.path.join(certificate(), "cert.p12")],
                                  {"TONMAR_SIGN_PASSWORD": PASSWORD})):
        result = release(folder(name), *arguments, env=env)
        if result.returncode != 0:
            print(result.stderr.decode(errors="replace"))
            return 1
    return 0


def zip_member(dist, name):
    with zipfile.ZipFile(os.path.join(dist, ZIP)) as archive:
        return archive.read(name)


def signed_exe(scratch):
    path = os.path.join(scratch, "tonmar.exe")
    with open(path, "wb") as exe:
        exe.write(zip_member(folder("signed"), "tonmar.exe"))
    return path


# ---- the Debian package ----

# lintian, blhc and hardening-check judge the package that debian/ builds in tests/package/check, which builds it as
# Debian does; the release's .deb is built from the same debian/.

def deb_holds_the_tool_its_manual_and_its_papers():
    failures = []
    deb = os.path.join(folder("plain"), DEB)
    listing = run(["dpkg-deb", "-c", deb]).stdout.decode().splitlines()
    files = sorted(line.split()[-1] for line in listing if not line.startswith("d"))
    expect(failures, "files", files, PACKAGE_FILES)
    for line in listing:
        mode, owner, _, _, _, name = line.split(maxsplit=5)
        expect(failures, f"owner of {name}", owner, "root/root")
        wanted = "drwxr-xr-x" if mode.startswith("d") else "-rwxr-xr-x" if name == "./usr/bin/tonmar" else "-rw-r--r--"
        expect(failures, f"mode of {name}", mode, wanted)
    fields = run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends", "Recommends"]).stdout.decode()
    expect(failures, "version", re.search(r"^Version: (.*)$", fields, re.M).group(1), f"{VERSION}-1")
    expect(failures, "architecture", re.search(r"^Architecture: (.*)$", fields, re.M).group(1), ARCHITECTURE)
    # The ALSA mixer's library, which the tool loads by dlopen where no sound server answers.
    expect(failures, "recommends", re.search(r"^Recommends: (.*)$", fields, re.M).group(1), "libasound2")
    depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
    # Computed from the libraries the binary links: the C library, and nothing else.
    if not re.fullmatch(r"libc6 \(>= [0-9.]+\)", depends):
        failures.append(f"Depends is not the C library alone: {depends}")
    copyright_text = run(["dpkg-deb", "--fsys-tarfile", deb]).stdout
    if b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" not in copyright_text:
        failures.append("the copyright file is not machine-readable")
    return failures


def deb_installs_onto_path_and_removes_without_a_trace():
    if os.geteuid() != 0:
        raise case_table.Skip("installing a package needs root")
    if run(["dpkg-query", "-W", "-f=${Status}", "tonmar"]).stdout.decode().endswith(" installed"):
        raise case_table.Skip("tonmar is installed on this machine already; the case would replace it")
    failures = []
    deb = os.path.join(folder("plain"), DEB)
    installed = run(["apt-get", "install", "-y", "-q", deb], env={"DEBIAN_FRONTEND": "noninteractive"})
    expect(failures, "apt-get install", installed.returncode, 0)
    try:
        expect(failures, "tonmar on PATH", shutil.which("tonmar"), "/usr/bin/tonmar")
        result = run(["tonmar"], env={"LC_ALL": "C.UTF-8"})
        expect(failures, "installed tonmar's exit status", result.returncode, 0)
        if not os.path.isfile("/usr/share/man/man1/tonmar.1.gz"):
            failures.append("no man page installed")
    finally:
        removed = run(["apt-get", "remove", "-y", "-q", "tonmar"], env={"DEBIAN_FRONTEND": "noninteractive"})
    expect(failures, "apt-get remove", removed.returncode, 0)
    left = [name[1:] for name in PACKAGE_FILES if os.path.lexists(name[1:])]
    left += [path for path in ("/usr/share/doc/tonmar",) if os.path.lexists(path)]
    expect(failures, "left behind", left, [])
    status = run(["dpkg-query", "-W", "-f=${Status}", "tonmar"]).stdout.decode()
    if status.endswith(" installed") or "config-files" in status:
        failures.append(f"dpkg still knows the package: {status}")
    return failures


# ---- the zip ----

def zip_holds_the_build_the_license_and_the_manual():
    failures = []
    with zipfile.ZipFile(os.path.join(folder("plain"), ZIP)) as archive:
        expect(failures, "members", sorted(archive.namelist()),
               ["LICENSE.txt", "tonmar.exe", "tonmar.ja.txt", "tonmar.txt"])
    if zip_member(folder("plain"), "tonmar.exe") != open(os.environ["TONMAR_EXE"], "rb").read():
        failures.append("the zip's tonmar.exe differs from the Windows build")
    license_text = zip_member(folder("plain"), "LICENSE.txt")
    if b"MIT License" not in license_text or b"the tonmar authors" not in license_text:
        failures.append("LICENSE.txt is not the project's MIT license")
    manual = zip_member(folder("plain"), "tonmar.txt")
    if "現在のマスターボリュームの値".encode() not in manual:
        failures.append("the manual's examples lost their Japanese output")
    for section in MAN_SECTIONS:
        if f"\r\n{section}\r\n".encode() not in manual:
            failures.append(f"the manual has no {section} section with Windows line ends")
    if b"\x08" in manual:
        failures.append("the manual still has overstrike sequences")
    return failures


def zips_japanese_manual_is_plain_text_of_80_columns():
    """UTF-8 with a byte order mark, Windows line ends, no terminal's control codes, and lines broken by the
    formatter: none wider than 80 columns, and no space of the source's line ends between Japanese words."""
    failures = []
    japanese = zip_member(folder("plain"), "tonmar.ja.txt")
    if not japanese.startswith(b"\xef\xbb\xbf"):
        failures.append("the Japanese manual has no UTF-8 byte order mark")
    text = japanese[3:].decode("utf-8", errors="replace")
    if not text.endswith("\r\n") or text.count("\n") != text.count("\r\n") or text.count("\r") != text.count("\n"):
        failures.append("the Japanese manual's lines do not all end with CR LF")
    controls = sorted({f"U+{ord(c):04X}" for c in text if unicodedata.category(c) == "Cc" and c not in "\r\n"})
    expect(failures, "control characters in the Japanese manual", controls, [])
    for section in JA_SECTIONS:
        if f"\r\n{section}\r\n" not in text:
            failures.append(f"the Japanese manual has no {section} section with Windows line ends")
    if "既定の出力デバイスがない" not in text:
        failures.append("the Japanese manual is not the Japanese page as plain text")
    failures += layout_faults("the Japanese manual", text.split("\r\n"))
    return failures


def checksums_match():
    failures = []
    lines = open(os.path.join(folder("plain"), "SHA256SUMS")).read().splitlines()
    expect(failures, "files listed", sorted(line.split()[1] for line in lines), sorted([DEB, ZIP]))
    for line in lines:
        digest, name = line.split()
        actual = hashlib.sha256(open(os.path.join(folder("plain"), name), "rb").read()).hexdigest()
        expect(failures, f"SHA-256 of {name}", actual, digest)
    return failures


def two_clones_give_the_same_bytes():
    """Two clones of the commit, in folders of different names and depths, one with spaces, an apostrophe, a dollar
    sign, a backtick and letters beyond ASCII in its name, release identical files."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        outputs = []
        for clone in (os.path.join(scratch, "one"), os.path.join(scratch, "a deeper", "l'été du $clone `x`")):
            subprocess.run(["git", "clone", "-q", SOURCE, clone], check=True)
            result = run([os.path.join(clone, "scripts", "release")])
            expect(failures, f"release in {clone}", result.returncode, 0)
            outputs.append({name: open(os.path.join(clone, "dist", name), "rb").read()
                            for name in (ZIP, DEB, "SHA256SUMS")})
    for name in (ZIP, DEB, "SHA256SUMS"):
        if outputs[0][name] != outputs[1][name]:
            failures.append(f"{name} differs between the clones")
    return failures


# ---- signing ----

def signed_exe_verifies_and_a_flipped_byte_does_not():
    failures = []
    chain = os.path.join(certificate(), "cert.pem")
    with tempfile.TemporaryDirectory() as scratch:
        exe = signed_exe(scratch)
        verified = run(["osslsigncode", "verify", "-CAfile", chain, "-in", exe])
        expect(failures, "verification of the signed exe", verified.returncode, 0)
        if b"sha256" not in verified.stdout.lower():
            failures.append("the signature's digest is not SHA-256")
        data = bytearray(open(exe, "rb").read())
        data[len(data) // 3] ^= 0x01  # inside the code, covered by the signature
        open(exe, "wb").write(data)
        tampered = run(["osslsigncode", "verify", "-CAfile", chain, "-in", exe])
        if tampered.returncode == 0:
            failures.append("a signed exe with one flipped byte still verifies")
    if zip_member(folder("signed"), "tonmar.exe") == zip_member(folder("plain"), "tonmar.exe"):
        failures.append("the signed release holds the unsigned exe")
    return failures


def signed_release_is_reproducible():
    """The signing time is the commit's, so the same certificate signs to the same bytes."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        again = os.path.join(scratch, "dist")
        result = release(again, "--sign", os.path.join(certificate(), "cert.p12"),
                         env={"TONMAR_SIGN_PASSWORD": PASSWORD})
        expect(failures, "signed release", result.returncode, 0)
        if open(os.path.join(again, ZIP), "rb").read() != open(os.path.join(folder("signed"), ZIP), "rb").read():
            failures.append("a second signed release differs from the first")
    return failures


def under_wine(exe, scratch):
    """Exit status and standard output of the exe under Wine. The output goes to a file: Wine's own services, which
    the first run in a prefix starts, would hold a pipe open long after the program ended."""
    output = os.path.join(scratch, "output")
    with open(output, "wb") as out:
        status = subprocess.run(["wine", exe], env=dict(os.environ, WINEDEBUG="-all", LC_ALL="ja_JP.UTF-8"),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                timeout=120).returncode
    return status, open(output, "rb").read()


def signed_exe_runs_under_wine_as_the_unsigned_one():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        signed = under_wine(signed_exe(scratch), scratch)
        unsigned = under_wine(os.environ["TONMAR_EXE"], scratch)
    expect(failures, "exit status and output", signed, unsigned)
    if not unsigned[1]:
        failures.append("the unsigned exe wrote nothing to compare with")
    return failures


# ---- what a release may replace, and what it must leave alone ----

OWN_FILES = {"photos/a.jpg": b"\xff\xd8 a photo", "notes.txt": b"my notes\n"}


def snapshot(path):
    """Every file and folder under path (or the file itself), with its bytes, for comparing before and after."""
    if os.path.isfile(path):
        return {"": open(path, "rb").read()}
    found = {}
    for root, folders, files in os.walk(path):
        for name in folders:
            found[os.path.relpath(os.path.join(root, name), path) + "/"] = None
        for name in files:
            found[os.path.relpath(os.path.join(root, name), path)] = open(os.path.join(root, name), "rb").read()
    return found


def earlier_release(scratch):
    """A copy of the plain release, as an earlier release of the script's own."""
    dist = os.path.join(scratch, "dist")
    shutil.copytree(folder("plain"), dist)
    return dist


def users_file(scratch):
    path = os.path.join(scratch, "notes.txt")
    open(path, "wb").write(b"my notes\n")
    return path


def users_folder(scratch):
    path = os.path.join(scratch, "mine")
    for name, data in OWN_FILES.items():
        os.makedirs(os.path.dirname(os.path.join(path, name)), exist_ok=True)
        open(os.path.join(path, name), "wb").write(data)
    return path


def release_in_a_users_folder(scratch):
    """An earlier release into which the user put a file of their own: no longer the script's alone."""
    dist = earlier_release(scratch)
    open(os.path.join(dist, "notes.txt"), "wb").write(b"my notes\n")
    return dist


def refused_run(make_target, arguments, env, status, message, make_certificate=None):
    """A release that must fail: its status, only lines of its own on standard error, one of which says why, the
    target (an earlier release, or a user's file or folder) byte for byte as it was, and nothing left beside it."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            target = make_target(scratch)
            p12 = make_certificate(scratch) if make_certificate else None
            temporary = os.path.join(scratch, "tmp")
            os.mkdir(temporary)
            before = snapshot(target)
            around = sorted(os.listdir(scratch))
            with_temporary = (Environment(env, TMPDIR=temporary) if isinstance(env, Environment)
                              else dict(env or {}, TMPDIR=temporary))
            result = release(target, *[p12 if a == "P12" else a for a in arguments], env=with_temporary)
            expect(failures, "temporary files left", os.listdir(temporary), [])
            expect(failures, "exit status", result.returncode, status)
            lines = result.stderr.decode(errors="replace").splitlines()
            strangers = [line for line in lines if not line.startswith("release:")]
            expect(failures, "lines on standard error not of the release's own", strangers, [])
            if not any(message in line for line in lines):
                failures.append(f"standard error {lines!r} does not say {message!r}")
            expect(failures, "what --dist names", snapshot(target) == before, True)
            expect(failures, "what is beside it", sorted(os.listdir(scratch)), around)
        return failures
    return case


def replaces_an_earlier_release():
    """An earlier release is replaced whole: the same files, new bytes where they changed, and nothing left over."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dist = earlier_release(scratch)
        stale = os.path.join(dist, "tonmar-0.9.0-windows-x86.zip")
        open(stale, "wb").write(b"an older zip")
        result = release(dist)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "standard error", [line for line in result.stderr.decode().splitlines()
                                            if not line.startswith("release:")], [])
        expect(failures, "the release", snapshot(dist), snapshot(folder("plain")))
        expect(failures, "what is beside it", sorted(os.listdir(scratch)), ["dist"])
    return failures


def fills_an_empty_folder():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        dist = os.path.join(scratch, "empty")
        os.mkdir(dist)
        result = release(dist)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "the release", snapshot(dist), snapshot(folder("plain")))
        expect(failures, "what is beside it", sorted(os.listdir(scratch)), ["empty"])
    return failures


def where_nothing_can_be_made(dist, message):
    """A --dist where no folder can be made: the release's own lines, and nothing left behind anywhere."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as temporary:
            result = release(dist, env={"TMPDIR": temporary})
            expect(failures, "temporary files left", os.listdir(temporary), [])
        expect(failures, "exit status", result.returncode, 1)
        lines = result.stderr.decode(errors="replace").splitlines()
        expect(failures, "lines on standard error not of the release's own",
               [line for line in lines if not line.startswith("release:")], [])
        if not any(message in line for line in lines):
            failures.append(f"standard error {lines!r} does not say {message!r}")
        return failures
    return case


def missing(scratch):
    return os.path.join(scratch, "no-such.p12")


def a_folder(scratch):
    path = os.path.join(scratch, "folder.p12")
    os.mkdir(path)
    return path


def garbage(scratch):
    path = os.path.join(scratch, "garbage.p12")
    open(path, "w").write("not a certificate\n")
    return path


def a_bare_certificate(scratch):
    """DER, but an X.509 certificate, not a PKCS#12 file."""
    path = os.path.join(scratch, "cert.der")
    subprocess.run(["openssl", "x509", "-in", os.path.join(certificate(), "cert.pem"), "-outform", "DER",
                    "-out", path], check=True, capture_output=True)
    return path


def without_a_key(scratch):
    path = os.path.join(scratch, "nokey.p12")
    subprocess.run(["openssl", "pkcs12", "-export", "-nokeys", "-in", os.path.join(certificate(), "cert.pem"),
                    "-out", path, "-passout", "pass:" + PASSWORD], check=True, capture_output=True)
    return path


def the_real_one(scratch):
    path = os.path.join(scratch, "cert.p12")
    shutil.copyfile(os.path.join(certificate(), "cert.p12"), path)
    return path


def without_password():
    return Environment({name: value for name, value in os.environ.items() if name != "TONMAR_SIGN_PASSWORD"})


SIGN = ["--sign", "P12"]
WITH_PASSWORD = {"TONMAR_SIGN_PASSWORD": PASSWORD}


# ---- the manual, the README and the changelog ----

def man_page_is_clean_and_complete(name, lint_level, headings):
    """The English and the Japanese page, each clean and with its sections. mandoc measures a line's length in
    its escaped form, eight bytes for each Japanese character, so its style notes on length mean nothing there."""
    def case():
        failures = []
        page = os.path.join(SOURCE, "doc", name)
        lint = run(["mandoc", "-Tlint", f"-W{lint_level}", page])
        notes = lint.stdout.decode(errors="replace").splitlines() + lint.stderr.decode(errors="replace").splitlines()
        expect(failures, "mandoc -Tlint", notes, [])
        text = open(page, encoding="utf-8").read()
        sections = re.findall(r'^\.SH "?([^"\n]+)"?$', text, re.M)
        expect(failures, "sections", sections, headings)
        # man-db's index reads the name line under any heading it knows as NAME.
        whatis = run(["lexgrog", page])
        expect(failures, "lexgrog", (whatis.returncode, whatis.stdout.decode().split(": ", 1)[-1].split(" - ")[0]),
               (0, '"tonmar'))
        # Its own header and footer: the project's name and version, not the system's.
        header = re.search(r"^\.TH (.*)$", text, re.M)
        expect(failures, "the page's source and version", header and shlex.split(header.group(1))[3:4],
               [f"tonmar {VERSION}"])
        return failures
    return case


def columns(line):
    """The columns a terminal gives a line: two for each wide or full-width character, as wcwidth counts."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def wide(c):
    return unicodedata.east_asian_width(c) in "WF"


def layout_faults(what, lines):
    """Lines wider than the terminal; single spaces between two Japanese characters, the mark of a source line end
    that the formatter turned into a space (a wider gap is layout: a list's tag and its text); and names such as
    default-server split at their hyphen, which the pages never do on purpose."""
    failures = []
    for number, line in enumerate(lines, 1):
        if columns(line) > COLUMNS:
            failures.append(f"{what}: line {number} is {columns(line)} columns wide: {line!r}")
        body = line.strip()
        if body.endswith(("-", "\u2010")):
            failures.append(f"{what}: line {number} ends inside a word, at its hyphen: {line!r}")
        for i in range(1, len(body) - 1):
            if body[i] == " " and wide(body[i - 1]) and wide(body[i + 1]):
                failures.append(f"{what}: line {number} has a space between Japanese characters: {line!r}")
                break
    return failures


# ---- the Japanese page against the English one, by what can be compared without reading them ----

def plain_line(line):
    """A text line of a page with its escapes resolved: fonts and zero-width marks dropped, named quotes and
    interpolated strings as a space (they are words' bounds), Unicode characters as themselves."""
    line = re.sub(r"\\\[u([0-9A-F]{4,6})\]", lambda m: chr(int(m.group(1), 16)), line)
    line = re.sub(r"\\f(\(..|\[[^]]*\]|.)", "", line)
    line = re.sub(r"\\[&%:]", "", line)
    line = line.replace("\\-", "-").replace("\\e", "\\")
    return re.sub(r"\\(\*\[[^]]*\]|\*\(..|\*.|\(..|\[[^]]*\])", " ", line)


def page_sections(name):
    """Each section's heading, with its text lines (requests and comments left out) and its source."""
    sections = {}
    heading = None
    for line in open(os.path.join(SOURCE, "doc", name), encoding="utf-8").read().splitlines():
        found = re.match(r'^\.SH "?([^"]+)"?$', line)
        if found:
            heading = found.group(1)
            sections[heading] = {"text": [], "source": []}
        elif heading:
            sections[heading]["source"].append(line)
            if not line.startswith((".", "'")):
                sections[heading]["text"].append(line)
    return sections


ASCII_WORD = "A-Za-z0-9_"
FACTS = {
    "names (variables, signals, libraries)": rf"(?<![{ASCII_WORD}+])[A-Z][A-Z0-9_]{{2,}}(?![{ASCII_WORD}])",
    "paths": rf"(?<![{ASCII_WORD}.])(?:~/|/)[{ASCII_WORD}.~*+/-]*[{ASCII_WORD}*]",
    "options": rf"(?<![{ASCII_WORD}-])--?[A-Za-z][{ASCII_WORD}-]*",
    "manual pages": r"[a-z][a-z0-9_.-]*\([0-9]\)",
    # Code points first, so that their hex digits are not read as numbers; then hexadecimal, then decimal figures
    # with their sign, separators and exponent.
    "figures": rf"U\+[0-9A-F]{{4,6}}|(?<![{ASCII_WORD}.+])(?:0x[0-9a-fA-F]+|-?[0-9]+(?:[.,][0-9]+)*(?:e-?[0-9]+)?)",
}


def facts(lines):
    """Each kind of fact that the two pages must share, as the set found in a section's text lines."""
    text = "\n".join(plain_line(line) for line in lines)
    found = {kind: set(re.findall(pattern, text)) for kind, pattern in FACTS.items()}
    found["bold words"] = set(re.findall(r"\\fB(.*?)\\f[RP]", "\n".join(lines)))
    return found


def japanese_man_page_states_the_english_facts():
    """Section by section, the Japanese page names the same variables, paths, options, pages and figures as the
    English one, lists the same exit statuses and runs the same example commands, and bears the same date."""
    failures = []
    english, japanese = page_sections("tonmar.1"), page_sections("tonmar.ja.1")
    for heading, ja_heading in zip(MAN_SECTIONS, JA_SECTIONS):
        if heading not in english or ja_heading not in japanese:
            failures.append(f"no section {heading} / {ja_heading} in both pages")
            continue
        theirs, ours = english[heading], japanese[ja_heading]
        english_facts, japanese_facts = facts(theirs["text"]), facts(ours["text"])
        for kind in english_facts:
            for missing_from, extra in (("Japanese", english_facts[kind] - japanese_facts[kind]),
                                        ("English", japanese_facts[kind] - english_facts[kind])):
                if extra:
                    failures.append(f"{heading}: {kind} missing from the {missing_from} page: {sorted(extra)}")
        items = [re.findall(r"^\.TP[^\n]*\n(\d)$", "\n".join(side["source"]), re.M) for side in (theirs, ours)]
        expect(failures, f"{heading}: exit statuses, English against Japanese", items[1], items[0])
        commands = [[line for line in side["text"] if line.startswith("$ ")] for side in (theirs, ours)]
        expect(failures, f"{heading}: example commands, English against Japanese", commands[1], commands[0])
    dates = [shlex.split(re.search(r"^\.TH (.*)$", open(os.path.join(SOURCE, "doc", name), encoding="utf-8").read(),
                                   re.M).group(1))[2] for name in ("tonmar.1", "tonmar.ja.1")]
    # ISO 8601, which groff shows as it stands and mandoc reads without a warning, in either language.
    try:
        datetime.strptime(dates[0], "%Y-%m-%d")
    except ValueError:
        failures.append(f"the English page's date is no YYYY-MM-DD: {dates[0]!r}")
    expect(failures, "the Japanese page's date", dates[1], dates[0])
    return failures


# ---- the pages as man shows them from the package ----

def man_shows_the_page(language, shows, lacks=None, as_file=None):
    """man-db's rendering of the packaged page under a locale (LANG), at 80 columns: no warning from groff, no line
    wider than the terminal, no stray space between Japanese words, and the line shows reads whole. lacks: a pattern
    that would mark characters the locale cannot show. as_file: the page, in the package, to show by its file name
    (man -l) from a folder of no language, as a page from the source is shown; man gives groff the Japanese macros
    only for a page it finds in a Japanese folder of a manual tree."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run(["dpkg-deb", "-x", os.path.join(folder("plain"), DEB), scratch], check=True)
            command = ["man", "tonmar"]
            if as_file:
                page = os.path.join(scratch, "page.1.gz")
                shutil.copyfile(os.path.join(scratch, as_file), page)
                command = ["man", "-l", page]
            result = run(command, env=Environment(
                PATH=os.environ["PATH"], HOME=scratch, LANG=language, LOCPATH=os.environ.get("LOCPATH", ""),
                MANPATH=os.path.join(scratch, "usr", "share", "man"), MANWIDTH=str(COLUMNS)))
        expect(failures, "man's exit status", result.returncode, 0)
        expect(failures, "man's standard error", result.stderr.decode(errors="replace").splitlines(), [])
        text = result.stdout.decode("utf-8", errors="replace")
        lines = text.splitlines()
        failures += layout_faults(f"man under {language}", lines)
        if not any(line.strip() == shows for line in lines):
            failures.append(f"man under {language} shows no line {shows!r}")
        if lacks and re.search(lacks, text):
            failures.append(f"man under {language} shows {sorted(set(re.findall(lacks, text)))}")
        return failures
    return case


def readme_usage_agrees_with_the_man_page():
    failures = []
    readme = open(os.path.join(SOURCE, "README.md")).read()
    page = open(os.path.join(SOURCE, "doc", "tonmar.1")).read()
    usage = readme[readme.index("## Usage"):]
    usage = usage[usage.index("```") + 3:]
    usage = usage[:usage.index("```")]
    forms = sorted(line.split("  ")[0].strip().lower() for line in usage.strip().splitlines())
    synopsis = re.search(r'^\.SH "?SYNOPSIS"?\n(.*?)^\.SH', page, re.M | re.S).group(1)
    if "[\\fIlevel\\fR]" not in synopsis:
        failures.append("the man page's synopsis has no optional level")
    expect(failures, "the README's usage forms", forms, ["tonmar", "tonmar level"])
    readme_statuses = re.findall(r"^\| (\d) \|", readme, re.M)
    exit_section = re.search(r'^\.SH "?EXIT STATUS"?\n(.*?)^\.SH', page, re.M | re.S).group(1)
    expect(failures, "exit statuses, README against man page", readme_statuses,
           re.findall(r"^\.TP[^\n]*\n(\d)$", exit_section, re.M))
    return failures


def changelog_names_the_project_version():
    failures = []
    changelog = open(os.path.join(SOURCE, "CHANGELOG.md")).read()
    versions = re.findall(r"^## \[(\d[^\]]*)\]", changelog, re.M)
    expect(failures, "newest CHANGELOG.md entry", versions[0] if versions else None, VERSION)
    debian = open(os.path.join(SOURCE, "debian", "changelog")).readline()
    expect(failures, "newest Debian changelog entry", re.match(r"tonmar \(([^)]*)\)", debian).group(1),
           f"{VERSION}-1")
    return failures


CASES = {
    "deb_holds_the_tool_its_manual_and_its_papers": deb_holds_the_tool_its_manual_and_its_papers,
    "deb_installs_onto_path_and_removes_without_a_trace": deb_installs_onto_path_and_removes_without_a_trace,
    "zip_holds_the_build_the_license_and_the_manual": zip_holds_the_build_the_license_and_the_manual,
    "checksums_match": checksums_match,
    "two_clones_give_the_same_bytes": two_clones_give_the_same_bytes,
    "signed_exe_verifies_and_a_flipped_byte_does_not": signed_exe_verifies_and_a_flipped_byte_does_not,
    "signed_release_is_reproducible": signed_release_is_reproducible,
    "signed_exe_runs_under_wine_as_the_unsigned_one": signed_exe_runs_under_wine_as_the_unsigned_one,
    "replaces_an_earlier_release": replaces_an_earlier_release,
    "fills_an_empty_folder": fills_an_empty_folder,
    "refuses_a_users_file": refused_run(users_file, [], None, 1, "is no folder"),
    "refuses_a_users_folder": refused_run(users_folder, [], None, 1, "no release of this script's"),
    "refuses_an_earlier_release_with_a_users_file": refused_run(release_in_a_users_folder, [], None, 1,
                                                                 "no release of this script's"),
    # Root may write in /proc by its permissions, and learns only when the folder cannot be made.
    "refuses_a_folder_under_proc": where_nothing_can_be_made(
        "/proc/tonmar-dist", "cannot make a folder in /proc" if os.geteuid() == 0 else "cannot write in /proc"),
    "refuses_a_folder_whose_parent_is_missing": where_nothing_can_be_made("/nonexistent/tonmar-dist", "does not exist"),
    "refuses_a_wrong_command_line": refused_run(earlier_release, ["--timestamp"], None, 2, "usage:"),
    "refuses_a_timestamp_without_signing": refused_run(earlier_release, ["--timestamp", "http://127.0.0.1:1/"],
                                                       None, 2, "--timestamp needs --sign"),
    "missing_certificate": refused_run(earlier_release, SIGN, WITH_PASSWORD, 1, "does not exist", missing),
    "certificate_that_is_a_folder": refused_run(earlier_release, SIGN, WITH_PASSWORD, 1, "is a folder", a_folder),
    "certificate_that_is_text": refused_run(earlier_release, SIGN, WITH_PASSWORD, 1, "is no PKCS#12 file", garbage),
    "certificate_that_is_no_pkcs12": refused_run(earlier_release, SIGN, WITH_PASSWORD, 1, "is no PKCS#12 file",
                                                 a_bare_certificate),
    "wrong_password": refused_run(earlier_release, SIGN, {"TONMAR_SIGN_PASSWORD": "wrong"}, 1,
                                  "the password in TONMAR_SIGN_PASSWORD is wrong", the_real_one),
    "missing_password": refused_run(earlier_release, SIGN, without_password(), 1, "needs a password",
                                    the_real_one),
    "certificate_without_a_key": refused_run(earlier_release, SIGN, WITH_PASSWORD, 1, "holds no private key",
                                             without_a_key),
    # Fails after the Windows build, with everything but the signature made.
    "timestamp_server_not_reachable": refused_run(earlier_release, SIGN + ["--timestamp", "http://127.0.0.1:1/"],
                                                  WITH_PASSWORD, 1, "timestamp server", the_real_one),
    "zips_japanese_manual_is_plain_text_of_80_columns": zips_japanese_manual_is_plain_text_of_80_columns,
    "man_page_is_clean_and_complete": man_page_is_clean_and_complete("tonmar.1", "style", MAN_SECTIONS),
    "japanese_man_page_is_clean_and_complete": man_page_is_clean_and_complete("tonmar.ja.1", "warning", JA_SECTIONS),
    "japanese_man_page_states_the_english_facts": japanese_man_page_states_the_english_facts,
    # The Japanese page where Japanese readers look, the English one where a terminal cannot show Japanese (where the
    # examples show the messages in English, in brackets) and where it can.
    "man_shows_the_japanese_page_under_ja_jp_utf8": man_shows_the_page(
        "ja_JP.UTF-8", "現在のマスターボリュームの値(0～1.0) 0.200000", lacks="EXIT STATUS"),
    "man_shows_the_japanese_page_by_its_file_name_under_ja_jp_utf8": man_shows_the_page(
        "ja_JP.UTF-8", "現在のマスターボリュームの値(0～1.0) 0.200000", lacks="EXIT STATUS",
        as_file="usr/share/man/ja/man1/tonmar.1.gz"),
    "man_shows_the_english_page_under_c": man_shows_the_page(
        "C", "[The current master volume value](0~1.0) 0.200000", lacks=r"[^\x00-\x7f]"),
    "man_shows_the_english_page_under_en_us_utf8": man_shows_the_page(
        "en_US.UTF-8", "現在のマスターボリュームの値(0～1.0) 0.200000"),
    "readme_usage_agrees_with_the_man_page": readme_usage_agrees_with_the_man_page,
    "changelog_names_the_project_version": changelog_names_the_project_version,
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name](), setup, needs_file="TONMAR_EXE"))
