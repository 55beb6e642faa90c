#!/usr/bin/python3
"""The Debian package: its name, version and dependencies (dpkg-shlibdeps's
for the libraries it links, each one met on this machine), the files it
installs (unpacked with dpkg -x, never installed on the machine), that the
desktop entry and the metainfo pass their validators and name each other, the
icons and the program as installed, the machine-readable copyright file, the
mark that tells the program it is installed, that lintian finds no error, and
that the installed program answers --version without a display.

Arguments: CPackConfig.cmake, the project's version, the application id, the
source SVG icon."""

import configparser
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Files that the program loads or reads at run time, which dpkg-shlibdeps
# cannot see: the packages that hold them on this machine must be depended on.
LOADED = [
    "/usr/lib/*/qt6/plugins/platforms/libqxcb.so",  # Qt on X11 and XWayland
    "/usr/lib/*/qt6/plugins/iconengines/libqsvgicon.so",  # the SVG icons
    "/usr/lib/*/libcanberra-*/libcanberra-pulse.so",  # sound through PulseAudio
    "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga",  # the warning sound
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",  # the design's font
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL, **kwargs)


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def build_package(config, out):
    # The README uninstalls with the manifest of the last `cmake --install`;
    # making the package must not replace it with the package's own list.
    manifest = os.path.join(os.path.dirname(config), "install_manifest.txt")
    before = read_or_none(manifest)
    done = run(["cpack", "-G", "DEB", "--config", config, "-B", out])
    check(done.returncode == 0, f"cpack failed:\n{done.stdout}\n{done.stderr}")
    check(read_or_none(manifest) == before, "cpack rewrote build/install_manifest.txt")
    debs = glob.glob(os.path.join(out, "*.deb"))
    check(len(debs) == 1, f"cpack made {debs}")
    return debs[0]


def check_control(deb, version):
    """The control fields; answers Depends as [[(package, relation, version)]],
    one list of alternatives per dependency."""
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(os.path.basename(deb) == f"vestrel_{version}_{arch}.deb", f"package file {deb}")
    check(fields["Package"] == "vestrel", f"package name {fields['Package']!r}")
    check(fields["Version"] == version, f"version {fields['Version']!r}, not {version}")
    check(fields["Architecture"] == arch, f"architecture {fields['Architecture']!r}")
    depends = [[parse_relation(a) for a in d.split("|")] for d in fields["Depends"].split(",")]
    unmet = [d for d in depends if not any(installed(*a) for a in d)]
    check(not unmet, f"Depends names what this machine does not have: {unmet} "
                     f"(Depends: {fields['Depends']})")
    return depends


def parse_relation(text):
    """"libc6 (>= 2.34)" -> ("libc6", ">=", "2.34"); "fonts-x" -> ("fonts-x", "", "")."""
    match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(?:\((<<|<=|=|>=|>>)\s*(\S+)\))?\s*",
                         text)
    check(match, f"a dependency that is no Debian relation: {text!r}")
    return match.group(1), match.group(2) or "", match.group(3) or ""


def installed(package, relation, version):
    """Whether this machine has package, in a version that meets the relation."""
    done = run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", package])
    status, _, have = done.stdout.partition(" ")
    if done.returncode != 0 or status != "installed":
        return False
    return not relation or run(["dpkg", "--compare-versions", have, relation, version]).returncode == 0


def check_linked_libraries(program, depends):
    """Each library the program links comes from a package that Depends names,
    as dpkg-shlibdeps finds them: whatever their names on this release."""
    named = {package for alternatives in depends for package, _, _ in alternatives}
    done = run(["objdump", "-p", program])
    check(done.returncode == 0, f"objdump -p {program}: {done.stderr}")
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", done.stdout, re.M)
    check(needed, f"{program} links no library")
    cache = run(["ldconfig", "-p"]).stdout
    for library in needed:
        found = re.search(rf"^\s*{re.escape(library)} \(([^)]*)\) => (\S+)$", cache, re.M)
        check(found, f"{library}, linked by the program, is not on this machine")
        package = owner(found.group(2))
        check(package in named, f"Depends lacks {package}, which holds {library}")
    missing = [p for p in (owner(f) for f in LOADED) if p not in named]
    check(not missing, f"Depends lacks {missing}, whose files the program loads")


def owner(pattern):
    """The installed package that holds the file (the first that matches)."""
    found = glob.glob(pattern)
    check(found, f"no {pattern} on this machine")
    # dpkg knows a library by the path it installed, which may be behind a
    # link such as /lib -> /usr/lib.
    for path in (found[0], os.path.realpath(found[0])):
        done = run(["dpkg-query", "-S", path])
        if done.returncode == 0:
            return done.stdout.split(":")[0]
    check(False, f"no package holds {found[0]}")


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is no PNG")
    return struct.unpack(">II", head[16:24])


def check_files(root, app_id, svg_source):
    share = os.path.join(root, "usr/share")
    program = os.path.join(root, "usr/bin/vestrel")
    desktop = os.path.join(share, "applications", app_id + ".desktop")
    metainfo = os.path.join(share, "metainfo", app_id + ".metainfo.xml")
    svg = os.path.join(share, "icons/hicolor/scalable/apps", app_id + ".svg")
    png = os.path.join(share, "icons/hicolor/48x48/apps", app_id + ".png")
    for path in (program, desktop, metainfo, svg, png):
        check(os.path.isfile(path), f"the package lacks {os.path.relpath(path, root)}")
    check(os.access(program, os.X_OK), "the program is not executable")

    done = run(["desktop-file-validate", desktop])
    check(done.returncode == 0 and "error" not in done.stdout and "warning" not in done.stdout,
          f"desktop-file-validate: {done.stdout}{done.stderr}")
    done = run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo])
    check(done.returncode == 0, f"appstreamcli validate: {done.stdout}{done.stderr}")

    # The entry starts the installed program and shows the installed icon;
    # the metainfo describes that entry.
    entry = read_desktop_entry(desktop)
    check(entry.get("Exec", "").split()[0] == "vestrel", f"Exec={entry.get('Exec')}")
    check(entry.get("Icon") == app_id, f"Icon={entry.get('Icon')}")
    check(entry.get("Type") == "Application", f"Type={entry.get('Type')}")
    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == app_id, f"metainfo id {component.findtext('id')!r}")
    launchable = component.find("launchable")
    check(launchable is not None and launchable.text == app_id + ".desktop",
          "the metainfo does not launch the desktop entry")
    check(component.findtext("provides/binary") == "vestrel", "the metainfo names no binary")

    with open(svg, "rb") as f, open(svg_source, "rb") as g:
        check(f.read() == g.read(), "the SVG icon is not the program's eye")
    check(png_size(png) == (48, 48), f"the PNG icon is {png_size(png)}")
    return program


def read_deb822(path):
    """The paragraphs of a Debian control-style file, as lists of (field, value)."""
    paragraphs, fields = [], []
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if not line.strip():
                if fields:
                    paragraphs.append(fields)
                fields = []
            elif line[0] in " \t":
                check(fields, f"{path}: a continuation line with no field: {line!r}")
                fields[-1] = (fields[-1][0], fields[-1][1] + "\n" + line.strip())
            else:
                name, sep, value = line.partition(":")
                check(sep and name and " " not in name, f"{path}: not a field: {line!r}")
                fields.append((name, value.strip()))
    if fields:
        paragraphs.append(fields)
    return paragraphs


def check_copyright(root):
    """/usr/share/doc/vestrel/copyright in the machine-readable format: a
    header naming the format, a Files paragraph for every file with its
    copyright and licence, and the licence's text."""
    path = os.path.join(root, "usr/share/doc/vestrel/copyright")
    check(os.path.isfile(path), "the package lacks usr/share/doc/vestrel/copyright")
    header, *rest = [dict(p) for p in read_deb822(path)]
    check(header.get("Format") ==
          "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          f"the copyright file's Format is {header.get('Format')!r}")
    check(header.get("Upstream-Name"), "the copyright file names no upstream")
    files = [p for p in rest if "Files" in p]
    check(files and files[0]["Files"] == "*", f"the first Files paragraph is {files[:1]!r}")
    licences = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p}
    for p in files:
        check(p.get("Copyright"), f"Files {p['Files']} has no Copyright")
        name = p.get("License", "").split("\n")[0]
        text = p.get("License", "") if "\n" in p.get("License", "") else licences.get(name, "")
        check("\n" in text, f"the licence {name!r} of Files {p['Files']} has no text")


def check_lintian(deb):
    """lintian finds no error; its warnings are printed for the record."""
    done = run(["lintian", "--no-tag-display-limit", deb])
    check(done.returncode in (0, 1), f"lintian did not run: {done.stderr}")
    tags = done.stdout.splitlines()
    for tag in tags:
        print(f"lintian: {tag}")
    errors = [t for t in tags if t.startswith("E:")]
    check(not errors, "lintian errors:\n" + "\n".join(errors))


def check_runs(program, version, scratch):
    # No display, and a runtime folder of its own: --version needs neither a
    # window nor the single-instance lock.
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": runtime,
           "HOME": scratch}
    done = run([program, "--version"], env=env)
    check(done.returncode == 0, f"--version ended with {done.returncode}: {done.stderr}")
    check(done.stdout == f"vestrel {version}\n", f"--version printed {done.stdout!r}")
    check(os.listdir(runtime) == [], f"--version left {os.listdir(runtime)}")


def main():
    config, version, app_id, svg_source = sys.argv[1:5]
    scratch = tempfile.mkdtemp(prefix="vestrel-package-")
    try:
        deb = build_package(config, os.path.join(scratch, "out"))
        depends = check_control(deb, version)
        root = os.path.join(scratch, "root")
        done = run(["dpkg", "-x", deb, root])
        check(done.returncode == 0, f"dpkg -x: {done.stderr}")
        program = check_files(root, app_id, svg_source)
        check_linked_libraries(program, depends)
        check_copyright(root)
        check(os.path.isfile(os.path.join(root, "usr/share/vestrel/installed")),
              "the package lacks usr/share/vestrel/installed, the mark of an installed copy")
        check_lintian(deb)
        check_runs(program, version, scratch)
    except Failure as e:
        print(f"FAIL package: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS package")
    return 0


if __name__ == "__main__":
    sys.exit(main())
