#!/usr/bin/env python3
"""What an administrator checks before trusting the Windows executable, read from the PE file with pefile.

Environment: TONMAR_EXE (the executable), TONMAR_MAP (the linker's map of it), TONMAR_VERSION (the project version),
TONMAR_SOURCE (the source tree, for the reproducibility check).
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402

MAX_SIZE = 22 * 1024
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ole32.dll"}
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
RT_MANIFEST = 24
RT_VERSION = 16
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def load():
    return pefile.PE(os.environ["TONMAR_EXE"])



def imports():
    pe = load()
    dlls = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    delayed = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    failures = []
    expect(failures, "imported DLLs", sorted(dlls), sorted(SYSTEM_DLLS))
    expect(failures, "delay-loaded DLLs", delayed, [])
    return failures


def headers():
    pe = load()
    header = pe.OPTIONAL_HEADER
    failures = []
    expect(failures, "machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
    expect(failures, "subsystem", header.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
    expect(failures, "subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion), (6, 0))
    expect(failures, "OS version", (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion), (6, 0))
    expect(failures, "ASLR (dynamic base)", header.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, True)
    expect(failures, "DEP (NX compatible)", header.IMAGE_DLLCHARACTERISTICS_NX_COMPAT, True)
    # x86 images need a SafeSEH table or the word that they register no handler at all; this one registers none.
    expect(failures, "no SEH handlers (NO_SEH)", header.IMAGE_DLLCHARACTERISTICS_NO_SEH, True)
    expect(failures, "terminal-server aware", header.IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, True)
    # Without relocations, the loader cannot move the image and ASLR has no effect.
    expect(failures, "relocations stripped", pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED, False)
    relocations = header.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0:
        failures.append("no base relocations")
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode()
        if section.IMAGE_SCN_MEM_EXECUTE and section.IMAGE_SCN_MEM_WRITE:
            failures.append(f"section {name} is writable and executable")
        if section.IMAGE_SCN_MEM_SHARED and section.IMAGE_SCN_MEM_WRITE:
            failures.append(f"section {name} is writable and shared between processes")
    import_directory = header.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
    imports_section = pe.get_section_by_rva(import_directory.VirtualAddress)
    if imports_section is not None and imports_section.IMAGE_SCN_MEM_EXECUTE:
        failures.append("the imports are in an executable section")
    expect(failures, "PE timestamp", pe.FILE_HEADER.TimeDateStamp, 0)
    return failures


def object_contributions(map_text, section):
    """The object files that put something into an output section, as the linker's map lists them."""
    objects = set()
    inside = False
    for line in map_text.splitlines():
        if line and not line[0].isspace():
            inside = line.split()[0] == section
            continue
        fields = line.split()
        # " .eh_frame  0x00406000  0x104 crt2u.o": an input section, its address, its size and the object.
        if inside and len(fields) == 4 and fields[0].startswith(section) and int(fields[2], 16) > 0:
            objects.add(fields[3])
    return objects


def is_tool_object(name):
    return name.startswith("CMakeFiles/tonmar.dir/") or name.startswith("libtonmar_core.a(")


def no_unwind_tables_for_the_tool():
    """The tool's own code carries no unwind tables; those left belong to the runtime's start-up objects."""
    map_text = open(os.environ["TONMAR_MAP"]).read()
    code = {name for name in object_contributions(map_text, ".text") if is_tool_object(name)}
    unwind = {name for name in object_contributions(map_text, ".eh_frame") if is_tool_object(name)}
    failures = []
    if len(code) < 4:
        failures.append(f"the map shows the code of only {sorted(code)}; expected main and the core's objects")
    if unwind:
        failures.append(f"unwind tables from the tool's own objects: {sorted(unwind)}")
    return failures


def resource(pe, type_id):
    """The data of each resource of a type, as (id, bytes)."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return []
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found.append((entry.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def manifest():
    failures = []
    manifests = resource(load(), RT_MANIFEST)
    expect(failures, "manifest resource ids", [id for id, _ in manifests], [1])
    if not manifests:
        return failures
    root = ElementTree.fromstring(manifests[0][1])
    level = root.find(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                      f"{ASM_V3}requestedExecutionLevel")
    if level is None:
        failures.append("no requestedExecutionLevel")
    else:
        expect(failures, "execution level", level.get("level"), "asInvoker")
        expect(failures, "uiAccess", level.get("uiAccess"), "false")
    supported = {os.get("Id").lower() for os in root.iter(f"{COMPATIBILITY}supportedOS")}
    expect(failures, "supported OS entries", sorted(supported), sorted(SUPPORTED_OS))
    return failures


def version():
    failures = []
    pe = load()
    expect(failures, "version resources", [id for id, _ in resource(pe, RT_VERSION)], [1])
    strings = {}
    for info in pe.FileInfo[0] if hasattr(pe, "FileInfo") else []:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = os.environ["TONMAR_VERSION"]
    expect(failures, "ProductName", strings.get("ProductName"), "tonmar")
    expect(failures, "FileVersion", strings.get("FileVersion"), expected)
    expect(failures, "ProductVersion", strings.get("ProductVersion"), expected)
    if not strings.get("FileDescription"):
        failures.append("no FileDescription")
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        fixed = pe.VS_FIXEDFILEINFO[0]
        numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16)
        expect(failures, "fixed file version", ".".join(map(str, numbers)), expected)
    else:
        failures.append("no fixed file version")
    return failures


def size():
    actual = os.path.getsize(os.environ["TONMAR_EXE"])
    print(f"size: {actual} bytes")
    return [] if actual <= MAX_SIZE else [f"{actual} bytes, more than {MAX_SIZE}"]


def reproducible():
    """Two clean builds in other folders give the very bytes of the executable under test."""
    source = os.environ["TONMAR_SOURCE"]
    reference = open(os.environ["TONMAR_EXE"], "rb").read()
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in ("first", "second-build-folder"):
            build = os.path.join(scratch, name)
            for command in (["cmake", "--preset", "windows", "-B", build], ["cmake", "--build", build]):
                subprocess.run(command, cwd=source, check=True, stdout=subprocess.DEVNULL, timeout=600)
            if open(os.path.join(build, "tonmar.exe"), "rb").read() != reference:
                failures.append(f"the clean build in {name} differs from {os.environ['TONMAR_EXE']}")
    return failures


CASES = {
    "imports_only_system_dlls": imports,
    "headers_hardened_for_windows_6": headers,
    "manifest_embedded_as_invoker": manifest,
    "version_resource_names_the_project_version": version,
    "no_unwind_tables_for_the_tool": no_unwind_tables_for_the_tool,
    "at_most_22_kib": size,
    "reproducible_byte_for_byte": reproducible,
}


if __name__ == "__main__":
    if sys.argv[1:] != ["--list"]:
        import pefile  # only the checks need it, not the listing of their names
    sys.exit(case_table.main(CASES, lambda name: CASES[name](), needs_file="TONMAR_EXE"))
