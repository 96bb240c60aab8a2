#pragma once
// Lists of strings with an optional object per line.
//
// Text joins lines with CR LF and splits at CR LF, CR or LF. IndexOf and the
// Name=Value helpers compare without regard to ASCII case unless CaseSensitive
// is set. Changes between BeginUpdate and EndUpdate notify once, at the end.

#include "platform/core/Classes.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TStream;

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& text) = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual void PutObject(int index, TObject* object) = 0;
    virtual void Insert(int index, const std::string& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    std::string operator[](int index) const { return Get(index); }
    virtual int Add(const std::string& text);
    int AddObject(const std::string& text, TObject* object);
    void InsertObject(int index, const std::string& text, TObject* object);
    void AddStrings(const TStrings& other);
    void Exchange(int a, int b);
    void Move(int from, int to);
    virtual int IndexOf(std::string_view text) const;
    int IndexOfObject(const TObject* object) const;
    bool Equals(const TStrings& other) const;

    // Lines joined with CR LF, each line followed by one (the last one too).
    std::string GetText() const;
    // Splits at CR LF, CR or LF; a final line break adds no empty line.
    void SetText(std::string_view text);
    // Comma-separated, lines with blanks, commas or quotes in double quotes.
    std::string GetCommaText() const;
    void SetCommaText(std::string_view text);

    // "Name=Value" lines.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;
    // An empty value deletes the line.
    void SetValue(std::string_view name, const std::string& value);

    bool GetCaseSensitive() const { return caseSensitive_; }
    virtual void SetCaseSensitive(bool value) { caseSensitive_ = value; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& path);
    // Written to a temporary file and renamed over the old one.
    void SaveToFile(const std::string& path) const;

    std::vector<std::string> ToVector() const;

    void Assign(const TPersistent& source) override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void Changing();
    void Changed();
    int CompareStrings(std::string_view a, std::string_view b) const;

private:
    int updateCount_ = 0;
    bool changedInUpdate_ = false;
    bool caseSensitive_ = false;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int Add(const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(std::string_view text) const override;

    // Binary search in a sorted list: true and the index when found, else the
    // index where the text would go.
    bool Find(std::string_view text, int& index) const;
    void Sort();
    bool GetSorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates GetDuplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    void SetCaseSensitive(bool value) override;

    // Frees the objects of the lines when they are deleted or the list goes.
    bool OwnsObjects = false;

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void FreeObject(TObject* object);

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

} // namespace platform
