#pragma once
// Outputs of the log: each writes every message that passed the filter, in the
// text form of its style, to up to three sinks: standard output, the debugger
// output (standard error here) and a file of its own, flushed after every
// message so that nothing is lost when the program dies.

#include "DebugLibrary/KtDebug.h"

#include <cstdio>
#include <memory>
#include <string>

class KtDebugRegisteredOutputFormatter {
public:
    KtDebugRegisteredOutputFormatter() = default;
    virtual ~KtDebugRegisteredOutputFormatter();
    KtDebugRegisteredOutputFormatter(const KtDebugRegisteredOutputFormatter&) = delete;
    KtDebugRegisteredOutputFormatter& operator=(const KtDebugRegisteredOutputFormatter&) = delete;

    // A new, unconfigured instance of the same style.
    virtual std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const;
    virtual std::string GetStyleName() const { return "_OutputFormatterBaseStyle"; }
    virtual std::string GetDescription() const { return "Base class - you shouldn't instantiate this."; }
    virtual std::string GetOptionsHelp() const { return ""; }
    virtual std::string GetDefaultFileName() const { return "ktdoutput.txt"; }
    virtual std::string GetExtension() const { return "txt"; }
    // Whether the style takes these options; asked before the file is touched.
    virtual bool AcceptsOptions(const std::string& options) const;
    // Checks the options and writes the header; false rejects the output.
    virtual bool Begin(const std::string& options);
    // Writes the footer.
    virtual bool End();
    virtual void Write(const KtDebug& record, const std::string& text);

    // The only way an output is made ready: checks the options (refused ones
    // touch no file), expands the file name, adds the style's extension to a
    // base name without one, opens (and empties) the file and begins. A file
    // that cannot be opened is skipped silently.
    bool Configure(const std::string& options, const std::string& fileName, bool toStdout, bool toSysout);
    // strftime codes in the base name become the date; a run of '#' after '$'
    // becomes the first number whose file does not exist yet.
    static std::string ExpandFileName(const std::string& fileName);
    // A name ending in "-a" is opened for appending, after a separator line.
    // A file is emptied only under a lock held until it is closed: when another
    // running output holds the file, this one writes to a file of its own
    // beside it ("debugout-2.txt", ...) and says so on standard error and in
    // its first line.
    bool OpenFile(const std::string& fileName, bool append);
    void WriteString(const std::string& text);
    void WriteRepeated(const std::string& text, int count);
    static std::string BannerText();

    const std::string& FileName() const { return fileName_; }
    bool IsFileOpen() const { return fileOpen_; }
    bool ToStdout() const { return toStdout_; }
    bool ToSysout() const { return toSysout_; }
    int WriteCount() const { return writeCount_; }

private:
    void CloseFile();

    std::string fileName_;
    std::FILE* file_ = nullptr;
    bool toSysout_ = false;
    bool fileOpen_ = false;
    bool toStdout_ = false;
    bool append_ = false;
    int writeCount_ = 0;
};

class KtDebugRegisteredOutputFormatter_Compiler : public KtDebugRegisteredOutputFormatter {
public:
    enum class Form { Generic, Gcc, Bcc, Msvc };

    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "comp"; }
    std::string GetDescription() const override { return "compiler style output, for use with a c++ ide"; }
    std::string GetOptionsHelp() const override { return "options: gcc|bcc|msvc|generic"; }
    std::string GetDefaultFileName() const override { return "ktdoutput.log"; }
    std::string GetExtension() const override { return "log"; }
    bool AcceptsOptions(const std::string& options) const override;
    bool Begin(const std::string& options) override;
    void Write(const KtDebug& record, const std::string& text) override;

private:
    Form form_ = Form::Generic;
};

class KtDebugRegisteredOutputFormatter_Csv : public KtDebugRegisteredOutputFormatter {
public:
    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "csv"; }
    std::string GetDescription() const override {
        return "comma separated fields output, for use with generic spreadsheet/database";
    }
    std::string GetDefaultFileName() const override { return "ktdoutput.csv"; }
    std::string GetExtension() const override { return "csv"; }
    bool AcceptsOptions(const std::string& options) const override { return options.empty(); }
    bool Begin(const std::string& options) override { return AcceptsOptions(options); }
    void Write(const KtDebug& record, const std::string& text) override;
};

class KtDebugRegisteredOutputFormatter_Html : public KtDebugRegisteredOutputFormatter {
public:
    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "html"; }
    std::string GetDescription() const override { return "table-based html"; }
    std::string GetDefaultFileName() const override { return "ktdoutput.html"; }
    std::string GetExtension() const override { return "html"; }
    bool AcceptsOptions(const std::string& options) const override { return options.empty(); }
    bool Begin(const std::string& options) override;
    bool End() override;
    void Write(const KtDebug& record, const std::string& text) override;

private:
    bool separatorPending_ = true;
    bool blockEnd_ = false;
};

class KtDebugRegisteredOutputFormatter_Ktd : public KtDebugRegisteredOutputFormatter {
public:
    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "ktd"; }
    std::string GetDescription() const override { return "ktdebug style output, for use with the gui tool"; }
    std::string GetDefaultFileName() const override { return "ktdoutput.log"; }
    std::string GetExtension() const override { return "log"; }
    bool AcceptsOptions(const std::string& options) const override { return options.empty(); }
    bool Begin(const std::string& options) override { return AcceptsOptions(options); }
    void Write(const KtDebug& record, const std::string& text) override;
};

class KtDebugRegisteredOutputFormatter_PlainText : public KtDebugRegisteredOutputFormatter {
public:
    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "text"; }
    std::string GetDescription() const override { return "simple plain text output."; }
    std::string GetDefaultFileName() const override { return "ktdoutput.txt"; }
    std::string GetExtension() const override { return "txt"; }
    bool Begin(const std::string& options) override;
    void Write(const KtDebug& record, const std::string& text) override;

private:
    bool prefix_ = true;
    bool timestamp_ = true;
};

class KtDebugRegisteredOutputFormatter_Xml : public KtDebugRegisteredOutputFormatter {
public:
    std::unique_ptr<KtDebugRegisteredOutputFormatter> CreateInstance() const override;
    std::string GetStyleName() const override { return "xml"; }
    std::string GetDescription() const override { return "xml formatted output"; }
    std::string GetDefaultFileName() const override { return "ktdoutput.xml"; }
    std::string GetExtension() const override { return "xml"; }
    bool AcceptsOptions(const std::string& options) const override { return options.empty(); }
    bool Begin(const std::string& options) override;
    void Write(const KtDebug& record, const std::string& text) override;
};
