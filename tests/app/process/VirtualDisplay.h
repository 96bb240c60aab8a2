#pragma once
// A virtual display of its own for a run of the program with a display: the
// display server picks a free display and says which (no display number is
// guessed, so runs side by side never meet, and no file of its own is made in a
// temporary folder that may hold spaces). Its one screen is 1280 x 1024.

#include "tests/support/TestSupport.h"

#include <QProcess>

#include <map>
#include <string>

namespace processtest {

class TVirtualDisplay {
public:
    TVirtualDisplay() {
        server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!server_.waitForStarted(testsupport::ToolGuardMs))
            return;
        // The guard ends a server that never says its display, not a measure.
        while (!server_.canReadLine() && server_.waitForReadyRead(testsupport::ToolGuardMs)) {
        }
        const std::string line = server_.readLine().trimmed().toStdString();
        if (!line.empty())
            name_ = ":" + line;
    }
    ~TVirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(10000))
            server_.kill();
        server_.waitForFinished(10000);
    }
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // ":N", or "" when the server did not start.
    const std::string& Name() const { return name_; }
    // What a run of the program needs to have its window on this display.
    std::map<std::string, std::string> Environment() const {
        return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}};
    }

private:
    QProcess server_;
    std::string name_;
};

} // namespace processtest
