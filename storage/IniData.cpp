/*
 * Reads and writes a storage's sections and keys as ini text. Saving goes through WalkSave, which
 * splits the Template at its body marker, writes the head, then a "[header]" line and "name=value"
 * lines for the root and for each section, then the tail. SaveToStream sends that walk to the
 * stream buffer, and SavedSize only counts its bytes up to a limit. Loading strips a UTF-8 mark or
 * converts UTF-16, then StorageFill finds header and key lines and StoreValue infers each value's
 * type from the form IniValueText gave it. The name and depth rules are shared by the writer and
 * the reader (IniKeyNameFault, kMaxSectionDepth), so a loaded storage can be saved again, and
 * LoadFromStream checks the re-saved size at the end.
 */
#include "storage/IniData.h"

#include "DebugLibrary/KtDebug.h"
#include "platform/core/Streams.h"
#include "storage/StorageError.h"
#include "storage/StorageText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace storage {

using platform::SameText;

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Every byte up to and including space is stripped from both ends, control characters too, so a
// line of blanks becomes empty.
std::string_view TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Past one CR and then one LF, when they stand at pos.
size_t SkipLineEnd(std::string_view text, size_t pos) {
    // CR LF, a lone CR and a lone LF each end one line, but LF CR is two line ends: in "a\n\rb",
    // reading from 1 stops at 2, and the next line is empty.
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n')
        ++pos;
    return pos;
}

size_t LineEndFrom(std::string_view text, size_t pos) {
    while (pos < text.size() && !IsLineEnd(text[pos]))
        ++pos;
    return pos;
}

// Encodes a code point in 1 to 4 bytes; for example U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29).
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        std::uint32_t u = units[i];
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size()) {
            std::uint32_t low = units[i + 1];
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A low surrogate on its own, or a high one at the end of the text, is replaced.
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

// The text after a UTF-16 byte-order mark, read as little-endian units and
// turned round when the mark said big-endian.
std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // A final odd byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        units += unit;
    }
    // A swap stops at a NUL unit: each run is turned on its own, so a NUL in a
    // value keeps what follows it.
    if (bigEndian)
        for (size_t at = 0; at <= units.size();
             at += std::char_traits<char16_t>::length(units.data() + at) + 1)
            SwapBytes(units.data() + at);
    return units;
}

// The number of parts of a section path; separators in a row count as one.
int PathDepth(std::string_view path) {
    // Leading, trailing and doubled separators add no part, so "\\a\\\\b\\" has depth 2. The
    // separators are whatever IsSectionSeparator accepts.
    int depth = 0;
    bool inPart = false;
    for (char c : path) {
        bool separator = IsSectionSeparator(c);
        if (!separator && !inPart)
            ++depth;
        inPart = !separator;
    }
    return depth;
}

constexpr size_t npos = std::string_view::npos;

// The same wording is used in refusals of headers and keys when saving and in skip messages when
// loading.
std::string DeeperThanText() {
    return "deeper than " + std::to_string(kMaxSectionDepth) + " levels";
}

// A name as a log line shows it: a header of thousands of levels is cut short.
std::string Shortened(std::string_view text) {
    // At most 120 characters are kept, followed by "..." when the text was longer.
    const size_t kShown = 120;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

} // namespace

// Publishes CompactOptions, Template and FixedDateTimeFormat under the class name and chains to
// TrsStreamData's class info.
const platform::TClassInfo& TrsIniData::StaticClassInfo() {
    using P = platform::Published<TrsIniData>;
    static const platform::TClassInfo info{
        "TrsIniData",
        &TrsStreamData::StaticClassInfo(),
        {
            P::Set("CompactOptions", {"coHexStr"}, &TrsIniData::GetCompactOptions,
                   &TrsIniData::SetCompactOptions),
            P::StringList("Template", &TrsIniData::GetTemplate),
            P::Boolean("FixedDateTimeFormat", &TrsIniData::GetFixedDateTimeFormat,
                       &TrsIniData::SetFixedDateTimeFormat),
        }};
    return info;
}

TrsIniData::TrsIniData(platform::TComponent* owner) : TrsStreamData(owner) {
    // With only the body marker in the template, WalkSave's head and tail hold at most what
    // surrounds the marker.
    template_.Add("%BODY%");
}

// The prefix chosen for each type is what StoreValue reads back to restore the type. A string
// holding a byte below 32 is written "text:" plus EncodeText, because a raw CR or LF would split
// the line. Any other string is quoted.
std::string IniValueText(const TrsKeyItem& key, bool compactHex, bool fixedDateTime) {
    TrsKeyWrapper value;
    // The cast only satisfies View's non-const parameter; the wrapper is used for typed reads
    // alone.
    value.View(const_cast<TrsKeyItem*>(&key)); // only read
    const std::string& bytes = key.Value.Bytes;
    switch (key.Value.Type) {
    case ktString:
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 32; })) {
            std::string out = "text:";
            EncodeText(out, bytes);
            return out;
        }
        return RSLQuoteStr(bytes);
    case ktBuffer:
        return "hex:" +
               BinBufToHexStr(bytes, compactHex, static_cast<int>(key.Name.size()) + 6, kIniHexLineBreak);
    case ktInteger:
        return std::to_string(value.GetAsInteger());
    case ktPointer:
        // The pointer is written as plain 32-bit decimal with no prefix, so on load it goes
        // through the number path.
        return std::to_string(static_cast<std::int32_t>(value.GetAsPointer()));
    case ktFloat:
        return FloatToIniText(static_cast<double>(value.GetAsFloat()));
    case ktCurrency:
        return "curr:" + CurrToStr(value.GetAsCurrency());
    case ktDateTime:
        return fixedDateTime ? "fxdate:" + RSLDateTimeToXMLStr(value.GetAsDateTime())
                             : "date:" + DateTimeToStr(value.GetAsDateTime());
    case ktBoolean:
        return value.GetAsBoolean() ? "True" : "False";
    case ktPoint: {
        TrsPoint p = value.GetAsPoint();
        return "point:" + std::to_string(p.X) + "," + std::to_string(p.Y);
    }
    // Only values inside the 32-bit range get the "int64:" prefix, which keeps them apart from
    // plain integers. For example, 5 is written "int64:5" while 5000000000 is written as bare
    // digits.
    case ktInt64: {
        std::int64_t i = value.GetAsInt64();
        bool fits32 = i >= INT32_MIN && i <= INT32_MAX;
        return (fits32 ? "int64:" : "") + std::to_string(i);
    }
    // A type with no case gets an empty value, and an empty value loads back as an empty string.
    default:
        return {};
    }
}

namespace {

// Raises through rsError and never returns. The message names the kind of item, its full name and
// the reason.
[[noreturn]] void RefuseName(const std::string& what, const std::string& fullName, const std::string& why) {
    rsError(TrsErrorGroup::egCommon,
            "Can't save " + what + " \"" + fullName + "\" as ini text: " + why + ".");
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// Walks parent ids from the section up to id 0, nearest first, and stops if a lookup fails.
// Raising as soon as the chain holds kMaxSectionDepth + 1 entries also ends a walk round a cycle
// of parents.
std::string IniSectionHeaderName(const TrsStorage& storage, std::int32_t id) {
    // Walked up from the section; the header is checked before it is built.
    std::vector<const TrsSectionItem*> chain;
    for (std::int32_t at = id; at != 0;) {
        const TrsSectionItem* s = storage.SectionItemOfId(at);
        if (!s)
            break;
        chain.push_back(s);
        if (static_cast<int>(chain.size()) > kMaxSectionDepth)
            RefuseName("section", chain.front()->Name, "it lies " + DeeperThanText());
        at = s->ParentId;
    }
    std::string full;
    // Joined from the root down: a chain c, b, a gives "a\\b\\c". For id 0 the chain is empty, so
    // the root's header is "[]".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            full += '\\';
        full += (*it)->Name;
    }
    // Each part is checked so the header reads back as the same path. A line break would split the
    // header line, and a separator would split the part in two.
    for (const TrsSectionItem* s : chain) {
        if (s->Name.empty())
            RefuseName("section", full, "a part of its name is empty");
        if (HasLineBreak(s->Name))
            RefuseName("section", full, "its name holds a line break");
        if (s->Name.find_first_of("\\/") != std::string::npos)
            RefuseName("section", full, "a part of its name holds a path separator");
    }
    return full;
}

// Returns the reason a key name can't be written, or null when it can. Each rule mirrors what
// StorageFill does: leading blanks are trimmed, lines starting with '#' or ';' are skipped, the
// name ends at the first '=', and separators make sections.
const char* IniKeyNameFault(std::string_view name) {
    if (HasLineBreak(name))
        return "its name holds a line break";
    if (!name.empty() && static_cast<unsigned char>(name[0]) <= ' ')
        return "its name begins with a blank or a control character";
    if (!name.empty() && (name[0] == '#' || name[0] == ';'))
        return "its name begins with a comment character";
    if (name.find('=') != std::string_view::npos)
        return "its name holds '='";
    if (name.find_first_of("\\/") != std::string_view::npos)
        return "its name holds a path separator";
    return nullptr;
}

void CheckIniKeyName(const TrsStorage& storage, const TrsKeyItem& key) {
    if (const char* why = IniKeyNameFault(key.Name))
        RefuseName("key", "\\" + storage.SectionFullNameById(key.SectionId) + "\\" + key.Name, why);
}

// A single walk serves both writing and counting, so SavedSize measures exactly the bytes
// SaveToStream writes. put receives literal text and putValue receives each key.
template <class Put, class PutValue>
void TrsIniData::WalkSave(const TrsStorage& storage, Put put, PutValue putValue) const {
    std::string text = template_.GetText();
    std::string head = text, tail;
    // With "; head\r\n%BODY%\r\n" as the text, head is "; head\r\n" and tail is empty. Without the
    // marker, the whole text is head and the tail is empty.
    if (size_t body = text.find("%BODY%\r\n"); body != std::string::npos) {
        head = text.substr(0, body);
        tail = text.substr(body + 8);
        if (tail == "\r\n")
            tail.clear();
    }
    put(head);
    const bool saveEmpty = storage.GetOptions() & soSaveEmptySection;
    auto section = [&](std::int32_t id) {
        int first, end;
        // first and end bound this section's keys as the half-open range [first, end).
        storage.KeysOfRange(id, first, end);
        // A section with no keys gets no header unless soSaveEmptySection is set.
        if (first == end && !saveEmpty)
            return;
        put("[" + IniSectionHeaderName(storage, id) + "]\r\n");
        for (int i = first; i < end; ++i) {
            const TrsKeyItem& key = *storage.GetKeyItem(i);
            // A bad key name raises before any of its text is put.
            CheckIniKeyName(storage, key);
            put(key.Name);
            put("=");
            putValue(key);
            put("\r\n");
        }
        // A blank line follows only a block of keys, so an empty section's header is followed
        // directly by the next header.
        if (first < end)
            put("\r\n");
    };
    // The root goes first, then every section in item order.
    section(0);
    for (int i = 0; i < storage.SectionItemCount(); ++i)
        section(storage.GetSectionItem(i)->Id);
    put(tail);
}

// Counts bytes and throws Over as soon as the total passes limit, so a huge storage is not
// formatted in full. The result is then some value above limit, not the full size, and RefuseName
// errors still propagate.
std::uint64_t TrsIniData::SavedSize(const TrsStorage& storage, std::uint64_t limit) const {
    struct Over {};
    std::uint64_t size = 0;
    auto add = [&](std::uint64_t bytes) {
        size += bytes;
        if (size > limit)
            throw Over{};
    };
    try {
        WalkSave(
            storage, [&](std::string_view text) { add(text.size()); },
            [&](const TrsKeyItem& key) {
                add(IniValueText(key, compactOptions_ & coHexStr, fixedDateTimeFormat_).size());
            });
    } catch (const Over&) {
    }
    return size;
}

void TrsIniData::SaveToStream(platform::TStream& stream) {
    TrsStreamData::SaveToStream(stream);
    BufferClear();
    TrsStorage* storage = GetStorage();
    if (!storage)
        return;
    // Progress total is the key count, and each value written advances the count by one.
    ProgressTotal = storage->KeyItemCount();
    DoProgress();
    WalkSave(
        *storage, [&](std::string_view text) { BufferWriteStr(text); },
        [&](const TrsKeyItem& key) {
            BufferWriteStr(IniValueText(key, compactOptions_ & coHexStr, fixedDateTimeFormat_));
            ++ProgressCount;
            DoProgress();
        });
    // Writes out whatever text is still held in the buffer.
    BufferFlush();
}

void TrsIniData::LoadFromStream(platform::TStream& stream) {
    TrsStreamData::LoadFromStream(stream);
    std::string text = stream.ReadAll();
    if (text.empty())
        return;
    std::string_view view(text);
    std::string converted;
    // EF BB BF is dropped. FF FE marks little-endian UTF-16 and FE FF big-endian; both are
    // converted to UTF-8 before parsing. Text with no mark is parsed as it stands.
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    else if (view.substr(0, 2) == "\xFF\xFE" || view.substr(0, 2) == "\xFE\xFF") {
        // Keys hold 8-bit text here, so the converted UTF-8 is stored as it is.
        static_assert(!IsUnicodeString(), "keys hold 8-bit text: UTF-16 is read as UTF-8");
        converted = Utf16ToUtf8(Utf16Units(view.substr(2), view[0] == '\xFE'));
        view = converted;
    }
    StorageFill(view);
    // What is read must save again, counted as the writer counts: escapes, line
    // ends and the headers of key names that make sections of their own can make
    // the written text larger than the file.
    if (TrsStorage* storage = GetStorage(); storage && SavedSize(*storage, MaxFileSize()) > MaxFileSize())
        throw platform::EFOpenError("Saved again, its text would be " + LargerThanBoundText() +
                                    ", more than can be read back.");
}

// Returns the position of the first '[' that starts a line, or npos. In "x\r\n[a]" that position
// is 3.
size_t TrsIniData::TemplateSkipPrefix(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && !(text[pos] == '[' && (pos == 0 || IsLineEnd(text[pos - 1]))))
        ++pos;
    return pos < text.size() ? pos : std::string_view::npos;
}

// Gives the line without its line end and moves cursor past the end. It returns false only at the
// end of the text, so a final CR LF adds no empty line.
bool TrsIniData::GetFileString(std::string_view text, size_t& cursor, std::string_view& line) {
    if (cursor >= text.size())
        return false;
    size_t end = LineEndFrom(text, cursor);
    line = text.substr(cursor, end - cursor);
    cursor = SkipLineEnd(text, end);
    return true;
}

// Lines starting with '[' count as sections and every other non-blank line counts as a key,
// comments and hex continuation lines included, so these counts are estimates for Reserve and
// progress.
void TrsIniData::CalcItemsCnt(std::string_view text, size_t from, int& sections, int& keys) {
    sections = keys = 0;
    std::string_view line;
    while (GetFileString(text, from, line)) {
        line = TrimBlanks(line);
        if (!line.empty())
            ++(line[0] == '[' ? sections : keys);
    }
}

// A line ending in ',' or '\\' continues onto the next, except at the very end of the text. From
// the "0" in "0A,\r\n0B" the length is 7, line break included.
size_t TrsIniData::CalcBufSize(std::string_view text, size_t cursor) {
    size_t end = LineEndFrom(text, cursor);
    while (end > cursor && (text[end - 1] == ',' || text[end - 1] == '\\') && end < text.size())
        end = LineEndFrom(text, SkipLineEnd(text, end));
    return end - cursor;
}

void TrsIniData::StorageFill(std::string_view text) {
    TrsStorage* storage = GetStorage();
    if (!storage)
        return;
    // Everything before the first line that starts with '[' is template head.
    size_t pos = TemplateSkipPrefix(text);
    if (pos == std::string_view::npos)
        return;
    int sections, keys;
    CalcItemsCnt(text, pos, sections, keys);
    ProgressTotal = keys;
    storage->Reserve(sections, keys);
    DoProgress();

    // Before the first header, keys go to whatever root section the storage already has.
    bool sectionResolved = true;
    int rootDepth = 0;
    std::string_view header;
    auto skipped = [&](std::string_view what, std::string_view why) {
        if (KtDebug::IsEnabled())
            debugout() << "Ini text: " << Shortened(what) << " skipped: " << why << ".";
    };
    std::string_view line;
    while (GetFileString(text, pos, line)) {
        line = TrimBlanks(line);
        if (line.empty())
            continue;
        // After trimming, a header must both start with '[' and end with ']'. A line like "[a] ;c"
        // is no header, and since it has no '=' it is skipped.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Keys under a header that names no section, or one nested deeper
            // than any storage holds, are skipped, not moved elsewhere.
            header = line.substr(1, line.size() - 2);
            rootDepth = PathDepth(header);
            // The depth test comes first, so SetRootSection is never asked for a path that is too
            // deep. If it fails, every key up to the next header is skipped.
            sectionResolved = rootDepth <= kMaxSectionDepth && storage->SetRootSection(std::string(header));
            if (rootDepth > kMaxSectionDepth)
                skipped(line, "it lies " + DeeperThanText());
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        char first = line[0];
        // A line starting with a comment character or a separator is skipped even when it holds
        // '='.
        if (first == '#' || first == ';' || first == '/' || first == '\\')
            continue;
        std::string_view name = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        std::string_view hexData;
        // The hex data is cut from the whole text, not the line, and pos moves past its
        // continuation lines so they are not read as keys.
        if (StartsWithText(value, "hex:")) {
            // The data run on over lines that end with ',' or '\'.
            size_t start = static_cast<size_t>(value.data() - text.data()) + 4;
            hexData = text.substr(start, CalcBufSize(text, start));
            pos = SkipLineEnd(text, start + hexData.size());
        }
        // Progress counts skipped keys too, so it advances once for each line that holds '='.
        ++ProgressCount;
        DoProgress();
        if (!sectionResolved)
            continue;
        // A key name that makes sections of its own is held to the writer's
        // bounds, so that what is read can be saved again.
        const size_t separator = name.find_last_of("\\/");
        // A header "a\\b" (depth 2) with key "c\\d\\k" gives 2 + 2 = 4. Only the last part, "k",
        // is checked as a key name.
        const int depth = rootDepth + (separator == npos ? 0 : PathDepth(name.substr(0, separator)));
        const char* fault = IniKeyNameFault(separator == npos ? name : name.substr(separator + 1));
        if (depth > kMaxSectionDepth)
            skipped("key \"" + std::string(name) + "\" in [" + std::string(header) + "]",
                    "it would lie " + DeeperThanText());
        else if (fault)
            skipped("key \"" + std::string(name) + "\" in [" + std::string(header) + "]", fault);
        else
            StoreValue(*storage, name, value, hexData);
    }
}

// Nothing is stored if KeyFindAdd fails. Otherwise the type is picked in this order: empty,
// quoted, number, prefixed form, boolean, and plain text last.
void TrsIniData::StoreValue(TrsStorage& storage, std::string_view name, std::string_view value,
                            std::string_view hexData) {
    if (!storage.KeyFindAdd(name, true))
        return;
    TrsKeyWrapper& key = storage.Key();
    // A typed value that does not parse is kept as the text it is, so one bad
    // hand edit never stops the load nor loses what follows.
    auto keepText = [&] { key.SetAsString(std::string(value)); };
    try {
        if (value.empty())
            return key.SetAsString({});
        // The quotes are dropped and the inside is kept byte for byte.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            return key.SetAsString(std::string(value.substr(1, value.size() - 2)));
        char first = value[0];
        if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
            // Result 1 stores an integer, 2 a float and 3 an int64. Any other result falls through
            // to the prefix tests.
            switch (IsDigitValue(value)) {
            case 1:
                return key.SetAsInteger(platform::StrToInt(value));
            case 2: {
                // Digits beyond the double range are no number this file can hold.
                double d;
                return TryIniTextToFloat(value, d) ? key.SetAsFloat(d) : keepText();
            }
            case 3:
                return key.SetAsInt64(platform::StrToInt64(value));
            default:
                break;
            }
        }
        // Prefixes, like "True" and "False", match in any letter case.
        auto rest = [&](size_t prefix) { return value.substr(prefix); };
        if (StartsWithText(value, "curr:")) {
            std::int64_t scaled;
            return TryStrToCurr(rest(5), scaled) ? key.SetAsCurrency(scaled) : keepText();
        }
        if (StartsWithText(value, "date:")) {
            double d;
            return TryStrToDateTime(rest(5), d) ? key.SetAsDateTime(d) : keepText();
        }
        if (StartsWithText(value, "fxdate:")) {
            double d;
            return RSLXMLStrToDateTime(rest(7), d) ? key.SetAsDateTime(d) : keepText();
        }
        if (StartsWithText(value, "hex:")) {
            std::string bytes;
            // The data StorageFill collected, continuation lines included, is decoded here. If it
            // does not decode, the text is kept as a string with its "hex:" prefix.
            if (TryHexStrToBinBuf(hexData, bytes))
                return key.SetAsBuffer(bytes.data(), static_cast<int>(bytes.size()));
            return key.SetAsString("hex:" + std::string(hexData));
        }
        if (StartsWithText(value, "int64:")) {
            auto i = platform::TryStrToInt64(rest(6));
            return i ? key.SetAsInt64(*i) : keepText();
        }
        if (StartsWithText(value, "point:")) {
            std::string_view xy = rest(6);
            size_t comma = xy.find(',');
            if (comma == std::string_view::npos)
                return keepText();
            auto x = platform::TryStrToInt(xy.substr(0, comma));
            // At most 255 characters after the comma are read as y.
            auto y = platform::TryStrToInt(xy.substr(comma + 1, 255));
            return x && y ? key.SetAsPoint({*x, *y}) : keepText();
        }
        if (StartsWithText(value, "text:"))
            return key.SetAsString(DecodeText(rest(5)));
        if (SameText(value, "True") || SameText(value, "False"))
            return key.SetAsBoolean(SameText(value, "True"));
        keepText();
    } catch (const platform::EConvertError&) {
        keepText();
    }
}

} // namespace storage
