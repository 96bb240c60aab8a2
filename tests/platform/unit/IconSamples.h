#pragma once
// Icon files written by hand for the icon tests and the icon bench: a header,
// a directory free to lie, the pictures' bytes; and black one-bit PNG pictures
// of any size, which deflate packs into next to nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace iconsamples {

// value as width little-endian bytes.
std::string Little(std::uint32_t value, int width);

struct TIcoEntry {
    int Side = 16; // the directory's width and height byte (0 stands for 256)
    std::string Bytes;
    long Offset = -1; // -1: where the bytes are put
    long Length = -1; // -1: the bytes' own
};

// An icon file of the entries, their pictures after the directory in order;
// count, when not negative, is the count the header claims.
std::string IcoFile(const std::vector<TIcoEntry>& entries, int count = -1);
// An icon file of count entries that all point at one picture.
std::string IcoOfOnePicture(const std::string& picture, int count);

// A black one-bit grey PNG: 16000 x 16000 pixels take about 31 KB.
std::string BlackPng(std::uint32_t width, std::uint32_t height, bool interlaced = false);

} // namespace iconsamples
