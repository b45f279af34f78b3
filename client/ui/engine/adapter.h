// The engine's records as the client uses them: control values and the text methods of text fields. Everything that
// depends on the layout of those records lives here.
#pragma once

#include "client/base/strings.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"

#include <cstdint>

inline HL_VALUE makeIntValue(std::int32_t number)
{
    HL_VALUE value{};
    value.t = kValueInteger;
    value.u = 0;
    value.d = static_cast<std::uint32_t>(number);
    return value;
}

// The value refers to `text`, which must outlive the call it is passed to.
inline HL_VALUE makeStringValue(const wchar_t* text, std::size_t length)
{
    HL_VALUE value{};
    value.t = kValueString;
    value.u = static_cast<UINT>(length);
    value.d = reinterpret_cast<UINT_PTR>(text);
    return value;
}

inline std::uint32_t valueKind(const HL_VALUE& value)
{
    return value.t;
}

inline std::int32_t valueInt(const HL_VALUE& value)
{
    return static_cast<std::int32_t>(value.d);
}

// The characters of a string value up to its first zero unit.
inline ktWString valueText(const HL_VALUE& value)
{
    const auto* text = reinterpret_cast<const wchar_t*>(static_cast<UINT_PTR>(value.d));
    if (!text)
        return {};
    ktWString result(text, value.u);
    const auto zero = result.find(L'\0');
    if (zero != ktWString::npos)
        result.resize(zero);
    return result;
}

// Text methods of an edit box or text area.
inline bool fieldGetText(HELEMENT field, ktWString& text)
{
    HL_TEXT_PARAMS params{kMethodGetText, nullptr, 0};
    if (htmlApi().HTMLayoutCallBehaviorMethod(field, reinterpret_cast<HL_METHOD_PARAMS*>(&params)) != HLDOM_OK ||
        !params.text)
        return false;
    text.assign(params.text, params.length);
    return true;
}

inline bool fieldSetText(HELEMENT field, const wchar_t* text, std::size_t length)
{
    HL_TEXT_PARAMS params{kMethodSetText, text, static_cast<UINT>(length)};
    return htmlApi().HTMLayoutCallBehaviorMethod(field, reinterpret_cast<HL_METHOD_PARAMS*>(&params)) == HLDOM_OK;
}

inline bool fieldGetSelection(HELEMENT field, std::int32_t& start, std::int32_t& end)
{
    HL_SELECTION_PARAMS params{kMethodGetSelection, 0, 0};
    if (htmlApi().HTMLayoutCallBehaviorMethod(field, reinterpret_cast<HL_METHOD_PARAMS*>(&params)) != HLDOM_OK)
        return false;
    start = static_cast<std::int32_t>(params.start);
    end = static_cast<std::int32_t>(params.end);
    return true;
}

inline bool fieldSetSelection(HELEMENT field, std::int32_t start, std::int32_t end)
{
    HL_SELECTION_PARAMS params{kMethodSetSelection, static_cast<UINT>(start), static_cast<UINT>(end)};
    return htmlApi().HTMLayoutCallBehaviorMethod(field, reinterpret_cast<HL_METHOD_PARAMS*>(&params)) == HLDOM_OK;
}

// Holds an element for the span of a scope.
class ktHeldElement {
public:
    explicit ktHeldElement(HELEMENT element)
        : m_element(element && htmlApi().HTMLayout_UseElement(element) == HLDOM_OK ? element : nullptr)
    {}
    ~ktHeldElement()
    {
        if (m_element)
            htmlApi().HTMLayout_UnuseElement(m_element);
    }
    ktHeldElement(const ktHeldElement&) = delete;
    ktHeldElement& operator=(const ktHeldElement&) = delete;

    HELEMENT get() const { return m_element; }
    explicit operator bool() const { return m_element != nullptr; }

private:
    HELEMENT m_element;
};
