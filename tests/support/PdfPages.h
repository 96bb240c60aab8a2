#pragma once
// PDF pages as pictures, through poppler's command-line tools.

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport {

// A tool's standard output; empty when it cannot run or takes over a minute.
inline std::string RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return "";
    return process.readAllStandardOutput().toStdString();
}

// Page `page` (from 1) of a PDF rendered at ppi; a null image when pdftoppm is
// missing or fails. `options` go to pdftoppm as they are ("-gray", a crop ...).
inline QImage RenderPdfPage(const std::filesystem::path& pdf, int page, int ppi,
                            const QStringList& options = {}) {
    static std::atomic<int> serial{0};
    const auto prefix = std::filesystem::temp_directory_path() /
                        ("tessaly-render-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    const QString number = QString::number(page);
    QStringList arguments{"-r", QString::number(ppi), "-f", number, "-l", number, "-png", "-singlefile"};
    arguments << options << QString::fromStdString(pdf.string()) << QString::fromStdString(prefix.string());
    RunTool("pdftoppm", arguments);
    const std::string png = prefix.string() + ".png";
    QImage image(QString::fromStdString(png));
    std::error_code ignored;
    std::filesystem::remove(png, ignored);
    return image;
}

} // namespace testsupport
