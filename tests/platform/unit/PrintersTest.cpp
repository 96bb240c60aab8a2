/*
 * Tests TPrinter against a fake print backend whose server lists named queues, each with a
 * capability record, and may name a default. The tests check that the printer list is the server's
 * queues followed by "Print to PDF", and how the starting index is chosen. They also check that
 * capabilities are asked of the backend once per printer and that a printer without an answer has
 * no device mode. Finally they cover how a device mode is read, edited, refused or reset through
 * GetPrinter and SetPrinter, and that orientation is stored in the device mode.
 */
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::FakeColorCaps;
using testsupport::FakeLaserCaps;
using testsupport::TFakePrintBackend;

namespace {

// Builds a backend that lists "Laser" and "Ink" in that order, with different fake capabilities,
// and names the given queue as the server's default; the tests pass "" when they want no default.
std::shared_ptr<TFakePrintBackend> TwoQueues(const std::string& defaultName) {
    auto backend = std::make_shared<TFakePrintBackend>();
    backend->List = {{"Laser", "Ink"}, defaultName};
    backend->Queues["Laser"] = FakeLaserCaps();
    backend->Queues["Ink"] = FakeColorCaps();
    return backend;
}

} // namespace

TEST(Printers, ListIsTheQueuesThenPdfWithTheServersDefault) {
    // With "Ink" as the default the starting index is 1, its place in the list.
    TPrinter printer(TwoQueues("Ink"));
    EXPECT_EQ(printer.Printers(), (std::vector<std::string>{"Laser", "Ink", "Print to PDF"}));
    EXPECT_EQ(printer.GetPrinterIndex(), 1);
    printer.SetPrinterIndex(0);
    // After 0 was chosen, -1 brings the selection back to the server's default, index 1.
    printer.SetPrinterIndex(-1);
    EXPECT_EQ(printer.GetPrinterIndex(), 1);
    // The list has three entries (0 to 2), so 3 is out of range; the throw must leave the
    // selection where it was.
    EXPECT_THROW(printer.SetPrinterIndex(3), EPrinter);
    EXPECT_EQ(printer.GetPrinterIndex(), 1);
}

TEST(Printers, WithoutServerOrDefaultPdfIsTheDefault) {
    // A backend with no queues and no default leaves only the PDF entry, which is selected and
    // reports colour capabilities of its own.
    TPrinter none(std::make_shared<TFakePrintBackend>());
    EXPECT_EQ(none.Printers(), (std::vector<std::string>{"Print to PDF"}));
    EXPECT_EQ(none.GetPrinterIndex(), 0);
    EXPECT_TRUE(none.IsPdfPrinter());
    ASSERT_NE(none.Capabilities(), nullptr);
    EXPECT_TRUE(none.Capabilities()->Color);

    TPrinter noDefault(TwoQueues(""));
    // Without a default the PDF entry is chosen, which sits at index 2 after the two queues.
    EXPECT_EQ(noDefault.GetPrinterIndex(), 2);
}

TEST(Printers, CapabilitiesAreAskedOncePerPrinter) {
    auto backend = TwoQueues("Laser");
    TPrinter printer(backend);
    // The indexes run 0,1,0,1,0, so Laser is selected three times and Ink twice; each backend
    // count of 1 shows the answers are cached per printer.
    for (int i = 0; i < 5; ++i) {
        printer.SetPrinterIndex(i % 2);
        printer.Capabilities();
        printer.DeviceCaps();
    }
    EXPECT_EQ(backend->Questions["Laser"], 1);
    EXPECT_EQ(backend->Questions["Ink"], 1);
}

TEST(Printers, APrinterThatDoesNotAnswerHasNoDeviceMode) {
    auto backend = TwoQueues("Laser");
    // "Ink" stays in the list but has no capabilities, so the fake cannot answer for it.
    backend->Queues.erase("Ink");
    TPrinter printer(backend);
    printer.SetPrinterIndex(1);
    EXPECT_EQ(printer.Capabilities(), nullptr);
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    EXPECT_EQ(device, "Ink");
    EXPECT_EQ(mode, nullptr);
    // Without a device mode no document can start, and the printer must not be left in the
    // printing state.
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    // Asked again only after a while, not at every question.
    printer.Capabilities();
    EXPECT_EQ(backend->Questions["Ink"], 1);
}

TEST(Printers, DeviceModeIsSharedEditedAndHandedBack) {
    TPrinter printer(TwoQueues("Laser"));
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(*mode, FakeLaserCaps().Defaults);
    // Edits the mode object itself and then hands it back, so the stored mode holds 4 copies.
    mode->dmCopies = 4;
    printer.SetPrinter(device, driver, port, mode);
    TDeviceModeHandle again;
    printer.GetPrinter(device, driver, port, again);
    EXPECT_EQ(again->dmCopies, 4);

    // A separate copy, so the refused value of 0 copies cannot reach the stored mode through the
    // handle, and the read at 94 shows only what SetPrinter kept.
    auto refused = std::make_shared<TDeviceMode>(*again);
    refused->dmCopies = 0;
    EXPECT_THROW(printer.SetPrinter(device, driver, port, refused), EPrinter);
    printer.GetPrinter(device, driver, port, again);
    EXPECT_EQ(again->dmCopies, 4);

    // A null mode resets the printer to its defaults, where the copy count is 1.
    printer.SetPrinter(device, driver, port, nullptr); // the printer's defaults
    printer.GetPrinter(device, driver, port, again);
    EXPECT_EQ(again->dmCopies, 1);

    // A device name alone selects that queue, here index 1; a name not in the list throws.
    printer.SetPrinter("Ink", "", "", nullptr); // selects by name
    EXPECT_EQ(printer.GetPrinterIndex(), 1);
    EXPECT_THROW(printer.SetPrinter("Gone", "", "", nullptr), EPrinter);
}

TEST(Printers, OrientationLivesInTheDeviceMode) {
    TPrinter printer(TwoQueues("Laser"));
    // Orientation is kept in the device mode, so it appears there with its field flag set, and the
    // device sizes follow it.
    printer.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer.GetOrientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer.DeviceCaps().PhysicalWidth, 7016);
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    EXPECT_EQ(mode->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_TRUE(mode->dmFields & DM_ORIENTATION);
}
