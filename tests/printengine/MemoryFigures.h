#pragma once
// The memory and time figures of this process that the tests bound and the
// benches print.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Heap memory handed out and not given back, in bytes.
inline double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// A line of /proc/self/status ("VmRSS:" resident now, "VmHWM:" its peak), in bytes.
inline double StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) * 1024;
    return 0;
}

// Starts the peak resident memory ("VmHWM") afresh; where the system does not
// allow it, the peak is still never lower than the real one.
inline void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs measure in a child process of its own, so that one run's peak memory
// does not hide the next one's. True when it returned 0.
inline bool InChildProcess(const std::function<int()>& measure) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int code = measure();
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testsupport
