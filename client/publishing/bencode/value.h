// Bencoded data in memory: integers, byte strings, lists and dictionaries, each value held by exactly one owning
// ktBencodeRef. Reads are forgiving: asking a value for what it is not gives false, 0 or a shared empty container.
// One thread builds or reads a tree at a time; the shared empty values may be read from any thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>
#include <memory>

class ktBencodeValue;
class ktBencodeRef;

// Keys are raw bytes compared as unsigned values; on a common prefix the shorter key comes first.
struct ktBencodeKeyLess {
    bool operator()(const ktString& a, const ktString& b) const;
};

using ktBencodeItems = ktVector<ktBencodeRef>;
using ktBencodeMembers =
    std::map<ktString, ktBencodeRef, ktBencodeKeyLess, ktAllocator<std::pair<const ktString, ktBencodeRef>>>;

// An owning pointer to one value; empty means no value. Copies are deep: a copy and its source share nothing.
class ktBencodeRef {
public:
    ktBencodeRef() noexcept;
    explicit ktBencodeRef(std::unique_ptr<ktBencodeValue> value) noexcept;
    ~ktBencodeRef();
    ktBencodeRef(const ktBencodeRef& other);
    ktBencodeRef& operator=(const ktBencodeRef& other);
    ktBencodeRef(ktBencodeRef&& other) noexcept;
    ktBencodeRef& operator=(ktBencodeRef&& other) noexcept;

    bool isNull() const { return !m_value; }
    ktBencodeValue* get() const { return m_value.get(); }
    // Deletes the value held, with everything below it, and takes the new one.
    void reset(std::unique_ptr<ktBencodeValue> value = nullptr) noexcept;

    // The value's reads; an empty ref answers as the null value does.
    bool isInteger() const;
    bool isString() const;
    bool isDictionary() const;
    bool isList() const;
    bool hasKey(const ktString& key) const;
    std::int64_t getInteger() const;
    ktWString getWideText() const;
    ktString getText() const;
    const ktByteBuffer& bytes() const;
    const ktBencodeMembers& members() const;
    const ktBencodeItems& items() const;

private:
    const ktBencodeValue& value() const;

    std::unique_ptr<ktBencodeValue> m_value;
};

// The plain base class is the null value: it is nothing and accepts nothing.
class ktBencodeValue {
public:
    ktBencodeValue() = default;
    virtual ~ktBencodeValue();
    ktBencodeValue(const ktBencodeValue&) = delete;
    ktBencodeValue& operator=(const ktBencodeValue&) = delete;

    virtual bool isInteger() const { return false; }
    virtual bool isString() const { return false; }
    virtual bool isDictionary() const { return false; }
    virtual bool isList() const { return false; }
    virtual bool hasKey(const ktString& key) const;
    virtual std::int64_t getInteger() const { return 0; }
    virtual ktWString getWideText() const;
    virtual ktString getText() const;
    virtual const ktByteBuffer& bytes() const;
    virtual const ktBencodeMembers& members() const;
    virtual const ktBencodeItems& items() const;

    // Each changes only a value of its own kind; sent to another kind it does nothing.
    virtual void assignItems(const ktBencodeItems& items) {}
    virtual void assignMembers(const ktBencodeMembers& members) {}
    virtual void assignFromString(const ktString& text) {}
    virtual void assignFromWideString(const ktWString& text) {}
    virtual void assignFromBytes(const ktByteBuffer& bytes) {}
    virtual void setInteger(std::int64_t value) {}

    // A deep copy; the null value copies to an empty pointer.
    virtual std::unique_ptr<ktBencodeValue> clone() const { return nullptr; }
};

class ktBencodeInteger final : public ktBencodeValue {
public:
    explicit ktBencodeInteger(std::int64_t value) : m_value(value) {}

    bool isInteger() const override { return true; }
    std::int64_t getInteger() const override { return m_value; }
    void setInteger(std::int64_t value) override { m_value = value; }
    std::unique_ptr<ktBencodeValue> clone() const override;

private:
    std::int64_t m_value;
};

class ktBencodeString final : public ktBencodeValue {
public:
    explicit ktBencodeString(ktByteBuffer bytes) : m_bytes(std::move(bytes)) {}

    bool isString() const override { return true; }
    ktWString getWideText() const override;
    ktString getText() const override;
    const ktByteBuffer& bytes() const override { return m_bytes; }
    void assignFromString(const ktString& text) override;
    void assignFromWideString(const ktWString& text) override;
    void assignFromBytes(const ktByteBuffer& bytes) override;
    void takeBytes(ktByteBuffer&& bytes)
    {
        if (&bytes != &m_bytes)
            m_bytes = std::move(bytes);
    }
    std::unique_ptr<ktBencodeValue> clone() const override;

private:
    ktByteBuffer m_bytes;
};

class ktBencodeList final : public ktBencodeValue {
public:
    explicit ktBencodeList(ktBencodeItems items) : m_items(std::move(items)) {}

    bool isList() const override { return true; }
    const ktBencodeItems& items() const override { return m_items; }
    void assignItems(const ktBencodeItems& items) override;
    void takeItems(ktBencodeItems&& items)
    {
        if (&items != &m_items)
            m_items = std::move(items);
    }
    std::unique_ptr<ktBencodeValue> clone() const override;

private:
    ktBencodeItems m_items;
};

class ktBencodeDictionary final : public ktBencodeValue {
public:
    explicit ktBencodeDictionary(ktBencodeMembers members) : m_members(std::move(members)) {}

    bool isDictionary() const override { return true; }
    bool hasKey(const ktString& key) const override { return m_members.find(key) != m_members.end(); }
    const ktBencodeMembers& members() const override { return m_members; }
    void assignMembers(const ktBencodeMembers& members) override;
    void takeMembers(ktBencodeMembers&& members)
    {
        if (&members != &m_members)
            m_members = std::move(members);
    }
    std::unique_ptr<ktBencodeValue> clone() const override;

private:
    ktBencodeMembers m_members;
};

// The setters keep a value of the target kind and change it in place, so what was read from it stays valid; a value
// of another kind is deleted first. Each returns the ref it was given. The moving forms take the caller's container.
ktBencodeRef& setBencodeInteger(ktBencodeRef& ref, std::int64_t value);
ktBencodeRef& setBencodeBytes(ktBencodeRef& ref, const ktByteBuffer& bytes);
ktBencodeRef& setBencodeBytes(ktBencodeRef& ref, ktByteBuffer&& bytes);
ktBencodeRef& setBencodeText(ktBencodeRef& ref, const ktString& text);
ktBencodeRef& setBencodeString(ktBencodeRef& ref, const ktWString& text);
ktBencodeRef& setBencodeList(ktBencodeRef& ref, const ktBencodeItems& items);
ktBencodeRef& setBencodeList(ktBencodeRef& ref, ktBencodeItems&& items);
ktBencodeRef& setBencodeDictionary(ktBencodeRef& ref, const ktBencodeMembers& members);
ktBencodeRef& setBencodeDictionary(ktBencodeRef& ref, ktBencodeMembers&& members);

// The member under exactly this key of a dictionary; the shared null ref for anything else. Valid while the
// dictionary holds the member.
const ktBencodeRef& bencodeFindKey(const ktBencodeRef& ref, const ktString& key);
// The ref stored under the key, inserted empty when the key is missing.
ktBencodeRef& bencodeMember(ktBencodeMembers& members, const ktString& key);

// The shared values, built on first use and never changed.
const ktBencodeValue& nullBencodeValue();
const ktBencodeRef& nullBencodeRef();
const ktByteBuffer& emptyBencodeBytes();
const ktBencodeMembers& emptyBencodeMembers();
const ktBencodeItems& emptyBencodeList();
