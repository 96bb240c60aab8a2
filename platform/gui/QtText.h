#pragma once
// Our text (bytes in std::string, UTF-8 by convention) to and from QString
// without losing bytes. File names on Linux are any bytes but '/' and NUL, so a
// name that is not valid UTF-8 must survive a trip through a widget. A byte
// that is not part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC80 + byte, and such a surrogate becomes the byte again; valid UTF-8
// converts as Qt converts it.

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

namespace platform {

QString QStringFromBytes(std::string_view bytes);
std::string BytesFromQString(QStringView text);

// The bytes of a local file named by a file: URL (a dropped file). The path is
// percent-decoded to bytes, so a name that is not UTF-8 arrives whole.
std::string LocalFileBytes(const QUrl& url);

// A path as Qt's file dialogs give it: Qt decodes the file system's names
// lossily (a byte that is not UTF-8 becomes U+FFFD). Each part of the path
// that does not exist as written is looked up among the names in its folder
// that Qt would show the same way; a single match gives the real bytes, else
// the part stays as written (a new file being saved, or two names alike).
std::string FileNameFromQt(const QString& path);

} // namespace platform
