#!/usr/bin/env bash
# Makes the certificates of a stand-in installation in the folder given as the first argument:
#   ca.pem, ca.cer (DER), ca.key       the certificate authority; ca.cer goes into the trusted roots
#   ca.crl                             its revocation list (DER), served by the stand-in under /crl/
#   server.pem, server.key             the HTTPS certificate (with the CA behind it) for localhost,
#                                      127.0.0.1 and the *.kestra.example host names
#   codesign.pem, codesign.key,        the code-signing certificate for the programs that the
#   codesign.pfx                       service hands out (the .pfx has an empty password)
# The leaf certificates name the revocation list over plain HTTP, which Windows' HTTPS stack fetches
# before it accepts a server. An existing CA in the folder is kept, so roots already trusted stay valid.
#
#   make_certs.sh OUTDIR [PUBLISHER]   PUBLISHER is the signer name of the code-signing certificate
#   environment: KESTRA_CRL_URL (default http://127.0.0.1/crl/ca.crl), KESTRA_HOSTS (extra DNS names)
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 OUTDIR [PUBLISHER]" >&2
    exit 2
fi
out=$1
publisher=${2:-Kestra Stand-in Publisher}
crl_url=${KESTRA_CRL_URL:-http://127.0.0.1/crl/ca.crl}
hosts="localhost kestra.example *.kestra.example api.kestra.example www.kestra.example ru.kestra.example
stats.kestra.example update.kestra.example files.kestra.example reviews.kestra.example ${KESTRA_HOSTS:-}"

mkdir -p "$out"
cd "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

alt_names="IP.1 = 127.0.0.1"
n=1
set -f # the wildcard name is a name, not a pattern
for host in $hosts; do
    alt_names+=$'\n'"DNS.$n = $host"
    n=$((n + 1))
done
set +f

cat > "$work/openssl.cnf" <<EOF
[ca]
default_ca = standin_ca

[standin_ca]
database = $work/index.txt
crlnumber = $work/crlnumber
default_md = sha256
default_crl_days = 3650

[req]
distinguished_name = dn
prompt = no

[dn]
CN = Kestra Stand-in CA

[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = @alt_names
crlDistributionPoints = URI:$crl_url
authorityKeyIdentifier = keyid

[codesign_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
crlDistributionPoints = URI:$crl_url
authorityKeyIdentifier = keyid

[alt_names]
$alt_names
EOF
: > "$work/index.txt"
echo 01 > "$work/crlnumber"

if [[ ! -s ca.key || ! -s ca.pem ]]; then
    openssl req -x509 -new -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
        -config "$work/openssl.cnf" -extensions ca_ext 2>/dev/null
fi
openssl x509 -in ca.pem -outform DER -out ca.cer

# leaf NAME SUBJECT EXTENSIONS DAYS
leaf() {
    openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$work/$1.csr" -subj "$2" 2>/dev/null
    openssl x509 -req -in "$work/$1.csr" -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 12)" \
        -days "$4" -sha256 -extfile "$work/openssl.cnf" -extensions "$3" -out "$work/$1.crt" 2>/dev/null
}

leaf server "/CN=localhost" server_ext 825
cat "$work/server.crt" ca.pem > server.pem
leaf codesign "/CN=$publisher" codesign_ext 825
cp "$work/codesign.crt" codesign.pem
openssl pkcs12 -export -in codesign.pem -inkey codesign.key -certfile ca.pem -passout pass: -out codesign.pfx

openssl ca -gencrl -config "$work/openssl.cnf" -keyfile ca.key -cert ca.pem -out "$work/ca.crl.pem" 2>/dev/null
openssl crl -in "$work/ca.crl.pem" -outform DER -out ca.crl
chmod 600 ca.key server.key codesign.key codesign.pfx

echo "certificates in $(pwd): CA ca.pem, server server.pem/server.key, signer \"$publisher\", CRL at $crl_url"
