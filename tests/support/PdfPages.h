#pragma once
// PDF pages as pictures, through poppler's command-line tools. A tool that is
// on PATH but fails, or prints nothing, fails the test with what it said: an
// empty result is also what a broken PDF gives, so it must not pass for a
// missing tool.

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace testsupport {

// Empty when the program is on PATH; otherwise why a test that needs it skips.
inline std::string ToolMissing(const QString& program) {
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return "";
    return program.toStdString() + " is not installed (not found on PATH)";
}

// A tool's standard output. A tool that cannot run, hangs (ToolGuardMs), ends
// with an error or prints nothing adds a failure to the running test, with its
// error output, and gives "".
inline std::string RunTool(const QString& program, const QStringList& arguments) {
    const std::string command = (program + " " + arguments.join(' ')).toStdString();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(ToolGuardMs)) {
        ADD_FAILURE() << command << ": " << process.errorString().toStdString();
        return "";
    }
    if (!process.waitForFinished(ToolGuardMs)) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << command << ": still running after " << ToolGuardMs / 1000 << " s";
        return "";
    }
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << command << " failed (exit code " << process.exitCode() << "):\n" << err;
        return "";
    }
    if (out.empty())
        ADD_FAILURE() << command << " printed nothing:\n" << err;
    return out;
}

// Page `page` (from 1) of a PDF rendered at ppi; a null image, and a failure of
// the running test, when pdftoppm fails. `options` go to pdftoppm as they are
// ("-gray", a crop ...). The page comes as a plain pixel map: compressing a
// PNG would take most of the work, for the same pixels.
inline QImage RenderPdfPage(const std::filesystem::path& pdf, int page, int ppi,
                            const QStringList& options = {}) {
    static std::atomic<int> serial{0};
    const auto prefix = std::filesystem::temp_directory_path() /
                        ("tessaly-render-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    const QString number = QString::number(page);
    QStringList arguments{"-r", QString::number(ppi), "-f", number, "-l", number, "-singlefile"};
    arguments << options << QString::fromStdString(pdf.string()) << QString::fromStdString(prefix.string());
    const std::string command = ("pdftoppm " + arguments.join(' ')).toStdString();
    QProcess process;
    process.start("pdftoppm", arguments);
    const bool finished = process.waitForStarted(ToolGuardMs) && process.waitForFinished(ToolGuardMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Grey pages are written as .pgm, black and white ones as .pbm, others as .ppm.
    const std::string file = prefix.string() + (options.contains("-gray")   ? ".pgm"
                                                : options.contains("-mono") ? ".pbm"
                                                                            : ".ppm");
    QImage image(QString::fromStdString(file));
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (!finished)
        ADD_FAILURE() << command << ": " << process.errorString().toStdString();
    else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || image.isNull())
        ADD_FAILURE() << command << " failed (exit code " << process.exitCode() << "):\n"
                      << process.readAllStandardError().toStdString();
    else
        return image;
    return QImage();
}

} // namespace testsupport
