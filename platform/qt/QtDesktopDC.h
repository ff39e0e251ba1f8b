// The device contexts the desktop hands out for the screen and the printer.
//
//   std::unique_ptr<platform::CDeviceContext> screen = platform::CreateScreenDC();
//
//   std::unique_ptr<platform::CDeviceContext> dc;
//   if (platform::GetPrinterDC(dc, app.Printer(), -1)) ... lay out for app.Printer(), print ...
//
// Both contexts count twips, as every CDeviceContext does, and a font measures the same in twips
// on every device, so the screen's and the printer's contexts measure alike: each is a measuring
// QtDeviceContext. What differs between the devices is their page, which the caller reads from
// the QPrinter itself (resolution, page and paintable rectangles, orientation); drawing on the
// printer is a QtDeviceContext over a QPainter begun on it, which starts the print job.
//
// Qt's fonts need a QGuiApplication, and its GUI thread.
#pragma once

#include <memory>

#include "platform/DeviceContext.h"

class QPrinter;

namespace platform {

// A new context that measures text as the screen shows it; the caller owns it.
std::unique_ptr<CDeviceContext> CreateScreenDC();

// Whether printer can print now: a printer the system knows of is selected, or output goes to a
// PDF file and a file has been chosen. printer is the application's one, which its print setup
// and print dialogs change.
bool HasUsablePrinter(const QPrinter& printer);

// When printer can print, sets its orientation (-1 leaves it, 0 portrait, any other value
// landscape), gives dc a new context for laying out for it and answers true. Otherwise answers
// false and leaves printer as it was, dc empty.
bool GetPrinterDC(std::unique_ptr<CDeviceContext>& dc, QPrinter& printer, int orientation);

}  // namespace platform
