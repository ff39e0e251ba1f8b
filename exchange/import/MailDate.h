// ParseMailDate: the moment a message's Date field names (RFC 5322, with the obsolete forms a
// mailer may still write), as a date since 1904 in the local time zone, as every date of the
// project is kept.
//
//   ParseMailDate("Mon, 14 Dec 2026 18:30:00 +0100")   // 17:30 UTC, in local time
//   ParseMailDate("14 Dec 26 18:30 EST")                // a two-digit year, a zone by name
//
// The day of the week is optional and not checked; seconds are optional; a two-digit year below
// 50 is 20xx, one from 50 on 19xx, a three-digit one 1900 more. A zone is +hhmm or -hhmm, UT, GMT,
// Z or one of the North American names (EST .. PDT); any other name counts as UTC. kDateNotSet for
// a text that names no real moment, or one outside the dates a project can hold.
#pragma once

#include <cstdint>
#include <string_view>

uint32_t ParseMailDate(std::string_view text);
