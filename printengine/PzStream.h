#pragma once
// The blocks from which every saved form of the engine is built: a list of
// named values kept as "name=value" text lines, and a writer and reader of
// integers, strings, byte blocks and string lists on a binary stream.
//
// Everything read comes from files: counts and lengths are checked against what
// the stream holds before anything is allocated, and a short read is an error.

#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "printengine/PzTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace printengine {

// Names are found without regard to ASCII case, at their first line. Writing an
// empty text removes the name's line, so an empty value reads as the default.
// Points and rectangles are kept in thousandths (1.5 and 2 inches as 1500,2000).
class TPzValueList : public platform::TStringList {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void WriteIntValue(std::string_view name, int value);
    void WriteBoolValue(std::string_view name, bool value);
    // Three decimals ("2.000", "-0.250"); EConvertError for NaN and infinities.
    void WriteExtValue(std::string_view name, long double value);
    // EConvertError when the text holds a CR or LF: it would split into stray
    // lines when the list is read back.
    void WriteStringValue(std::string_view name, const std::string& text);
    // EConvertError when a coordinate x 1000 is not finite or does not fit a
    // 32-bit integer (it could not be read back).
    void WritePzPointValue(std::string_view name, const TPzPoint& p);
    void WritePzRectValue(std::string_view name, const TPzRect& r);
    void WritePointValue(std::string_view name, const TPoint& p);

    // The stored value when the name is present, else the default. A present
    // text that is not a number raises EConvertError; a point or rectangle text
    // with too few items raises EStringListError. NaN, infinities and floats out of
    // range are not numbers here.
    int ReadIntValue(std::string_view name, int defaultValue) const;
    bool ReadBoolValue(std::string_view name, bool defaultValue) const;
    long double ReadExtValue(std::string_view name, long double defaultValue) const;
    std::string ReadStringValue(std::string_view name, const std::string& defaultValue) const;
    TPzPoint ReadPzPointValue(std::string_view name, const TPzPoint& defaultValue) const;
    // A present name with an empty text gives (0, 0, 0, 0).
    TPzRect ReadPzRectValue(std::string_view name, const TPzRect& defaultValue) const;
    // Refused (EConvertError) when it could not be written back in thousandths.
    TPoint ReadPointValue(std::string_view name, const TPoint& defaultValue) const;

    // As a string-list block of TPzWriter / TPzReader (not the plain text of TStrings).
    void SaveToStream(platform::TStream& stream) const;
    // Replaces the lines only when the whole block was read.
    void LoadFromStream(platform::TStream& stream);

private:
    void WriteChecked(std::string_view name, const std::string& text);
};

// Lengths read from a file, in inches, are kept within this: far beyond any
// page, and still an int in device pixels at 100000 pixels per inch.
constexpr long double PzMaxFileInches = 10000;
// Sizes of paper (pages, margins, bands) larger than this are not paper: 1000 inches is 25 metres.
constexpr long double PzMaxPageInches = 1000;
// The value, or EConvertError naming `name` when a length is beyond `limit`.
long double PzCheckedInches(long double value, std::string_view name, long double limit = PzMaxFileInches);
TPzPoint PzCheckedInches(const TPzPoint& p, std::string_view name);
TPzRect PzCheckedInches(const TPzRect& r, std::string_view name, long double limit = PzMaxFileInches);

// Writes at the stream's position; the stream is not owned.
class TPzWriter {
public:
    explicit TPzWriter(platform::TStream& stream) : stream_(stream) {}

    // 4 bytes, little-endian two's complement.
    void WriteInteger(std::int32_t value);
    // The byte length, then the bytes.
    void WriteString(std::string_view text);
    // The size of the whole source, then all of its bytes from its beginning.
    // EWriteError for a source of 2 GiB or more, which a count cannot hold.
    void WriteStream(platform::TStream& source);
    // The list's lines, each followed by CR LF, as a WriteStream block.
    void WriteStringList(const platform::TStrings& list);

private:
    platform::TStream& stream_;
};

// Reads at the stream's position; the stream is not owned. Every read raises
// EReadError when the stream holds fewer bytes than it needs, and a negative
// length or count is refused before anything is allocated.
class TPzReader {
public:
    explicit TPzReader(platform::TStream& stream) : stream_(stream) {}

    std::int32_t ReadInteger();
    std::string ReadString();
    // A size n, then n bytes copied to target at its position (nothing for 0).
    void ReadStream(platform::TStream& target);
    // A ReadStream block split into lines (CR LF, LF or CR), replacing the list's lines.
    void ReadStringList(platform::TStrings& list);

private:
    // A length just read: never negative and never past the stream's end.
    std::int64_t CheckLength(std::int32_t length);

    platform::TStream& stream_;
};

} // namespace printengine
