#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Downloads Debian's source package of the installed version of a Debian package into DEST (the
# .dsc, the upstream tarball and Debian's changes), for cross-building that package for the device.
# apt checks every file against the archive's signed index. The deb-src entry is derived from the
# archive this machine installed the package from, and used through a private apt configuration in
# DEST, so the machine's own apt setup is neither needed for source packages nor changed.
#
#   scripts/debian-source.sh PACKAGE DEST
set -eu

if [ $# -ne 2 ]; then
    echo "usage: scripts/debian-source.sh PACKAGE DEST" >&2
    exit 2
fi
package=$1
dest=$2

fail() {
    echo "cannot fetch Debian's source of $package: $*" >&2
    exit 1
}

source_of=$(dpkg-query -W -f '${source:Package} ${source:Version}' "$package" 2>/dev/null) ||
    fail "$package is not installed (scripts/install-build-deps.sh installs it)"
source_package=${source_of% *}
version=${source_of#* }

# apt-cache lists the archives of each version as "500 URI SUITE/COMPONENT ARCH Packages" under
# that version's line; the installed version's line is marked "***".
archive=$(apt-cache policy "$package" | awk -v version="$version" '
    $1 == "***" { in_version = ($2 == version); next }
    $1 != "***" && NF == 2 { in_version = 0 }
    in_version && $NF == "Packages" { print $2, $3; exit }')
[ -n "$archive" ] || fail "no archive of this machine offers $package $version"
uri=${archive% *}
suite=${archive#* }
suite_name=${suite%%/*}
component=${suite#*/}

apt_dir=$dest/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src $uri $suite_name $component" >"$apt_dir/sources.list.d/source.list"
apt() {
    apt-get -q -o Dir::Etc::SourceList=/dev/null \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" "$@"
}
apt update >"$apt_dir/update.log" 2>&1 ||
    fail "apt-get update of deb-src $uri $suite_name $component failed ($apt_dir/update.log)"
(cd "$dest" && apt source --download-only "$source_package=$version") >"$apt_dir/source.log" 2>&1 ||
    fail "apt-get source $source_package=$version failed ($apt_dir/source.log)"
echo "fetched Debian's source of $source_package $version into $dest"
