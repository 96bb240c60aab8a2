/*
 * Stores named settings as "name=value" lines, with each value checked on write so that it can be
 * read back, and moves such lists through a binary stream as length-prefixed blocks. The writers
 * check line breaks, finiteness and the 32-bit range of thousandths before calling SetValue. The
 * readers return the default only when the name is absent and otherwise parse strictly. TPzWriter
 * and TPzReader share one layout, a little-endian 32-bit count followed by that many bytes, so a
 * list saved by SaveToStream must be loaded by LoadFromStream.
 */
#include "printengine/PzStream.h"

#include "platform/core/SysUtils.h"

#include <array>
#include <cmath>

namespace printengine {

using platform::EConvertError;
using platform::EReadError;
using platform::EWriteError;

namespace {

// A coordinate in thousandths; refused when the reader's 32-bit items could not hold it.
std::int32_t Thousandths(std::string_view name, long double value) {
    try {
        // Round32 raises EConvertError when the product cannot be an int, and it is caught only to
        // add the value's name. For example, 1.5 gives 1500 and -0.0004 gives 0.
        return platform::Round32(value * 1000);
    } catch (const EConvertError&) {
        throw EConvertError("Cannot store " + platform::FloatToStr(value) + " under '" + std::string(name) +
                            "': out of range");
    }
}

// Joins the thousandths with commas, one per value and in order, so {1.5, 2} becomes "1500,2000".
// The first value that fails stops the join, so nothing is stored for the name.
std::string JoinThousandths(std::string_view name, std::initializer_list<long double> values) {
    std::string text;
    for (long double v : values) {
        if (!text.empty())
            text += ',';
        text += std::to_string(Thousandths(name, v));
    }
    return text;
}

// The first `count` items of a comma text, each a 32-bit integer divided by 1000.
template <size_t N> std::array<long double, N> SplitThousandths(const std::string& text) {
    // SetCommaText splits the stored text at its commas. items.Get raises for an index past the
    // last item, so a text with fewer than N items is refused, while any items after the first N
    // are ignored.
    platform::TStringList items;
    items.SetCommaText(text);
    std::array<long double, N> values{};
    for (size_t i = 0; i < N; ++i)
        values[i] = platform::StrToInt(items.Get(static_cast<int>(i))) / 1000.0L;
    return values;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// ---- TPzValueList ----

const platform::TClassInfo& TPzValueList::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzValueList", &TStringList::StaticClassInfo(), {}};
    return info;
}

void TPzValueList::WriteChecked(std::string_view name, const std::string& text) {
    // The name is checked as well as the text, because a break in either would split the line when
    // it is read back.
    if (HasLineBreak(name) || HasLineBreak(text))
        throw EConvertError("Cannot store the value '" + std::string(name) + "': it contains a line break");
    SetValue(name, text);
}

void TPzValueList::WriteIntValue(std::string_view name, int value) {
    WriteChecked(name, std::to_string(value));
}

void TPzValueList::WriteBoolValue(std::string_view name, bool value) {
    // Written as an integer so that ReadBoolValue, which reads any nonzero integer as true, can
    // parse it.
    WriteChecked(name, value ? "1" : "0");
}

void TPzValueList::WriteExtValue(std::string_view name, long double value) {
    if (!std::isfinite(value))
        throw EConvertError("Cannot store " + platform::FloatToStr(value) + " under '" + std::string(name) +
                            "'");
    // Fixed to three decimals, so 0.0004 is stored as "0.000" and finer detail is lost on save.
    WriteChecked(name, platform::FormatFloatFixed(value, 3));
}

void TPzValueList::WriteStringValue(std::string_view name, const std::string& text) {
    WriteChecked(name, text);
}

void TPzValueList::WritePzPointValue(std::string_view name, const TPzPoint& p) {
    WriteChecked(name, JoinThousandths(name, {p.X, p.Y}));
}

void TPzValueList::WritePzRectValue(std::string_view name, const TPzRect& r) {
    WriteChecked(name, JoinThousandths(name, {r.Left, r.Top, r.Right, r.Bottom}));
}

void TPzValueList::WritePointValue(std::string_view name, const TPoint& p) {
    // Whole device coordinates take the same thousandths path, so (3, 4) is stored as "3000,4000".
    WritePzPointValue(name, {static_cast<long double>(p.X), static_cast<long double>(p.Y)});
}

int TPzValueList::ReadIntValue(std::string_view name, int defaultValue) const {
    int i = IndexOfName(name);
    // An absent name gives the default, but a present text that is not an integer raises from
    // StrToInt instead of falling back.
    return i < 0 ? defaultValue : platform::StrToInt(ValueFromIndex(i));
}

bool TPzValueList::ReadBoolValue(std::string_view name, bool defaultValue) const {
    // The default is passed as 1 or 0, and any stored nonzero integer, such as 2 or -1, reads as
    // true.
    return ReadIntValue(name, defaultValue ? 1 : 0) != 0;
}

long double TPzValueList::ReadExtValue(std::string_view name, long double defaultValue) const {
    int i = IndexOfName(name);
    if (i < 0)
        return defaultValue;
    std::string text = ValueFromIndex(i);
    long double value = platform::StrToFloat(text);
    // No writer stores these; a length of NaN or infinity would only fail later, far from its cause.
    if (!std::isfinite(value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

std::string TPzValueList::ReadStringValue(std::string_view name, const std::string& defaultValue) const {
    int i = IndexOfName(name);
    return i < 0 ? defaultValue : ValueFromIndex(i);
}

TPzPoint TPzValueList::ReadPzPointValue(std::string_view name, const TPzPoint& defaultValue) const {
    int i = IndexOfName(name);
    if (i < 0)
        return defaultValue;
    auto v = SplitThousandths<2>(ValueFromIndex(i));
    return {v[0], v[1]};
}

TPzRect TPzValueList::ReadPzRectValue(std::string_view name, const TPzRect& defaultValue) const {
    int i = IndexOfName(name);
    if (i < 0)
        return defaultValue;
    std::string text = ValueFromIndex(i);
    // A present but empty text is not split: it means an all-zero rectangle, not the default.
    if (text.empty())
        return {};
    auto v = SplitThousandths<4>(text);
    return {v[0], v[1], v[2], v[3]};
}

TPoint TPzValueList::ReadPointValue(std::string_view name, const TPoint& defaultValue) const {
    if (IndexOfName(name) < 0)
        return defaultValue;
    // The name is known to be present here, so the {} default is never returned.
    TPzPoint p = ReadPzPointValue(name, {});
    // Each coordinate is rounded to a whole unit, and Round32 raises when it is beyond the int
    // range.
    const TPoint point{platform::Round32(p.X), platform::Round32(p.Y)};
    // Stored in thousandths again when saved: what cannot be is refused here.
    Thousandths(name, point.X);
    Thousandths(name, point.Y);
    return point;
}

long double PzCheckedInches(long double value, std::string_view name, long double limit) {
    // Written as !(|v| <= limit) so that NaN, for which every comparison is false, is refused
    // along with values beyond the limit. A value exactly equal to the limit passes.
    if (!(std::abs(value) <= limit))
        throw EConvertError("The value under '" + std::string(name) + "' (" + platform::FloatToStr(value) +
                            " inches) is out of range");
    return value;
}

TPzPoint PzCheckedInches(const TPzPoint& p, std::string_view name) {
    // Points always use the default limit, PzMaxFileInches.
    return {PzCheckedInches(p.X, name), PzCheckedInches(p.Y, name)};
}

TPzRect PzCheckedInches(const TPzRect& r, std::string_view name, long double limit) {
    return {PzCheckedInches(r.Left, name, limit), PzCheckedInches(r.Top, name, limit),
            PzCheckedInches(r.Right, name, limit), PzCheckedInches(r.Bottom, name, limit)};
}

void TPzValueList::SaveToStream(platform::TStream& stream) const {
    // A temporary writer at the stream's current position sends all the lines as one string-list
    // block.
    TPzWriter(stream).WriteStringList(*this);
}

void TPzValueList::LoadFromStream(platform::TStream& stream) {
    // Reads one string-list block at the stream's current position.
    TPzReader(stream).ReadStringList(*this);
}

// ---- TPzWriter ----

void TPzWriter::WriteInteger(std::int32_t value) {
    // The bytes are taken from the unsigned image, lowest byte first, so -2 is written as FE FF FF
    // FF and 258 as 02 01 00 00.
    auto u = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    stream_.WriteBuffer(bytes, 4);
}

void TPzWriter::WriteString(std::string_view text) {
    // A length above INT32_MAX would turn negative in the 32-bit prefix, which the reader refuses.
    if (text.size() > static_cast<size_t>(INT32_MAX))
        throw EWriteError("Text too long for a stream block");
    WriteInteger(static_cast<std::int32_t>(text.size()));
    stream_.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TPzWriter::WriteStream(platform::TStream& source) {
    std::int64_t size = source.GetSize();
    // Checked before anything is written, so a refused source leaves the target stream untouched.
    if (size > INT32_MAX)
        throw EWriteError("Stream too large for a stream block");
    WriteInteger(static_cast<std::int32_t>(size));
    if (size > 0)
        stream_.CopyFrom(source, 0);
}

void TPzWriter::WriteStringList(const platform::TStrings& list) {
    // GetText ends every line with CR LF, so the whole list travels as the text of one memory
    // stream.
    platform::TMemoryStream text(list.GetText());
    WriteStream(text);
}

// ---- TPzReader ----

std::int32_t TPzReader::ReadInteger() {
    unsigned char bytes[4];
    stream_.ReadBuffer(bytes, 4);
    // The little-endian bytes are reassembled as uint32 before the cast, so FE FF FF FF gives -2
    // with no shift of a signed value.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int64_t TPzReader::CheckLength(std::int32_t length) {
    if (length < 0)
        throw EReadError("Stream read error: negative length " + std::to_string(length));
    // Remaining() is the number of bytes left after the prefix. Checking against it before any
    // allocation keeps a corrupt length, such as 2000000000, from reserving memory the stream
    // cannot fill.
    if (length > stream_.Remaining())
        throw EReadError("Stream read error: a block of " + std::to_string(length) +
                         " bytes runs past the end");
    return length;
}

std::string TPzReader::ReadString() {
    std::int64_t length = CheckLength(ReadInteger());
    // Sized only after CheckLength and then filled in place; a length of 0 gives an empty string.
    std::string text(static_cast<size_t>(length), '\0');
    stream_.ReadBuffer(text.data(), length);
    return text;
}

void TPzReader::ReadStream(platform::TStream& target) {
    std::int64_t length = CheckLength(ReadInteger());
    if (length > 0)
        target.CopyFrom(stream_, length);
}

void TPzReader::ReadStringList(platform::TStrings& list) {
    // The block is read into a local stream first, so a failing read leaves the list's lines as
    // they were. SetText then replaces all of them at once.
    platform::TMemoryStream block;
    ReadStream(block);
    list.SetText(block.Bytes());
}

} // namespace printengine
