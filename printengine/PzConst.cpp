#include "printengine/PzConst.h"

#include "platform/core/SysUtils.h"

namespace printengine {

std::string GlobalDateTokenFormat = "dd/mm/yyyy";
std::string GlobalTimeTokenFormat = "hh/mm";
int CALC_PPI = 7200;

namespace {

// "0.00#": two decimals at least, a third only when it is not zero.
std::string FormatVersionNumber(long double value) {
    std::string text = platform::FormatFloatFixed(value, 3);
    if (text.back() == '0')
        text.pop_back();
    return text;
}

} // namespace

std::string GetStrVersion(const platform::TObject& sender) {
    return sender.ClassName() + " v" + FormatVersionNumber(PzVersion) + "." + PzVersionBuild;
}

} // namespace printengine
