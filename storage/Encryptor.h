#pragma once
// TrsEncryptor: turns listed keys or sections of a storage, or the whole
// storage, into encrypted values before the storage is written and back after
// it is read. The base class carries the procedure (which keys, how a value and
// its type are packed, how the result is stored); a descendant supplies the
// cipher through the four buffer operations.
//
// A key is packed as its type number (16-bit little-endian) followed by its
// bytes (string, buffer) or its 8 value bytes, encrypted and kept as Base64
// text. A section or the whole storage is kept as a buffer key with the empty
// name holding its encrypted binary section stream.

#include "platform/core/Classes.h"
#include "platform/core/StringList.h"
#include "storage/KeyValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TStream;
}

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
    platform::TStrings* GetEncryptKeys() const { return const_cast<platform::TStringList*>(&encryptKeys_); }

    // The storage hands itself over before every encryption and decryption.
    TrsStorage* GetStorage() const { return storage_; }
    void SetStorage(TrsStorage* storage);
    // What placing the component on a form does in a designer: links it to
    // the partners on its owner, the other forms and the data modules that
    // have none yet (rsGlobalFindComponent). Links already made are kept.
    void LinkPartners();
    // The type of the last key packed or unpacked.
    std::uint16_t LastKeyType() const { return lastType_; }

    // The cipher. Encrypt/DecryptBuffer transform the first length bytes of
    // block (already padded to the Calc... size, and free to grow) and return
    // the length of the result; 0 or less is a failure. The base has no cipher
    // and returns -1 from all four.
    virtual int DecryptBuffer(std::string& block, int length);
    virtual int EncryptBuffer(std::string& block, int length);
    virtual int CalcDecryptBufferSize(int length);
    virtual int CalcEncryptBufferSize(int length);

    // Run by the storage: DoEncrypt before its data is written, DoDecrypt
    // after. A DoDecrypt that follows a DoEncrypt gives back exactly the plain
    // values the encryption replaced, also when the encryption stopped halfway.
    virtual void DoDecrypt();
    virtual void DoDecryptAll();
    virtual void DoDecryptKey(std::string_view path);
    virtual void DoDecryptSection(std::string_view path);
    // The plain bytes of an encrypted string or buffer key (the type goes to
    // LastKeyType); false when the key is missing or does not decrypt.
    virtual bool GetDecryptedKey(std::string_view path, std::string& bytes);
    virtual std::string GetDecryptedValue(std::string_view text);
    // Encryption raises TrsException when the cipher fails: nothing is ever
    // stored in place of an encrypted value but the encrypted value.
    virtual void DoEncrypt();
    virtual void DoEncryptAll();
    virtual void DoEncryptKey(std::string_view path);
    virtual void DoEncryptSection(std::string_view path);
    virtual std::string GetEncryptedKey(std::string_view path);
    virtual std::string GetEncryptedValue(std::string_view text);
    virtual bool IsSameEncryptedKey(std::string_view path, std::string_view text);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    struct Undo {
        enum class Kind { Key, Section, All } What;
        std::string Path;
        TrsKeyValue Value;  // a key's plain value
        std::string Stream; // a section's (or the storage's) plain section stream
    };
    TrsStorage& Storage() const;
    std::string Encrypt(std::string plain);
    bool Decrypt(std::string& block);
    bool UnpackKey(const std::string& plain, std::uint16_t& type, std::string& bytes) const;
    void LoadCheckedStream(std::string_view path, const std::string& stream);
    void RestoreUndo();
    void ForEachEntry(void (TrsEncryptor::*onKey)(std::string_view),
                      void (TrsEncryptor::*onSection)(std::string_view));

    bool active_ = true;
    bool encryptAll_ = false;
    platform::TStringList encryptKeys_;
    TrsStorage* storage_ = nullptr;
    std::uint16_t lastType_ = ktNone;
    std::vector<Undo> undo_;
};

// The stream compressor's base: it compresses nothing.
class TrsCompressor : public platform::TComponent {
public:
    explicit TrsCompressor(platform::TComponent* owner = nullptr) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool GetActive() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    TrsStorage* GetStorage() const { return storage_; }
    void SetStorage(TrsStorage* storage);

    virtual void StreamComress(platform::TStream& source, platform::TStream& destination);
    virtual void StreamDecompress(platform::TStream& source, platform::TStream& destination);
    virtual bool IsCompressed(platform::TStream& stream);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    bool active_ = true;
    TrsStorage* storage_ = nullptr;
};

// Base64 with the standard alphabet and no padding characters: 3 bytes give 4
// characters, a final 1 or 2 bytes give 2 or 3. Reading refuses (empty result)
// a character outside the alphabet or a final group of one character.
std::string StrToBase64(std::string_view bytes);
std::string Base64ToStr(std::string_view text);
// A text's 32-bit hash: the text extended with "A", "B", ... to 16 characters,
// then per character a rotation left by 2 bits and an exclusive or.
std::int32_t StringToHashInteger(std::string_view text);

} // namespace storage
