#!/usr/bin/env bash
# Builds the Debian package in a build folder and checks what it holds: the program in
# /usr/bin with quorlen-report and quorlen-team beside it, their manual pages, the desktop
# entry that opens list files and the type of those files, icons, the copyright file and the
# changelog, and Depends on the libraries they link; then lintian checks it, and fails it on any error.
# Usage: tools/check-deb.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-deb.sh BUILD_DIR}
cd "$build"

rm -f quorlen_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; echo "cpack failed"; exit 1; }
debs=(quorlen_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "no single quorlen_*.deb was built"; exit 1; }
deb=${debs[0]}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

contents=$(dpkg-deb -c "$deb")
# The listing's first column is the mode and its last the path.
expect_file() {
    local mode=$1 path=$2
    grep -Eq "^${mode}[^ ]* .* \./${path}\$" <<<"$contents" || fail "$path ($mode) is not in $deb"
}
expect_file '-rwx' usr/bin/quorlen
expect_file '-rwx' usr/bin/quorlen-report
expect_file '-rwx' usr/bin/quorlen-team
expect_file '-rw-' usr/share/applications/quorlen.desktop
expect_file '-rw-' usr/share/icons/hicolor/scalable/apps/quorlen.svg
expect_file '-rw-' usr/share/icons/hicolor/64x64/apps/quorlen.png
expect_file '-rw-' usr/share/mime/packages/quorlen.xml
expect_file '-rw-' usr/share/man/man1/quorlen.1.gz
expect_file '-rw-' usr/share/man/man1/quorlen-report.1.gz
expect_file '-rw-' usr/share/man/man1/quorlen-team.1.gz
expect_file '-rw-' usr/share/doc/quorlen/copyright
expect_file '-rw-' usr/share/doc/quorlen/changelog.gz
expect_file '-rw-' usr/share/doc-base/quorlen

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# gzip -9n as Debian wants: no name and no time in the header (reproducible), and the flag
# of the best compression.
for gz in usr/share/man/man1/quorlen.1.gz usr/share/man/man1/quorlen-report.1.gz \
    usr/share/man/man1/quorlen-team.1.gz \
    usr/share/doc/quorlen/changelog.gz; do
    [[ -f $root/$gz ]] || continue
    header=$(od -An -tx1 -N10 "$root/$gz" | tr -d ' \n')
    [[ ${header:6:10} == 0000000000 && ${header:16:2} == 02 ]] || fail "$gz is not made by gzip -9n: $header"
    gzip -t "$root/$gz" || fail "$gz is damaged"
done

# The desktop entry takes the files a file manager hands it, of the type the package adds.
desktop=$root/usr/share/applications/quorlen.desktop
if [[ -f $desktop ]]; then
    grep -qx 'Exec=quorlen %F' "$desktop" || fail "the desktop entry does not take files: $(grep '^Exec' "$desktop")"
    grep -qx 'MimeType=application/x-quorlen-tel;' "$desktop" || fail "the desktop entry names no list type"
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
fi
# shared-mime-info builds the same database from the type as the dpkg trigger does on an
# installed system: the name *.tel and the format's first bytes lead to the type.
mime=$root/usr/share/mime
if [[ -f $mime/packages/quorlen.xml ]]; then
    # It notes that the folder is not one that programs search; the note is no fault.
    built=$(update-mime-database "$mime" 2>&1) || fail "update-mime-database refuses quorlen.xml: $built"
    grep -qx 'application/x-quorlen-tel' "$mime/types" || fail "the list type is not in the database"
    grep -q ':application/x-quorlen-tel:\*\.tel$' "$mime/globs2" || fail "*.tel is not the list type's"
    # The rule ">0=" with the length 8 and the bytes 89 'QTEL' CR LF 1A, in hexadecimal.
    od -An -tx1 -v "$mime/magic" | tr -d ' \n' | grep -q '3e303d0008895154454c0d0a1a' ||
        fail "the list type's magic is not the format's first eight bytes"
fi

changelog=$root/usr/share/doc/quorlen/changelog.gz

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorlen ]] || fail "Package is '$(field Package)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Section) ]] || fail "no Section"
[[ -n $(field Description) ]] || fail "no Description"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's $version"
if [[ -f $changelog ]]; then
    latest=$(zcat "$changelog" | sed -n '1s/^quorlen (\([^)]*\)).*/\1/p')
    [[ $latest == "$version" ]] || fail "the changelog's latest entry is '$latest', the project's $version"
fi
# No web page is better than one that leads nowhere.
if grep -Eq 'example\.(org|com|net)' <<<"$(field Homepage)"; then fail "placeholder Homepage $(field Homepage)"; fi
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libxlsxwriter4; do
    grep -Eq "(^|, )${library}( |,|\$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Every tag is shown; an error fails the package.
lintian_status=0
tags=$(lintian --display-info --pedantic --fail-on error "$deb" 2>&1) || lintian_status=$?
echo "lintian $deb:"
grep -v '^running with root privileges' <<<"$tags" || true
((lintian_status == 0)) || fail "lintian found errors (status $lintian_status)"

if [[ $failures -gt 0 ]]; then
    dpkg-deb -I "$deb"
    echo "$contents"
    exit 1
fi
echo "$deb: $(field Package) $(field Version), $(grep -c . <<<"$contents") entries, Depends: $depends"
