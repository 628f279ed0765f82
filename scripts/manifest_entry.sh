#!/usr/bin/env bash
# Prints the release manifest for one release archive made by `cmake --build build --target release_zip`:
#   scripts/manifest_entry.sh build/pylon-0.0.2-linux-x64.zip [channel] [released_at]
# The archive is served from <download site>/dl/<version>/<file>, the manifest from
# <download site>/api/releases. To publish several archives of one version, merge their
# "files" entries. A build with PYLON_UPDATE_PUBLIC_KEY also needs the manifest's signature:
# see sign_release.sh.
set -euo pipefail
zip=${1:?usage: manifest_entry.sh ARCHIVE.zip [channel] [released_at]}
channel=${2:-stable}
released_at=${3:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}
file=$(basename "$zip")
if [[ ! $file =~ ^pylon-(.+)-(macos|linux|windows)-(x64|arm64|universal)\.zip$ ]]; then
  echo "manifest_entry.sh: $file is not named pylon-<version>-<os>-<arch>.zip" >&2
  exit 1
fi
version=${BASH_REMATCH[1]} os=${BASH_REMATCH[2]} arch=${BASH_REMATCH[3]}
sha256=$(sha256sum "$zip" | cut -d' ' -f1)
size=$(stat -c %s "$zip")
cat <<JSON
{
  "versions": {
    "$version": {
      "channel": "$channel",
      "released_at": "$released_at",
      "files": {
        "$os": [
          { "file": "$file", "arch": "$arch", "sha256": "$sha256", "size": $size }
        ]
      }
    }
  }
}
JSON
