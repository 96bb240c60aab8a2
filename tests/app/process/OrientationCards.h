#pragma once
// Photos as a phone or camera tags them: each file holds its pixels as the
// camera stored them and an EXIF orientation tag (1, 3, 6, 8) saying how a
// viewer turns them. As a viewer shows it, every photo is four flat quadrants
// (red top left, green top right, blue bottom left, yellow bottom right), so
// that a picture turned or mirrored the wrong way shows the wrong colour in a
// corner; half are portrait, half landscape.
//
// What a card must show, worked out here on its own: the photo as seen, turned
// a quarter left when auto-rotate is on and its shape is not the card's, then
// stretched, shrunk (centred) or cut (centred) to the card.

#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orientationcards {

struct TPhoto {
    std::string path;
    int tag;
    bool portrait; // as seen
};

inline QSize SeenSize(bool portrait) {
    return portrait ? QSize(240, 320) : QSize(330, 220);
}

// Eight photos: tags 1, 3, 6 and 8, each portrait and landscape as seen.
inline std::vector<TPhoto> WritePhotos(const std::filesystem::path& folder) {
    std::vector<TPhoto> photos;
    for (const bool portrait : {true, false})
        for (const int tag : {1, 3, 6, 8}) {
            const QSize seen = SeenSize(portrait);
            const QImage stored =
                imagesamples::StoredForOrientation(imagesamples::Quadrants(seen.width(), seen.height()), tag);
            const std::string path =
                (folder / ((portrait ? "tall-" : "wide-") + std::to_string(tag) + ".jpg")).string();
            testsupport::WriteFile(
                path,
                imagesamples::EncodeJpeg(stored, {.Quality = 95, .App1 = imagesamples::ExifSegment(tag)}));
            photos.push_back({path, tag, portrait});
        }
    return photos;
}

inline const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255),
                  Yellow = qRgb(255, 255, 0);

// The colours of the quadrants of what a card shows (top left, top right,
// bottom left, bottom right), and where the picture lies on the card (in the
// card's own units).
struct TCardView {
    std::array<QRgb, 4> quadrants;
    QRectF picture;
};

// resizing: 0 shrink, 1 cut, 2 stretch. The card has no margin.
inline TCardView Expected(const TPhoto& photo, const QRectF& card, bool autoRotate, int resizing) {
    QSizeF shown = SeenSize(photo.portrait);
    const bool cardLandscape = card.width() >= card.height();
    const bool turned = autoRotate && (shown.width() >= shown.height()) != cardLandscape;
    TCardView view{{Red, Green, Blue, Yellow}, card};
    if (turned) {
        // A quarter left: the top right comes to the top left.
        view.quadrants = {Green, Yellow, Red, Blue};
        shown.transpose();
    }
    if (resizing == 0) {
        const QSizeF fitted = shown.scaled(card.size(), Qt::KeepAspectRatio);
        view.picture = QRectF(card.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    return view;
}

// Whether a rendered colour is near one of the four.
inline bool Near(QRgb got, QRgb want) {
    return std::abs(qRed(got) - qRed(want)) < 60 && std::abs(qGreen(got) - qGreen(want)) < 60 &&
           std::abs(qBlue(got) - qBlue(want)) < 60;
}

inline const char* Name(QRgb colour) {
    return colour == Red ? "red" : colour == Green ? "green" : colour == Blue ? "blue" : "yellow";
}

// What is wrong with the four quadrants of a picture drawn in `at` (pixels of
// page) against view; empty when each is the colour it must be.
inline std::string QuadrantsWrong(const QImage& page, const QRectF& at, const TCardView& view) {
    std::string wrong;
    const QPointF points[4] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const char* names[4] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i) {
        const QPoint p(static_cast<int>(at.left() + points[i].x() * at.width()),
                       static_cast<int>(at.top() + points[i].y() * at.height()));
        const QRgb got = page.valid(p) ? page.pixel(p) : qRgb(255, 255, 255);
        if (!Near(got, view.quadrants[static_cast<std::size_t>(i)]))
            wrong += std::string(wrong.empty() ? "" : ", ") + names[i] + " is " +
                     QColor(got).name().toStdString() + ", not " +
                     Name(view.quadrants[static_cast<std::size_t>(i)]);
    }
    return wrong;
}

} // namespace orientationcards
