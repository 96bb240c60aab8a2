// projects_menu: how start-up and exit grow with the number of saved projects.
// Every project is a menu item owned by the main window, so each one made or
// freed is told to all the window's components. Measured twice: the component
// core alone, and the real window starting up on a Projects folder of that many
// files, rebuilding its menu and being freed.
//
// projects_menu [--projects N]   (default 10,000)

#include "DebugLibrary/KtDebug.h"
#include "app/XCM_MainFormUnit.h"
#include "platform/core/Classes.h"

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::TComponent;
using platform::TOperation;

constexpr double kTargetSeconds = 2.0;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A control of the window: it hears every component its owner gains or loses
// and looks whether it is one it points to, as the window's linked controls do.
class TListeningControl : public TComponent {
public:
    using TComponent::TComponent;
    TComponent* linked = nullptr;
    long heard = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        ++heard;
        if (operation == TOperation::opRemove && component == linked)
            linked = nullptr;
    }
};

// The core alone: a window's worth of controls, then `count` items made and
// freed last first (a rebuilt menu), made again and freed with their owner
// (exit), and `count` components asking one to tell them when it goes.
void CoreFigures(int count) {
    constexpr int kControls = 200;
    auto* form = new TComponent;
    for (int i = 0; i < kControls; ++i)
        new TListeningControl(form);
    std::vector<TComponent*> items;
    items.reserve(static_cast<size_t>(count));
    const auto makeItems = [&] {
        for (int i = 0; i < count; ++i)
            items.push_back(new TComponent(form));
    };
    const double made = Seconds(makeItems);
    const double freed = Seconds([&] {
        while (!items.empty()) {
            delete items.back();
            items.pop_back();
        }
    });
    makeItems();
    items.clear();
    const double exit = Seconds([&] { delete form; });

    auto* target = new TComponent;
    std::vector<TListeningControl*> listeners;
    const double linked = Seconds([&] {
        for (int i = 0; i < count; ++i) {
            listeners.push_back(new TListeningControl);
            listeners.back()->linked = target;
            target->FreeNotification(listeners.back());
        }
    });
    const double unlinked = Seconds([&] {
        // Half of them go first, from the middle out: each unlinks itself.
        for (size_t i = listeners.size() / 4; i < listeners.size() * 3 / 4; ++i) {
            delete listeners[i];
            listeners[i] = nullptr;
        }
    });
    const double told = Seconds([&] { delete target; });
    long stillLinked = 0;
    for (TListeningControl* listener : listeners) {
        if (listener) {
            stillLinked += listener->linked != nullptr;
            delete listener;
        }
    }
    std::printf("core, %d components beside %d controls that hear every change:\n", count, kControls);
    std::printf("  made                       %8.3f s\n", made);
    std::printf("  freed last first           %8.3f s\n", freed);
    std::printf("  freed with their owner     %8.3f s\n", exit);
    std::printf("  %d free notifications: linked %.3f s, half unlinked %.3f s, the rest told %.3f s%s\n",
                count, linked, unlinked, told, stillLinked ? "  (SOME NOT TOLD)" : "");
}

// A configuration folder whose Projects folder holds `count` project files.
fs::path MakeConfigFolder(const fs::path& root, int count) {
    const fs::path config = root / "config";
    fs::create_directories(config / "Projects");
    fs::create_directories(config / "CardStockTemplates");
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Project %05d.ini", i);
        std::ofstream(config / "Projects" / name) << "[Project]\n";
    }
    return config;
}

// The window: made, started on `count` projects, its menu rebuilt, freed.
// False when the menu did not hold every project.
bool WindowFigures(int count, const fs::path& root) {
    // Nothing of the bench's own home is read or written.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    fs::create_directories(root / "home/Documents");
    const fs::path config = MakeConfigFolder(root, count);

    platform::TComponent owner;
    TXCM_MainForm* form = nullptr;
    const double made = Seconds([&] { form = new TXCM_MainForm(&owner); });
    const double started = Seconds([&] { form->StartUp(config.string() + "/"); });
    const int listed = form->ItemRecentProjects->Count();
    const double rebuilt = Seconds([&] { form->RebuildProjectsMenu(); });
    const double exit = Seconds([&] { delete form; });

    std::printf("the main window with %d saved projects (its Projects menu holds %d items):\n", count,
                listed);
    std::printf("  window made                %8.3f s\n", made);
    std::printf("  start-up                   %8.3f s\n", started);
    std::printf("  projects menu rebuilt      %8.3f s\n", rebuilt);
    std::printf("  exit (window freed)        %8.3f s\n", exit);
    std::printf("  start-up and exit          %8.3f s   target under %.0f s: %s\n", started + exit,
                kTargetSeconds, started + exit < kTargetSeconds ? "met" : "MISSED");
    return listed >= count;
}

int Usage() {
    std::fprintf(stderr, "usage: projects_menu [--projects N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int count = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--projects" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (count <= 0)
        return Usage();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::string pattern = (fs::temp_directory_path() / "tessaly-projects-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("projects_menu: no temporary folder");
        return 1;
    }
    // The log as the program keeps it, in a file, here in the temporary folder.
    const std::string logOption = "-dbo text;" + pattern + "/debugout.txt";
    KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", logOption.c_str(), "");

    CoreFigures(count);
    bool complete = false;
    try {
        complete = WindowFigures(count, pattern);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "projects_menu: the window could not run: %s\n", error.what());
    }
    std::error_code ignored;
    KtDebug::RemoveAllOutputs();
    fs::remove_all(pattern, ignored);
    if (!complete)
        std::fprintf(stderr, "projects_menu: the menu does not list every project\n");
    return complete ? 0 : 1;
}
