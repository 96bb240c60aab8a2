/*
 * Implements the string-list operations of TStrings on top of its abstract accessors (Count, Get,
 * Put, GetObject, PutObject, Insert, Delete, Clear), and TStringList keeps the lines as a vector
 * of text and object pairs. Every TStringList mutator calls Changing before it touches items_ and
 * Changed after. During BeginUpdate and EndUpdate, OnChanging is suppressed and OnChange is held
 * back until the outermost EndUpdate. When the list is sorted, Add places text by the binary
 * search in Find, and Put and Insert throw. Text and file input and output go through the helpers
 * in Streams.h.
 */
#include "platform/core/StringList.h"

#include "platform/core/Streams.h"

#include <algorithm>

namespace platform {

const TClassInfo& TStrings::StaticClassInfo() {
    static const TClassInfo info{"TStrings", &TPersistent::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
    static const TClassInfo info{"TStringList", &TStrings::StaticClassInfo(), {}};
    return info;
}

// Throws when the target is null or the source is not a string list; otherwise it copies through
// Assign, so the target's own change events fire.
void AssignStringsProp(TStrings* target, TObject* source) {
    auto* strings = dynamic_cast<TStrings*>(source);
    if (!target || !strings)
        throw EPropertyError("A string list property takes a string list");
    target->Assign(*strings);
}

// Appends at Count and returns that index; TStringList replaces this with its own Add.
int TStrings::Add(const std::string& text) {
    int index = Count();
    Insert(index, text);
    return index;
}

// Uses the index Add returns, which in a sorted list is the sorted slot, or the existing line
// under dupIgnore, whose object is then overwritten.
int TStrings::AddObject(const std::string& text, TObject* object) {
    int index = Add(text);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
    Insert(index, text);
    PutObject(index, object);
}

// The catch keeps the update count balanced when an add throws (for example dupError), then
// rethrows; OnChange fires once at the end if anything changed.
void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    try {
        for (int i = 0; i < other.Count(); ++i)
            AddObject(other.Get(i), other.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Exchange(int a, int b) {
    // The text and object of a are saved first because Put and PutObject on a overwrite them.
    std::string ta = Get(a);
    TObject* oa = GetObject(a);
    Put(a, Get(b));
    PutObject(a, GetObject(b));
    Put(b, ta);
    PutObject(b, oa);
}

// The target index is taken in the list after removal, so A,B,C with Move(0,2) deletes A to give
// B,C, then inserts at 2 to give B,C,A.
void TStrings::Move(int from, int to) {
    if (from == to)
        return;
    std::string text = Get(from);
    TObject* object = GetObject(from);
    BeginUpdate();
    Delete(from);
    InsertObject(to, text, object);
    EndUpdate();
}

// The case-sensitive branch compares bytes and collapses the result to -1, 0 or 1; otherwise
// CompareText folds ASCII letters only.
int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
    if (caseSensitive_)
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    return CompareText(a, b);
}

// Linear scan that returns the first line comparing equal under the current case rule.
int TStrings::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), text) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

// Compares texts byte for byte whatever CaseSensitive says; the objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

// An empty list gives an empty string, and the lines "a" and "" give "a\r\n\r\n".
std::string TStrings::GetText() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        out += "\r\n";
    }
    return out;
}

// Example: "a\r\nb\n\nc" yields "a", "b", "", "c"; "a\n" yields only "a" because start reaches the
// end and the loop stops; empty text leaves the list empty.
void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    try {
        Clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                Add(std::string(text.substr(start)));
                break;
            }
            Add(std::string(text.substr(start, end - start)));
            start = end + 1;
            // A CR directly followed by LF is consumed as one break, while a lone CR or LF each
            // ends a line.
            if (text[end] == '\r' && start < text.size() && text[start] == '\n')
                ++start;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::GetCommaText() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        if (i)
            out += ',';
        std::string s = Get(i);
        // Quoting is needed for empty lines and for any space, comma, quote or control byte, so
        // that SetCommaText reads them back; for example "a b", "x" and "" give "a b" in quotes,
        // then x, then a pair of quotes, all joined by commas.
        bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos ||
                     std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // An embedded quote is doubled, so the text a"b is written as a, two quotes, b,
            // wrapped in quotes.
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Any byte up to space separates items just as a comma does, so the unquoted input a b gives two
// items, "a" and "b".
void TStrings::SetCommaText(std::string_view text) {
    BeginUpdate();
    try {
        Clear();
        size_t i = 0;
        auto skipBlanks = [&] {
            while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
                ++i;
        };
        skipBlanks();
        while (i < text.size()) {
            std::string item;
            if (text[i] == '"') {
                ++i;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        // Inside quotes a doubled quote stands for one literal quote; a single
                        // quote closes the item.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            item += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text[i++];
                }
                // Non-blank text after the closing quote, up to a comma or blank, is glued onto
                // the item.
                while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                    item += text[i++];
            } else {
                while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                    item += text[i++];
            }
            Add(item);
            skipBlanks();
            if (i < text.size() && text[i] == ',') {
                ++i;
                skipBlanks();
                // A comma at the very end adds a final empty item, so "a," gives "a" and "".
                if (i >= text.size())
                    Add("");
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Splits at the first '=', so "a=b=c" has the name "a" and the value "b=c"; a line without '=' has
// an empty name and an empty value.
std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

// Lines without '=' never match, and the name is compared under the current case rule.
int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t eq = s.find('=');
        if (eq != std::string::npos && CompareStrings(std::string_view(s).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

// Only the first line with that name is replaced or deleted; a new name is added as "name=value".
void TStrings::SetValue(std::string_view name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

// Nested calls only count up; the outermost one clears the pending-change flag.
void TStrings::BeginUpdate() {
    if (updateCount_++ == 0)
        changedInUpdate_ = false;
}

// An unmatched EndUpdate is ignored, and OnChange fires only when the count returns to zero after
// a change.
void TStrings::EndUpdate() {
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0 && changedInUpdate_) {
        changedInUpdate_ = false;
        if (OnChange)
            OnChange(this);
    }
}

// Inside an update OnChanging is dropped, not deferred.
void TStrings::Changing() {
    if (updateCount_ == 0 && OnChanging)
        OnChanging(this);
}

// Inside an update the change is only recorded, for EndUpdate to report.
void TStrings::Changed() {
    if (updateCount_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

// Parsing goes through SetText, so CR LF, CR and LF breaks are all accepted.
void TStrings::LoadFromStream(TStream& stream) { SetText(stream.ReadAll()); }

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = GetText();
    // WriteBuffer throws on a short write, and each line is followed by CR LF.
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& path) { SetText(ReadFileBytes(path)); }

void TStrings::SaveToFile(const std::string& path) const { WriteFileAtomic(path, GetText()); }

std::vector<std::string> TStrings::ToVector() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        out.push_back(Get(i));
    return out;
}

void TStrings::Assign(const TPersistent& source) {
    // Sources that are not string lists go to the base class's Assign.
    auto* other = dynamic_cast<const TStrings*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment must return early, because Clear would empty the source before it is copied.
    if (other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // Object pointers are copied into the new lines; the objects themselves are not
        // duplicated.
        AddStrings(*other);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// TStringList

TStringList::~TStringList() {
    // Both handlers are cleared before the objects are released; with OwnsObjects false the
    // objects stay with the caller.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (auto& item : items_)
            delete item.object;
}

void TStringList::CheckIndex(int index) const {
    // Valid indexes run from 0 to Count-1; an empty list rejects every index.
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::FreeObject(TObject* object) {
    if (OwnsObjects)
        delete object;
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& text) {
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].text = text;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

// Allowed on sorted lists because objects do not affect the order; the object being replaced is
// not freed here.
void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

int TStringList::Add(const std::string& text) {
    if (!sorted_) {
        Insert(Count(), text);
        return Count() - 1;
    }
    int index = 0;
    // Find gives the matching index or the insertion point; under dupIgnore a duplicate returns
    // the existing index without any change or event.
    if (Find(text, index)) {
        if (duplicates_ == TDuplicates::dupIgnore)
            return index;
        if (duplicates_ == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    Changing();
    // Inserts into items_ directly, because Insert throws on sorted lists.
    items_.insert(items_.begin() + index, Item{text, nullptr});
    Changed();
    return index;
}

void TStringList::Insert(int index, const std::string& text) {
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    // Unlike CheckIndex, this accepts index equal to Count, which appends.
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    Changing();
    items_.insert(items_.begin() + index, Item{text, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    TObject* object = items_[static_cast<size_t>(index)].object;
    // The line is removed from the vector before its object is freed.
    items_.erase(items_.begin() + index);
    FreeObject(object);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no events.
    if (items_.empty())
        return;
    Changing();
    std::vector<Item> old;
    // Swapping first leaves items_ empty while the old objects are freed.
    old.swap(items_);
    for (auto& item : old)
        FreeObject(item.object);
    Changed();
}

int TStringList::IndexOf(std::string_view text) const {
    if (!sorted_)
        return TStrings::IndexOf(text);
    int index = 0;
    return Find(text, index) ? index : -1;
}

// Requires items_ to be ordered by CompareStrings; the result is lo, the insertion point when
// nothing matches; for example "b" in a list holding "a" and "c" gives 1.
bool TStringList::Find(std::string_view text, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without dupAccept the search stops at the first hit by pushing lo past hi; with
                // dupAccept it keeps going left, so "b" in a, b, b, c gives 1, the first of the
                // run.
                if (duplicates_ != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    Changing();
    // A stable sort keeps lines that compare equal, such as "B" and "b" without case sensitivity,
    // in their earlier order; events fire even if nothing moves.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (value == sorted_)
        return;
    // The list is sorted before the flag is set; switching sorting off keeps the current order.
    if (value)
        Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == GetCaseSensitive())
        return;
    TStrings::SetCaseSensitive(value);
    // A new case rule can change the order, so a sorted list is sorted again.
    if (sorted_)
        Sort();
}

} // namespace platform
