// The name of the machine the server runs on, as the main window's caption and the start-up line
// show it ("Korrin Web - Demo.knr at host:8099").
#pragma once

#include <string>

namespace platform {

// The machine's host name (gethostname); "localhost" when the system gives none.
std::string HostName();

}  // namespace platform
