#include "client/system/settings/reg_values.h"

#include "client/system/settings/protected_values.h"
#include "client/system/settings/registry.h"

namespace {

class ktRegObsolete : public ktRegValue {
public:
    explicit ktRegObsolete(const wchar_t* name) : m_name(name) {}
    bool save(HKEY key) override
    {
        removeRegistryValue(key, m_name.c_str());
        return true;
    }
    bool load(HKEY) override { return true; }
    void reset() override {}
    const wchar_t* name() const override { return m_name.c_str(); }

private:
    ktWString m_name;
};

class ktRegString : public ktRegValue {
public:
    ktRegString(ktWString* field, const wchar_t* name, const wchar_t* fallback)
        : m_field(field), m_default(fallback), m_name(name)
    {}
    bool save(HKEY key) override { return writeRegString(key, m_name.c_str(), *m_field); }
    bool load(HKEY key) override { return readRegString(key, m_name.c_str(), *m_field, m_default); }
    void reset() override { *m_field = m_default; }
    const wchar_t* name() const override { return m_name.c_str(); }

protected:
    ktWString* m_field;
    ktWString m_default;
    ktWString m_name;
};

class ktRegProxyString : public ktRegString {
public:
    ktRegProxyString(ktWString* field, const wchar_t* name, const wchar_t* fallback, const std::uint32_t* modeField,
                     std::uint32_t mode)
        : ktRegString(field, name, fallback), m_modeField(modeField), m_mode(mode)
    {}
    bool save(HKEY key) override { return !active() || ktRegString::save(key); }
    bool load(HKEY key) override { return !active() || ktRegString::load(key); }

protected:
    bool active() const { return *m_modeField == m_mode; }

private:
    const std::uint32_t* m_modeField;
    std::uint32_t m_mode;
};

// The proxy's password belongs to no account, and the login name changes under it: its entropy comes from the
// empty account text.
class ktRegProxySecret : public ktRegProxyString {
public:
    using ktRegProxyString::ktRegProxyString;
    bool save(HKEY key) override
    {
        if (!active())
            return true;
        std::uint8_t entropy[kEntropySize];
        getMachineEntropy(ktWString(), entropy);
        return protectValue(key, ktWString(), m_name.c_str(), *m_field, entropy);
    }
    bool load(HKEY key) override
    {
        if (!active())
            return true;
        std::uint8_t entropy[kEntropySize];
        getMachineEntropy(ktWString(), entropy);
        if (unprotectValue(key, m_name.c_str(), entropy, *m_field))
            return true;
        // Earlier versions stored the clear text; the next save protects it.
        return readRegString(key, m_name.c_str(), *m_field, m_default);
    }
};

class ktRegUserSecret : public ktRegString {
public:
    ktRegUserSecret(ktWString* field, const wchar_t* name, const wchar_t* fallback, const ktWString* account,
                    const bool* remembered)
        : ktRegString(field, name, fallback), m_account(account), m_remembered(remembered)
    {}
    bool save(HKEY key) override
    {
        std::uint8_t entropy[kEntropySize];
        getMachineEntropy(*m_account, entropy);
        const bool forget = m_remembered && !*m_remembered;
        const ktWString& stored = forget ? ktWString(kForgottenPasswordMarker) : *m_field;
        return protectValue(key, *m_account, m_name.c_str(), stored, entropy);
    }
    bool load(HKEY key) override
    {
        std::uint8_t entropy[kEntropySize];
        getMachineEntropy(*m_account, entropy);
        if (!unprotectValue(key, m_name.c_str(), entropy, *m_field))
            *m_field = m_default;
        return true;
    }

private:
    const ktWString* m_account;
    const bool* m_remembered;
};

class ktRegDword : public ktRegValue {
public:
    ktRegDword(std::uint32_t* field, const wchar_t* name, std::uint32_t fallback)
        : m_field(field), m_default(fallback), m_name(name)
    {}
    bool save(HKEY key) override { return writeRegDword(key, m_name.c_str(), *m_field); }
    bool load(HKEY key) override { return readRegDword(key, m_name.c_str(), *m_field, m_default); }
    void reset() override { *m_field = m_default; }
    const wchar_t* name() const override { return m_name.c_str(); }

private:
    std::uint32_t* m_field;
    std::uint32_t m_default;
    ktWString m_name;
};

class ktRegBool : public ktRegValue {
public:
    ktRegBool(bool* field, const wchar_t* name, bool fallback) : m_field(field), m_default(fallback), m_name(name) {}
    bool save(HKEY key) override { return writeRegBool(key, m_name.c_str(), *m_field); }
    bool load(HKEY key) override { return readRegBool(key, m_name.c_str(), *m_field, m_default); }
    void reset() override { *m_field = m_default; }
    const wchar_t* name() const override { return m_name.c_str(); }

private:
    bool* m_field;
    bool m_default;
    ktWString m_name;
};

} // namespace

void ktRegValueList::addString(ktWString* field, const wchar_t* name, const wchar_t* fallback)
{
    m_values.push_back(std::make_unique<ktRegString>(field, name, fallback));
}

void ktRegValueList::addDword(std::uint32_t* field, const wchar_t* name, std::uint32_t fallback)
{
    m_values.push_back(std::make_unique<ktRegDword>(field, name, fallback));
}

void ktRegValueList::addBool(bool* field, const wchar_t* name, bool fallback)
{
    m_values.push_back(std::make_unique<ktRegBool>(field, name, fallback));
}

void ktRegValueList::addProxyString(ktWString* field, const wchar_t* name, const wchar_t* fallback,
                                    const std::uint32_t* modeField, std::uint32_t mode)
{
    m_values.push_back(std::make_unique<ktRegProxyString>(field, name, fallback, modeField, mode));
}

void ktRegValueList::addProxySecret(ktWString* field, const wchar_t* name, const std::uint32_t* modeField,
                                    std::uint32_t mode)
{
    m_values.push_back(std::make_unique<ktRegProxySecret>(field, name, L"", modeField, mode));
}

void ktRegValueList::addObsolete(const wchar_t* name)
{
    m_values.push_back(std::make_unique<ktRegObsolete>(name));
}

void ktRegValueList::addUserSecret(ktWString* field, const wchar_t* name, const wchar_t* fallback,
                                   const ktWString* account, const bool* remembered)
{
    m_values.push_back(std::make_unique<ktRegUserSecret>(field, name, fallback, account, remembered));
}

bool ktRegValueList::saveAll(HKEY key)
{
    bool all = true;
    for (auto& value : m_values)
        all = value->save(key) && all;
    return all;
}

bool ktRegValueList::loadAll(HKEY key)
{
    bool all = true;
    for (auto& value : m_values)
        all = value->load(key) && all;
    return all;
}

void ktRegValueList::resetAll()
{
    for (auto& value : m_values)
        value->reset();
}
