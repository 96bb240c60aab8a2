#include "Utils/KtUpdater.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtConfigDir.h"
#include "Utils/KtSystem.h"
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"
#include "platform/core/Streams.h"

#include <exception>

std::string KT_UbuRedirectFolder() {
    // Without a data folder the token would turn into a path at the root.
    if (KT_GetSpecialFolderPath(CSIDL_COMMON_APPDATA, "").empty() &&
        KT_GetSpecialFolderPath(CSIDL_PERSONAL, "").empty())
        return "";
    std::string folder = "%COMMONAPPDATA%/Quorvane/ZoZododoz/";
    KT_LaunchFileReplaceEnvVars(folder);
    return folder + "RedirectFiles/";
}

bool KT_UbuWriteRedirectFile(std::string programName, std::string programFolder) {
    const std::string folder = KT_UbuRedirectFolder();
    KT_StripTrailingSlash(programFolder);
    if (folder.empty() || programName.find('/') != std::string::npos) {
        if (KtDebug::IsEnabled())
            debugout() << "KT_UbuWriteRedirectFile: no redirect folder for " << programName;
        return false;
    }
    if (!KT_CreateDirectoryPath(folder))
        return false;
    const std::string path = folder + programName + ".ubupdateredirect";
    try {
        platform::WriteFileAtomic(path, programFolder);
    } catch (const std::exception& error) {
        if (KtDebug::IsEnabled())
            debugout() << "KT_UbuWriteRedirectFile could not write " << path << ": " << error.what();
        return false;
    }
    return true;
}
