/*
 * Registers a callback that asks Qt for the default printer's name whenever it runs.
 */
#include "platform/qt/DefaultPrinter.h"

#include <QPrinterInfo>

#include "platform/MachineInfo.h"

namespace platform {

void InstallQtDefaultPrinter() {
    SetDefaultPrinterSource([] { return QPrinterInfo::defaultPrinterName().toStdString(); });
}

}  // namespace platform
