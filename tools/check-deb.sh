#!/usr/bin/env bash
# Builds the Debian package in a build folder and checks what it holds: the program in
# /usr/bin with quorlen-report beside it, its desktop entry and icons, and Depends on the
# libraries they link.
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
expect_file '-rw-' usr/share/applications/quorlen.desktop
expect_file '-rw-' usr/share/icons/hicolor/scalable/apps/quorlen.svg
expect_file '-rw-' usr/share/icons/hicolor/64x64/apps/quorlen.png

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorlen ]] || fail "Package is '$(field Package)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Section) ]] || fail "no Section"
[[ -n $(field Description) ]] || fail "no Description"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's $version"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libxlsxwriter4; do
    grep -Eq "(^|, )${library}( |,|\$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

if [[ $failures -gt 0 ]]; then
    dpkg-deb -I "$deb"
    echo "$contents"
    exit 1
fi
echo "$deb: $(field Package) $(field Version), $(grep -c . <<<"$contents") entries, Depends: $depends"
