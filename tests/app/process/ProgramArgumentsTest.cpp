// The built program told something it does not understand: it goes on as
// before (the same exit codes), but names on standard error and in its log
// every argument it did not use and every option whose value is missing.
#include "tests/app/process/ProgramCards.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace processtest;
using testsupport::ReadFile;

TEST(ProgramArguments, WhatWasNotUsedIsNamedAndTheExitCodeStays) {
    struct Case {
        QStringList arguments;
        int exitCode;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        // The misspelt "-print" prints nothing, and nothing failed.
        {{"-project", "", "-prnt", "-exit"},
         0,
         {"Tessaly: the argument \"-prnt\" is not an option and was not used."}},
        // Nothing to print without a project: that failure, as before.
        {{"-print", "-exit", "-project"},
         3,
         {"Tessaly: \"-project\" needs a project file after it; it was not used."}},
        {{"--count", "2", "-exit", "-count"},
         0,
         {"Tessaly: the argument \"--count\" is not an option and was not used.",
          "Tessaly: the argument \"2\" is not an option and was not used.",
          "Tessaly: \"-count\" needs a number after it; it was not used."}},
    };
    for (Case c : cases) {
        // Each run starts afresh: the settings a run leaves would feed the next.
        TInstallation installation;
        const QString project =
            QString::fromStdString(WriteDeckProject(installation, "Print to PDF").string());
        c.arguments.replaceInStrings(QRegularExpression("^$"), project);
        const std::string line = c.arguments.join(' ').toStdString();
        const TRun run = installation.Run(c.arguments);
        ASSERT_TRUE(run.Finished) << line;
        EXPECT_EQ(run.ExitCode, c.exitCode) << line << "\n" << run.Stderr;
        const std::string log = ReadFile(installation.Log());
        for (const std::string& text : c.named) {
            EXPECT_NE(run.Stderr.find(text + "\n"), std::string::npos) << line << "\n" << run.Stderr;
            EXPECT_NE(log.find(text.substr(std::string("Tessaly: ").size())), std::string::npos) << line;
        }
    }
    // A run with nothing to say says none of it.
    TInstallation installation;
    const QString project = QString::fromStdString(WriteDeckProject(installation, "Print to PDF").string());
    const TRun clean = installation.Run({"-project", project, "-count", "2", "-exit"});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Stderr;
    EXPECT_EQ(clean.Stderr.find("was not used"), std::string::npos) << clean.Stderr;
}
