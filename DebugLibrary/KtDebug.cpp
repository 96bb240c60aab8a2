/*
 * Holds the log's process-wide state behind an atomic pointer and a never-freed recursive mutex,
 * creates it on first use, and destroys it when the last per-unit insurer goes or on ResetLibrary.
 * A message starts as a KtDebug record, built directly or by the KtDebugs stream builder, and goes
 * through one of the Print entry points into FormatAndDispatch. That function counts errors
 * against the current block, applies the level and errors-only filter, formats the text and hands
 * it to every output. If no output exists at dispatch time, default outputs are made from option
 * texts first. Clock, local time and console access go through a replaceable environment whose
 * empty members fall back to the standard library.
 */
#include "DebugLibrary/KtDebug.h"

#include "DebugLibrary/KtDebugLibraryState.h"
#include "DebugLibrary/KtDebugText.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the numeric value of KtMessageKind, so the order must match the enum: 19 entries for
// values 0 to 18.
constexpr std::array<const char*, 19> KindNames = {
    "Message",    "Warning",     "Error",      "Alarm",        "Note",         "Test",      "Custom",
    "AssertPass", "AssertFail",  "Exception",  "TestPass",     "TestFail",     "BlockInfo", "BlockStart",
    "BlockEnd",   "BlockEndErr", "BlockError", "InternalInfo", "InternalError"};

// Null until the first KtDebugState call and again after DestroyState; read without the lock on
// the fast path, written only under the mutex.
std::atomic<KtDebugLibraryState*> g_state{nullptr};
// Count of live KtDebugSingletonInsurer objects, changed only under the mutex; when it drops to
// zero the state is destroyed.
int g_insurers = 0;
// Set when the last static user of the log has gone: later messages (from a
// static destructor elsewhere) are dropped instead of opening new outputs.
bool g_processEnding = false;

// Allocated once and never deleted, so the environment stays usable from static destructors that
// run after this file's own statics are gone.
KtDebugEnvironment& EnvironmentSlot() {
    static auto* environment = new KtDebugEnvironment();
    return *environment;
}

// Fixed at the first use of the log, which is at the latest the first static
// constructor of a file that includes the log's header.
std::chrono::steady_clock::time_point ProcessStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

// Takes the recursive mutex, so it can be called from ResetLibrary or the insurer destructor,
// which already hold it.
void DestroyState() {
    std::lock_guard lock(KtDebugMutex());
    // Reachable until its destructor has run: the finish messages of open
    // blocks and the footers still go through it.
    delete g_state.load();
    // Cleared only after deletion completes, so during teardown KtDebugState still returns the
    // dying state instead of building a new one.
    g_state.store(nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Process-wide state

std::recursive_mutex& KtDebugMutex() {
    // Never deleted, so the mutex outlives every static destructor that may still log.
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

KtDebugLibraryState& KtDebugState() {
    // Double-checked creation: the acquire load skips the mutex once the state exists, and the
    // second load under the lock stops two threads from both creating a state.
    KtDebugLibraryState* state = g_state.load(std::memory_order_acquire);
    if (state)
        return *state;
    std::lock_guard lock(KtDebugMutex());
    state = g_state.load(std::memory_order_acquire);
    if (!state) {
        state = new KtDebugLibraryState();
        g_state.store(state, std::memory_order_release);
    }
    return *state;
}

KtDebugLibraryState::KtDebugLibraryState() {
    // Called first so the start time is fixed no later than the state's creation, and
    // KtEnvSecondsSinceStart counts from there at the latest.
    ProcessStart();
    // The run id is the environment's clock in seconds, so a test environment with a fixed Now
    // gets a fixed id.
    runId = static_cast<long>(KtEnvNow());
    // Built-in styles that CreateOutput searches by name; RegisterStyle appends further ones after
    // these.
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_Compiler>());
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_Csv>());
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_Html>());
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_Ktd>());
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_PlainText>());
    styles.push_back(std::make_unique<KtDebugRegisteredOutputFormatter_Xml>());
}

KtDebugLibraryState::~KtDebugLibraryState() {
    // Still reachable through g_state while it tears down: finish messages of
    // open blocks and the footers go to the outputs as usual.
    KtDebug::UnwindAllBlocks();
    // Blocks are unwound while outputs still exist so their finish messages are written; tests are
    // freed before outputs are ended and removed, and styles go last.
    tests.clear();
    KtDebug::RemoveAllOutputs();
    styles.clear();
}

KtDebugSingletonInsurer::KtDebugSingletonInsurer() {
    std::lock_guard lock(KtDebugMutex());
    ++g_insurers;
    // Creates the state if this is the first user, so a unit's static constructors find it ready.
    KtDebugState();
}

KtDebugSingletonInsurer::~KtDebugSingletonInsurer() {
    std::lock_guard lock(KtDebugMutex());
    // The last insurer destroys the state with g_processEnding still false, so footers go out;
    // setting it afterwards makes messages from later static destructors be dropped in
    // DispatchToOutputs instead of creating default outputs in a freshly made state.
    if (--g_insurers == 0) {
        DestroyState();
        g_processEnding = true;
    }
}

void KtDebug::ResetLibrary(const KtDebugEnvironment& environment) {
    std::lock_guard lock(KtDebugMutex());
    // The old state is destroyed before the environment is swapped, so its finish and footer
    // messages use the old environment; the fresh state then takes its run id and clocks from the
    // new one.
    DestroyState();
    EnvironmentSlot() = environment;
    KtDebugState();
}

// ---------------------------------------------------------------------------
// Environment

void KtDebug::SetEnvironment(const KtDebugEnvironment& environment) {
    std::lock_guard lock(KtDebugMutex());
    EnvironmentSlot() = environment;
}

const KtDebugEnvironment& KtDebug::Environment() {
    return EnvironmentSlot();
}

std::time_t KtEnvNow() {
    const auto& env = EnvironmentSlot();
    // An empty Now falls back to the system clock; the other KtEnv functions follow the same
    // pattern.
    return env.Now ? env.Now() : std::time(nullptr);
}

std::tm KtEnvLocalTime(std::time_t time) {
    const auto& env = EnvironmentSlot();
    if (env.LocalTime)
        return env.LocalTime(time);
    std::tm result{};
    // localtime_r is the POSIX reentrant form, so concurrent callers do not share a static tm.
    localtime_r(&time, &result);
    return result;
}

double KtEnvSecondsSinceStart() {
    const auto& env = EnvironmentSlot();
    if (env.SecondsSinceStart)
        return env.SecondsSinceStart();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ProcessStart()).count();
}

void KtEnvConsoleWrite(KtConsole console, std::string_view text) {
    const auto& env = EnvironmentSlot();
    if (env.ConsoleWrite) {
        env.ConsoleWrite(console, text);
        return;
    }
    // Flushed after every write so the text is visible at once rather than waiting in the stdio
    // buffer.
    std::FILE* stream = console == KtConsole::Stdout ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// ---------------------------------------------------------------------------
// Kinds and the message record

const char* KtMessageKindName(KtMessageKind kind) {
    auto index = static_cast<std::size_t>(kind);
    // Values past the table, such as a cast 19, give "Unknown" instead of reading beyond the
    // array.
    return index < KindNames.size() ? KindNames[index] : "Unknown";
}

bool KtDebug::IsErrorKind(KtMessageKind kind) {
    // Only these five kinds count as errors; BlockEndErr is added separately by
    // IsErrorOrBlockEndErrKind, and Warning and AssertFail are not errors here.
    switch (kind) {
    case KtMessageKind::Error:
    case KtMessageKind::Exception:
    case KtMessageKind::TestFail:
    case KtMessageKind::BlockError:
    case KtMessageKind::InternalError:
        return true;
    default:
        return false;
    }
}

bool KtDebug::IsErrorOrBlockEndErrKind(KtMessageKind kind) {
    return IsErrorKind(kind) || kind == KtMessageKind::BlockEndErr;
}

KtDebug::KtDebug(const char* sourceFile, int line, const char* timestamp, const char* functionName1,
                 const char* functionName2, const char* functionName3, KtMessageKind kind)
    : line(line) {
    SetKind(kind);
    // Captures the nesting depth when the record is built, not when it is written.
    blockDepth = BlockDepth();
    if (timestamp)
        this->timestamp = timestamp;
    // The first non-null, non-empty name wins; if all three are empty, functionName stays empty.
    for (const char* name : {functionName1, functionName2, functionName3}) {
        if (name && *name) {
            functionName = name;
            break;
        }
    }
    std::string file = sourceFile ? sourceFile : "";
    std::size_t separator = file.find_last_of("\\/");
    // separator >= 1 keeps a leading separator in the base name: "/main.cpp" gives an empty folder
    // and base name "/main.cpp", while "src/main.cpp" gives folder "src/" and base "main.cpp".
    if (separator != std::string::npos && separator >= 1) {
        fileFolder = file.substr(0, separator + 1);
        fileBaseName = file.substr(separator + 1);
    } else {
        fileBaseName = file;
    }
}

void KtDebug::SetKind(KtMessageKind newKind) {
    kind = newKind;
    // kindName is reset on each call, so a custom suffix from an earlier PrintMessage does not
    // survive a later SetKind.
    kindName = KtMessageKindName(newKind);
}

// ---------------------------------------------------------------------------
// The message path

void KtDebug::PrintMessage(KtDebug& record, KtMessageKind kind, const std::string& customText,
                           const std::string& blockText, int level, const char* format, ...) {
    record.SetKind(kind);
    // Kind Custom with custom text "Perf" gives kindName "Perf"; kind Warning with "Perf" gives
    // "Warning.Perf".
    if (!customText.empty()) {
        if (record.kindName == "Custom")
            record.kindName = customText;
        else
            record.kindName += "." + customText;
    }
    record.activityText = blockText;
    record.level = level;
    va_list args;
    va_start(args, format);
    FormatAndDispatch(record, args, format);
    va_end(args);
}

void KtDebug::PrintText(KtDebug& record, KtMessageKind kind, const std::string& customText,
                        const std::string& blockText, int level, const std::string& text) {
    // Passed through "%s" so percent signs in the text are printed literally instead of being read
    // as format directives.
    PrintMessage(record, kind, customText, blockText, level, "%s", text.c_str());
}

void KtDebug::PrintKindLevel(KtDebug& record, KtMessageKind kind, int level, const char* format, ...) {
    record.SetKind(kind);
    record.level = level;
    va_list args;
    va_start(args, format);
    FormatAndDispatch(record, args, format);
    va_end(args);
}

void KtDebug::Print(KtDebug& record, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndDispatch(record, args, format);
    va_end(args);
}

void KtDebug::FormatAndDispatch(KtDebug& record, va_list args, const char* format) {
    // The mutex is held across counting, filtering and writing, so one message's steps never
    // interleave with another thread's.
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // Counted before the filter: a dropped error still fails its block.
    if (IsErrorKind(record.kind) && state.currentBlock)
        state.currentBlock->CountError();
    // Filtering comes before formatting, so a dropped message never costs a KtFormatV call.
    if (IsFilteredOut(record))
        return;
    DispatchToOutputs(record, KtFormatV(format, args));
}

bool KtDebug::IsFilteredOut(const KtDebug& record) {
    const KtDebugLibraryState& state = KtDebugState();
    // With filterLevel 60, a message at the default level 50 is dropped whatever its kind.
    if (record.level < state.filterLevel)
        return true;
    if (!state.errorsOnly)
        return false;
    // With errors-only set, blockErrors also lets BlockEndErr through, so finish messages of
    // blocks that had errors still show.
    if (!state.blockErrors)
        return !IsErrorKind(record.kind);
    return !IsErrorOrBlockEndErrKind(record.kind);
}

void KtDebug::DispatchToOutputs(KtDebug& record, const std::string& text) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // The index advances for every message that passed the filter, including one that is then
    // dropped at process end.
    ++state.messageIndex;
    // After the last insurer is gone, a state recreated by a late message has no outputs;
    // returning here keeps that message from creating default outputs.
    if (state.outputs.empty() && g_processEnding)
        return;
    // makingDefaultOutputs stops recursion: a message logged while default outputs are being built
    // skips this block and goes to whatever outputs exist so far.
    if (state.outputs.empty() && !state.makingDefaultOutputs) {
        state.makingDefaultOutputs = true;
        // Tried in order: the fallback option text, then the built-in option text, then a plain
        // "text" output to standard output and the system output; each step runs only if the ones
        // before left no output.
        if (!state.fallbackOptionText.empty())
            ParseOptionString(state.fallbackOptionText.c_str(), nullptr, nullptr);
        if (state.outputs.empty())
            ParseOptionString("-dbo text;stdout -dbo ktd;sysout", nullptr, nullptr);
        if (state.outputs.empty())
            CreateOutput("text", "", "", true, true);
        state.makingDefaultOutputs = false;
        if (state.outputs.empty()) {
            KtEnvConsoleWrite(
                KtConsole::Stdout,
                "$$$KtDebug Error: Could not instantiate a default output format of 'ktd' type.\n");
            // Disabling makes the log sites that test IsEnabled stop building further messages.
            state.enabled = false;
        }
    }
    for (auto& output : state.outputs)
        output->Write(record, text);
}

const char* KtDebug::TimeStampText() {
    // thread_local, so each thread has its own buffer; the returned pointer stays valid until the
    // same thread calls again.
    thread_local char result[128];
    std::tm local = KtEnvLocalTime(KtEnvNow());
    // Converts 0..23 to 12-hour form: hours 0 and 12 give 12, hour 17 gives 5.
    int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::string seconds = KtFixed(KtEnvSecondsSinceStart(), 4);
    // Numbers only, so no locale can change the text.
    std::snprintf(result, sizeof result, "%02d/%02d/%02d - %02d:%02d:%02d - %s", local.tm_mon + 1,
                  local.tm_mday, (local.tm_year + 1900) % 100, hour12, local.tm_min, local.tm_sec,
                  seconds.c_str());
    return result;
}

bool KtDebug::IsEnabled() {
    return KtDebugState().enabled.load(std::memory_order_relaxed);
}

void KtDebug::SetEnabled(bool enabled) {
    KtDebugState().enabled = enabled;
}

void KtDebug::SetFilterOptions(const std::string& value) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // These flags are only ever set here, never cleared: a later value without 'e' leaves
    // errorsOnly on.
    if (value.find('e') != std::string::npos)
        state.errorsOnly = true;
    if (value.find('b') != std::string::npos)
        state.blockErrors = true;
}

// ---------------------------------------------------------------------------
// Outputs

KtDebugRegisteredOutputFormatter* KtDebug::CreateOutput(const std::string& styleName,
                                                        const std::string& options,
                                                        const std::string& fileName, bool toStdout,
                                                        bool toSysout) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugLibraryState& state = KtDebugState();
    // Uses the first style whose name equals styleName; an unknown name or a failed Configure
    // returns null and adds no output.
    for (auto& style : state.styles) {
        if (style->GetStyleName() != styleName)
            continue;
        std::unique_ptr<KtDebugRegisteredOutputFormatter> output = style->CreateInstance();
        if (!output || !output->Configure(options, fileName, toStdout, toSysout))
            return nullptr;
        // Pointer taken before the move; it stays valid while the outputs list owns the object.
        KtDebugRegisteredOutputFormatter* result = output.get();
        AddOutput(std::move(output));
        return result;
    }
    return nullptr;
}

void KtDebug::RegisterStyle(std::unique_ptr<KtDebugRegisteredOutputFormatter> style) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugState().styles.push_back(std::move(style));
}

void KtDebug::AddOutput(std::unique_ptr<KtDebugRegisteredOutputFormatter> output) {
    std::lock_guard lock(KtDebugMutex());
    KtDebugState().outputs.push_back(std::move(output));
}

void KtDebug::EndAllOutputs() {
    std::lock_guard lock(KtDebugMutex());
    // End is called on every output but the outputs stay in the list; RemoveAllOutputs is what
    // frees them.
    for (auto& output : KtDebugState().outputs)
        output->End();
}

void KtDebug::RemoveAllOutputs() {
    std::lock_guard lock(KtDebugMutex());
    EndAllOutputs();
    // Moved out first: a message logged while an output closes finds an empty list.
    auto outputs = std::move(KtDebugState().outputs);
    // A moved-from vector is only valid but unspecified, so clear makes the list certainly empty
    // before the old outputs are destroyed.
    KtDebugState().outputs.clear();
    outputs.clear();
}

bool KtDebug::AnyOutputToStdout() {
    std::lock_guard lock(KtDebugMutex());
    for (auto& output : KtDebugState().outputs)
        if (output->ToStdout())
            return true;
    return false;
}

int KtDebug::OutputCount() {
    std::lock_guard lock(KtDebugMutex());
    return static_cast<int>(KtDebugState().outputs.size());
}

// ---------------------------------------------------------------------------
// State read-outs

const std::string& KtDebug::ProgramName() {
    // Returns a reference into the state without locking; it stays valid only until the state is
    // destroyed or reset.
    return KtDebugState().programName;
}

std::string KtDebug::FallbackOptionText() {
    std::lock_guard lock(KtDebugMutex());
    // Copied under the mutex, so the caller's string is unaffected by later changes to the state.
    return KtDebugState().fallbackOptionText;
}

int KtDebug::MessageIndex() {
    return KtDebugState().messageIndex;
}
long KtDebug::RunId() {
    return KtDebugState().runId;
}
int KtDebug::FilterLevel() {
    return KtDebugState().filterLevel;
}
bool KtDebug::ErrorsOnly() {
    return KtDebugState().errorsOnly;
}
bool KtDebug::BlockErrors() {
    return KtDebugState().blockErrors;
}
bool KtDebug::AssertsEnabled() {
    return KtDebugState().asserts;
}
int KtDebug::ExceptionLevel() {
    return KtDebugState().exceptionLevel;
}

std::string KtDebug::GlobalActivityText() {
    std::lock_guard lock(KtDebugMutex());
    return KtDebugState().globalActivityText;
}

// ---------------------------------------------------------------------------
// The builder

KtDebugs::KtDebugs(const char* sourceFile, int line, const char* timestamp, const char* functionName1,
                   const char* functionName2, const char* functionName3, KtMessageKind kind)
    : record_(sourceFile, line, timestamp, functionName1, functionName2, functionName3, kind), kind_(kind) {}

std::ostream& KtDebugs::operator()() {
    // Calling the builder resets custom text, block text and level and marks it begun; only then
    // does the destructor write the collected text as a message.
    begun_ = true;
    customText_.clear();
    blockText_.clear();
    level_ = 50;
    return *this;
}

KtDebugs::~KtDebugs() {
    // Runs at the end of the full expression that created the temporary, so one `debugout() <<
    // ...` statement emits exactly one message.
    try {
        // A builder streamed into without being called first (begun_ false) logs a fixed usage
        // error instead of its text.
        if (begun_)
            KtDebug::PrintText(record_, kind_, customText_, blockText_, level_, str());
        else
            KtDebug::Print(record_, "%s",
                           "***** KTDEBUG INVOCATION ERROR ***** -> you cannot use 'debugout << someinfo' , "
                           "you need to call debugout() << 'someinfo'");
    } catch (...) {
        // A log line is never worth a terminate() from a destructor.
    }
}

std::string KtDebugQualifiedFunctionName(const char* prettyFunction) {
    std::string_view text = prettyFunction ? prettyFunction : "";
    // The parameter list starts at the first '(' outside template brackets,
    // except in "operator()".
    std::size_t end = std::string_view::npos;
    int depth = 0;
    // In "std::vector<int> ns::A<B>::f(int)" the scan stops at the '(' before "int)"; a '(' inside
    // angle brackets, as in a function-type template argument, is skipped.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            // In "bool A::operator()(int)" the first '(' follows "operator" and opens "()", so the
            // scan goes on to the '(' that starts the parameter list.
            if (i >= 8 && text.substr(i - 8, 8) == "operator" && text.substr(i, 2) == "()")
                continue;
            end = i;
            break;
        }
    }
    std::string_view head = text.substr(0, end);
    // The name starts after the last blank outside template brackets (the
    // return type and qualifiers stand before it).
    std::size_t start = 0;
    depth = 0;
    // Scans backward so the last top-level blank wins: in "static void ns::C<int, char>::Run" the
    // blank inside the brackets is skipped and the name starts at "ns::".
    for (std::size_t i = head.size(); i-- > 0;) {
        char c = head[i];
        if (c == '>')
            ++depth;
        else if (c == '<' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    std::string name(head.substr(start));
    // Unnamed namespaces tell a reader of the log nothing.
    for (std::size_t at; (at = name.find("{anonymous}::")) != std::string::npos;)
        name.erase(at, 13);
    return name;
}
