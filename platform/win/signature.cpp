#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/win/signature.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kShareHeld = FILE_SHARE_READ;

// A program is a file on a disk: a device name opens too, and would read as nothing or hang.
UniqueFile openForReading(const wchar_t* path, DWORD share)
{
    UniqueFile file(CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK)
        file.reset();
    return file;
}

// The certificate that signed the file, from the state a verification left; it lives as long as that state.
PCCERT_CONTEXT signerCertificate(HANDLE state)
{
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
    if (!data)
        return nullptr;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain)
        return nullptr;
    return signer->pasCertChain[0].pCert;
}

std::wstring subjectName(PCCERT_CONTEXT certificate)
{
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring name(length, L'\0');
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    name.resize(length - 1);
    return name;
}

// The certificate names code signing among its uses. A certificate without the extension, which the system would
// take as good for everything, does not pass.
bool isForCodeSigning(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0)
        return false;
    std::vector<BYTE> block(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(block.data());
    if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return false;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (std::string_view(usage->rgpszUsageIdentifier[i]) == szOID_PKIX_KP_CODE_SIGNING)
            return true;
    }
    return false;
}

// The signer's chain, built for code signing with the certificates the signature carries, ends in a root the system
// trusts, with no error anywhere along it, and the code-signing policy accepts it. The answer of the trust
// verification alone is not enough: some systems give success for a chain to a root nobody trusts.
bool chainIsTrustedForCode(PCCERT_CONTEXT certificate)
{
    LPSTR codeSigning = const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &codeSigning;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain) ||
        !chain)
        return false;
    bool trusted = chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
    if (trusted) {
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy, &status) &&
                  status.dwError == 0;
    }
    CertFreeCertificateChain(chain);
    return trusted;
}

} // namespace

UniqueFile holdProgramFile(const wchar_t* path)
{
    if (!path || !*path)
        return {};
    return openForReading(path, kShareHeld);
}

UniqueFile keepWrittenProgram(UniqueFile writer, const wchar_t* path)
{
    if (!writer || !path || !*path)
        return {};
    // The bridge must let the writer's handle be, so it shares writing; it shares no deleting, and the last handle
    // takes over before the bridge goes.
    UniqueFile bridge = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!bridge)
        return {};
    writer.reset();
    return openForReading(path, kShareHeld);
}

bool isSignedByPublisher(HANDLE file, const wchar_t* path, std::wstring_view publisher)
{
    if (!file || file == INVALID_HANDLE_VALUE || !path || !*path || publisher.empty())
        return false;
    // The verification reads through the handle from its start.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);

    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = path;
    info.hFile = file;

    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &info;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_SAFER_FLAG;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    bool matches = false;
    if (verdict == ERROR_SUCCESS) {
        const PCCERT_CONTEXT signer = signerCertificate(trust.hWVTStateData);
        matches =
            signer && chainIsTrustedForCode(signer) && isForCodeSigning(signer) && subjectName(signer) == publisher;
    }

    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return matches;
}
