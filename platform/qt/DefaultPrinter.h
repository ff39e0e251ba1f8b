// The default printer for the machine info (platform/MachineInfo.h), from Qt's printer system.
//
//   platform::InstallQtDefaultPrinter();     // at start-up, once a QApplication stands
//   ...
//   platform::SetDefaultPrinterSource({});   // before the application goes
#pragma once

namespace platform {

// Makes Qt Print Support's default printer name the Linux machine info's default printer.
void InstallQtDefaultPrinter();

}  // namespace platform
