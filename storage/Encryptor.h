#pragma once
// TrsEncryptor: turns listed keys or sections of a storage into encrypted text
// before the storage is written and back after it is read. The base class holds
// no cipher, so it changes nothing; a descendant supplies the transformation.

#include "platform/core/Classes.h"
#include "platform/core/StringList.h"

#include <string_view>

namespace storage {

class TrsStorage;

class TrsEncryptor : public platform::TComponent {
public:
    explicit TrsEncryptor(platform::TComponent* owner = nullptr) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool GetActive() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    bool GetEncryptAll() const { return encryptAll_; }
    void SetEncryptAll(bool value) { encryptAll_ = value; }
    // Key and section paths to encrypt.
    platform::TStrings& EncryptKeys() { return encryptKeys_; }

    // The storage hands itself over before every encryption and decryption.
    TrsStorage* GetStorage() const { return storage_; }
    void SetStorage(TrsStorage* storage);

    // Run by the storage around Save and after Merge.
    virtual void DoEncrypt() {}
    virtual void DoDecrypt() {}
    virtual void DoDecryptKey(std::string_view /*path*/) {}

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    bool active_ = true;
    bool encryptAll_ = false;
    platform::TStringList encryptKeys_;
    TrsStorage* storage_ = nullptr;
};

} // namespace storage
