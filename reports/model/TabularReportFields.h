// What the distribution and trend definitions share: the posted form values they take (dates,
// choices) and the period line of their descriptions.
#pragma once

#include <cstdint>
#include <string>

// A posted date (FROM, THRU) into date: an empty text unsets it (-1) and answers 3, as the
// filters' dates do, so that a form can clear a date; a text that is no date answers 2 and leaves
// date as it was; else 0.
int16_t SetPostedDate(const std::string& text, uint32_t& date);

// A posted choice: nothing for an empty text (3); else its leading decimal value, stored as 1
// when it lies outside first..last (0).
int16_t SetPostedChoice(const std::string& text, uint16_t last, uint16_t& choice);

// "from <date> to <date>", a date not set reading "first defect found" and "last defect found".
std::string DescribePeriod(uint32_t from, uint32_t thru);
