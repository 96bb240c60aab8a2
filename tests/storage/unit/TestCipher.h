#pragma once
// A small reversible cipher for tests of the encryptor's procedure.

#include "storage/Encryptor.h"

#include <string>

namespace storagetest {

// XOR with a running key, and a check byte at the end so that a damaged
// block does not decrypt.
class TTestCipher : public storage::TrsEncryptor {
public:
    bool failEncrypt = false;

    int CalcEncryptBufferSize(int length) override { return length + 1; }
    int CalcDecryptBufferSize(int length) override { return length; }
    int EncryptBuffer(std::string& block, int length) override {
        if (failEncrypt)
            return 0;
        unsigned char sum = 0;
        for (int i = 0; i < length - 1; ++i) {
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(block[i]));
            block[i] = static_cast<char>(block[i] ^ KeyByte(i));
        }
        block[length - 1] = static_cast<char>(sum ^ 0x5A);
        return length;
    }
    int DecryptBuffer(std::string& block, int length) override {
        if (length < 1)
            return 0;
        unsigned char sum = 0;
        for (int i = 0; i < length - 1; ++i) {
            block[i] = static_cast<char>(block[i] ^ KeyByte(i));
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(block[i]));
        }
        return static_cast<char>(sum ^ 0x5A) == block[length - 1] ? length - 1 : 0;
    }
    // Base64 of an arbitrary plain block, as a key would hold it.
    std::string Seal(std::string plain) {
        plain.push_back('\0');
        EncryptBuffer(plain, static_cast<int>(plain.size()));
        return storage::StrToBase64(plain);
    }

private:
    static char KeyByte(int i) { return static_cast<char>(0xA5 + 7 * i); }
};

} // namespace storagetest
