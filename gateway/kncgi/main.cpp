// kncgi: one browser request, through the Common Gateway Interface.
#include <csignal>

#include "gateway/CgiContext.h"
#include "gateway/GatewayApp.h"

int main() {
    // A web server that stops reading must not end the program in the middle of its page; a write
    // then fails instead.
    signal(SIGPIPE, SIG_IGN);
    CProcessCgiContext process;
    CGatewayApp app;
    app.Run(process);
    return 0;
}
