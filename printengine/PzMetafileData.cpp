/*
 * Records what a QPainter draws as a compact little-endian byte stream and plays that stream back
 * onto another painter. The recorder's paint engine turns each state change and drawing call into
 * a command (pen, brush, transform, clip, path or image) appended to a body. It leaves out
 * whatever the reader's limits would refuse, and Data prefixes a header with bounds and a command
 * count and passes the bytes to FromBytes. FromBytes checks every field against TMetafileLimits
 * and decodes the commands into a shared TDrawing of plain value lists. Play walks those ops in
 * order, carrying the current pen, brush and transform from one op to the next, and budgets
 * estimated segment and dash work so drawing time stays bounded.
 */
#include "printengine/PzMetafileData.h"

#include "platform/gui/Graphics.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace printengine {

using platform::EInvalidGraphic;
using L = TMetafileLimits;

namespace {

// The four header bytes Data writes first and FromBytes compares before reading anything else.
constexpr char kMagic[4] = {'T', 'M', 'F', '1'};
// Bytes of one path element: its kind and two doubles.
constexpr std::uint64_t kElementBytes = 1 + 8 + 8;

// --- writing ---------------------------------------------------------------------

void PutBytes(QByteArray& out, const void* data, int size) {
    out.append(static_cast<const char*>(data), size);
}

// Writes the value least significant byte first, whatever its type: its bits are moved into an
// integer and shifted out one byte at a time. TByteReader::Little reverses this. Example: PutU32
// of 0x01020304 appends 04 03 02 01.
template <class T> void PutLittle(QByteArray& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    PutBytes(out, bytes, sizeof(T));
}

void PutU8(QByteArray& out, std::uint8_t value) {
    out.append(static_cast<char>(value));
}
void PutU32(QByteArray& out, std::uint32_t value) {
    PutLittle(out, value);
}
void PutI32(QByteArray& out, std::int32_t value) {
    PutLittle(out, value);
}
void PutF64(QByteArray& out, double value) {
    PutLittle(out, value);
}

// Writes the element count, then each element's kind byte and its x and y, so each element takes
// kElementBytes. A curve's two data elements are written as elements of their own, which is the
// shape ReadElements expects after a curve.
void PutElements(QByteArray& out, const QPainterPath& path) {
    PutU32(out, static_cast<std::uint32_t>(path.elementCount()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        PutU8(out, static_cast<std::uint8_t>(e.type));
        PutF64(out, e.x);
        PutF64(out, e.y);
    }
}

// --- reading ---------------------------------------------------------------------

class TByteReader {
public:
    // Holds a pointer into bytes and copies nothing, so the array must outlive the reader and
    // every pointer Take returns.
    explicit TByteReader(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}

    std::uint64_t Remaining() const { return static_cast<std::uint64_t>(size_ - pos_); }
    // Every read passes through here, so pos_ never moves past size_ and a short stream throws
    // instead of being overrun.
    void Need(std::uint64_t count, const char* what) const {
        if (count > Remaining())
            throw EInvalidGraphic(std::string("Metafile is cut short in ") + what);
    }
    // Assembles the bytes low first. Example: bytes 04 03 02 01 read as U32 give 0x01020304.
    template <class T> T Little(const char* what) {
        Need(sizeof(T), what);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= std::uint64_t(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        pos_ += sizeof(T);
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }
    std::uint8_t U8(const char* what) { return Little<std::uint8_t>(what); }
    std::uint32_t U32(const char* what) { return Little<std::uint32_t>(what); }
    std::int32_t I32(const char* what) { return Little<std::int32_t>(what); }
    // A finite double within ±limit.
    double F64(const char* what, double limit = L::MaxCoordinate) {
        const double value = Little<double>(what);
        // NaN and infinities fail isfinite, and so do magnitudes past limit. Pen widths pass the
        // tighter MaxPenWidth as limit.
        if (!std::isfinite(value) || std::abs(value) > limit)
            throw EInvalidGraphic(std::string("Metafile holds an out-of-range value in ") + what);
        return value;
    }
    // Returns a pointer into the buffer rather than a copy. FromBytes uses it for the header and
    // for image pixels.
    const char* Take(std::uint64_t count, const char* what) {
        Need(count, what);
        const char* at = data_ + pos_;
        pos_ += static_cast<qsizetype>(count);
        return at;
    }

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

// Accepts the Qt styles numbered from NoPen up to DashDotDotLine and refuses anything higher,
// custom dash patterns included. WritePen maps such styles to DashLine before storing.
Qt::PenStyle PenStyleOf(std::uint8_t value) {
    if (value > Qt::DashDotDotLine)
        throw EInvalidGraphic("Metafile holds an unknown pen style " + std::to_string(value));
    return static_cast<Qt::PenStyle>(value);
}

} // namespace

// The commands of a drawing as plain values. An element's point and kind sit
// at the same index of Points and Kinds; a curve takes three places (its two
// control points and its end), as in a Qt path.
struct TMetafileData::TDrawing {
    // One decoded command. Pens, brushes, transforms and images use only Index into their own
    // list; clips and paths also use Own, FillRule and Count.
    struct TOp {
        TCommand Command;
        // The clip operation or the path mode.
        std::uint8_t Own = 0;
        std::uint8_t FillRule = 0;
        // Where the command's values start in the list of its kind (the
        // elements' for a clip or path) and how many elements it has.
        std::uint32_t Index = 0;
        std::uint32_t Count = 0;
    };
    struct TPenValues {
        QRgb Colour;
        double Width;
        bool Cosmetic;
        std::uint8_t Style, Cap, Join;
    };
    struct TBrushValues {
        QRgb Colour;
        std::uint8_t Style;
    };
    // Kept decoded, as one picture: a PDF stores a picture that is drawn
    // many times once.
    struct TImage {
        QRectF Target;
        QImage Pixels;
    };

    std::vector<TOp> Ops;
    std::vector<TPenValues> Pens;
    std::vector<TBrushValues> Brushes;
    std::vector<QTransform> Transforms;
    std::vector<QPointF> Points;
    std::vector<std::uint8_t> Kinds;
    std::vector<TImage> Images;

    // Cap and join are stored as 0 to 2 and multiplied back to Qt's values, which step by 0x10 and
    // 0x40. Example: stored cap 2 gives 0x20, RoundCap, and stored join 1 gives 0x40, BevelJoin.
    QPen PenOf(const TOp& op) const {
        const TPenValues& v = Pens[op.Index];
        QPen pen(QBrush(QColor::fromRgba(v.Colour)), v.Width, static_cast<Qt::PenStyle>(v.Style),
                 static_cast<Qt::PenCapStyle>(v.Cap * 0x10), static_cast<Qt::PenJoinStyle>(v.Join * 0x40));
        pen.setCosmetic(v.Cosmetic);
        return pen;
    }
    // The style was checked against DiagCrossPattern when read, so gradient and texture styles
    // never reach this constructor.
    QBrush BrushOf(const TOp& op) const {
        const TBrushValues& v = Brushes[op.Index];
        return QBrush(QColor::fromRgba(v.Colour), static_cast<Qt::BrushStyle>(v.Style));
    }
    // Made afresh for each play: Qt keeps a converted copy in a path once
    // it is drawn, which would stay as long as the drawing.
    QPainterPath PathOf(const TOp& op) const {
        QPainterPath path;
        // Count includes the curve data elements, so the reservation covers the whole path.
        path.reserve(static_cast<int>(op.Count));
        const std::uint32_t end = op.Index + op.Count;
        for (std::uint32_t i = op.Index; i < end; ++i) {
            switch (Kinds[i]) {
            case QPainterPath::MoveToElement:
                path.moveTo(Points[i]);
                break;
            case QPainterPath::LineToElement:
                path.lineTo(Points[i]);
                break;
            default: // a curve, whose two data elements follow
                path.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
                i += 2;
                break;
            }
        }
        // 0 gives OddEvenFill and 1 gives WindingFill, which matches the byte WritePathCommand
        // stores.
        path.setFillRule(static_cast<Qt::FillRule>(op.FillRule));
        return path;
    }

    // Reads a clip's or path's elements, every one checked and counted
    // against the drawing's budget, and gives op their place.
    void ReadElements(TByteReader& in, TOp& op, const char* what) {
        const std::uint32_t count = in.U32(what);
        // The budget covers every clip and path of one drawing together. It is counted in stored
        // elements, with curve data included.
        if (Points.size() + std::uint64_t(count) > L::MaxPathElements)
            throw EInvalidGraphic("Metafile holds more than " + std::to_string(L::MaxPathElements) +
                                  " path elements");
        // Checks every byte at once, so a count the stream can't hold is refused before the loop
        // starts. Example: 1000 elements need 17000 bytes.
        in.Need(std::uint64_t(count) * kElementBytes, what);
        // Index is where this op's elements start in Points and Kinds, which always grow together.
        op.Index = static_cast<std::uint32_t>(Points.size());
        op.Count = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t type = in.U8(what);
            const double x = in.F64(what), y = in.F64(what);
            switch (type) {
            case QPainterPath::MoveToElement:
            case QPainterPath::LineToElement:
                break;
            case QPainterPath::CurveToElement:
                // Two control points follow as curve data.
                if (count - i < 3)
                    throw EInvalidGraphic(std::string("Metafile holds a broken curve in ") + what);
                break;
            default:
                // Curve data only within a curve, taken there.
                throw EInvalidGraphic(std::string("Metafile holds an unknown path element in ") + what);
            }
            // The curve's first control point sits at the curve's own index, so PathOf finds the
            // other two points in the next two places.
            Points.emplace_back(x, y);
            Kinds.push_back(type);
            if (type != QPainterPath::CurveToElement)
                continue;
            for (int k = 0; k < 2; ++k) {
                if (in.U8(what) != QPainterPath::CurveToDataElement)
                    throw EInvalidGraphic(std::string("Metafile holds a broken curve in ") + what);
                const double cx = in.F64(what), cy = in.F64(what);
                Points.emplace_back(cx, cy);
                Kinds.push_back(QPainterPath::CurveToDataElement);
            }
            // Skips the two data elements already read, so i keeps counting elements and a curve
            // uses three of count.
            i += 2;
        }
    }
};

namespace {

// Dashes per pattern length, in pen widths.
double PatternLength(Qt::PenStyle style) {
    switch (style) {
    case Qt::DashLine:
        return 6;
    case Qt::DotLine:
        return 3;
    case Qt::DashDotLine:
        return 9;
    case Qt::DashDotDotLine:
        return 12;
    default:
        return 0;
    }
}

// The line segments Qt makes of a curve whose control polygon is this long on
// the device: more the longer it is, never more than its flattening's depth allows.
double FlattenedSegments(double length) {
    // Example: a control polygon 100 pixels long gives 1 + 10 = 11 segments. The cap of 512
    // applies from 511 squared (261121 pixels) on, and a negative length counts as 1.
    return std::min(512.0, 1 + std::sqrt(std::max(0.0, length)));
}

// What drawing a path costs on the painter's device, estimated from its
// elements there: the segments Qt makes of it (a stroke's two sides and its
// joins, arcs when round) and the dashes of a dashed pen. No pen: a fill.
struct TPathWork {
    double Segments = 0;
    double Dashes = 0;
};

// Measures in device pixels through the painter's combined transform, which Play has set before
// calling.
TPathWork WorkOf(const QPainter& painter, const QPen* pen, const QPainterPath& path) {
    const QTransform t = painter.combinedTransform();
    const bool stroked = pen && pen->style() != Qt::NoPen;
    double width = 0, joins = 0;
    if (stroked) {
        // Cosmetic and zero-width pens count as one pixel. Other widths scale by the square root
        // of the determinant. Example: width 2 under a uniform scale of 3 (determinant 9) counts
        // as 6.
        width = pen->isCosmetic() || pen->widthF() == 0
                    ? 1
                    : pen->widthF() * std::sqrt(std::abs(t.determinant()));
        const bool round = pen->joinStyle() == Qt::RoundJoin || pen->capStyle() == Qt::RoundCap;
        // Round joins or caps cost arcs flattened from the width, four for each vertex; other
        // styles cost two segments per vertex.
        joins = round ? 4 * FlattenedSegments(width) : 2;
    }
    TPathWork work;
    double length = 0;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = t.map(QPointF(e));
        if (e.isMoveTo()) {
            work.Segments += 1 + joins;
        } else if (e.isLineTo()) {
            length += std::hypot(p.x() - last.x(), p.y() - last.y());
            work.Segments += 1 + joins;
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF c2 = t.map(QPointF(path.elementAt(i + 1))),
                          end = t.map(QPointF(path.elementAt(i + 2)));
            const double polygon = std::hypot(p.x() - last.x(), p.y() - last.y()) +
                                   std::hypot(c2.x() - p.x(), c2.y() - p.y()) +
                                   std::hypot(end.x() - c2.x(), end.y() - c2.y());
            length += polygon;
            work.Segments += FlattenedSegments(polygon) * (stroked ? 3 : 1) + joins;
            i += 2;
            last = end;
            continue;
        }
        last = p;
    }
    // Example: a moveTo and one lineTo under a pen 2 pixels wide with square joins give (1 + 2) +
    // (1 + 2) = 6, doubled to 12 for the stroke's two sides.
    if (stroked) {
        work.Segments *= 2;
        if (const double pattern = PatternLength(pen->style()))
            work.Dashes = length / (std::max(width, 1.0) * pattern);
    }
    return work;
}

} // namespace

// --- reading and checking ----------------------------------------------------------

TMetafileData TMetafileData::FromBytes(const QByteArray& bytes) {
    // Empty input gives data without a drawing, which Play ignores.
    TMetafileData data;
    if (bytes.isEmpty())
        return data;
    TByteReader in(bytes);
    const char* magic = in.Take(4, "its header");
    if (std::memcmp(magic, kMagic, 4) != 0)
        throw EInvalidGraphic("Metafile is not valid: unknown header");
    const std::int32_t x = in.I32("its bounds"), y = in.I32("its bounds");
    const std::int32_t w = in.I32("its bounds"), h = in.I32("its bounds");
    const auto inRange = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
    const auto limit = static_cast<std::int64_t>(L::MaxCoordinate);
    // The origin must lie within plus or minus MaxCoordinate, and the width and height must run
    // from 1 to twice it, so an empty box is refused.
    if (!inRange(x, -limit, limit) || !inRange(y, -limit, limit) || !inRange(w, 1, 2 * limit) ||
        !inRange(h, 1, 2 * limit))
        throw EInvalidGraphic("Metafile has an invalid bounding rectangle");
    const std::uint32_t count = in.U32("its header");
    // The count is checked before Ops.reserve, so a forged count can't cause a huge reservation.
    if (count > L::MaxCommands)
        throw EInvalidGraphic("Metafile holds more than " + std::to_string(L::MaxCommands) + " commands");

    auto drawing = std::make_shared<TDrawing>();
    drawing->Ops.reserve(count);
    std::uint64_t pixels = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t command = in.U8("a command");
        // The byte is cast before it is known to be valid; the switch's default refuses any value
        // that names no command.
        TDrawing::TOp op{static_cast<TCommand>(command)};
        switch (op.Command) {
        case TCommand::Pen: {
            const QRgb colour = in.U32("a pen");
            const double width = in.F64("a pen", L::MaxPenWidth);
            // F64 allows plus or minus MaxPenWidth, so a negative width needs a check of its own.
            if (width < 0)
                throw EInvalidGraphic("Metafile holds a negative pen width");
            const std::uint8_t cosmetic = in.U8("a pen");
            const Qt::PenStyle style = PenStyleOf(in.U8("a pen"));
            const std::uint8_t cap = in.U8("a pen"), join = in.U8("a pen");
            // cosmetic is a 0 or 1 flag; cap and join are the 0 to 2 indexes that PenOf multiplies
            // back.
            if (cosmetic > 1 || cap > 2 || join > 2)
                throw EInvalidGraphic("Metafile holds an invalid pen");
            op.Index = static_cast<std::uint32_t>(drawing->Pens.size());
            drawing->Pens.push_back({colour, width, cosmetic == 1, std::uint8_t(style), cap, join});
            break;
        }
        case TCommand::Brush: {
            const QRgb colour = in.U32("a brush");
            const std::uint8_t style = in.U8("a brush");
            if (style > Qt::DiagCrossPattern)
                throw EInvalidGraphic("Metafile holds an unknown brush style " + std::to_string(style));
            op.Index = static_cast<std::uint32_t>(drawing->Brushes.size());
            drawing->Brushes.push_back({colour, style});
            break;
        }
        case TCommand::Transform: {
            double m[6];
            for (double& v : m)
                v = in.F64("a transform");
            op.Index = static_cast<std::uint32_t>(drawing->Transforms.size());
            drawing->Transforms.emplace_back(m[0], m[1], m[2], m[3], m[4], m[5]);
            break;
        }
        case TCommand::Clip:
        case TCommand::Path: {
            const bool clip = op.Command == TCommand::Clip;
            const char* what = clip ? "a clip" : "a path";
            op.Own = in.U8(what);
            op.FillRule = in.U8(what);
            // What the own byte may hold depends on the kind: clip operations up to IntersectClip,
            // path modes up to FillWithPen.
            const std::uint8_t lastOwn =
                clip ? std::uint8_t(Qt::IntersectClip) : static_cast<std::uint8_t>(TPathMode::FillWithPen);
            if (op.Own > lastOwn || op.FillRule > 1)
                throw EInvalidGraphic(std::string("Metafile holds an invalid ") + (clip ? "clip" : "path"));
            drawing->ReadElements(in, op, what);
            break;
        }
        case TCommand::Image: {
            double r[4];
            for (double& v : r)
                v = in.F64("an image");
            const std::uint32_t iw = in.U32("an image"), ih = in.U32("an image");
            if (iw == 0 || ih == 0 || iw > std::uint32_t(L::MaxImageSide) ||
                ih > std::uint32_t(L::MaxImageSide))
                throw EInvalidGraphic("Metafile holds an image of an invalid size");
            // The pixel budget is summed over every image of the drawing, not checked per image.
            pixels += std::uint64_t(iw) * ih;
            if (pixels > L::MaxImagePixels)
                throw EInvalidGraphic("Metafile holds more than " + std::to_string(L::MaxImagePixels) +
                                      " image pixels");
            // Four bytes per pixel, row by row. Example: a 3 by 2 image takes 24 bytes.
            const char* pixelBytes = in.Take(std::uint64_t(iw) * ih * 4, "an image");
            QImage image(int(iw), int(ih), QImage::Format_ARGB32);
            // Copies row by row through scanLine, which gives each row's start in the image's own
            // layout.
            for (int row = 0; row < int(ih); ++row)
                std::memcpy(image.scanLine(row), pixelBytes + std::uint64_t(row) * iw * 4, iw * 4);
            op.Index = static_cast<std::uint32_t>(drawing->Images.size());
            drawing->Images.push_back({QRectF(r[0], r[1], r[2], r[3]), image});
            break;
        }
        default:
            throw EInvalidGraphic("Metafile holds an unknown command " + std::to_string(command));
        }
        drawing->Ops.push_back(op);
    }
    // Trailing bytes are an error, so the header's count must account for the whole stream.
    if (in.Remaining() != 0)
        throw EInvalidGraphic("Metafile holds " + std::to_string(in.Remaining()) + " bytes after its end");
    // Points and Kinds grew without a reservation, so any spare capacity is trimmed before the
    // drawing is kept.
    drawing->Points.shrink_to_fit();
    drawing->Kinds.shrink_to_fit();
    // The raw bytes are kept next to the decoding, and copies of the data share the one decoded
    // drawing through the shared pointer.
    data.bytes_ = bytes;
    data.bounds_ = QRect(x, y, w, h);
    data.drawing_ = std::move(drawing);
    return data;
}

// --- playing ----------------------------------------------------------------------

void TMetafileData::Play(QPainter& painter) const {
    if (!drawing_)
        return;
    const TDrawing& drawing = *drawing_;
    // Each recorded transform is applied before the painter's entry transform (transform * base),
    // so the drawing sits inside the caller's coordinate space.
    const QTransform base = painter.worldTransform();
    QTransform transform;
    // A black zero-width pen and an empty brush are in force until the first Pen or Brush command.
    QPen pen(Qt::black, 0);
    QBrush brush;
    double dashes = 0, segments = 0;
    // True when work fits what is left of the budget, which it then takes.
    const auto affordable = [&segments](const TPathWork& work) {
        if (segments + work.Segments > L::MaxSegments)
            return false;
        segments += work.Segments;
        return true;
    };
    // The clip the painter came with stays in force: a replaced clip is
    // intersected with it again.
    painter.save();
    painter.setPen(pen);
    painter.setBrush(brush);
    for (const TDrawing::TOp& op : drawing.Ops) {
        switch (op.Command) {
        case TCommand::Pen:
            pen = drawing.PenOf(op);
            break;
        case TCommand::Brush:
            brush = drawing.BrushOf(op);
            break;
        case TCommand::Transform:
            transform = drawing.Transforms[op.Index];
            // transform is also kept in a local so it can be set again after a restore.
            painter.setWorldTransform(transform * base);
            break;
        case TCommand::Clip: {
            const auto operation = static_cast<Qt::ClipOperation>(op.Own);
            // Replace and NoClip go back to the entry state, which drops the clips of earlier
            // commands. Restoring also drops the world transform, so it is set again.
            if (operation != Qt::IntersectClip) {
                painter.restore();
                painter.save();
                painter.setWorldTransform(transform * base);
            }
            // NoClip leaves only the painter's entry clip in force.
            if (operation == Qt::NoClip)
                break;
            // A clip too costly to make shows nothing rather than everything.
            const QPainterPath path = drawing.PathOf(op);
            if (affordable(WorkOf(painter, nullptr, path)))
                painter.setClipPath(path, Qt::IntersectClip);
            else
                painter.setClipRect(QRect(), Qt::IntersectClip);
            break;
        }
        case TCommand::Path: {
            const QPainterPath path = drawing.PathOf(op);
            const auto mode = static_cast<TPathMode>(op.Own);
            // FillWithPen fills with the pen's brush and draws no outline, so it costs no dashes.
            if (mode == TPathMode::FillWithPen) {
                if (affordable(WorkOf(painter, nullptr, path)))
                    painter.fillPath(path, pen.brush());
                break;
            }
            QPen stroke = pen;
            TPathWork work = WorkOf(painter, &pen, path);
            // When the dash budget is spent, the path is stroked with a solid line rather than
            // left out. Dashes that fit add four segments each to the cost.
            if (dashes + work.Dashes > L::MaxDashes) {
                stroke.setStyle(Qt::SolidLine);
            } else {
                dashes += work.Dashes;
                work.Segments += 4 * work.Dashes;
            }
            // A path past the budget is left out: only a drawing made to
            // hurt comes near it.
            if (!affordable(work))
                break;
            painter.setPen(stroke);
            // Draw fills with the current brush and strokes the outline; Stroke gets an empty
            // brush, so only the outline shows.
            painter.setBrush(mode == TPathMode::Draw ? brush : QBrush());
            painter.drawPath(path);
            break;
        }
        case TCommand::Image: {
            const TDrawing::TImage& image = drawing.Images[op.Index];
            // Images are not counted against either budget; their size was bounded when read.
            painter.drawImage(image.Target, image.Pixels);
            break;
        }
        }
    }
    // Puts the pen, brush, transform and clip back as they were on entry.
    painter.restore();
}

// --- recording --------------------------------------------------------------------

// Keeps what QPainter hands it as commands. What the reader would refuse (too
// many commands or elements, coordinates out of range) is left out here already,
// so a recorded drawing always reads back.
class TMetafileRecorder::TEngine : public QPaintEngine {
    using TCommand = TMetafileData::TCommand;
    using TPathMode = TMetafileData::TPathMode;

public:
    // Declares every feature, so QPainter passes its calls to this engine as they come.
    TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // Recording needs no device to open or flush.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        // transform_ is updated even when the command is left out, so the bounds still follow the
        // painter.
        if (flags & DirtyTransform) {
            transform_ = state.transform();
            const QTransform& t = transform_;
            const double m[6] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
            // The command is left out if any of the six values is out of range or the command
            // budget is spent.
            if (std::all_of(m, m + 6, [](double v) { return Fits(v); }) && Room()) {
                PutU8(body_, std::uint8_t(TCommand::Transform));
                for (double v : m)
                    PutF64(body_, v);
                ++commands_;
            }
        }
        if (flags & DirtyPen) {
            // pen_ is kept so WritePath can widen the bounds by the stroke.
            pen_ = state.pen();
            WritePen(pen_);
        }
        if (flags & DirtyBrush) {
            const QBrush brush = state.brush();
            if (Room()) {
                PutU8(body_, std::uint8_t(TCommand::Brush));
                PutU32(body_, brush.color().rgba());
                const Qt::BrushStyle style = brush.style();
                // Gradient and texture styles, which the reader refuses, are stored as a solid
                // pattern in the brush's colour.
                PutU8(body_, std::uint8_t(style <= Qt::DiagCrossPattern ? style : Qt::SolidPattern));
                ++commands_;
            }
        }
        // Turning clipping off is stored as a NoClip command with no elements, which Play turns
        // into the entry clip.
        if ((flags & DirtyClipEnabled) && !state.isClipEnabled())
            WriteClip(Qt::NoClip, {});
        if (flags & DirtyClipPath) {
            WriteClip(state.clipOperation(), state.clipPath());
        } else if (flags & DirtyClipRegion) {
            QPainterPath path;
            path.addRegion(state.clipRegion());
            WriteClip(state.clipOperation(), path);
        }
    }

    void drawPath(const QPainterPath& path) override { WritePath(TPathMode::Draw, path); }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count <= 0)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // A polyline is only stroked, never filled.
        if (mode == PolylineMode) {
            WritePath(TPathMode::Stroke, path);
            return;
        }
        path.closeSubpath();
        // OddEven and Convex modes both get OddEvenFill.
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        WritePath(TPathMode::Draw, path);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override {
        // Pixmaps are recorded as images.
        drawImage(r, pixmap.toImage(), source, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        // Only the source part is kept, converted to ARGB32, the layout FromBytes copies back.
        QImage part = image.copy(source.toAlignedRect()).convertToFormat(QImage::Format_ARGB32);
        if (part.isNull() || !FitsRect(r))
            return;
        // Oversized images shrink to fit the limit and keep their aspect ratio. Example: with
        // limit S, an image 2S by S becomes S by S/2.
        if (part.width() > L::MaxImageSide || part.height() > L::MaxImageSide)
            part =
                part.scaled(L::MaxImageSide, L::MaxImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const std::uint64_t count = std::uint64_t(part.width()) * part.height();
        // Past the pixel budget or the command budget, the image is left out.
        if (pixels_ + count > L::MaxImagePixels || !Room())
            return;
        pixels_ += count;
        PutU8(body_, std::uint8_t(TCommand::Image));
        for (double v : {r.x(), r.y(), r.width(), r.height()})
            PutF64(body_, v);
        PutU32(body_, std::uint32_t(part.width()));
        PutU32(body_, std::uint32_t(part.height()));
        for (int row = 0; row < part.height(); ++row)
            PutBytes(body_, part.constScanLine(row), part.width() * 4);
        ++commands_;
        // The bounds grow by the target's rectangle in device space.
        Extend(transform_.mapRect(r));
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        QPainterPath path;
        // Text is recorded as the outlines of its glyphs and filled with the pen, since QPainter
        // colours text with the pen.
        path.addText(p, item.font(), item.text());
        WritePath(TPathMode::FillWithPen, path);
    }

    TMetafileData Data(const QRect& bounds) const {
        // Gives empty data when nothing was recorded, or when no bounds are passed and nothing was
        // measured.
        if (commands_ == 0 || (bounds.isEmpty() && bounds_.isEmpty()))
            return {};
        // A bounds argument overrides the measured box, which is rounded out to whole pixels.
        QRect box = bounds.isEmpty() ? bounds_.toAlignedRect() : bounds;
        QByteArray bytes;
        PutBytes(bytes, kMagic, 4);
        for (int v : {box.x(), box.y(), box.width(), box.height()})
            PutI32(bytes, v);
        PutU32(bytes, commands_);
        bytes.append(body_);
        // The bytes go back through FromBytes, so recorded data is checked and decoded exactly
        // like loaded data.
        return TMetafileData::FromBytes(bytes);
    }

private:
    static bool Fits(double v) { return std::isfinite(v) && std::abs(v) <= L::MaxCoordinate; }
    static bool FitsRect(const QRectF& r) {
        return Fits(r.x()) && Fits(r.y()) && Fits(r.width()) && Fits(r.height());
    }
    // Room is checked before each command is written, so commands_ never passes MaxCommands.
    bool Room() const { return commands_ < L::MaxCommands; }

    void Extend(const QRectF& r) {
        const QRectF box = bounds_.united(r);
        const double limit = L::MaxCoordinate;
        // Clamped to the coordinate square, so the header's bounds stay within what FromBytes
        // accepts.
        bounds_ = box.intersected(QRectF(-limit, -limit, 2 * limit, 2 * limit));
    }

    void WritePen(const QPen& pen) {
        if (!Room())
            return;
        PutU8(body_, std::uint8_t(TCommand::Pen));
        PutU32(body_, pen.color().rgba());
        // Clamped, since the reader refuses widths below zero or above MaxPenWidth.
        PutF64(body_, std::clamp(pen.widthF(), 0.0, L::MaxPenWidth));
        PutU8(body_, pen.isCosmetic() ? 1 : 0);
        const Qt::PenStyle style = pen.style();
        // Custom dash styles are stored as DashLine.
        PutU8(body_, std::uint8_t(style <= Qt::DashDotDotLine ? style : Qt::DashLine));
        // Qt's cap styles step by 0x10 and its join styles by 0x40; dividing gives indexes, and
        // joins above 2 are capped at 2.
        PutU8(body_, std::uint8_t(std::min<int>(pen.capStyle() / 0x10, 2)));
        PutU8(body_, std::uint8_t(std::min<int>(pen.joinStyle() / 0x40, 2)));
        ++commands_;
    }

    // Elements are added to the total only when the path is written, so the total matches the sum
    // the reader checks.
    bool Storable(const QPainterPath& path) {
        if (!Room() || elements_ + std::uint64_t(path.elementCount()) > L::MaxPathElements)
            return false;
        for (int i = 0; i < path.elementCount(); ++i)
            if (!Fits(path.elementAt(i).x) || !Fits(path.elementAt(i).y))
                return false;
        elements_ += std::uint64_t(path.elementCount());
        return true;
    }

    // A clip or path command: its kind, a byte of its own (the clip operation
    // or the path mode), the fill rule and the elements. False when left out.
    bool WritePathCommand(TCommand command, std::uint8_t own, const QPainterPath& path) {
        if (!Storable(path))
            return false;
        PutU8(body_, std::uint8_t(command));
        PutU8(body_, own);
        PutU8(body_, path.fillRule() == Qt::WindingFill ? 1 : 0);
        PutElements(body_, path);
        ++commands_;
        return true;
    }

    void WriteClip(Qt::ClipOperation op, const QPainterPath& path) {
        WritePathCommand(TCommand::Clip, std::uint8_t(op), path);
    }

    void WritePath(TPathMode mode, const QPainterPath& path) {
        // Empty paths are not recorded, and bounds grow only for commands that were written.
        if (path.isEmpty() || !WritePathCommand(TCommand::Path, std::uint8_t(mode), path))
            return;
        // The box is taken in device space through the recorded transform.
        QRectF box = transform_.map(path).boundingRect();
        if (mode != TPathMode::FillWithPen && pen_.style() != Qt::NoPen) {
            // Stroked paths widen the box by half the pen width, or by half a pixel for a cosmetic
            // pen.
            const double half = pen_.isCosmetic() ? 0.5 : pen_.widthF() / 2;
            box.adjust(-half, -half, half, half);
        }
        Extend(box);
    }

    QByteArray body_;
    std::uint32_t commands_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t pixels_ = 0;
    QRectF bounds_;
    QTransform transform_;
    QPen pen_;
};

TMetafileRecorder::TMetafileRecorder() : engine_(std::make_unique<TEngine>()) {}

TMetafileRecorder::~TMetafileRecorder() = default;

// QPainter draws on this device through the recording engine.
QPaintEngine* TMetafileRecorder::paintEngine() const {
    return engine_.get();
}

TMetafileData TMetafileRecorder::Data(const QRect& bounds) const {
    return engine_->Data(bounds);
}

// Reports a device as wide and high as the coordinate limit, at 96 dots per inch. Millimetres
// follow from 25.4 per inch; for example, 96 pixels are 25.4 mm.
int TMetafileRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        return static_cast<int>(L::MaxCoordinate);
    case PdmWidthMM:
    case PdmHeightMM:
        return static_cast<int>(L::MaxCoordinate * 25.4 / 96);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return INT_MAX;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The ratio of 1 multiplied by Qt's scale factor.
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return 0;
    }
}

} // namespace printengine
