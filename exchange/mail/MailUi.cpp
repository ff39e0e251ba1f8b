/*
 * Answers mail prompts without waiting, by writing their text to standard error and stopping.
 */
#include "exchange/mail/MailUi.h"

#include <cstdio>

int HeadlessMailUi::MailErrorPrompt(std::string_view text, bool, bool, bool) {
    Alert(text);
    return kMailStopSending;
}

void HeadlessMailUi::Alert(std::string_view text) {
    // The precision bounds the output, since a string_view need not end in a null.
    std::fprintf(stderr, "Mail Error: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}
