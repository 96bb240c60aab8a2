// The stream data's formatted writes and its internal file carried with the
// component when it is streamed.

#include "storage/IniData.h"
#include "storage/StorageError.h"

#include "platform/core/Filer.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace storage;

namespace {

// Opens the write buffer to the test; the target is a memory stream.
class TWriteProbe : public TrsStreamData {
public:
    // Attaching the memory stream through SaveToStream makes it the target that buffered writes
    // are flushed into.
    platform::TMemoryStream target;
    // Only bytes that reached the target show here, so text still in the buffer reads as absent.
    TWriteProbe() { TrsStreamData::SaveToStream(target); }
    using TrsStreamData::BufferFlush;
    using TrsStreamData::BufferWriteFmt;
    using TrsStreamData::BufferWriteFmtA;
    using TrsStreamData::BufferWriteStr;
    using TrsStreamData::BufferWriteStrA;
    std::string Written() const { return target.Bytes(); }
};

TEST(StreamDataBuffer, FormattedWritesKeepTheCLocaleTheirBoundAndTheOrder) {
    // The current numeric locale is copied here so that it can be restored before the test ends.
    std::string old = setlocale(LC_NUMERIC, nullptr);
    // German locales use a comma as the decimal point, so a formatted write that followed the
    // locale would give "1,5" instead of "1.5".
    const bool german = setlocale(LC_NUMERIC, "de_DE.utf8") || setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TWriteProbe probe;
    probe.BufferWriteStrA("a=");
    probe.BufferWriteFmt(32, "%.1f;%d", 1.5, -7);
    probe.BufferWriteFmtA(8, "|%s", "xyz");
    // Both bounds, 32 and 8, are under 4096, so all three pieces stay buffered.
    EXPECT_EQ(probe.Written(), "") << "small pieces wait in the buffer";
    // A bound of 4096 or more goes straight to the target, after what was buffered.
    probe.BufferWriteFmt(5000, "%s", "[big]");
    EXPECT_EQ(probe.Written(), "a=1.5;-7|xyz[big]");
    // A text longer than its bound is refused whole: nothing of it is written.
    EXPECT_THROW(probe.BufferWriteFmt(3, "%d", 12345), TrsException);
    probe.BufferWriteStr("!");
    probe.BufferFlush();
    // The locale is restored before the last check and the skip, because GTEST_SKIP leaves the
    // function at once.
    setlocale(LC_NUMERIC, old.c_str());
    // The "!" lands directly after "[big]", which shows that the refused write left nothing
    // behind.
    EXPECT_EQ(probe.Written(), "a=1.5;-7|xyz[big]!");
    if (!german)
        GTEST_SKIP() << "no German locale on this machine: the decimal point was not put to the test";
}

TEST(StreamDataInternalFile, TravelsWithTheComponentAndALyingLengthChangesNothing) {
    platform::TComponent form;
    // The form is passed to the constructor, and the same form goes to the writer and the reader
    // below.
    auto* ini = new TrsIniData(&form);
    ini->SetName("Ini");
    // The length is given explicitly because the content holds a NUL byte, which would otherwise
    // end the string early.
    const std::string content = std::string("[s]\r\nk=1\r\n\0\xFF", 12);
    // The property takes the stored form: leading bytes and a length before the content.
    // InternalFile() gives back only the content.
    platform::SetStrProp(*ini, "InternalFile", std::string("\1\1\x0C\0\0\0", 6) + content); // the stored form
    EXPECT_EQ(ini->InternalFile().Bytes(), content);

    platform::TMemoryStream stream;
    platform::TWriter(stream, &form).WriteComponent(*ini);
    TrsIniData copy;
    // The stream is rewound so that reading starts where the write began, not at its end.
    stream.SetPosition(0);
    platform::TReader(stream, &form).ReadComponent(copy);
    EXPECT_EQ(copy.InternalFile().Bytes(), content);

    // Each damaged stored form must throw EReadError and leave the content read earlier untouched.
    const struct {
        const char* what;
        std::string data;
    } lies[] = {
        {"length beyond the data", std::string("\1\1\x0D\0\0\0", 6) + content},
        {"length short of the data", std::string("\1\1\x0B\0\0\0", 6) + content},
        {"wrong leading bytes", std::string("\1\2\x0C\0\0\0", 6) + content},
        {"cut inside the length", std::string("\1\1\x0C", 3)},
    };
    for (const auto& lie : lies) {
        EXPECT_THROW(platform::SetStrProp(copy, "InternalFile", lie.data), platform::EReadError) << lie.what;
        EXPECT_EQ(copy.InternalFile().Bytes(), content) << lie.what;
    }
    // The empty form is no internal file.
    platform::SetStrProp(copy, "InternalFile", "");
    // Setting the property to an empty string clears the internal file, and reading the property
    // back also gives an empty string.
    EXPECT_EQ(copy.InternalFile().Bytes(), "");
    EXPECT_EQ(platform::GetStrProp(copy, "InternalFile"), "");
}

TEST(SetProperties, TextWithOrWithoutBracketsAndNoTrimming) {
    TrsIniData ini;
    const struct {
        const char* text;
        const char* expected; // null: refused, the set unchanged
    } cases[] = {
        {"[]", "[]"},
        {"[doAutoName,doAutoCreateDir]", "[doAutoName,doAutoCreateDir]"},
        {"doAutoCreateDir", "[doAutoCreateDir]"},
        {"doAutoCreateDir,doAutoName", "[doAutoName,doAutoCreateDir]"},
        {"[doAutoName, doAutoCreateDir]", nullptr},
        {"[doAutoname]", "[doAutoName]"},
        {"[doSomething]", nullptr},
    };
    for (const auto& c : cases) {
        // The set is reset before every case, so a refused text can be checked against a known
        // value.
        platform::SetSetProp(ini, "Options", "[doAutoCreateDir]");
        if (c.expected) {
            platform::SetSetProp(ini, "Options", c.text);
            // Output lists doAutoName before doAutoCreateDir whatever the input order, and
            // "doAutoname" is accepted, so names match without regard to case.
            EXPECT_EQ(platform::GetSetProp(ini, "Options"), c.expected) << c.text;
        } else {
            EXPECT_THROW(platform::SetSetProp(ini, "Options", c.text), platform::EConvertError) << c.text;
            EXPECT_EQ(platform::GetSetProp(ini, "Options"), "[doAutoCreateDir]") << c.text;
        }
    }
    // FileName is not a set property, so reading it as one throws.
    EXPECT_THROW(platform::GetSetProp(ini, "FileName"), platform::EPropertyError);
}

} // namespace
