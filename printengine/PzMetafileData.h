#pragma once
// The drawing a metafile holds, in a form of our own: a short list of
// commands (pen, brush, transform, clip, path, image) with fixed binary
// layouts. Every command of a loaded drawing is read and checked before it is
// kept (counts, coordinates, path shapes, pen widths, image sizes), and
// playing one holds a budget of dashes, so no file can make drawing it take
// unbounded time or memory.
//
// Drawings are made by painting on a TMetafileRecorder with a QPainter; what
// Qt draws there (rectangles, lines, ellipses, text, pictures) is kept as
// paths and images.

#include <QByteArray>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRect>

#include <cstdint>
#include <memory>

namespace printengine {

// The limits a drawing must keep.
struct TMetafileLimits {
    static constexpr std::uint32_t MaxCommands = 100000;
    // Path and clip elements of the whole drawing.
    static constexpr std::uint64_t MaxPathElements = 500000;
    // Pixels of all its images together.
    static constexpr std::uint64_t MaxImagePixels = 8 * 1024 * 1024;
    static constexpr int MaxImageSide = 8192;
    // Coordinates, transform factors and the bounding rectangle's edges.
    static constexpr double MaxCoordinate = 1e6;
    static constexpr double MaxPenWidth = 1e4;
    // Dashes drawn in one play; strokes past it are drawn solid.
    static constexpr double MaxDashes = 200000;
    // Line segments Qt may make of the paths and clips of one play (curves
    // flattened, strokes outlined); a path past it is left out.
    static constexpr double MaxSegments = 1000000;
};

class TMetafileData {
public:
    enum class TCommand : std::uint8_t { Pen = 1, Brush, Transform, Clip, Path, Image };
    // Draw fills with the brush and strokes with the pen; Stroke only strokes;
    // FillWithPen fills with the pen's colour (text).
    enum class TPathMode : std::uint8_t { Draw, Stroke, FillWithPen };

    TMetafileData() = default;

    // Reads and checks bytes; EInvalidGraphic names the first thing wrong.
    // Empty bytes are an empty drawing.
    static TMetafileData FromBytes(const QByteArray& bytes);

    bool Empty() const { return bytes_.isEmpty(); }
    // The drawing's extent in its own units.
    QRect Bounds() const { return bounds_; }
    const QByteArray& Bytes() const { return bytes_; }

    // Plays the drawing on painter in its current coordinates (those of the
    // drawing's own units).
    void Play(QPainter& painter) const;

private:
    friend class TMetafileRecorder;
    // The commands as read, in a compact form of plain values: a drawing may
    // hold a hundred thousand commands, and Qt's own objects (a path keeps
    // room for 16 elements, and a converted copy once drawn) would take a few
    // kilobytes each. What Qt needs to draw a command is made while it is
    // drawn and goes with it.
    struct TDrawing;
    QByteArray bytes_;
    QRect bounds_;
    // Shared: copies of a drawing share what was read.
    std::shared_ptr<const TDrawing> drawing_;
};

// A paint device that keeps what is painted on it as a TMetafileData.
// Paint, end the painter, then take Data().
class TMetafileRecorder : public QPaintDevice {
public:
    TMetafileRecorder();
    ~TMetafileRecorder() override;

    QPaintEngine* paintEngine() const override;
    // The drawing; its bounds are those of everything painted unless given.
    TMetafileData Data(const QRect& bounds = {}) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class TEngine;
    std::unique_ptr<TEngine> engine_;
};

} // namespace printengine
