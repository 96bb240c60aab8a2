#pragma once
// Small components that keep named strings and integers for menus, in an ini
// file (TINIMenuStorage) or in the registry (TREGMenuStorage). No operation
// raises: a value that cannot be written is left out and the failure goes to
// the diagnostic log, a value that cannot be read gives the default.

#include "platform/core/Classes.h"

#include <cstdint>
#include <string>

namespace controls {

class TMenuStorage : public platform::TComponent {
public:
    explicit TMenuStorage(platform::TComponent* owner = nullptr) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // The base keeps nothing: writes are dropped, reads give 0 and "".
    virtual void WriteString(const std::string& name, const std::string& value);
    virtual void WriteInteger(const std::string& name, std::int32_t value);
    // The stored number, or def when there is none or it is no whole number;
    // held within min..max when both bounds are non-zero.
    virtual std::int32_t ReadInteger(const std::string& name, std::int32_t def, std::int32_t min,
                                     std::int32_t max);
    virtual std::string ReadString(const std::string& name, const std::string& def);

protected:
    // The integer operations of both kinds, over their string operations.
    void WriteIntegerAsString(const std::string& name, std::int32_t value);
    std::int32_t ReadIntegerFromString(const std::string& name, std::int32_t def, std::int32_t min,
                                       std::int32_t max);
};

// Values in Section of the ini file FileName. A double quote is stored as
// "&Quote;"; a value with blanks at either end, or in single quotes, is kept
// whole inside one pair of double quotes. Values of any length.
class TINIMenuStorage : public TMenuStorage {
public:
    explicit TINIMenuStorage(platform::TComponent* owner = nullptr) : TMenuStorage(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    const std::string& GetSection() const { return section_; }
    void SetSection(const std::string& value) { section_ = value; }

    // Nothing is written while FileName is empty.
    void WriteString(const std::string& name, const std::string& value) override;
    void WriteInteger(const std::string& name, std::int32_t value) override;
    std::int32_t ReadInteger(const std::string& name, std::int32_t def, std::int32_t min,
                             std::int32_t max) override;
    std::string ReadString(const std::string& name, const std::string& def) override;

private:
    std::string fileName_;
    std::string section_;
};

// Values of the key SubKey under Root (HKEY_CURRENT_USER unless set; the
// machine's hive is read only). Reading and writing make the key when missing.
class TREGMenuStorage : public TMenuStorage {
public:
    explicit TREGMenuStorage(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    std::uint32_t GetRoot() const { return root_; }
    void SetRoot(std::int64_t value) { root_ = static_cast<std::uint32_t>(value); }
    const std::string& GetSubKey() const { return subKey_; }
    void SetSubKey(const std::string& value) { subKey_ = value; }

    void WriteString(const std::string& name, const std::string& value) override;
    void WriteInteger(const std::string& name, std::int32_t value) override;
    std::int32_t ReadInteger(const std::string& name, std::int32_t def, std::int32_t min,
                             std::int32_t max) override;
    // An empty stored value gives def too.
    std::string ReadString(const std::string& name, const std::string& def) override;

private:
    std::uint32_t root_;
    std::string subKey_;
};

} // namespace controls
