// Makes a certificate authority trusted inside the Wine prefix it runs in: adds a DER certificate to the machine's
// root store, where both HTTPS and the code-signature check look for their anchors.
//
//   trustca FILE.cer
#include <windows.h>

#include <wincrypt.h>

#include "platform/win/handles.h"

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    const UniqueFile file(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return 1;
    std::vector<BYTE> der(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    if (der.empty() || !ReadFile(file.get(), der.data(), static_cast<DWORD>(der.size()), &read, nullptr) ||
        read != der.size())
        return 1;

    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"Root");
    if (!store) {
        fprintf(stderr, "trustca: the root store does not open (%lu)\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added) {
        fprintf(stderr, "trustca: the certificate was refused (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
