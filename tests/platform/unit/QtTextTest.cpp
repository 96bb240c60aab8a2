#include "platform/gui/QtText.h"

#include "platform/gui/Graphics.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

QString Units(std::vector<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string Bytes(const QString& text) {
    std::string shown;
    for (QChar c : text)
        shown += QString::number(c.unicode(), 16).toStdString() + " ";
    return shown;
}

} // namespace

TEST(QtText, ValidUtf8ConvertsAsQtConvertsItBothWays) {
    using namespace std::string_literals;
    for (const std::string& text :
         {""s, "/pictures/a b.jpg"s, "caf\xC3\xA9"s, "\xE6\x97\xA5\xE6\x9C\xAC"s, "\xF0\x9F\x98\x80 4 bytes"s,
          "a \xEF\xBB\xBF inside"s, "nul\0inside"s, "\xF4\x8F\xBF\xBF"s /* U+10FFFF */,
          "\xEF\xBF\xBD"s /* U+FFFD itself */}) {
        SCOPED_TRACE(text);
        const QString qt = QString::fromStdString(text);
        EXPECT_EQ(QStringFromBytes(text), qt) << Bytes(QStringFromBytes(text));
        EXPECT_EQ(BytesFromQString(qt), text);
        EXPECT_EQ(BytesFromQString(qt), qt.toStdString());
    }
    // Qt drops a byte-order mark that starts the text; a name may start with those bytes.
    const std::string bom = "\xEF\xBB\xBF.png";
    EXPECT_EQ(QStringFromBytes(bom), Units({0xFEFF, '.', 'p', 'n', 'g'}));
    EXPECT_EQ(BytesFromQString(QStringFromBytes(bom)), bom);
}

TEST(QtText, BytesThatAreNotUtf8BecomeLoneSurrogatesAndComeBack) {
    struct Case {
        std::string bytes;
        std::vector<char16_t> units;
    };
    const Case cases[] = {
        {"\xFF\xFE", {0xDCFF, 0xDCFE}},
        {"/p/\xFF\xFE.png", {'/', 'p', '/', 0xDCFF, 0xDCFE, '.', 'p', 'n', 'g'}},
        {"caf\xC3\xA9\xFF", {'c', 'a', 'f', 0xE9, 0xDCFF}},             // a valid character, then a bad byte
        {"\xFE\xC3\xA9", {0xDCFE, 0xE9}},                               // a bad byte, then a valid character
        {"\xC3", {0xDCC3}},                                             // a sequence cut short at the end
        {"\xE2\x82x", {0xDCE2, 0xDC82, 'x'}},                           // cut short before another character
        {"\x80", {0xDC80}},                                             // a lone continuation byte
        {"\xC0\xAF", {0xDCC0, 0xDCAF}},                                 // an overlong '/'
        {"\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},                     // an encoded surrogate
        {"\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},         // past U+10FFFF
        {"\xF0\x9F\x98\x80\xF0\x9F", {0xD83D, 0xDE00, 0xDCF0, 0xDC9F}}, // four bytes whole, then two of four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = QStringFromBytes(c.bytes);
        EXPECT_EQ(text, Units(c.units)) << Bytes(text);
        EXPECT_EQ(BytesFromQString(text), c.bytes);
    }
}

TEST(QtText, OtherLoneSurrogatesAreWrittenAsQtWritesThem) {
    // Not produced from bytes: a high surrogate alone, and low ones outside the escaped bytes.
    for (const QString& text :
         {Units({0xD800}), Units({'a', 0xDC41}), Units({0xDD00, 'b'}), Units({0xDBFF, 'c'})}) {
        SCOPED_TRACE(Bytes(text));
        EXPECT_EQ(BytesFromQString(text), text.toStdString());
    }
}

TEST(QtText, ADroppedFileUrlGivesTheBytesOfItsName) {
    struct Case {
        const char* url;
        std::string bytes;
    };
    for (const Case& c : {Case{"file:///pictures/%FF%FE.png", "/pictures/\xFF\xFE.png"},
                          Case{"file:///pictures/caf%C3%A9%20x.jpg", "/pictures/caf\xC3\xA9 x.jpg"},
                          Case{"file://localhost/a%2Fb", "/a/b"},
                          Case{"file://server/share/a.png", "//server/share/a.png"}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LocalFileBytes(QUrl::fromEncoded(c.url)), c.bytes);
    }
}

TEST(QtText, APathFromAFileDialogGetsBackTheBytesQtCouldNotShow) {
    testsupport::TempDir dir;
    const std::string folder = (dir / "\xFF folder").string(), name = folder + "/\xFF\xFE.png";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(name, "x");
    // Qt gives U+FFFD for every byte it could not decode.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(name));
    ASSERT_NE(BytesFromQString(shown), name);
    EXPECT_EQ(FileNameFromQt(shown), name);
    // A new file in that folder (a save): the folder is found, the new name stays.
    EXPECT_EQ(FileNameFromQt(QFile::decodeName(QByteArray::fromStdString(folder + "/new.ini"))),
              folder + "/new.ini");
    // Two names that Qt shows alike: no guess.
    testsupport::WriteFile(folder + "/\xFE\xFE.png", "y");
    EXPECT_EQ(FileNameFromQt(shown), folder + "/\xEF\xBF\xBD\xEF\xBF\xBD.png");
    // Names Qt can show come through unchanged.
    const std::string plain = (dir / "caf\xC3\xA9.png").string();
    EXPECT_EQ(FileNameFromQt(QString::fromStdString(plain)), plain);
}

TEST(QtText, APictureIsOpenedByTheBytesOfItsName) {
    testsupport::TempDir dir;
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "green.png").string())));
    const std::string raw = (dir / "\xFF\xFE green.png").string();
    std::filesystem::rename(dir / "green.png", raw);
    TPicture picture;
    picture.LoadFromFile(raw);
    EXPECT_EQ(picture.GetWidth(), 7);
}
