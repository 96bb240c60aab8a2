/*
 * Implements the pen, brush, font, bitmap and picture objects; their setters and Assign overloads
 * end by calling Changed, which fires OnChange when one is set. TFont stores its height in pixels
 * and converts to and from points through its pixels per inch. TBitmap holds a QImage and draws on
 * it through a canvas made on demand; that canvas's painter is ended before the pixels are read,
 * resized or replaced. TPicture owns a clone of one graphic and forwards the graphic's changes to
 * its own OnChange. Loading goes through Qt's image reader, with the declared pixel count checked
 * before decoding.
 */
#include "platform/gui/Graphics.h"

#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// -(a * b / c) rounded, for c > 0, kept within +-INT_MAX: sizes and heights are
// negations of each other, and INT_MIN has none.
int NegatedMulDiv(int a, int b, int c) {
    constexpr long double limit = std::numeric_limits<int>::max();
    // Computed in long double so a * b cannot overflow an int. Height -13 at 96 pixels per inch
    // gives -(-13 * 72 / 96) = 9.75.
    long double v = -static_cast<long double>(a) * b / c;
    // Halves round away from zero on both signs: 9.75 gives 10, 2.5 gives 3 and -2.5 gives -3. The
    // clamp then keeps the result within plus or minus INT_MAX.
    v = std::clamp(v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L), -limit, limit);
    return static_cast<int>(v);
}

// Pictures larger than this are refused rather than decoded.
constexpr std::int64_t kMaxPixels = 256LL * 1000 * 1000;

const std::vector<std::string>& PenStyleNames() {
    // Built on first call and shared by every TPen class info; Mode and Style publish their values
    // by these names.
    static const std::vector<std::string> names{"psSolid",      "psDash",  "psDot",        "psDashDot",
                                                "psDashDotDot", "psClear", "psInsideFrame"};
    return names;
}

const std::vector<std::string>& PenModeNames() {
    static const std::vector<std::string> names{
        "pmBlack",       "pmWhite",      "pmNop",         "pmNot",        "pmCopy",  "pmNotCopy",
        "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
        "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
    return names;
}

const std::vector<std::string>& BrushStyleNames() {
    static const std::vector<std::string> names{"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                                "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
    return names;
}

QImage::Format QtFormat(TPixelFormat format) {
    // pf4bit and pf8bit both become Indexed8, so a four-bit picture differs only by its colour
    // table. pfDevice and any unlisted value give RGB32.
    switch (format) {
    case TPixelFormat::pf1bit:
        return QImage::Format_Mono;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        return QImage::Format_Indexed8;
    case TPixelFormat::pf15bit:
        return QImage::Format_RGB555;
    case TPixelFormat::pf16bit:
        return QImage::Format_RGB16;
    case TPixelFormat::pf24bit:
        return QImage::Format_RGB888;
    case TPixelFormat::pf32bit:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_RGB32;
    }
}

TPixelFormat PixelFormatOf(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Invalid:
        return TPixelFormat::pfDevice;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8:
        // An Indexed8 image with 3 to 16 colours reads as pf4bit. One with 2 or fewer, or more
        // than 16, reads as pf8bit.
        return image.colorCount() <= 16 && image.colorCount() > 2 ? TPixelFormat::pf4bit
                                                                  : TPixelFormat::pf8bit;
    case QImage::Format_RGB555:
        return TPixelFormat::pf15bit;
    case QImage::Format_RGB16:
        return TPixelFormat::pf16bit;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return TPixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        return TPixelFormat::pf32bit;
    // Any other Qt format reports pfCustom.
    default:
        return TPixelFormat::pfCustom;
    }
}

// The sixteen colours of a four-bit picture.
QList<QRgb> SixteenColours() {
    QList<QRgb> table;
    // The listed order becomes the table order, so index 0 is black and index 15 is white.
    for (TColor c : {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray, clSilver, clRed,
                     clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite})
        table << qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    return table;
}

QImage ReadImage(QImageReader& reader, const std::string& what, std::int64_t maxPixels = kMaxPixels) {
    QSize size = reader.size();
    // Checks the size the header declares before decoding, so an oversized picture is refused
    // without being allocated. The limit is the smaller of maxPixels and kMaxPixels, so a caller
    // can only tighten it. When the reader cannot tell a valid size, the check is skipped.
    if (size.isValid() && std::int64_t(size.width()) * size.height() > std::min(maxPixels, kMaxPixels))
        throw EInvalidGraphic(what + ": the picture is too large");
    QImage image = reader.read();
    // A null image means the read failed, and the reader's error text goes into the exception.
    if (image.isNull())
        throw EInvalidGraphic(what + ": " + reader.errorString().toStdString());
    return image;
}

} // namespace

// ---------------------------------------------------------------------------

const TClassInfo& TGraphicsObject::StaticClassInfo() {
    // Publishes no properties of its own and chains to TPersistent's class info.
    static const TClassInfo info{"TGraphicsObject", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TGraphicsObject::Changed() {
    if (OnChange)
        OnChange(this);
}

// --- pen -------------------------------------------------------------------

const TClassInfo& TPen::StaticClassInfo() {
    // Published properties by name, each bound to its getter and setter.
    static const TClassInfo info{
        "TPen",
        &TGraphicsObject::StaticClassInfo(),
        {
            Published<TPen>::Integer("Color", &TPen::GetColor, &TPen::SetColor),
            Published<TPen>::Enumeration<TPenMode>("Mode", PenModeNames(), &TPen::GetMode, &TPen::SetMode),
            Published<TPen>::Enumeration<TPenStyle>("Style", PenStyleNames(), &TPen::GetStyle,
                                                    &TPen::SetStyle),
            Published<TPen>::Integer("Width", &TPen::GetWidth, &TPen::SetWidth),
        }};
    return info;
}

void TPen::Assign(const TPersistent& source) {
    // Copies all four fields directly and calls Changed once. A source that is not a pen goes to
    // the base Assign.
    if (auto* pen = dynamic_cast<const TPen*>(&source)) {
        color_ = pen->color_;
        width_ = pen->width_;
        style_ = pen->style_;
        mode_ = pen->mode_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

bool TPen::operator==(const TPen& other) const {
    return color_ == other.color_ && width_ == other.width_ && style_ == other.style_ && mode_ == other.mode_;
}

// --- brush -----------------------------------------------------------------

const TClassInfo& TBrush::StaticClassInfo() {
    static const TClassInfo info{
        "TBrush",
        &TGraphicsObject::StaticClassInfo(),
        {
            Published<TBrush>::Integer("Color", &TBrush::GetColor, &TBrush::SetColor),
            Published<TBrush>::Enumeration<TBrushStyle>("Style", BrushStyleNames(), &TBrush::GetStyle,
                                                        &TBrush::SetStyle),
        }};
    return info;
}

void TBrush::SetColor(TColor value) {
    // Giving a clear brush a colour makes it solid. It also fires Changed when the colour is the
    // same, so a bsClear brush given its own colour still becomes bsSolid.
    bool solidify = style_ == TBrushStyle::bsClear;
    if (color_ == value && !solidify)
        return;
    color_ = value;
    if (solidify)
        style_ = TBrushStyle::bsSolid;
    Changed();
}

void TBrush::Assign(const TPersistent& source) {
    if (auto* brush = dynamic_cast<const TBrush*>(&source)) {
        color_ = brush->color_;
        style_ = brush->style_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

bool TBrush::operator==(const TBrush& other) const {
    return color_ == other.color_ && style_ == other.style_;
}

// --- font ------------------------------------------------------------------

const TClassInfo& TFont::StaticClassInfo() {
    // Style is a set, so it is published as its bit mask. The getter returns Mask() as an int64,
    // and the setter narrows the stored int64 to eight bits before FromMask.
    static const TPropInfo styleInfo = [] {
        TPropInfo info{"Style",
                       TPropKind::Set,
                       {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
                       [](const TObject& o) {
                           return TPropValue(std::int64_t(static_cast<const TFont&>(o).GetStyle().Mask()));
                       },
                       [](TObject& o, const TPropValue& v) {
                           static_cast<TFont&>(o).SetStyle(
                               TFontStyles::FromMask(std::uint8_t(std::get<std::int64_t>(v))));
                       }};
        return info;
    }();
    static const TClassInfo info{
        "TFont",
        &TGraphicsObject::StaticClassInfo(),
        {
            Published<TFont>::Integer("Charset", &TFont::GetCharset, &TFont::SetCharset),
            Published<TFont>::Integer("Color", &TFont::GetColor, &TFont::SetColor),
            Published<TFont>::Integer("Height", &TFont::GetHeight, &TFont::SetHeight),
            Published<TFont>::String("Name", &TFont::GetName, &TFont::SetName),
            Published<TFont>::Integer("Orientation", &TFont::GetOrientation, &TFont::SetOrientation),
            Published<TFont>::Enumeration<TFontPitch>("Pitch", {"fpDefault", "fpVariable", "fpFixed"},
                                                      &TFont::GetPitch, &TFont::SetPitch),
            Published<TFont>::Integer("Size", &TFont::GetSize, &TFont::SetSize),
            styleInfo,
        }};
    return info;
}

void TFont::SetName(const std::string& value) {
    Set(name_, value);
}

int TFont::GetSize() const {
    // Points from the pixel height: -16 at 96 pixels per inch gives -(-16 * 72 / 96) = 12.
    return NegatedMulDiv(height_, 72, pixelsPerInch_);
}

void TFont::SetSize(int points) {
    // A positive point size stores a negative height: 12 points at 96 pixels per inch gives -(12 *
    // 96 / 72) = -16.
    SetHeight(NegatedMulDiv(points, pixelsPerInch_, 72));
}

void TFont::SetPixelsPerInch(int value) {
    // Zero or negative values are ignored, which keeps the divisor of GetSize positive.
    if (value > 0)
        pixelsPerInch_ = value;
}

void TFont::Assign(const TPersistent& source) {
    if (auto* font = dynamic_cast<const TFont*>(&source)) {
        name_ = font->name_;
        color_ = font->color_;
        style_ = font->style_;
        charset_ = font->charset_;
        pitch_ = font->pitch_;
        orientation_ = font->orientation_;
        // The height is kept in this font's own pixels per inch, and pixelsPerInch_ itself is not
        // copied. With equal resolutions the height is copied as is. Otherwise the source's size
        // in points is converted: -16 at 96 is 12 points, which at 144 becomes -24.
        height_ = font->pixelsPerInch_ == pixelsPerInch_ ? font->height_
                                                         : NegatedMulDiv(font->GetSize(), pixelsPerInch_, 72);
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

bool TFont::operator==(const TFont& other) const {
    // Compares the stored pixel height, not the pixels per inch or the size in points.
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ &&
           style_ == other.style_ && charset_ == other.charset_ && pitch_ == other.pitch_ &&
           orientation_ == other.orientation_;
}

// --- graphic ---------------------------------------------------------------

const TClassInfo& TGraphic::StaticClassInfo() {
    static const TClassInfo info{"TGraphic", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TGraphic::Changed() {
    if (OnChange)
        OnChange(this);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    // Serialises to memory first, so an exception from SaveToStream is thrown before the file is
    // written at all.
    TMemoryStream stream;
    SaveToStream(stream);
    WriteFileAtomic(fileName, stream.Bytes());
}

// --- bitmap ----------------------------------------------------------------

// Draws on the bitmap's pixels; the painter ends whenever someone reads them.
class TBitmap::TBitmapCanvas : public TCanvas {
public:
    // A bitmap canvas always reports 96 pixels per inch on both axes.
    explicit TBitmapCanvas(TBitmap& owner) : TCanvas(96, 96, TCanvasKind::Bitmap), owner_(owner) {}
    ~TBitmapCanvas() override { Finish(); }

    void Finish() {
        if (painter_.isActive())
            painter_.end();
    }

protected:
    // Begins painting on first use and reuses the active painter afterwards. A null image gives no
    // painter. Indexed and mono images are converted to RGB32 before the painter begins, so
    // GetPixelFormat reports pf32bit from then on.
    QPainter* ActivePainter() override {
        if (painter_.isActive())
            return &painter_;
        QImage& image = owner_.image_;
        if (image.isNull())
            return nullptr;
        if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
            image.format() == QImage::Format_MonoLSB)
            image = image.convertToFormat(QImage::Format_RGB32);
        if (!painter_.begin(&image))
            return nullptr;
        AdoptPainter(&painter_);
        return &painter_;
    }

private:
    TBitmap& owner_;
    QPainter painter_;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

TBitmap::TBitmap(const QImage& image) : image_(image) {}

// The canvas is reset first so that its painter ends while image_ still exists.
TBitmap::~TBitmap() {
    canvas_.reset();
}

const TClassInfo& TBitmap::StaticClassInfo() {
    static const TClassInfo info{"TBitmap", &TGraphic::StaticClassInfo(), {}};
    return info;
}

// Ends any active painter so that image_ holds every stroke drawn so far. The canvas's next
// drawing begins a new painter.
void TBitmap::FinishDrawing() const {
    if (canvas_)
        canvas_->Finish();
}

bool TBitmap::Empty() const {
    return image_.isNull() || image_.width() == 0 || image_.height() == 0;
}

int TBitmap::GetWidth() const {
    return image_.width();
}

int TBitmap::GetHeight() const {
    return image_.height();
}

void TBitmap::SetSize(int width, int height) {
    // Negative sizes become 0, and a zero side leaves a null image. Otherwise the old pixels are
    // copied to the top left of a white image of the new size. Source composition copies alpha
    // rather than blending it. Growing 10x10 to 20x10 leaves the right half white. Indexed and
    // mono images become RGB32.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == GetWidth() && height == GetHeight())
        return;
    // Drawing is ended first because image_ is about to be replaced.
    FinishDrawing();
    if (width == 0 || height == 0) {
        image_ = QImage();
    } else {
        QImage::Format format = image_.isNull() ? QImage::Format_RGB32 : image_.format();
        if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
            format == QImage::Format_MonoLSB)
            format = QImage::Format_RGB32;
        QImage resized(width, height, format);
        resized.fill(Qt::white);
        if (!image_.isNull()) {
            QPainter p(&resized);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, image_);
        }
        image_ = resized;
    }
    Changed();
}

TPixelFormat TBitmap::GetPixelFormat() const {
    return PixelFormatOf(image_);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (image_.isNull() || value == GetPixelFormat())
        return;
    FinishDrawing();
    // pf4bit converts to Indexed8 with the sixteen fixed colours. pfCustom converts nothing but
    // still fires Changed. pfDevice goes through QtFormat to RGB32.
    if (value == TPixelFormat::pf4bit)
        image_ = image_.convertToFormat(QImage::Format_Indexed8, SixteenColours());
    else if (value != TPixelFormat::pfCustom)
        image_ = image_.convertToFormat(QtFormat(value));
    Changed();
}

const QImage& TBitmap::Image() const {
    // Ending drawing first means callers see every stroke made on the canvas.
    FinishDrawing();
    return image_;
}

void TBitmap::SetImage(const QImage& image) {
    FinishDrawing();
    image_ = image;
    Changed();
}

TCanvas& TBitmap::Canvas() {
    // Made on the first call and kept until the bitmap is destroyed.
    if (!canvas_)
        canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return *canvas_;
}

void TBitmap::Assign(const TPersistent& source) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        // Assigning a bitmap to itself is skipped.
        if (bitmap == this)
            return;
        SetImage(bitmap->Image());
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(&source)) {
        // A picture holding a bitmap copies that bitmap, and an empty picture clears this one. A
        // picture holding another kind of graphic, and any other source, goes on to
        // TGraphic::Assign.
        if (auto* bitmap = dynamic_cast<const TBitmap*>(picture->GetGraphic())) {
            Assign(*bitmap);
            return;
        }
        if (!picture->GetGraphic()) {
            SetImage(QImage());
            return;
        }
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    const QImage& image = Image();
    // Stretches the whole image over rect using the canvas's current copy mode.
    canvas.StretchDIBits(rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, image.width(),
                         image.height(), image, canvas.GetCopyMode());
}

void TBitmap::LoadFromStream(TStream& stream) {
    unsigned char header[14];
    stream.ReadBuffer(header, sizeof header);
    // The whole file size sits little-endian in bytes 2 to 5. It must cover the 14-byte file
    // header plus a 12-byte info header, and must not exceed what the stream still holds, so a
    // false size cannot make it allocate past the stream.
    std::uint32_t size = std::uint32_t(header[2]) | std::uint32_t(header[3]) << 8 |
                         std::uint32_t(header[4]) << 16 | std::uint32_t(header[5]) << 24;
    if (header[0] != 'B' || header[1] != 'M' || size < 14 + 12 ||
        size - 14 > std::uint64_t(stream.Remaining()))
        throw EInvalidGraphic("Bitmap image is not valid");
    QByteArray bytes(qsizetype(size), '\0');
    std::memcpy(bytes.data(), header, sizeof header);
    // Reads exactly up to the declared size, leaving any bytes after the bitmap in the stream.
    stream.ReadBuffer(bytes.data() + sizeof header, size - sizeof header);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // Uncompressed bytes hold at least a bit per pixel: a header claiming more
    // would have the reader fill a picture of any size from nothing. Run-length
    // coded bitmaps may rightly hold far more pixels than bytes.
    const auto byteAt = [&bytes](int i) { return std::uint32_t(std::uint8_t(bytes[i])); };
    // Fields are read only where the bytes reach them. A size of at least 34 covers both the info
    // header size in bytes 14 to 17 and the compression field in bytes 30 to 33. Compression is
    // read only when the info header is 40 bytes or longer. For example, a 1000-byte uncompressed
    // file may describe at most 8000 pixels.
    const std::uint32_t infoSize =
        size >= 34 ? byteAt(14) | byteAt(15) << 8 | byteAt(16) << 16 | byteAt(17) << 24 : 0;
    const std::uint32_t compression =
        infoSize >= 40 ? byteAt(30) | byteAt(31) << 8 | byteAt(32) << 16 | byteAt(33) << 24 : 0;
    const bool runLength = compression == 1 || compression == 2;
    SetImage(ReadImage(reader, "Bitmap image is not valid", runLength ? kMaxPixels : std::int64_t(size) * 8));
}

void TBitmap::SaveToStream(TStream& stream) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image writes nothing to the stream, and a failed encode throws EWriteError.
    const QImage& image = Image();
    if (!image.isNull() && !image.save(&buffer, "BMP"))
        throw EWriteError("Stream write error");
    if (!bytes.isEmpty())
        stream.WriteBuffer(bytes.constData(), bytes.size());
}

std::unique_ptr<QFile> OpenPictureFile(const std::string& fileName) {
    // Opened by the name's bytes: a Qt file name would lose bytes that are not UTF-8.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a pipe must not hang us
    if (fd < 0)
        throw EInvalidGraphic("Cannot load " + fileName + ": " + std::strerror(errno));
    struct stat info {};
    // Anything but a regular file, such as a directory or a device, is refused. The descriptor is
    // closed on each failure path before the exception is thrown.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EInvalidGraphic("Cannot load " + fileName + ": not a regular file");
    }
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile owns the descriptor from here on and closes it when it is
    // destroyed.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInvalidGraphic("Cannot load " + fileName + ": " + file->errorString().toStdString());
    }
    return file;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    const std::unique_ptr<QFile> file = OpenPictureFile(fileName);
    QImageReader reader(file.get());
    // Pixels are kept as stored; the reader does not apply orientation metadata.
    reader.setAutoTransform(false);
    SetImage(ReadImage(reader, "Cannot load " + fileName));
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    // Copies the image with all drawing finished. The clone gets its own canvas when it is first
    // asked for one.
    return std::make_unique<TBitmap>(Image());
}

// --- picture ---------------------------------------------------------------

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

const TClassInfo& TPicture::StaticClassInfo() {
    static const TClassInfo info{"TPicture", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TPicture::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPicture::Hook() {
    // Routes the graphic's OnChange to this picture's Changed. The lambda captures this, and
    // graphic_ is owned by the picture.
    if (graphic_)
        graphic_->OnChange = [this](TObject*) { Changed(); };
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    // Stores a clone, never the object passed in. Passing the current graphic does nothing, and
    // nullptr clears the picture.
    if (graphic == graphic_.get())
        return;
    graphic_ = graphic ? graphic->Clone() : nullptr;
    Hook();
    Changed();
}

TBitmap& TPicture::Bitmap() {
    // Replaces any graphic that is not a bitmap with an empty bitmap, discarding the old one, and
    // fires Changed. An existing bitmap is returned as it is.
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    if (!bitmap) {
        auto fresh = std::make_unique<TBitmap>();
        bitmap = fresh.get();
        graphic_ = std::move(fresh);
        Hook();
        Changed();
    }
    return *bitmap;
}

void TPicture::Assign(const TPersistent& source) {
    // A picture source is copied through its graphic, and a graphic source is cloned. Anything
    // else goes to TPersistent::Assign.
    if (auto* picture = dynamic_cast<const TPicture*>(&source)) {
        SetGraphic(picture->GetGraphic());
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    // Loads into a fresh bitmap first, so a failure throws before graphic_ changes and the old
    // graphic survives.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    graphic_ = std::move(bitmap);
    Hook();
    Changed();
}

} // namespace platform
