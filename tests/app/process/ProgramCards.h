#pragma once
// A small deck for the program runs: three pictures of one colour each and a
// project that prints them on the default business card stock (2 x 5 cards of
// 3.5 x 2 in on Letter, the first 0.75 in from the left and 0.5 in from the top).

#include "tests/app/process/ProgramRun.h"
#include "tests/support/PdfPages.h"

#include <QColor>
#include <QImage>

#include <array>
#include <string>
#include <vector>

namespace processtest {

// The index of the colour of palette nearest to c, -2 when none is nearer
// than the square root of limit (a sum of squared channel differences).
inline int NearestColour(const QColor& c, const std::vector<QColor>& palette, int limit) {
    int best = -2, bestDistance = limit;
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const QColor& d = palette[static_cast<std::size_t>(i)];
        const int distance = (c.red() - d.red()) * (c.red() - d.red()) +
                             (c.green() - d.green()) * (c.green() - d.green()) +
                             (c.blue() - d.blue()) * (c.blue() - d.blue());
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

inline const std::array<QColor, 3> DeckColours{QColor(220, 30, 30), QColor(30, 180, 40), QColor(40, 60, 220)};

// A project printing the pictures, in this order, on the card stock named, to the printer; its path.
inline fs::path WriteProject(const TInstallation& installation, const std::string& name,
                             const std::string& stock, const std::vector<fs::path>& pictures,
                             const std::string& printer) {
    std::string lines;
    for (const fs::path& picture : pictures)
        lines += picture.string() + "$0D$0A";
    const fs::path project = installation / name;
    testsupport::WriteFile(project, "[XCM_Project]\r\n"
                                    "ComboBoxCardStockTemplate.Text=\"" +
                                        stock +
                                        "\"\r\n"
                                        "ZQSpinEditCopies.Value=1.0\r\n"
                                        "CheckBoxPrintAsOneJob.Checked=\"True\"\r\n"
                                        "CheckBoxCopiesAsJobs.Checked=\"False\"\r\n"
                                        "RichEditImageFilesStart.Lines=text:\"" +
                                        lines +
                                        "\"\r\n"
                                        "ComboBoxPrinterList.Text=\"" +
                                        printer + "\"\r\n");
    return project;
}

// Writes the pictures and a project naming them and the printer; the project's path.
// Copies share their sheets, so a run with "-count 2" is one job with every picture twice.
inline fs::path WriteDeckProject(const TInstallation& installation, const std::string& printer) {
    std::vector<fs::path> pictures;
    for (std::size_t i = 0; i < DeckColours.size(); ++i) {
        QImage picture(300, 200, QImage::Format_RGB888);
        picture.fill(DeckColours[i]);
        pictures.push_back(installation / ("picture" + std::to_string(i) + ".png"));
        picture.save(QString::fromStdString(pictures.back().string()), "PNG");
    }
    return WriteProject(installation, "Deck.ini", "Business Cards 2 x 5 - Letter", pictures, printer);
}

// The colour at the centre of each of the ten cards of the first page, as the
// index of the deck colour it is near, -1 for white (a blank card), -2 for
// anything else.
inline std::vector<int> CardColoursOnFirstPage(const fs::path& pdf) {
    const int ppi = 30;
    const QImage page = testsupport::RenderPdfPage(pdf, 1, ppi);
    std::vector<int> cards;
    if (page.isNull())
        return cards;
    for (int slot = 0; slot < 10; ++slot) {
        const double x = 0.75 + (slot % 2) * 3.5 + 1.75, y = 0.5 + (slot / 2) * 2.0 + 1.0;
        const QColor c = page.pixelColor(static_cast<int>(x * ppi), static_cast<int>(y * ppi));
        if (c.red() > 235 && c.green() > 235 && c.blue() > 235) {
            cards.push_back(-1);
            continue;
        }
        cards.push_back(
            NearestColour(c, std::vector<QColor>(DeckColours.begin(), DeckColours.end()), 3 * 60 * 60));
    }
    return cards;
}

// Every picture twice, in list order, then blank cards.
inline const std::vector<int> EveryPictureTwice{0, 1, 2, 0, 1, 2, -1, -1, -1, -1};

} // namespace processtest
