#include "client/system/settings/protected_values.h"

#include <wincrypt.h>

#include "client/base/files/digest.h"
#include "client/base/text/format.h"
#include "client/system/settings/registry.h"

#include <cpuid.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Constants of the build: stored values of one build must read in every other.
constexpr std::uint8_t kVendorWithoutCpuid[12] = {'K', 'e', 's', 't', 'r', 'a', 'N', 'o', 'C', 'p', 'u', 'i'};
constexpr std::uint8_t kDigestOrder[kEntropySize] = {7, 19, 2, 11, 16, 0,  9,  14, 4,  17,
                                                     1, 12, 6, 18, 3,  10, 15, 5,  13, 8};

struct ProcessorIdentity {
    std::uint8_t vendor[12];
    std::uint32_t signature;
    std::uint32_t features;
};

ProcessorIdentity processorIdentity()
{
    ProcessorIdentity id{};
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        memcpy(id.vendor, &ebx, 4);
        memcpy(id.vendor + 4, &edx, 4);
        memcpy(id.vendor + 8, &ecx, 4);
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            id.signature = eax;
            id.features = edx;
        }
    } else {
        memcpy(id.vendor, kVendorWithoutCpuid, sizeof id.vendor);
    }
    return id;
}

void appendWord(ktByteBuffer& out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

std::uint32_t wordAt(const ktByteBuffer& bytes, size_t index)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(bytes[index * 4 + i]) << (8 * i);
    return word;
}

} // namespace

void wipeHeldText(ktWString& text)
{
    SecureZeroMemory(text.data(), text.capacity() * sizeof(wchar_t));
}

void holdSecret(ktWString& target, const ktWString& value)
{
    // More than any short buffer takes: the units go to the heap, and the value is copied once, into that place.
    constexpr size_t kHeldUnits = 32;
    static_assert(kHeldUnits * sizeof(wchar_t) > sizeof(ktWString), "beyond any short buffer");
    wipeHeldText(target);
    target.clear();
    target.reserve(std::max(kHeldUnits, value.size()));
    target.assign(value);
}

void deriveMachineEntropy(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out)
{
    const ProcessorIdentity id = processorIdentity();
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::uint32_t processors = system.dwNumberOfProcessors;

    ktByteBuffer buffer;
    buffer.reserve(count + 24);
    appendWord(buffer, id.signature);
    appendWord(buffer, id.features);
    if (bytes && count)
        buffer.insert(buffer.end(), bytes, bytes + count);
    buffer.insert(buffer.end(), id.vendor, id.vendor + 12);
    appendWord(buffer, processors);

    // The stepping and model bits pick which of the caller's first eight bytes scrambles the buffer.
    const size_t position = ((id.signature >> 4) ^ id.signature) & 7;
    const std::uint8_t selector = count > position ? bytes[position] : static_cast<std::uint8_t>(position);
    for (std::uint8_t& b : buffer)
        b ^= selector;

    ktSha1Digest digest;
    computeSha1(digest, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    for (size_t k = 0; k < kEntropySize; ++k)
        out[k] = digest.digest[kDigestOrder[k]];
}

void getMachineEntropy(const ktWString& account, std::uint8_t* out)
{
    deriveMachineEntropy(reinterpret_cast<const std::uint8_t*>(account.data()), account.size() * sizeof(wchar_t), out);
}

void encodeProtectedBlob(const ktWString& value, ktByteBuffer& out, const std::uint8_t* entropy)
{
    if (value.empty())
        return;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(value.data());
    const size_t n = value.size() * sizeof(wchar_t);
    const auto r = static_cast<std::uint32_t>(rand());
    const std::uint32_t shift = 8 * (r % 4);
    const std::uint32_t mask = ~(0xFFu << shift);
    out.reserve(out.size() + 4 * (n + 1));
    appendWord(out, r);
    for (size_t i = 0; i < n; ++i) {
        const std::uint32_t x = raw[i] ^ entropy[i % kEntropySize];
        appendWord(out, (static_cast<std::uint32_t>(rand()) & mask) | (x << shift));
    }
}

void decodeProtectedBlob(ktWString& target, const ktByteBuffer& plaintext, const std::uint8_t* entropy)
{
    if (plaintext.empty() || plaintext.size() % 4 != 0)
        return;
    const size_t words = plaintext.size() / 4;
    const std::uint32_t shift = 8 * (wordAt(plaintext, 0) % 4);
    ktByteBuffer bytes;
    bytes.reserve(words - 1);
    for (size_t i = 1; i < words; ++i) {
        const auto b = static_cast<std::uint8_t>((wordAt(plaintext, i) >> shift) & 0xFF);
        bytes.push_back(b ^ entropy[(i - 1) % kEntropySize]);
    }
    holdSecret(target, ktWString());
    target.resize(bytes.size() / 2);
    if (!target.empty())
        memcpy(target.data(), bytes.data(), target.size() * sizeof(wchar_t));
    SecureZeroMemory(bytes.data(), bytes.size());
}

bool protectValue(HKEY key, const ktWString& account, const wchar_t* valueName, const ktWString& value,
                  const std::uint8_t* entropy)
{
    if (value.empty()) {
        removeRegistryValue(key, valueName);
        return true;
    }
    const ktWString description = formatWString(L"%s::%s", account.c_str(), valueName);
    ktByteBuffer plaintext;
    encodeProtectedBlob(value, plaintext, entropy);

    DATA_BLOB in{static_cast<DWORD>(plaintext.size()), plaintext.empty() ? nullptr : plaintext.data()};
    DATA_BLOB extra{static_cast<DWORD>(kEntropySize), const_cast<BYTE*>(entropy)};
    DATA_BLOB out{};
    const bool protectedOk = CryptProtectData(&in, description.c_str(), &extra, nullptr, nullptr, 0, &out) != FALSE;
    bool written = false;
    if (protectedOk) {
        ktByteBuffer blob(out.pbData, out.pbData + out.cbData);
        written = writeBinaryValue(key, valueName, blob);
    }
    if (out.pbData)
        LocalFree(out.pbData);
    SecureZeroMemory(plaintext.data(), plaintext.size());
    return written;
}

bool unprotectValue(HKEY key, const wchar_t* valueName, const std::uint8_t* entropy, ktWString& target)
{
    ktByteBuffer stored;
    if (!readRegBinary(key, valueName, stored))
        return false;
    DATA_BLOB in{static_cast<DWORD>(stored.size()), stored.empty() ? nullptr : stored.data()};
    DATA_BLOB extra{static_cast<DWORD>(kEntropySize), const_cast<BYTE*>(entropy)};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, 0, &out)) {
        if (out.pbData)
            LocalFree(out.pbData);
        return false;
    }
    ktByteBuffer plaintext(out.pbData, out.pbData + out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    decodeProtectedBlob(target, plaintext, entropy);
    SecureZeroMemory(plaintext.data(), plaintext.size());
    return true;
}
