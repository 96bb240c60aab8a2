#pragma once
// Process-wide constants of the print layout engine and its version text.

#include "platform/core/Classes.h"

#include <array>
#include <string>

namespace printengine {

// The engine's version, reported by every component as "<class> v2.96.6".
constexpr long double PzVersion = 2.96L;
constexpr const char* PzVersionBuild = "6";

// Patterns for the {DATE} and {TIME} tokens of captions; the preview replaces them.
extern std::string GlobalDateTokenFormat;
extern std::string GlobalTimeTokenFormat;

// Pixels per inch at which the font mapper lays out text; set by the font mapper.
extern int CALC_PPI;

// The preview's zoom steps in percent.
constexpr std::array<int, 15> PZ_VARIABLE_ZOOM = {7,   10,  14,  20,  30,  45,  60, 80,
                                                  120, 170, 250, 350, 500, 650, 800};

// The class name of sender, " v", the version as "0.00#", ".", the build.
std::string GetStrVersion(const platform::TObject& sender);

// The version and the published About text of a component class Self
// (class Self : public Base, public TPzVersionInfo<Self>). Writing About does nothing.
template <class Self> class TPzVersionInfo {
public:
    virtual ~TPzVersionInfo() = default;
    virtual long double GetVersion() const { return PzVersion; }
    std::string GetAbout() const { return GetStrVersion(static_cast<const Self&>(*this)); }
    void SetAbout(const std::string&) {}
};

} // namespace printengine
