#pragma once
// Puts a state back when a scope ends, also when an exception passes.

namespace app {

// Sets a flag for the scope and restores what it was.
class TFlagGuard {
public:
    TFlagGuard(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~TFlagGuard() { flag_ = old_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace app
