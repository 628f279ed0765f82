#!/usr/bin/env bash
# Signs what the updater reads, so that a build made with PYLON_UPDATE_PUBLIC_KEY installs
# only releases signed with the matching private key. Ed25519 through the openssl tool.
#
#   scripts/sign_release.sh keygen DIR
#       makes DIR/release-key.pem (the private key: keep it outside the repository, owner-only)
#       and prints the public key, the value of -DPYLON_UPDATE_PUBLIC_KEY=...
#   scripts/sign_release.sh sign KEY.pem FILE
#       writes FILE.sig: the detached signature of FILE's exact bytes, in base64. Publish the
#       manifest made by manifest_entry.sh as <download site>/api/releases and its signature
#       beside it as <download site>/api/releases.sig. A check API signs each answer the same
#       way and sends the signature in the X-Pylon-Signature header.
#   scripts/sign_release.sh pubkey KEY.pem
#       prints the public key of a private key again.
set -euo pipefail

usage() {
  sed -n '2,15p' "$0" >&2
  exit 1
}

pubkey() {
  # The raw 32-byte key is the tail of its DER form.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

case "${1:-}" in
  keygen)
    dir=${2:?usage: sign_release.sh keygen DIR}
    mkdir -p "$dir"
    key="$dir/release-key.pem"
    if [[ -e $key ]]; then
      echo "sign_release.sh: $key exists; not replacing it" >&2
      exit 1
    fi
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
    pubkey "$key"
    ;;
  sign)
    key=${2:?usage: sign_release.sh sign KEY.pem FILE}
    file=${3:?usage: sign_release.sh sign KEY.pem FILE}
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$file" | base64 -w0 > "$file.sig"
    ;;
  pubkey)
    pubkey "${2:?usage: sign_release.sh pubkey KEY.pem}"
    ;;
  *) usage ;;
esac
