"""The JARs of the traits application (traits/): app.jar and the
helper.jar that its manifest names in Class-Path.

    traits_jars.py CLASSES OUT    writes OUT/app.jar and OUT/helper.jar from
                                  the compiled classes: CLASSES/app,
                                  CLASSES/versions9 and CLASSES/helper

app.jar carries the traits in one file: its manifest is not the first
entry and names the main class with slashes; Multi-Release with a class
under META-INF/versions/9; a service provider; a resource; an unused class
whose superclass is absent; Implementation-Version and -Title; Class-Path;
Launcher-Agent-Class and Add-Opens. Importable: tests make variants of it
with another manifest (write_app_jar).
"""

import os
import sys
import zipfile

# Every entry gets this time, so that the JARs are the same at every build.
STAMP = (2024, 1, 2, 3, 4, 6)

MAIN_ATTRIBUTES = [
    ("Manifest-Version", "1.0"),
    ("Main-Class", "traits/Main"),
    ("Implementation-Title", "Traits"),
    ("Implementation-Version", "4.5.6"),
    ("Multi-Release", "true"),
    ("Class-Path", "helper.jar"),
    ("Launcher-Agent-Class", "traits.Agent"),
    ("Add-Opens", "java.base/java.lang"),
]

APP_DATA = "data of the application\n"
HELPER_DATA = "data of the Class-Path JAR\n"


def manifest(attributes):
    """A manifest's bytes: one "Name: value" line each (short values only)."""
    text = "".join("%s: %s\r\n" % pair for pair in attributes) + "\r\n"
    return text.encode("utf-8")


def _put(jar, name, data):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    jar.writestr(info, data)


def _classes(folder):
    """(entry name, path) of every class file below folder, in name order."""
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".class"):
                path = os.path.join(root, name)
                found.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    return sorted(found)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def write_app_jar(classes, path, attributes=MAIN_ATTRIBUTES):
    """app.jar at path, from CLASSES/app and CLASSES/versions9, with the
    manifest's main attributes as given."""
    with zipfile.ZipFile(path, "w") as jar:
        entries = _classes(os.path.join(classes, "app"))
        # The manifest after the first class files: JarInputStream would
        # not see it, java -jar does.
        for name, source in entries[:2]:
            _put(jar, name, _read(source))
        _put(jar, "META-INF/MANIFEST.MF", manifest(attributes))
        for name, source in entries[2:]:
            _put(jar, name, _read(source))
        _put(jar, "traits/data.txt", APP_DATA)
        _put(jar, "META-INF/services/traits.Greeter", "traits.HelloGreeter\n")
        for name, source in _classes(os.path.join(classes, "versions9")):
            _put(jar, "META-INF/versions/9/" + name, _read(source))
    return path


def write_helper_jar(classes, path):
    """helper.jar at path, from CLASSES/helper: a class, a provider of the
    application's service, and a resource of the same name as the
    application's."""
    with zipfile.ZipFile(path, "w") as jar:
        _put(jar, "META-INF/MANIFEST.MF", manifest([("Manifest-Version", "1.0")]))
        for name, source in _classes(os.path.join(classes, "helper")):
            _put(jar, name, _read(source))
        _put(jar, "traits/data.txt", HELPER_DATA)
        _put(jar, "META-INF/services/traits.Greeter", "helper.WorldGreeter\n")
    return path


if __name__ == "__main__":
    classes, out = sys.argv[1:3]
    os.makedirs(out, exist_ok=True)
    write_app_jar(classes, os.path.join(out, "app.jar"))
    write_helper_jar(classes, os.path.join(out, "helper.jar"))
