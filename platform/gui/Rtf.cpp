/*
 * Reads RTF or plain text into a QTextDocument at a cursor, and writes a document or plain text
 * out as RTF. Reading takes two passes. RtfParser walks the bytes once, keeping a stack of
 * per-group state, and builds paragraphs of runs plus font and colour tables. Only then does
 * InsertParagraphs touch the document, turning each run's CharState into a QTextCharFormat through
 * the parser's tables. Both passes share one character budget, derived from MaxChars and the text
 * the cursor keeps. Writing walks blocks and fragments, gathering fonts and colours into tables
 * that Header emits ahead of the body.
 */
#include "platform/gui/Rtf.h"

#include "platform/gui/QtText.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Windows-1252 at 0x80..0x9F (0 where the code page has no character); the rest is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps one byte to a UTF-16 unit: bytes 0x80 to 0x9F go through the table, with a zero entry
// becoming '?', and every other byte keeps its value as the code unit.
char16_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : u'?';
    return byte;
}

// Written as \line and read back from \line, so a line break inside a paragraph survives a round
// trip.
constexpr char16_t kLineSeparator = 0x2028;
// Dropped by the writer.
constexpr char16_t kObjectReplacement = 0xFFFC;
// Half-points, the unit of \fs: 24 is 12 pt, used when a run sets no size and when a written size
// is not finite.
constexpr int kDefaultHalfPoints = 24;
// More text than any memo holds; beyond it a document is cut off.
constexpr std::int64_t kMaxDocumentChars = 16 << 20;

// Character formatting in force at a point of the text; two adjacent runs merge only while this
// compares equal.
struct CharState {
    bool bold = false, italic = false, underline = false;
    int font = -1; // -1: the document's default font (\deff)
    int halfPoints = kDefaultHalfPoints;
    int color = 0; // 0: automatic
    bool operator==(const CharState&) const = default;
};

// Where the characters of the current group go: the text, nowhere, the font table or the colour
// table.
enum class Destination { Text, Skip, FontTable, ColorTable };

struct GroupState {
    CharState chr;
    Qt::Alignment align = Qt::AlignLeft;
    int unicodeSkip = 1;
    Destination dest = Destination::Text;
};

// Text of one CharState inside a paragraph.
struct Run {
    QString text;
    CharState chr;
};

// The alignment is the one in force at the paragraph's last character or break.
struct Paragraph {
    Qt::Alignment align = Qt::AlignLeft;
    std::vector<Run> runs;
};

// Words that open a destination whose text is not part of the document.
bool IsSkippedDestination(std::string_view word) {
    // Found by linear search. Once one of these words appears, the rest of its group is dropped,
    // nested groups included, since they copy the Skip destination.
    static const std::string_view kWords[] = {"stylesheet",
                                              "info",
                                              "pict",
                                              "object",
                                              "header",
                                              "headerl",
                                              "headerr",
                                              "headerf",
                                              "footer",
                                              "footerl",
                                              "footerr",
                                              "footerf",
                                              "footnote",
                                              "fldinst",
                                              "themedata",
                                              "listtable",
                                              "listoverridetable",
                                              "rsidtbl",
                                              "generator",
                                              "filetbl",
                                              "revtbl",
                                              "private",
                                              "nonshppict",
                                              "shp",
                                              "shpinst",
                                              "annotation",
                                              "atnid",
                                              "atnauthor",
                                              "bkmkstart",
                                              "bkmkend",
                                              "xe",
                                              "tc",
                                              "txe",
                                              "latentstyles",
                                              "datastore",
                                              "xmlnstbl",
                                              "colorschememapping"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Returns 0 for any other word, which the caller reads as no character.
char16_t SpecialCharacter(std::string_view word) {
    static const std::pair<std::string_view, char16_t> kChars[] = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},      {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D},   {"emspace", 0x2003},
        {"enspace", 0x2002}, {"tab", u'\t'},        {"line", kLineSeparator}};
    for (const auto& [name, ch] : kChars)
        if (name == word)
            return ch;
    return 0;
}

// Turns RTF bytes into paragraphs, a font map keyed by the \fN number and a colour list indexed as
// \cfN counts. Parse must run once before the accessors are read.
class RtfParser {
public:
    // Stops reading once the text holds `budget` characters (a paragraph break counts one).
    RtfParser(std::string_view data, int maxDepth, std::int64_t budget)
        : in_(data), maxDepth_(maxDepth), budget_(budget) {}

    // Plain characters go through Character and controls through ParseControl; both route by the
    // current destination.
    void Parse() {
        paras_.emplace_back();
        while (pos_ < in_.size() && used_ < budget_) {
            char c = in_[pos_];
            if (c == '{') {
                // Checked before the push: with maxDepth 100, the 101st open group throws.
                // RtfInsert parses before editing, so the document stays untouched.
                if (static_cast<int>(stack_.size()) >= maxDepth_)
                    throw ERtfError("Rich text nested deeper than " + std::to_string(maxDepth_) + " groups");
                stack_.push_back(cur_);
                unicodePending_ = 0;
                ++pos_;
            } else if (c == '}') {
                ++pos_;
                unicodePending_ = 0;
                // A font entry whose group closes without a ';' still gets its name stored.
                if (cur_.dest == Destination::FontTable)
                    StoreFontName();
                // A '}' with no open group ends reading.
                if (stack_.empty())
                    break;
                // The document's outer group is closed: its own properties end the last paragraph.
                if (stack_.size() == 1)
                    break;
                cur_ = stack_.back();
                stack_.pop_back();
            } else if (c == '\\') {
                ParseControl();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                Character(FromCp1252(static_cast<unsigned char>(c)));
            }
        }
        paras_.back().align = cur_.align;
        // The mark after the last paragraph ends it; it opens no empty paragraph
        // (unless the text was cut off there).
        if (used_ < budget_ && paras_.size() > 1 && paras_.back().runs.empty())
            paras_.pop_back();
    }

    const std::vector<Paragraph>& Paragraphs() const { return paras_; }
    const std::map<int, QString>& Fonts() const { return fonts_; }
    const std::vector<QColor>& Colors() const { return colors_; }
    int DefaultFont() const { return defaultFont_; }

private:
    // Reads one control after a backslash: either a word of letters with an optional signed
    // number, or a single symbol.
    void ParseControl() {
        ++pos_; // the backslash
        if (pos_ >= in_.size())
            return;
        char c = in_[pos_];
        if (IsLetter(c)) {
            size_t start = pos_;
            while (pos_ < in_.size() && IsLetter(in_[pos_]))
                ++pos_;
            std::string_view word = in_.substr(start, pos_ - start);
            bool hasParam = false;
            bool negative = false;
            std::int64_t param = 0;
            // A '-' counts as a sign only when a digit follows it; otherwise it is left for the
            // next step.
            if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
                negative = true;
                ++pos_;
            }
            while (pos_ < in_.size() && IsDigit(in_[pos_])) {
                hasParam = true;
                if (param < 100000000000LL) // further digits cannot change a clamped value
                    param = param * 10 + (in_[pos_] - '0');
                ++pos_;
            }
            // A single space after a word is its delimiter and is consumed; any further spaces are
            // text.
            if (pos_ < in_.size() && in_[pos_] == ' ')
                ++pos_;
            // A huge number clamps first: \fs-99999999999 becomes INT32_MIN, which the \fs rule
            // then ignores as not positive.
            param = std::clamp<std::int64_t>(negative ? -param : param, INT32_MIN, INT32_MAX);
            Word(word, hasParam, static_cast<int>(param));
            return;
        }
        ++pos_;
        switch (c) {
        case '\'': {
            // Needs two hex digits: "\'e9" gives 0xE9, which FromCp1252 keeps as U+00E9.
            int value = pos_ + 2 <= in_.size() ? HexByte(in_.substr(pos_, 2)) : -1;
            if (value < 0)
                return; // a broken escape is dropped
            pos_ += 2;
            Character(FromCp1252(static_cast<unsigned char>(value)));
            return;
        }
        // \* makes the whole group ignorable: every later word and character in it is dropped,
        // even words this parser would otherwise read.
        case '*':
            cur_.dest = Destination::Skip;
            return;
        case '\\':
        case '{':
        case '}':
            Character(static_cast<char16_t>(c));
            return;
        case '~':
            Character(0x00A0);
            return;
        case '_':
            Character(0x2011);
            return;
        // A backslash before a line end counts as \par.
        case '\r':
        case '\n':
            Word("par", false, 0);
            return;
        default:
            return; // \- optional hyphen and unknown symbols
        }
    }

    void Word(std::string_view word, bool hasParam, int param) {
        if (word == "bin") {
            // Binary data is skipped as bytes, in any destination: it may hold braces.
            if (!hasParam || param < 0 || static_cast<size_t>(param) > in_.size() - pos_)
                throw ERtfError("Rich text holds binary data past its end");
            pos_ += static_cast<size_t>(param);
            return;
        }
        if (unicodePending_ > 0) {
            --unicodePending_;
            return;
        }
        if (cur_.dest == Destination::Skip)
            return;
        // A word with no number, or a non-zero one, switches on: \b and \b1 set bold, and \b0
        // clears it.
        bool on = !hasParam || param != 0;
        if (word == "fonttbl") {
            cur_.dest = Destination::FontTable;
        } else if (word == "colortbl") {
            cur_.dest = Destination::ColorTable;
            // A second colour table replaces the first.
            colors_.clear();
            color_ = {};
        } else if (IsSkippedDestination(word)) {
            cur_.dest = Destination::Skip;
        } else if (word == "deff" && hasParam) {
            defaultFont_ = param;
        } else if (word == "uc" && hasParam) {
            cur_.unicodeSkip = std::clamp(param, 0, 8);
        } else if (word == "u" && hasParam) {
            if (param >= -32768 && param <= 65535) // a signed or unsigned 16-bit unit
                Character(static_cast<char16_t>(param < 0 ? param + 65536 : param));
            unicodePending_ = cur_.unicodeSkip;
        } else if (cur_.dest == Destination::FontTable) {
            // Inside the font table only \fN matters: it starts a new entry and drops any
            // half-read name.
            if (word == "f" && hasParam) {
                fontEntry_ = param;
                fontName_.clear();
            }
        } else if (cur_.dest == Destination::ColorTable) {
            if (word == "red")
                color_.red = std::clamp(param, 0, 255), color_.set = true;
            else if (word == "green")
                color_.green = std::clamp(param, 0, 255), color_.set = true;
            else if (word == "blue")
                color_.blue = std::clamp(param, 0, 255), color_.set = true;
        } else {
            TextWord(word, hasParam, param, on);
        }
    }

    void TextWord(std::string_view word, bool hasParam, int param, bool on) {
        CharState& chr = cur_.chr;
        // Each of these ends the current paragraph with the alignment now in force, and counts one
        // against the budget.
        if (word == "par" || word == "page" || word == "sect") {
            paras_.back().align = cur_.align;
            paras_.emplace_back();
            ++used_;
        } else if (word == "pard") {
            // \pard resets only the alignment, the one paragraph property kept here.
            cur_.align = Qt::AlignLeft;
        } else if (word == "ql") {
            cur_.align = Qt::AlignLeft;
        } else if (word == "qc") {
            cur_.align = Qt::AlignHCenter;
        } else if (word == "qr") {
            cur_.align = Qt::AlignRight;
        } else if (word == "qj") {
            cur_.align = Qt::AlignJustify;
        } else if (word == "plain") {
            // Back to the default font (-1), 24 half-points, no style and colour 0.
            chr = CharState{};
        } else if (word == "b") {
            chr.bold = on;
        } else if (word == "i") {
            chr.italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulth") {
            chr.underline = on;
        } else if (word == "ulnone") {
            chr.underline = false;
        } else if (word == "f" && hasParam) {
            chr.font = param;
        } else if (word == "fs" && hasParam && param > 0) {
            // \fs0 and negative sizes are ignored; larger sizes stop at 3276 half-points, the same
            // bound the writer applies.
            chr.halfPoints = std::min(param, 3276);
        } else if (word == "cf" && hasParam && param >= 0) {
            chr.color = param;
        } else if (char16_t ch = SpecialCharacter(word)) {
            Character(ch);
        }
    }

    void Character(char16_t ch) {
        if (unicodePending_ > 0) {
            --unicodePending_;
            return;
        }
        switch (cur_.dest) {
        case Destination::Text: {
            Paragraph& para = paras_.back();
            para.align = cur_.align;
            // A run is appended only when the formatting changed, so \b0 followed by another \b0
            // stays one run.
            if (para.runs.empty() || !(para.runs.back().chr == cur_.chr))
                para.runs.push_back({QString(), cur_.chr});
            para.runs.back().text.append(QChar(ch));
            ++used_;
            break;
        }
        case Destination::FontTable:
            if (ch == u';')
                StoreFontName();
            else
                fontName_.append(QChar(ch));
            break;
        case Destination::ColorTable:
            if (ch == u';') {
                // An entry with no component, such as the usual empty first one, becomes an
                // invalid QColor, which ToCharFormat treats as automatic.
                colors_.push_back(color_.set ? QColor(color_.red, color_.green, color_.blue) : QColor());
                color_ = {};
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    // A name is stored only when it is non-empty after trimming and an \fN number was seen; a
    // later entry with the same number replaces it.
    void StoreFontName() {
        QString name = fontName_.trimmed();
        if (!name.isEmpty() && fontEntry_ >= 0)
            fonts_[fontEntry_] = name;
        fontName_.clear();
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    static int HexByte(std::string_view two) {
        int hi = HexDigit(two[0]), lo = HexDigit(two[1]);
        // If either character is not a hex digit, the result is -1.
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    }

    std::string_view in_;
    size_t pos_ = 0;
    int maxDepth_;
    std::vector<GroupState> stack_;
    GroupState cur_;
    int unicodePending_ = 0;
    std::vector<Paragraph> paras_;
    std::map<int, QString> fonts_;
    // -1 until the first \fN in the font table.
    int fontEntry_ = -1;
    QString fontName_;
    std::vector<QColor> colors_;
    struct {
        int red = 0, green = 0, blue = 0;
        bool set = false;
    } color_;
    // From \deffN; 0 when absent.
    int defaultFont_ = 0;
    std::int64_t budget_;
    // Counts text characters and paragraph breaks against budget_.
    std::int64_t used_ = 0;
};

// Builds a run's character format. A font of -1 resolves through \deff, and a font number missing
// from the table sets no family. Colour 0, an index beyond the table or an invalid entry sets no
// foreground. \fs21 becomes 10.5 pt.
QTextCharFormat ToCharFormat(const CharState& chr, const RtfParser& parser) {
    QTextCharFormat format;
    format.setFontWeight(chr.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chr.italic);
    format.setFontUnderline(chr.underline);
    format.setFontPointSize(chr.halfPoints / 2.0);
    auto font = parser.Fonts().find(chr.font < 0 ? parser.DefaultFont() : chr.font);
    if (font != parser.Fonts().end())
        format.setFontFamilies(QStringList{font->second});
    const auto& colors = parser.Colors();
    if (chr.color > 0 && static_cast<size_t>(chr.color) < colors.size() && colors[chr.color].isValid())
        format.setForeground(colors[chr.color]);
    return format;
}

// Inserts paragraphs at the cursor, at most `budget` characters (a paragraph break counts one).
// Text of one format, across paragraphs of one alignment, goes in with one call:
// the cursor's cost per call, not per character, rules a long document.
void InsertParagraphs(QTextCursor& cursor, const std::vector<Paragraph>& paras, const RtfParser* formats,
                      std::int64_t budget) {
    // Text gathered since the last insert, all of the format in pendingChr.
    QString pending;
    std::optional<CharState> pendingChr;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        // Paragraph breaks before any text take the cursor's format, as a new block does.
        if (formats && pendingChr)
            cursor.insertText(pending, ToCharFormat(*pendingChr, *formats));
        else
            cursor.insertText(pending);
        pending.clear();
    };
    std::optional<Qt::Alignment> align; // of the paragraph being written
    bool first = true;
    for (const Paragraph& para : paras) {
        // Each paragraph after the first costs one from the budget for its separator; when none is
        // left, the remaining paragraphs are dropped.
        if (!first) {
            if (budget <= 0)
                break;
            --budget;
            // A new paragraph takes the format of the one before.
            pending += QChar::ParagraphSeparator;
        }
        first = false;
        // The flush comes first because it writes the pending separator, moving the cursor into
        // the new block, so the alignment lands on that block and not the one before. Without
        // formats, the cursor's block alignment is left as it is.
        if (formats && align != para.align) {
            flush();
            QTextBlockFormat block = cursor.blockFormat();
            block.setAlignment(para.align);
            cursor.setBlockFormat(block);
            align = para.align;
        }
        for (const Run& run : para.runs) {
            if (budget <= 0)
                break;
            // With a budget of 3 and a run "Hello", "Hel" is kept, leaving 0, so later runs stop.
            QString text =
                run.text.left(static_cast<qsizetype>(std::min<std::int64_t>(budget, run.text.size())));
            budget -= text.size();
            // pendingChr is kept across a flush, so a separator added after a run stays with that
            // run's format.
            if (pendingChr && !(run.chr == *pendingChr))
                flush();
            pendingChr = run.chr;
            pending += text;
        }
    }
    flush();
}

// Text split at CR LF, LF or CR, at most `budget` characters (a break counts one).
std::vector<Paragraph> PlainParagraphs(std::string_view data, std::int64_t budget = INT64_MAX) {
    // Always holds at least one paragraph, each with exactly one run of default formatting.
    std::vector<Paragraph> paras(1);
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3); // a text file's byte-order mark is no text
    QString text = QStringFromBytes(data);
    QString line;
    std::int64_t used = 0;
    // A CR LF pair advances i twice but used once, so it costs one: "a\r\nb" gives paragraphs "a"
    // and "b" and uses 3. A trailing break leaves an empty last paragraph.
    for (qsizetype i = 0; i < text.size() && used < budget; ++i, ++used) {
        QChar ch = text[i];
        if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            paras.back().runs.push_back({line, {}});
            line.clear();
            paras.emplace_back();
        } else {
            line.append(ch);
        }
    }
    paras.back().runs.push_back({line, {}});
    return paras;
}

// ---- writing ----

void AppendEscaped(std::string& out, const QString& text, bool inFontTable = false) {
    // Escapes text for an RTF body or font table; braces and backslashes get a backslash, as the
    // reader expects.
    for (QChar qc : text) {
        char16_t ch = qc.unicode();
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch == kLineSeparator) {
            out += "\\line ";
        } else if (ch == kObjectReplacement || ch < 0x20 || (inFontTable && ch == u';')) {
            // embedded objects and control characters are not carried
        } else if (ch < 0x80) {
            // ASCII from 0x20 up goes out as it is.
            out += static_cast<char>(ch);
        } else {
            out += "\\u" + std::to_string(static_cast<std::int16_t>(ch)) + "?";
        }
    }
}

const char* AlignmentWord(Qt::Alignment align) {
    // Tested in this order, so a value with several horizontal flags gets the first match;
    // anything else is \ql.
    if (align & Qt::AlignHCenter)
        return "\\qc";
    if (align & Qt::AlignJustify)
        return "\\qj";
    if (align & (Qt::AlignRight | Qt::AlignTrailing))
        return "\\qr";
    return "\\ql";
}

// Returns the index of item in table, appending it at the end when absent; the search is linear.
template <class T> int IndexOf(std::vector<T>& table, const T& item) {
    auto it = std::find(table.begin(), table.end(), item);
    if (it != table.end())
        return static_cast<int>(it - table.begin());
    table.push_back(item);
    return static_cast<int>(table.size()) - 1;
}

// \deff0 makes entry 0 the default font. The colour table opens with an empty entry, so colour
// index 0 stays automatic and real entries start at 1.
std::string Header(const std::vector<QString>& fonts, const std::vector<QRgb>& colors) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    if (!fonts.empty()) {
        out += "{\\fonttbl";
        for (size_t i = 0; i < fonts.size(); ++i) {
            out += "{\\f" + std::to_string(i) + "\\fnil ";
            AppendEscaped(out, fonts[i], true);
            out += ";}";
        }
        out += "}";
    }
    if (!colors.empty()) {
        out += "{\\colortbl ;";
        for (QRgb c : colors)
            out += "\\red" + std::to_string(qRed(c)) + "\\green" + std::to_string(qGreen(c)) + "\\blue" +
                   std::to_string(qBlue(c)) + ";";
        out += "}";
    }
    return out + "\n";
}

} // namespace

bool IsRtf(std::string_view data) {
    // Data shorter than five bytes compares unequal.
    return data.substr(0, 5) == "{\\rtf";
}

void RtfInsert(QTextCursor& cursor, std::string_view data, const TRtfReadOptions& options) {
    std::int64_t budget = kMaxDocumentChars;
    if (options.MaxChars >= 0) {
        // The characters the document keeps once the selection is replaced; characterCount
        // includes the final paragraph mark, hence the 1. With MaxChars 10, a document "abcdef"
        // and "cd" selected, kept is 4 and the budget 6.
        std::int64_t kept =
            cursor.document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
        budget = std::clamp<std::int64_t>(options.MaxChars - kept, 0, kMaxDocumentChars);
    }
    // Options.Text forces plain reading even for data that starts with "{\rtf".
    const bool rtf = !options.Text && IsRtf(data);
    RtfParser parser(data, options.MaxDepth, budget);
    std::vector<Paragraph> plain;
    if (rtf)
        parser.Parse(); // throws before the document is touched
    else
        plain = PlainParagraphs(data, budget);

    // One edit block, so removing the selection and inserting undo as a single step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // For plain data, or when PlainText drops formatting, no parser is passed and the text takes
    // the cursor's format.
    InsertParagraphs(cursor, rtf ? parser.Paragraphs() : plain, rtf && !options.PlainText ? &parser : nullptr,
                     budget);
    cursor.endEditBlock();
}

// The body is built first because it fills the font and colour tables that Header then writes
// ahead of it.
std::string RtfFromDocument(const QTextDocument& document) {
    QFont defaultFont = document.defaultFont();
    // The document's default family is font 0, which \deff0 in the header names as the default.
    std::vector<QString> fonts{defaultFont.family()};
    std::vector<QRgb> colors;
    // pointSizeF is not positive when the font has a pixel size; 12 pt is used then.
    qreal defaultPoints = defaultFont.pointSizeF() > 0 ? defaultFont.pointSizeF() : 12;

    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Each block becomes one paragraph; \pard clears the alignment before the block's own word
        // is given.
        body += "\\pard";
        body += AlignmentWord(block.blockFormat().alignment());
        body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Each fragment goes in its own group, so its properties end at its '}' and need no
            // resetting.
            QTextCharFormat format = fragment.charFormat();
            QStringList families = format.fontFamilies().toStringList();
            int font =
                families.isEmpty() || families.first().isEmpty() ? 0 : IndexOf(fonts, families.first());
            qreal points =
                format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : defaultPoints;
            // Clamped as a float first: a size set by code may be anything, NaN included.
            long double half = std::isfinite(points) ? RoundHalfEvenFloat(points * 2.0L) : kDefaultHalfPoints;
            // Points are doubled into half-points, so 10.5 pt gives \fs21, and the result ends
            // between 2 and 3276.
            int halfPoints = static_cast<int>(std::clamp<long double>(half, 2, 3276));
            body += "{\\f" + std::to_string(font) + "\\fs" + std::to_string(halfPoints);
            // Colour indices are shifted by one past the empty automatic entry; a NoBrush
            // foreground writes no \cf and reads back as automatic.
            if (format.foreground().style() != Qt::NoBrush)
                body += "\\cf" + std::to_string(IndexOf(colors, format.foreground().color().rgb()) + 1);
            // Weights above Bold are also written as plain \b.
            if (format.fontWeight() >= QFont::Bold)
                body += "\\b";
            if (format.fontItalic())
                body += "\\i";
            if (format.fontUnderline())
                body += "\\ul";
            body += ' ';
            AppendEscaped(body, fragment.text());
            body += '}';
        }
        // Every block, the last included, ends with \par; the reader drops the empty paragraph
        // this opens at the end.
        body += "\\par\n";
    }
    return Header(fonts, colors) + body + "}";
}

std::string RtfFromPlainText(std::string_view text) {
    std::string body;
    // Each line becomes a left-aligned paragraph, with no font or colour tables.
    for (const Paragraph& para : PlainParagraphs(text)) {
        body += "\\pard\\ql ";
        for (const Run& run : para.runs)
            AppendEscaped(body, run.text);
        body += "\\par\n";
    }
    return Header({}, {}) + body + "}";
}

} // namespace platform
