#include "client/gameapi/mappings.h"

#include "platform/win/handles.h"

#include <cstring>
#include <utility>

namespace {

// The answer the client created last; the UI thread alone uses it.
UniqueHandle g_exchange;

} // namespace

ktWString mappingName(const wchar_t* field)
{
    ktWString name = L"Kestra_client_crossprocess_mapping_";
    name += field;
    name += L"__";
    return name;
}

bool readNamedMappingBytes(const wchar_t* field, std::uint32_t size, ktByteBuffer& out)
{
    const UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, mappingName(field).c_str()));
    if (!mapping || size == 0)
        return false;
    const UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
    if (!view)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(view.get());
    out.assign(bytes, bytes + size);
    return true;
}

bool readNamedMappingString(const wchar_t* field, std::uint32_t size, ktWString& out)
{
    ktByteBuffer bytes;
    if (size < 2 || !readNamedMappingBytes(field, size, bytes))
        return false;
    bytes[size - 1] = 0;
    bytes[size - 2] = 0;
    out = unitsUpToZero(bytes);
    return true;
}

bool writeMappingView(HANDLE mapping, std::uint32_t size, const void* data, std::uint32_t length)
{
    const UniqueView view(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size));
    if (!view)
        return false;
    std::memset(view.get(), 0, size);
    if (data && length)
        std::memcpy(view.get(), data, length < size ? length : size);
    return true;
}

bool writeNamedMapping(const wchar_t* field, std::uint32_t size, const void* data, std::uint32_t length)
{
    const UniqueHandle mapping(OpenFileMappingW(FILE_MAP_WRITE, FALSE, mappingName(field).c_str()));
    return mapping && writeMappingView(mapping.get(), size, data, length);
}

bool createExchangeMapping(std::uint32_t size, const void* data, std::uint32_t length)
{
    g_exchange.reset();
    UniqueHandle made(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                         mappingName(kExchangeField).c_str()));
    // With the client's own closed, one that exists is another program's: whoever made it would read the answer.
    if (!made || GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    g_exchange = std::move(made);
    return writeMappingView(g_exchange.get(), size, data, length);
}

void closeExchangeMapping()
{
    g_exchange.reset();
}

std::int32_t answerThroughExchange(const ktByteBuffer& block)
{
    const auto size = static_cast<std::uint32_t>(block.size());
    if (createExchangeMapping(size, block.data(), size))
        return static_cast<std::int32_t>(size);
    closeExchangeMapping();
    return -1;
}

ktWString unitsUpToZero(const ktByteBuffer& bytes)
{
    ktWString text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const wchar_t unit = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}
