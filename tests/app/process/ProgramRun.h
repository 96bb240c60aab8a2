#pragma once
// The built program run as a person would start it: its own installation
// folder (the program and its default data files), a fresh home folder, no
// display, and no default printer (testsupport::NoDefaultPrinter): what it
// prints to the default printer goes to "Print to PDF", whatever the
// machine's default is, unless a test names a default of its own. Each
// installation is private, so the log beside the program and the settings
// never mix between tests.

#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace processtest {

namespace fs = std::filesystem;

struct TRun {
    bool Finished = false; // false: it did not end (testsupport::ToolGuardMs), and was killed
    int ExitCode = -1;
    std::string Stdout, Stderr;
};

// A run as a failure message shows it.
inline std::string Shown(const TRun& run) {
    return "exit code " + std::to_string(run.ExitCode) + (run.Finished ? "" : " (killed: it did not end)") +
           "\nstandard error:\n" + run.Stderr;
}

inline QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TInstallation {
public:
    TInstallation() {
        const fs::path built = TESSALY_PROGRAM;
        fs::create_directories(Bin());
        fs::create_directories(Home());
        std::error_code linked;
        fs::create_hard_link(built, Bin() / "tessaly", linked);
        if (linked)
            fs::copy_file(built, Bin() / "tessaly");
        for (const char* name : {"Tessaly.ini", "CardStockTemplates", "Projects"})
            if (fs::exists(built.parent_path() / name))
                fs::copy(built.parent_path() / name, Bin() / name, fs::copy_options::recursive);
    }

    fs::path Bin() const { return dir_ / "bin"; }
    fs::path Home() const { return dir_ / "home"; }
    fs::path ConfigFolder() const { return Home() / "Documents" / "Quorvane" / "Tessaly"; }
    fs::path SettingsFile() const { return ConfigFolder() / "Tessaly.ini"; }
    fs::path Log() const { return Bin() / "debugout.txt"; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // Runs the program with these arguments; environment gives extra variables.
    // A run still going after `seconds` is killed: a guard against a hang, so
    // no tighter than CTest's own limit.
    TRun Run(const QStringList& arguments, const std::map<std::string, std::string>& environment = {},
             int seconds = testsupport::ToolGuardMs / 1000) const {
        return RunCommand(QString::fromStdString((Bin() / "tessaly").string()), arguments, environment,
                          seconds);
    }

    // Runs another command (one that starts the program in its own way) as the program is run.
    TRun RunCommand(const QString& command, const QStringList& arguments,
                    const std::map<std::string, std::string>& environment = {},
                    int seconds = testsupport::ToolGuardMs / 1000) const {
        QProcess process;
        Start(process, command, arguments, environment);
        TRun run;
        run.Finished =
            process.waitForStarted(testsupport::ToolGuardMs) && process.waitForFinished(seconds * 1000);
        if (!run.Finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Stdout = process.readAllStandardOutput().toStdString();
        run.Stderr = process.readAllStandardError().toStdString();
        return run;
    }

    // Starts a command as the program is run, without waiting for it. LPDEST
    // and PRINTER in environment name a default printer for it.
    void Start(QProcess& process, const QString& command, const QStringList& arguments,
               const std::map<std::string, std::string>& environment = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR", "TESSALY_PDF_DIR"})
            env.remove(name);
        env.insert("HOME", QString::fromStdString(Home().string()));
        for (const char* name : {"LPDEST", "PRINTER"})
            env.insert(name, testsupport::NoDefaultPrinter);
        for (const auto& [name, value] : environment)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.start(command, arguments);
    }

private:
    testsupport::TempDir temp_;
    fs::path dir_ = temp_.Path();
};

} // namespace processtest
