/*
 * Encrypts chosen keys, chosen sections or the whole content of a linked TrsStorage in place, and
 * later restores them. A key's value is packed as a 2-byte type and its payload, run through the
 * cipher hooks and stored as Base64 text; a section or the whole storage is saved to a stream,
 * enciphered and kept as a buffer in a key with the empty name. Each DoEncrypt run records undo
 * snapshots, and the next DoDecrypt restores from them if any exist; otherwise it deciphers the
 * stored blocks. A storage must be linked before any of this, since Storage() raises without one.
 * Base64 conversion without padding and a string hash complete the file.
 */
#include "storage/Encryptor.h"

#include "platform/core/Streams.h"
#include "storage/ByteOrder.h"
#include "storage/Storage.h"
#include "storage/StorageError.h"
#include "storage/StorageUtils.h"

#include <cstring>

namespace storage {

namespace {

// A section path as the encryptor keeps it: from the top level, without a
// trailing separator.
std::string SectionPathOf(std::string_view path) {
    // Example: "a\b\" becomes "\a\b", an empty path becomes "\", and "\" stays "\" because a lone
    // separator is kept.
    std::string p(path);
    if (p.empty() || !IsSectionSeparator(p.front()))
        p.insert(0, "\\");
    if (p.size() > 1 && IsSectionSeparator(p.back()))
        p.pop_back();
    return p;
}

// The key with the empty name that holds an encrypted section.
std::string BlockKeyOf(const std::string& sectionPath) {
    // "\a\b" gives "\a\b\"; the top level "\" gives "\" itself, the same key DoEncryptAll uses.
    return IsSectionSeparator(sectionPath.back()) ? sectionPath : sectionPath + "\\";
}

bool IsBytesType(std::uint16_t type) {
    return type == ktString || type == ktBuffer;
}

// The type goes first, then the bytes for string and buffer types, or the numeric bits otherwise;
// UnpackKey reads this layout back.
std::string Pack(const TrsKeyValue& value) {
    std::string packed;
    AppendLE(packed, value.Type);
    if (IsBytesType(value.Type))
        packed += value.Bytes;
    else
        AppendLE(packed, value.Bits);
    return packed;
}

} // namespace

const platform::TClassInfo& TrsEncryptor::StaticClassInfo() {
    using P = platform::Published<TrsEncryptor>;
    static const platform::TClassInfo info{
        "TrsEncryptor",
        &TComponent::StaticClassInfo(),
        {
            P::Boolean("Active", &TrsEncryptor::GetActive, &TrsEncryptor::SetActive),
            P::StringList("EncryptKeys", &TrsEncryptor::GetEncryptKeys),
            P::Boolean("EncryptAll", &TrsEncryptor::GetEncryptAll, &TrsEncryptor::SetEncryptAll),
        }};
    return info;
}

// The filter accepts only storages that have no encryptor yet, so a storage already linked is not
// taken over.
void TrsEncryptor::LinkPartners() {
    auto free = [](void*, platform::TComponent& found) {
        return !static_cast<TrsStorage&>(found).GetEncryptor();
    };
    if (auto* storage =
            static_cast<TrsStorage*>(rsGlobalFindComponent(TrsStorage::StaticClassInfo(), GetOwner(), free)))
        storage->SetEncryptor(this);
}

void TrsEncryptor::SetStorage(TrsStorage* storage) {
    if (storage_ == storage)
        return;
    // Links are never removed: a link both sides share stays harmless when unused.
    storage_ = storage;
    if (storage_)
        FreeNotification(storage_);
}

void TrsEncryptor::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == storage_) {
        storage_ = nullptr;
        // The undo snapshots belong to the storage that has gone, so they are dropped with it.
        undo_.clear();
    }
}

TrsStorage& TrsEncryptor::Storage() const {
    // Every key and section operation goes through here, so calling any of them without a storage
    // raises.
    if (!storage_)
        rsError(TrsErrorGroup::egCommon, "The encryptor has no storage.");
    return *storage_;
}

int TrsEncryptor::DecryptBuffer(std::string&, int) {
    return -1;
}
int TrsEncryptor::EncryptBuffer(std::string&, int) {
    return -1;
}
int TrsEncryptor::CalcDecryptBufferSize(int) {
    return -1;
}
int TrsEncryptor::CalcEncryptBufferSize(int) {
    return -1;
}

// ---- the cipher around the packing ---------------------------------------------

std::string TrsEncryptor::Encrypt(std::string block) {
    // The block is padded with zero bytes when the cipher asks for more room: 10 bytes with a size
    // of 16 grow to 16, and a result of 16 keeps all 16.
    const int length = static_cast<int>(block.size());
    const int size = CalcEncryptBufferSize(length);
    if (size > length)
        block.resize(static_cast<size_t>(size), '\0');
    const int result = EncryptBuffer(block, static_cast<int>(block.size()));
    // A result of zero or less, or one longer than the buffer, raises before the caller has
    // changed the storage.
    if (result <= 0 || static_cast<size_t>(result) > block.size())
        rsError(TrsErrorGroup::egCommon,
                "The value could not be encrypted; nothing was stored in its place.");
    block.resize(static_cast<size_t>(result));
    return block;
}

// The same padding and bounds as Encrypt, but a refusal returns false instead of raising, so
// callers leave the stored value untouched.
bool TrsEncryptor::Decrypt(std::string& block) {
    const int length = static_cast<int>(block.size());
    const int size = CalcDecryptBufferSize(length);
    if (size > length)
        block.resize(static_cast<size_t>(size), '\0');
    const int result = DecryptBuffer(block, static_cast<int>(block.size()));
    if (result <= 0 || static_cast<size_t>(result) > block.size())
        return false;
    block.resize(static_cast<size_t>(result));
    return true;
}

// A block too short for its type, or of an unknown type, is refused.
bool TrsEncryptor::UnpackKey(const std::string& plain, std::uint16_t& type, std::string& bytes) const {
    // String and buffer types take all remaining bytes, possibly none; other types need at least 8
    // bytes and any beyond those are ignored.
    TByteReader in(plain);
    if (!in.Get(type) || type > kMaxKeyType)
        return false;
    if (IsBytesType(type))
        return in.GetBytes(in.Left(), bytes);
    return in.GetBytes(sizeof(std::uint64_t), bytes);
}

// ---- keys ------------------------------------------------------------------------

std::string TrsEncryptor::GetEncryptedKey(std::string_view path) {
    // A missing key gives an empty text. The type is remembered in lastType_ for the caller.
    TrsStorage& storage = Storage();
    if (storage.KeyFindAddItem(path, false) < 0)
        return {};
    TrsKeyValue value;
    storage.Key().AssignValueTo(value);
    lastType_ = value.Type;
    return StrToBase64(Encrypt(Pack(value)));
}

void TrsEncryptor::DoEncryptKey(std::string_view path) {
    TrsStorage& storage = Storage();
    if (storage.KeyFindAddItem(path, false) < 0)
        return;
    // The old value is captured before anything changes, but pushed only after GetEncryptedKey
    // returns, so a cipher that raises leaves neither an undo entry nor a changed key.
    Undo undo{Undo::Kind::Key, std::string(path), {}, {}};
    storage.Key().AssignValueTo(undo.Value);
    const std::string text = GetEncryptedKey(path);
    undo_.push_back(std::move(undo));
    // The key is looked up again so that Key() refers to it for the write.
    storage.KeyFindAddItem(path, false);
    // A buffer key keeps its type; every other type is stored as a string holding the Base64 text.
    if (storage.Key().GetKeyType() == ktBuffer)
        storage.Key().SetAsBuffer(text.data(), static_cast<int>(text.size()));
    else
        storage.Key().SetAsString(text);
}

bool TrsEncryptor::GetDecryptedKey(std::string_view path, std::string& bytes) {
    TrsStorage& storage = Storage();
    if (storage.KeyFindAddItem(path, false) < 0)
        return false;
    TrsKeyValue value;
    storage.Key().AssignValueTo(value);
    // Only a string or buffer can hold the Base64 text; any other type means the key is not
    // encrypted.
    if (!IsBytesType(value.Type))
        return false;
    std::string block = Base64ToStr(value.Bytes);
    std::uint16_t type;
    // Text that is not valid Base64 decodes to an empty block and is refused here, as are a cipher
    // refusal and a bad packing.
    if (block.empty() || !Decrypt(block) || !UnpackKey(block, type, bytes))
        return false;
    lastType_ = type;
    return true;
}

void TrsEncryptor::DoDecryptKey(std::string_view path) {
    std::string bytes;
    if (!GetDecryptedKey(path, bytes))
        return;
    TrsStorage& storage = Storage();
    storage.KeyFindAddItem(path, false);
    TrsKeyValue value;
    storage.Key().AssignValueTo(value);
    // The type comes from lastType_, set by GetDecryptedKey just before, so these two calls must
    // stay in this order.
    value.Type = lastType_;
    value.Bits = 0;
    value.Bytes.clear();
    if (IsBytesType(lastType_))
        value.Bytes = std::move(bytes);
    else
        std::memcpy(&value.Bits, bytes.data(), sizeof value.Bits);
    storage.Key().AssignValue(value);
}

std::string TrsEncryptor::GetEncryptedValue(std::string_view text) {
    // An empty text stays empty, with no packing or cipher involved.
    if (text.empty())
        return {};
    std::string packed;
    AppendLE(packed, static_cast<std::uint16_t>(ktString));
    packed += text;
    return StrToBase64(Encrypt(std::move(packed)));
}

std::string TrsEncryptor::GetDecryptedValue(std::string_view text) {
    std::string block = Base64ToStr(text);
    std::uint16_t type;
    std::string bytes;
    if (block.empty() || !Decrypt(block) || !UnpackKey(block, type, bytes) || type != ktString)
        return {};
    return bytes;
}

bool TrsEncryptor::IsSameEncryptedKey(std::string_view path, std::string_view text) {
    TrsStorage& storage = Storage();
    if (storage.KeyFindAddItem(path, false) < 0)
        return false;
    // The match relies on Encrypt turning the same text into the same block each time.
    return storage.Key().GetAsString() == GetEncryptedValue(text);
}

// ---- sections and the whole storage --------------------------------------------------

// The stream is read into a scratch storage first, so a damaged one changes nothing.
void TrsEncryptor::LoadCheckedStream(std::string_view path, const std::string& stream) {
    {
        // If this scratch load raises, the real storage below is never touched.
        TrsStorage check;
        platform::TMemoryStream in(stream);
        check.SectionLoadFromStream("", in);
    }
    platform::TMemoryStream in(stream);
    Storage().SectionLoadFromStream(path, in);
}

void TrsEncryptor::DoEncryptSection(std::string_view path) {
    TrsStorage& storage = Storage();
    const std::string section = SectionPathOf(path);
    if (!storage.SectionExist(section))
        return;
    platform::TMemoryStream plain;
    storage.SectionSaveToStream(section, plain);
    // The section is enciphered before it is recorded or cleared, so a cipher that raises leaves
    // it as it was.
    const std::string block = Encrypt(plain.Bytes());
    undo_.push_back({Undo::Kind::Section, section, {}, plain.Bytes()});
    storage.SectionClear(section);
    // If the block key cannot be made, the cleared section can still be restored from the undo
    // snapshot pushed above.
    if (storage.KeyFindAddItem(BlockKeyOf(section), true) < 0)
        rsError(TrsErrorGroup::egCommon, "Can't store the encrypted section \"" + section + "\".");
    storage.Key().SetAsBuffer(block.data(), static_cast<int>(block.size()));
}

void TrsEncryptor::DoDecryptSection(std::string_view path) {
    TrsStorage& storage = Storage();
    const std::string section = SectionPathOf(path);
    // A section with no block key was never encrypted and is left alone.
    if (storage.KeyFindAddItem(BlockKeyOf(section), false) < 0)
        return;
    TrsKeyValue value;
    storage.Key().AssignValueTo(value);
    if (!IsBytesType(value.Type) || value.Bytes.empty() || !Decrypt(value.Bytes))
        return;
    LoadCheckedStream(section, value.Bytes);
}

void TrsEncryptor::DoEncryptAll() {
    TrsStorage& storage = Storage();
    platform::TMemoryStream plain;
    storage.SectionSaveToStream("", plain);
    // Encrypted before anything is cleared: a failing cipher loses nothing.
    const std::string block = Encrypt(plain.Bytes());
    // The root section path is recorded so that undo can set it back after reloading.
    undo_.push_back({Undo::Kind::All, storage.GetRootSection(), {}, plain.Bytes()});
    storage.ClearAll();
    // The whole storage ends up as one buffer in the top-level key with the empty name.
    if (storage.KeyFindAddItem("\\", true) < 0)
        rsError(TrsErrorGroup::egCommon, "Can't store the encrypted storage.");
    storage.Key().SetAsBuffer(block.data(), static_cast<int>(block.size()));
}

void TrsEncryptor::DoDecryptAll() {
    TrsStorage& storage = Storage();
    if (storage.KeyFindAddItem("\\", false) < 0)
        return;
    TrsKeyValue value;
    storage.Key().AssignValueTo(value);
    if (!IsBytesType(value.Type) || value.Bytes.empty() || !Decrypt(value.Bytes))
        return;
    LoadCheckedStream("", value.Bytes);
    // The reload fills the storage from the top level, so the root section is reset to the top.
    storage.SetRootSection("");
}

void TrsEncryptor::ForEachEntry(void (TrsEncryptor::*onKey)(std::string_view),
                                void (TrsEncryptor::*onSection)(std::string_view)) {
    TrsStorage& storage = Storage();
    // Entries name paths from the top level, with or without the leading
    // separator, whatever the storage's root section is.
    for (int i = 0; i < encryptKeys_.Count(); ++i) {
        const std::string entry = encryptKeys_.Get(i);
        // Entry "a\b" gives key "\a\b"; if that key exists it is treated as a key, otherwise as
        // section "\a\b". An entry ending in a separator is only ever a section, and an empty
        // entry, which maps to "\", is skipped.
        const std::string key = !entry.empty() && IsSectionSeparator(entry.front()) ? entry : "\\" + entry;
        const std::string section = SectionPathOf(entry);
        if (!IsSectionSeparator(key.back()) && storage.KeyExist(key))
            (this->*onKey)(key);
        else if (section.size() > 1 && storage.SectionExist(section))
            (this->*onSection)(section);
    }
}

void TrsEncryptor::DoEncrypt() {
    // Only the snapshots of this run are kept, so a following DoDecrypt undoes exactly this run.
    undo_.clear();
    if (encryptAll_)
        DoEncryptAll();
    else
        ForEachEntry(&TrsEncryptor::DoEncryptKey, &TrsEncryptor::DoEncryptSection);
}

void TrsEncryptor::RestoreUndo() {
    TrsStorage& storage = Storage();
    // The list is moved out and then cleared, so the restore cannot feed new entries into the one
    // it reads.
    std::vector<Undo> undo = std::move(undo_);
    undo_.clear();
    // Entries are replayed newest first, so later changes are undone before earlier ones.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        platform::TMemoryStream in(it->Stream);
        switch (it->What) {
        case Undo::Kind::Key:
            if (storage.KeyFindAddItem(it->Path, true) >= 0)
                storage.Key().AssignValue(it->Value);
            break;
        case Undo::Kind::Section:
            storage.SectionLoadFromStream(it->Path, in);
            break;
        case Undo::Kind::All:
            storage.SectionLoadFromStream("", in);
            storage.SetRootSection(it->Path);
            break;
        }
    }
}

void TrsEncryptor::DoDecrypt() {
    // When snapshots exist they win, and the stored blocks are not deciphered at all.
    if (!undo_.empty())
        RestoreUndo();
    else if (encryptAll_)
        DoDecryptAll();
    else
        ForEachEntry(&TrsEncryptor::DoDecryptKey, &TrsEncryptor::DoDecryptSection);
}

// ---- compressor ------------------------------------------------------------------------

const platform::TClassInfo& TrsCompressor::StaticClassInfo() {
    using P = platform::Published<TrsCompressor>;
    static const platform::TClassInfo info{
        "TrsCompressor",
        &TComponent::StaticClassInfo(),
        {P::Boolean("Active", &TrsCompressor::GetActive, &TrsCompressor::SetActive)}};
    return info;
}

void TrsCompressor::SetStorage(TrsStorage* storage) {
    if (storage_ == storage)
        return;
    // Unlike the encryptor, the compressor drops its notification link from the old storage.
    if (storage_)
        RemoveFreeNotification(storage_);
    storage_ = storage;
    if (storage_)
        FreeNotification(storage_);
}

void TrsCompressor::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == storage_)
        storage_ = nullptr;
}

void TrsCompressor::StreamComress(platform::TStream&, platform::TStream&) {}
void TrsCompressor::StreamDecompress(platform::TStream&, platform::TStream&) {}
bool TrsCompressor::IsCompressed(platform::TStream&) {
    return false;
}

// ---- Base64 and the hash ----------------------------------------------------------------

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

// No padding is written: 2 input bytes give 3 digits, so "Ma" becomes "TWE".
std::string StrToBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        // A group of n bytes (1 to 3) writes n + 1 digits, the least that carry its bits.
        for (size_t j = 0; j < n + 1; ++j)
            out += kAlphabet[(group >> (18 - 6 * j)) & 63];
    }
    return out;
}

std::string Base64ToStr(std::string_view text) {
    // A remainder of one digit cannot hold a whole byte, so the text is refused as a whole.
    if (text.size() % 4 == 1)
        return {};
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (size_t i = 0; i < text.size(); i += 4) {
        const size_t n = std::min<size_t>(4, text.size() - i);
        std::uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            int digit = j < n ? Base64Digit(text[i + j]) : 0;
            // A character outside the alphabet, "=" among them, makes the whole result empty.
            if (digit < 0)
                return {};
            group = group << 6 | static_cast<std::uint32_t>(digit);
        }
        // A group of n digits (2 to 4) gives n - 1 bytes: "TWE" gives the two bytes of "Ma" again.
        for (size_t j = 0; j + 1 < n; ++j)
            out += static_cast<char>((group >> (16 - 8 * j)) & 0xFF);
    }
    return out;
}

std::int32_t StringToHashInteger(std::string_view text) {
    std::string s(text);
    // Texts shorter than 16 characters are padded with "A", "B", "C" and so on: "ab" gets
    // "ABCDEFGHIJKLMN" appended.
    for (char next = 'A'; s.size() < 16; ++next)
        s += next;
    std::uint32_t hash = 0;
    for (unsigned char c : s)
        hash = ((hash << 2) | (hash >> 30)) ^ c;
    return static_cast<std::int32_t>(hash);
}

} // namespace storage
