/*
 * Converts between byte strings and QString so that bytes that are not valid UTF-8 survive a round
 * trip, and maps a path as Qt shows it back to the file system's real bytes. QStringFromBytes
 * walks the bytes with ValidSequenceLength, turning each valid sequence into one or two UTF-16
 * units and each other byte into an escape unit. BytesFromQString reverses this, writing ordinary
 * units with AppendUtf8. FileNameFromQt tries the path as written first, and only then resolves
 * components through a directory listing compared with QFile::decodeName.
 */
#include "platform/gui/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace platform {

namespace {

// Escaped bytes map to DC80..DCFF, which are low surrogates; decoding valid UTF-8 never yields one
// alone, because ValidSequenceLength rejects D800..DFFF, so the escapes cannot be confused with
// real text.
constexpr char16_t EscapeBase = 0xDC00; // an escaped byte b is EscapeBase + b, b >= 0x80

// Length of the valid UTF-8 sequence at the start of s, 0 when it is not one
// (a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t ValidSequenceLength(std::string_view s, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid, and its lead byte gets escaped.
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC, which passes the 0x800 minimum and
        // so has length 3.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, which is below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

QString QStringFromBytes(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t code = 0;
        std::size_t length = ValidSequenceLength(bytes, code);
        // Only the first byte is escaped and decoding resumes at the next byte, so "\xFF" followed
        // by "A" gives U+DCFF then 'A'.
        if (length == 0) {
            text += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[0])));
            length = 1;
        } else if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(static_cast<char16_t>(code));
        }
        bytes.remove_prefix(length);
    }
    return text;
}

std::string BytesFromQString(QStringView text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A valid surrogate pair is checked first, so a low surrogate that completes a pair is
        // never read as an escaped byte.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            out += static_cast<char>(unit - EscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            const QByteArray asQt = text.mid(i, 1).toUtf8(); // any other lone surrogate: as Qt writes it
            out.append(asQt.constData(), static_cast<std::size_t>(asQt.size()));
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string LocalFileBytes(const QUrl& url) {
    // The fully encoded path is percent-encoded ASCII, so toLatin1 loses nothing, and
    // percent-decoding yields the raw bytes without Qt's UTF-8 decoding.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    std::string bytes(path.constData(), static_cast<std::size_t>(path.size()));
    const QString host = url.host(QUrl::FullyEncoded);
    // The host is compared without regard to case; "localhost" or no host leaves the plain path.
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        bytes = "//" + host.toStdString() + bytes; // as Qt names a file on another host
    return bytes;
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// The one name in folder that Qt shows as shown, or nothing.
std::optional<std::string> NameShownAs(const std::string& folder, const QString& shown) {
    // An empty folder stands for a relative path's first component, so the current directory is
    // listed; the unique_ptr closes the directory on every return.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // Each raw name is decoded as Qt would show it and compared with the shown text.
        if (QFile::decodeName(name) != shown)
            continue;
        if (found)
            return std::nullopt; // two names look alike: no guessing
        found = name.toStdString();
    }
    return found;
}

} // namespace

std::string FileNameFromQt(const QString& path) {
    const std::string written = BytesFromQString(path);
    // A path that exists as written, and an empty path, are returned unchanged without listing any
    // folder.
    if (path.isEmpty() || Exists(written))
        return written;
    // A leading slash is kept; SkipEmptyParts merges repeated slashes, so "/a//b" is rebuilt as
    // "/a/b".
    std::string result = path.startsWith(u'/') ? "/" : "";
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::string part = BytesFromQString(parts[i]);
        // A component is looked up only when the prefix built so far plus that component does not
        // exist; the prefix already ends in a slash, so it serves as the folder.
        if (!Exists(result + part))
            if (std::optional<std::string> real = NameShownAs(result, parts[i]))
                part = *real;
        result += part;
        // A trailing slash is written only if the given path ended with one.
        if (i + 1 < parts.size() || path.endsWith(u'/'))
            result += '/';
    }
    return result;
}

} // namespace platform
