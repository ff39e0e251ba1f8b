// Line ends of multi-line texts. A text stored in a record ends each line with a single carriage
// return (CR, 13); edit controls, plain-text output and mail want CR LF. Texts are converted at
// that edge, in place.
#pragma once

#include <string>

// Every CR that no LF follows becomes CR LF; CR LF pairs and all other characters stay.
void ConvertCRToCRLF(std::string& text);

// Every CR LF pair becomes a single CR; a lone CR or LF and all other characters stay.
void ConvertCRLFToCR(std::string& text);
// The same on a terminated text, in place (the text can only shrink). Nothing for null.
void ConvertCRLFToCR(char* text);

// Every CR LF pair and every lone LF becomes a single CR; a lone CR and all other characters stay.
// For texts that arrive from outside (a browser form sends CR LF, other clients a bare LF) before
// they are stored.
void ConvertLineEndsToCR(std::string& text);
