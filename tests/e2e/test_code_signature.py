"""The signature check that every downloaded program passes before it runs, against certificates made for each way
a stranger can take the publisher's name: the program must be signed for code signing by a certificate whose chain
ends, without an error, in a root the system trusts, and only then does the signer's name count."""

import subprocess

import pytest

from harness import BUILD
from harness.launcher import PROGRAMS

PUBLISHER = "Corvane Games"
ROOT_NAME = "Harrow Signing Root"
SIGNED = 0
REFUSED = 1

EXTENSIONS = """
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[code]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
authorityKeyIdentifier = keyid

[selfcode]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
"""


class Certificates:
    def __init__(self, folder):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        self.config = folder / "extensions.cnf"
        self.config.write_text(EXTENSIONS)

    def _openssl(self, *args):
        subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True)

    def authority(self, name, subject):
        key, cert = self.folder / f"{name}.key", self.folder / f"{name}.pem"
        self._openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                      "-days", "30", "-subj", f"/CN={subject}", "-config", self.config, "-extensions", "ca")
        return cert, key

    def self_signed(self, name, subject):
        key, cert = self.folder / f"{name}.key", self.folder / f"{name}.pem"
        self._openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                      "-days", "30", "-subj", f"/CN={subject}", "-config", self.config, "-extensions", "selfcode")
        return [cert], key

    def leaf(self, name, subject, issuer, extensions):
        key, request, cert = (self.folder / f"{name}{ending}" for ending in (".key", ".csr", ".pem"))
        self._openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj",
                      f"/CN={subject}")
        self._openssl("x509", "-req", "-in", request, "-CA", issuer[0], "-CAkey", issuer[1], "-set_serial",
                      "0x" + subprocess.run(["openssl", "rand", "-hex", "8"], capture_output=True,
                                            text=True).stdout.strip(), "-days", "30", "-sha256", "-extfile",
                      self.config, "-extensions", extensions, "-out", cert)
        return [cert, issuer[0]], key

    def sign(self, name, chain, key):
        bundle = self.folder / f"{name}-chain.pem"
        bundle.write_text("".join(path.read_text() for path in chain))
        out = self.folder / f"{name}.exe"
        out.unlink(missing_ok=True)
        subprocess.run(["osslsigncode", "sign", "-certs", str(bundle), "-key", str(key), "-h", "sha256", "-n",
                        "Harrow update", "-in", str(PROGRAMS / "updater" / "updater.exe"), "-out", str(out)],
                       check=True, capture_output=True)
        return out


@pytest.fixture(scope="module")
def programs(tmp_path_factory):
    certs = Certificates(tmp_path_factory.mktemp("signing"))
    trusted = certs.authority("root", ROOT_NAME)
    stranger = certs.authority("stranger-root", "Stranger Root")
    namesake = certs.authority("namesake-root", ROOT_NAME)
    return certs, trusted, {
        "the publisher's code-signing certificate": (certs.leaf("good", PUBLISHER, trusted, "code"), SIGNED),
        "self-signed in the publisher's name": (certs.self_signed("self", PUBLISHER), REFUSED),
        "from an authority nobody trusts": (certs.leaf("stranger", PUBLISHER, stranger, "code"), REFUSED),
        "from a second authority with the trusted one's name": (certs.leaf("namesake", PUBLISHER, namesake, "code"),
                                                                 REFUSED),
        "made for servers only": (certs.leaf("server", PUBLISHER, trusted, "server"), REFUSED),
        "the trusted authority's, for someone else": (certs.leaf("other", "Someone Else", trusted, "code"), REFUSED),
    }


def test_only_the_publishers_code_signing_certificate_from_a_trusted_root_passes(world, programs):
    certs, trusted, cases = programs
    der = certs.folder / "root.cer"
    subprocess.run(["openssl", "x509", "-in", str(trusted[0]), "-outform", "DER", "-out", str(der)], check=True)
    assert world.run(BUILD / "tests" / "programs" / "trustca" / "trustca.exe", der).returncode == 0
    check = BUILD / "tests" / "programs" / "trustca" / "sigcheck.exe"
    verdicts = {}
    for name, ((chain, key), expected) in cases.items():
        program = certs.sign(name.replace(" ", "_").replace("'", ""), chain, key)
        verdicts[name] = world.run(check, program, PUBLISHER).returncode
    assert verdicts == {name: expected for name, (_, expected) in cases.items()}
