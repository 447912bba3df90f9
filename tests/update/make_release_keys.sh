#!/usr/bin/env bash
# Makes the keys an update test needs in a folder: a certificate authority
# (ca.pem, ca.key), server certificates it signed for 127.0.0.1 (server.pem)
# and for another host name only (otherhost.pem), and a minisign key pair
# without a password (minisign.key, minisign.pub, and pubkey.b64: the public
# key file as one base64 text).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
quiet() { "$@" >/dev/null 2>&1; }
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
  -subj "/CN=Tolvia test authority" -keyout ca.key -out ca.pem
issue() {  # name subjectAltName
  quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\n' "$2" >"$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile "$1.ext" -out "$1.pem"
  rm -f "$1.csr" "$1.ext"
}
issue server "IP:127.0.0.1"
issue otherhost "DNS:other.example"
rm -f minisign.key minisign.pub
quiet minisign -G -W -p minisign.pub -s minisign.key
base64 -w0 minisign.pub >pubkey.b64
