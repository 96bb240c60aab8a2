/*
 * Tests the RTF reader and writer against Qt text documents. A document built with cursor calls is
 * written with RtfFromDocument and read back through Read, which calls RtfInsert. The two are then
 * compared fragment by fragment with Spans and block by block with Alignments. Other cases feed
 * RTF as other writers produce it, hostile input that must throw ERtfError and leave the target
 * untouched, and malformed input that is read up to where it breaks. The rest cover the PlainText,
 * Text and MaxChars options of TRtfReadOptions.
 */
#include "platform/gui/Rtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// One fragment as the subset sees it.
struct Span {
    std::string text;
    bool bold = false, italic = false, underline = false;
    std::string family;
    // Point size exactly as fontPointSize reports it, so fractional sizes must survive a round
    // trip.
    double points = 0;
    QRgb color = 0; // 0: automatic
    // Defaulted equality compares every field, so EXPECT_EQ on span vectors fails on any change of
    // text, run boundary or format.
    bool operator==(const Span&) const = default;
};

// Gives one vector per block and one Span per fragment, so two documents compare equal only when
// they split their text into the same runs with the same formats. Bold means a weight of at least
// QFont::Bold, only the first font family is kept, and a foreground with no brush maps to 0.
std::vector<std::vector<Span>> Spans(const QTextDocument& doc) {
    std::vector<std::vector<Span>> paras;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        paras.emplace_back();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat f = it.fragment().charFormat();
            QStringList families = f.fontFamilies().toStringList();
            paras.back().push_back(
                {it.fragment().text().toStdString(), f.fontWeight() >= QFont::Bold, f.fontItalic(),
                 f.fontUnderline(), families.isEmpty() ? std::string() : families.first().toStdString(),
                 f.fontPointSize(),
                 f.foreground().style() == Qt::NoBrush ? 0u : f.foreground().color().rgb()});
        }
    }
    return paras;
}

// Masking with AlignHorizontal_Mask drops vertical flags, so only the horizontal alignment of each
// block is compared.
std::vector<Qt::Alignment> Alignments(const QTextDocument& doc) {
    std::vector<Qt::Alignment> result;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        result.push_back(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
    return result;
}

// Selecting the whole document first makes the insertion replace the selection, so each call on
// one document starts from nothing.
void Read(QTextDocument& doc, std::string_view rtf, const TRtfReadOptions& options = {}) {
    QTextCursor cursor(&doc);
    cursor.select(QTextCursor::Document);
    RtfInsert(cursor, rtf, options);
}

// Sets every property that Span compares. An invalid, default colour leaves the foreground unset,
// which Spans reads as 0.
QTextCharFormat Format(const char* family, double points, bool bold, bool italic, bool underline,
                       QColor color = QColor()) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    if (color.isValid())
        f.setForeground(color);
    return f;
}

} // namespace

TEST(Rtf, SubsetRoundTrips) {
    QTextDocument doc;
    QTextCursor c(&doc);
    // Braces and a backslash are RTF syntax, so the writer has to escape them for the text to come
    // back unchanged.
    c.insertText("Plain {braces} \\ back", Format("DejaVu Sans", 12, false, false, false));
    c.insertText(" bold", Format("DejaVu Sans", 12, true, false, false));
    // A fractional size of 14.5 points must survive; RTF \fs counts half-points, so this is
    // written as 29.
    c.insertText(" italic red", Format("DejaVu Serif", 14.5, false, true, false, QColor(255, 0, 0)));
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre);
    // Non-ASCII text, including a character beyond the Basic Multilingual Plane, and a tab: all
    // must be escaped, since the output is checked to be 7-bit.
    c.insertText(QString::fromUtf8("under é€中😀\ttab"), Format("Liberation Mono", 9, false, false, true));
    // A line separator breaks the line inside one block; it must come back as a separator and not
    // as a paragraph, or the block count would exceed 4.
    c.insertText(QString(QChar(QChar::LineSeparator)) + "after line",
                 Format("Liberation Mono", 9, true, true, true, QColor(0, 128, 255)));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertBlock(QTextBlockFormat()); // an empty last paragraph survives

    std::string rtf = RtfFromDocument(doc);
    EXPECT_TRUE(IsRtf(rtf));
    // Every byte must be below 0x80, so all non-ASCII text is carried by escapes.
    for (char ch : rtf)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "RTF is 7-bit";

    QTextDocument back;
    Read(back, rtf);
    EXPECT_EQ(Spans(back), Spans(doc));
    EXPECT_EQ(Alignments(back), Alignments(doc));
    EXPECT_EQ(back.blockCount(), 4);
    // Writing the read-back document gives identical bytes: reading loses nothing the writer
    // produced.
    EXPECT_EQ(RtfFromDocument(back), rtf);

    // Sizes no reader takes are written within the RTF range.
    QTextDocument odd;
    QTextCursor oc(&odd);
    oc.insertText("huge", Format("DejaVu Sans", 1e12, false, false, false));
    oc.insertText("tiny", Format("DejaVu Sans", 0.1, false, false, false));
    std::string oddRtf = RtfFromDocument(odd);
    // 1e12 points comes out as \fs3276 and 0.1 points as \fs2, one point in half-points; each size
    // is followed by a space and then the text.
    EXPECT_NE(oddRtf.find("\\fs3276 huge"), std::string::npos);
    EXPECT_NE(oddRtf.find("\\fs2 tiny"), std::string::npos);
}

TEST(Rtf, ReadsDocumentsFromOtherWriters) {
    const char* rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman Times New Roman;}}
{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}
{\*\generator Some writer 1.0;}{\info{\title Hidden}{\author Nobody}}
\viewkind4\uc1\pard\qc\f0\fs20 caf\'e9 \cf1\b bold red\b0\cf0  \u8364?\par
\pard\unknownword123 x{\*\userprops {y}}\uc2\u20013\'3f\'3fz {\pict\wmetafile8 \bin4 {}\}z}
\i\f1\fs28 it\i0\emdash\tab end\line two\par
}trailing text is not read)";
    QTextDocument doc;
    Read(doc, rtf);
    ASSERT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(doc.begin().text().toStdString(), "caf\xC3\xA9 bold red \xE2\x82\xAC");
    EXPECT_EQ(doc.lastBlock().text(),
              QString::fromUtf8("x中z it—\tend") + QChar(QChar::LineSeparator) + "two");
    auto spans = Spans(doc);
    // The first span ends at \cf1\b. Colour 1 is the red table entry and \cf0 returns to
    // automatic, recorded as 0; \fs20 is 10 points.
    EXPECT_EQ(spans[0][0], (Span{"caf\xC3\xA9 ", false, false, false, "Arial", 10, 0}));
    EXPECT_EQ(spans[0][1], (Span{"bold red", true, false, false, "Arial", 10, qRgb(255, 0, 0)}));
    EXPECT_EQ(spans[1].back().family, "Times New Roman");
    // \pard resets the centring of the first paragraph, so the second falls back to left.
    EXPECT_EQ(Alignments(doc), (std::vector<Qt::Alignment>{Qt::AlignHCenter, Qt::AlignLeft}));
}

TEST(Rtf, HostileDocumentsAreRefusedWhole) {
    struct Case {
        const char* what;
        std::string rtf;
    } cases[] = {
        {"deep nesting", "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}"},
        {"\\bin past the end", "{\\rtf1 a\\bin999999999 bc}"},
        {"\\bin with a negative length", "{\\rtf1 a\\bin-5 bc}"},
        {"\\bin without a length", "{\\rtf1 a\\bin bc}"},
        {"\\bin in a skipped group", "{\\rtf1 {\\*\\x \\bin2147483647 }}"},
    };
    // \bin lengths that run past the input, are negative or are missing are refused, also inside a
    // skipped \* group.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument doc;
        doc.setPlainText("kept");
        EXPECT_THROW(Read(doc, c.rtf), ERtfError);
        // A refused read leaves the document's previous text in place.
        EXPECT_EQ(doc.toPlainText(), "kept");
    }
    // Nesting up to the bound is fine.
    QTextDocument doc;
    // 98 groups inside the \rtf1 group make 99 levels in all, which is still accepted.
    Read(doc, "{\\rtf1 " + std::string(98, '{') + "deep" + std::string(98, '}') + "}");
    EXPECT_EQ(doc.toPlainText(), "deep");
}

TEST(Rtf, MalformedDocumentsAreReadAsFarAsTheyGo) {
    struct Case {
        const char* what;
        std::string rtf;
        QString text;
    } cases[] = {
        {"no closing brace", "{\\rtf1 abc", "abc"},
        {"ends in a backslash", "{\\rtf1 abc\\", "abc"},
        {"ends in half an escape", "{\\rtf1 abc\\'4", "abc4"},
        {"bad hex escape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"huge parameters", "{\\rtf1 \\fs99999999999999999999999 \\f-99999999999999999 \\u99999999999?x}",
         "x"},
        {"unbalanced closing braces", "{\\rtf1 a}}}b", "a"},
        {"\\bin bytes holding braces are skipped", "{\\rtf1 a\\bin3 }{\\b}", "ab"},
        {"a unicode skip count past the text", "{\\rtf1 \\uc5\\u65 ab}", "A"},
        {"an empty document", "{\\rtf1}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument doc;
        EXPECT_NO_THROW(Read(doc, c.rtf));
        EXPECT_EQ(doc.toPlainText(), c.text);
    }
}

TEST(Rtf, PlainTextOptionsAndLimits) {
    QTextDocument doc;
    // Input that does not start as RTF is read as UTF-8 text; CR LF, a lone CR and a lone LF each
    // end one paragraph, giving four blocks.
    Read(doc, "not rtf \xC3\xA9\r\nsecond\rthird\nfourth");
    EXPECT_EQ(doc.blockCount(), 4);
    EXPECT_EQ(doc.begin().text(), QString::fromUtf8("not rtf é"));

    TRtfReadOptions plain;
    plain.PlainText = true;
    // PlainText keeps the text and paragraph breaks but drops the font, size and bold.
    Read(doc, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\b\\fs40 bold\\par next}", plain);
    EXPECT_EQ(doc.toPlainText(), "bold\nnext");
    EXPECT_EQ(Spans(doc)[0][0].bold, false);

    TRtfReadOptions text;
    text.Text = true;
    // Text inserts the input verbatim even though it is valid RTF.
    Read(doc, "{\\rtf1 shown as it is}", text);
    EXPECT_EQ(doc.toPlainText(), "{\\rtf1 shown as it is}");

    // The text limit cuts the insertion off; what stays outside the selection counts.
    TRtfReadOptions limited;
    // MaxChars counts the whole document: the 2 kept characters plus "cd", the paragraph break and
    // "e" make 6, so "fgh" is cut.
    limited.MaxChars = 6;
    doc.setPlainText("ab");
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    RtfInsert(cursor, "{\\rtf1 cd\\par efgh}", limited);
    EXPECT_EQ(doc.toPlainText(), "abcd\ne");

    // A flood of paragraphs stops at the limit instead of filling memory first.
    std::string flood = "{\\rtf1 ";
    // Two million \par words would make as many blocks if the limit were applied only after
    // parsing.
    for (int i = 0; i < 2000000; ++i)
        flood += "\\par";
    limited.MaxChars = 10;
    Read(doc, flood + "}", limited);
    // characterCount includes the final paragraph separator, hence the minus one.
    EXPECT_EQ(doc.characterCount() - 1, 10);
    Read(doc, std::string(3000000, '\n'), limited);
    // Plain-text input obeys the same limit: ten breaks give eleven blocks.
    EXPECT_EQ(doc.blockCount(), 11);

    // Each line is written as its own \pard\ql paragraph with braces escaped, and CR LF counts as
    // a single break.
    EXPECT_EQ(RtfFromPlainText("a{b}\r\nc"),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n\\pard\\ql a\\{b\\}\\par\n\\pard\\ql c\\par\n}");
}

TEST(Rtf, ParagraphsKeepTheirOwnAlignmentAndFormatsWhenReadTogether) {
    struct Case {
        const char* rtf;
        std::vector<std::string> texts;
        std::vector<Qt::Alignment> aligns;
        std::vector<bool> bold; // of each paragraph's first span, true for an empty one
    };
    // \qr carries across \par until \pard or another alignment word, while bold set in a group
    // ends with that group and does not leak into the next paragraph.
    const Case cases[] = {
        {R"({\rtf1\par\qc x\par\ql y})",
         {"", "x", "y"},
         {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignLeft},
         {}},
        {R"({\rtf1 a\par\par b{\b c}\par{\b d}\par e})",
         {"a", "", "bc", "d", "e"},
         {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft},
         {false, true, false, true, false}},
        {R"({\rtf1\qr r1\par r2\par\qc c\par\qr r3})",
         {"r1", "r2", "c", "r3"},
         {Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignRight},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        QTextDocument doc;
        Read(doc, c.rtf);
        std::vector<std::string> texts;
        std::vector<bool> bold;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            texts.push_back(block.text().toStdString());
            // An empty block has no fragment; counting it as bold lets the expectations mark empty
            // paragraphs true.
            bold.push_back(block.begin().atEnd() ||
                           block.begin().fragment().charFormat().fontWeight() >= QFont::Bold);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(Alignments(doc), c.aligns);
        if (!c.bold.empty()) {
            EXPECT_EQ(bold, c.bold);
        }
        // Written and read again, nothing moves.
        QTextDocument back;
        // Written and read again, text and alignments must match those of the first reading.
        Read(back, RtfFromDocument(doc));
        EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        EXPECT_EQ(Alignments(back), Alignments(doc));
    }
}
