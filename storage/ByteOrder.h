#pragma once
// Little-endian numbers in byte strings, read within bounds.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace storage {

template <class T> void AppendLE(std::string& out, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // x86-64 and ARM Linux are little-endian
    out.append(bytes, sizeof(T));
}

// Reads from a byte string; every read checks that the bytes are there.
class TByteReader {
public:
    explicit TByteReader(std::string_view data) : data_(data) {}
    template <class T> bool Get(T& value) {
        if (Left() < sizeof(T))
            return false;
        std::memcpy(&value, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::size_t count, std::string& out) {
        if (Left() < count)
            return false;
        out.assign(data_.substr(pos_, count));
        pos_ += count;
        return true;
    }
    std::size_t Left() const { return data_.size() - pos_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace storage
