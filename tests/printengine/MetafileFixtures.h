#pragma once
// Metafile bytes in the engine's own form, written by hand so that a test can
// say what no recorder would, and page list files that carry them. Used by the
// tests and by the metafile bench, which makes its large fixtures with them.

#include "platform/core/Streams.h"
#include "tests/printengine/PageListSample.h"

#include <QByteArray>
#include <QRgb>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class TMetafileWriter {
public:
    explicit TMetafileWriter(std::int32_t x = 0, std::int32_t y = 0, std::int32_t w = 100,
                             std::int32_t h = 100) {
        bytes_.append("TMF1", 4);
        for (std::int32_t v : {x, y, w, h})
            Put(v);
        Put(std::uint32_t{0}); // the command count, set by Bytes()
    }
    // Round caps and joins unless said otherwise (0 flat, 1 square, 2 round).
    TMetafileWriter& Pen(QRgb colour, double width, bool cosmetic, Qt::PenStyle style, std::uint8_t cap = 2,
                         std::uint8_t join = 2) {
        Command(1);
        Put(std::uint32_t(colour));
        Put(width);
        Put(std::uint8_t(cosmetic));
        Put(std::uint8_t(style));
        Put(cap);
        Put(join);
        return *this;
    }
    TMetafileWriter& Brush(QRgb colour, Qt::BrushStyle style) {
        Command(2);
        Put(std::uint32_t(colour));
        Put(std::uint8_t(style));
        return *this;
    }
    TMetafileWriter& Transform(double m11, double m22, double dx = 0, double dy = 0) {
        Command(3);
        for (double v : {m11, 0.0, 0.0, m22, dx, dy})
            Put(v);
        return *this;
    }
    struct TElement {
        std::uint8_t Type; // 0 move, 1 line, 2 curve, 3 curve data
        double X, Y;
    };
    // A path claiming `claimed` elements and holding `elements`; mode 0 fills
    // and strokes, 1 strokes, 2 fills with the pen's colour.
    TMetafileWriter& Path(std::uint32_t claimed, const std::vector<TElement>& elements,
                          std::uint8_t mode = 0) {
        Command(5);
        Put(mode);
        Put(std::uint8_t(1)); // winding
        Put(claimed);
        for (const TElement& e : elements) {
            Put(e.Type);
            Put(e.X);
            Put(e.Y);
        }
        return *this;
    }
    TMetafileWriter& Path(const std::vector<TElement>& elements) {
        return Path(std::uint32_t(elements.size()), elements);
    }
    // An image of w x h pixels of one colour, drawn into the target rectangle.
    TMetafileWriter& Image(double x, double y, double w, double h, std::uint32_t pixelsWide,
                           std::uint32_t pixelsHigh, QRgb colour) {
        Command(6);
        for (double v : {x, y, w, h})
            Put(v);
        Put(pixelsWide);
        Put(pixelsHigh);
        const std::uint32_t pixel = colour;
        QByteArray row;
        for (std::uint32_t i = 0; i < pixelsWide; ++i)
            row.append(reinterpret_cast<const char*>(&pixel), 4);
        for (std::uint32_t i = 0; i < pixelsHigh; ++i)
            bytes_.append(row);
        return *this;
    }
    TMetafileWriter& Raw(std::uint8_t byte) {
        bytes_.append(char(byte));
        return *this;
    }
    QByteArray Bytes() const {
        QByteArray bytes = bytes_;
        for (int i = 0; i < 4; ++i)
            bytes[20 + i] = char(commands_ >> (8 * i));
        return bytes;
    }

private:
    void Command(std::uint8_t kind) {
        ++commands_;
        Put(kind);
    }
    template <class T> void Put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T)); // little-endian machine, as the format
        bytes_.append(raw, sizeof(T));
    }
    QByteArray bytes_;
    std::uint32_t commands_ = 0;
};

// A drawing of 1000 x 1000 units: one pen, then `paths` two-point paths
// scattered over the whole drawing, stroked with it, as a drawing of many short
// lines is kept. Each line reaches up to `reach` units across and down from its
// start. With `style` dashed, every line is dashed.
inline QByteArray TwoPointPaths(int paths, Qt::PenStyle style, int reach = 30) {
    TMetafileWriter writer(0, 0, 1000, 1000);
    writer.Pen(0xff203040, 1, false, style, 1, 0);
    std::uint32_t state = 2463534242u;
    const auto next = [&state](int below) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % std::uint32_t(below));
    };
    const auto within = [](int v) { return double(std::clamp(v, 0, 1000)); };
    for (int i = 0; i < paths; ++i) {
        const int x = next(1000), y = next(1000);
        writer.Path(2,
                    {{0, double(x), double(y)},
                     {1, within(x + next(2 * reach + 1) - reach), within(y + next(2 * reach + 1) - reach)}},
                    1);
    }
    return writer.Bytes();
}

// A drawing of 1000 x 1000 units holding as many image pixels as a drawing
// may: two images side by side.
inline QByteArray LargestImages() {
    TMetafileWriter writer(0, 0, 1000, 1000);
    writer.Image(0, 0, 500, 1000, 2048, 2048, 0xff3060a0).Image(500, 0, 500, 1000, 2048, 2048, 0xffa06030);
    return writer.Bytes();
}

// Pixels per inch at which a page's longer side is under 800 pixels, as on a
// screen.
inline int ScreenPpi(const TPzSize& page) {
    return static_cast<int>(799 / std::max(page.Width, page.Height));
}

// A page list file of one page whose one object is a picture in box (inches;
// most of the page unless given), drawing the metafile bytes `drawing`. The
// list is written with a small recorded metafile whose bytes are then swapped,
// so that a drawing the engine would refuse can be written too.
inline std::string PageListFileWithMetafile(const QByteArray& drawing,
                                            const TPzRect& box = {0.5L, 0.5L, 8.0L, 10.5L}) {
    TPzPageList list;
    list.ClearPages(true, true);
    TPzPage& page = *list.AddPage();
    const auto plain = SampleMetafile();
    auto* object = static_cast<TPzGraphicObject*>(TSampleBuilder{list}.Add(page, 13, 5, plain.get()));
    object->SetCoords(TPzMeasurement::pzInches, box);
    platform::TMemoryStream stream;
    list.SaveToStream(stream);
    std::string bytes = stream.Bytes();
    const QByteArray& old = plain->Data().Bytes();
    const size_t at = bytes.find(old.toStdString());
    if (at == std::string::npos || at < 4)
        throw std::logic_error("the sample metafile is not in the saved list");
    bytes.replace(at, size_t(old.size()), drawing.toStdString());
    // The picture's end offset stands just before its bytes.
    const auto end = static_cast<std::uint32_t>(at + size_t(drawing.size()));
    for (int i = 0; i < 4; ++i)
        bytes[at - 4 + size_t(i)] = static_cast<char>(end >> (8 * i));
    return bytes;
}

} // namespace testsupport
