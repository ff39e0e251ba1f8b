// The change log of a defect: a plain text that tells what an edit changed, for the "Defect
// Changed" notification. The defect window and the gateway take a copy of the defect
// (CDefectRecord::Clone) when an edit begins and, before they store the edited defect, ask for
// the text between the copy and the edited defect.
//
//   std::unique_ptr<CDefectRecord> before = defect.Clone();
//   ... the user edits defect ...
//   std::string changes;
//   if (BuildChangeHistory(document, *before, defect, changes)) {
//       ... changes fills the notification's %CHNG% placeholder ...
//   }
//
// Lines end with a single CR, as stored texts do; mail converts them where it sends them.
//
// Matching. A clone keeps the serials of its reported-by entries and events, so the two versions
// are matched item by item by serial: an item of both is changed, one of before only is deleted
// and one of after only is added. An entry or event that was re-created rather than edited has a
// new serial and shows as one deleted and one added item.
//
// The text, in this order (each value is the old one, then the new one):
//  1. One line per changed defect field: "Type: [old] to [new]" for type, priority, product,
//     component, reference, severity, entered by, date entered, summary and workaround. The
//     summary, the reference and the workaround compare without regard to case, so a change of
//     case alone gives no line; the date entered compares by day.
//  2. For each entry of before that after still has, a section "**** Changed reported by dated
//     <date> ****" listing what changed (date found, reporter, version found, description,
//     reproducibility, steps, other hardware, attachment count); nothing when nothing did. For
//     each entry gone, "**** Deleted reported by dated <date> ****" and the entry's plain text.
//  3. For each entry new in after, "**** Added reported by dated <date> ****" and its plain text.
//  4. "n name(s) added the notification list: " and the names of the users that came onto the
//     notification list, then the same with "removed" for those that left it.
//  5. For each event of before, in history order, a "**** Changed <kind> dated <date> ****"
//     section (date, user, notes, and the kind's own values) or a "**** Deleted ..." head with
//     the event's plain text; 6. for each event new in after, "**** Added ...".
//
// Values show as the rest of the system shows them: pick-list items and resolutions by name or
// "<not set>", people by display name (an event's missing user as an empty name, a missing
// entered-by as "Unknown"), dates in the short form of the locale or "<not set>", hours as a
// number of width 5 with two decimals and a point whatever the locale (none given shows as 0.00),
// flags as "Yes" or "No", a verification's result by its own text on either side.
//
// Only the GUI thread builds change logs.
#pragma once

#include <string>

class CDefectRecord;
class IDBDoc;

// Empties out, then writes into it the change log from before to after. document supplies the
// pick lists, the resolutions and the 'user' table; with a null document every name shows as not
// set or empty, and deleted or added events show their heads without their plain text. True when
// the log is not empty: false says the two versions are alike for the log.
bool BuildChangeHistory(IDBDoc* document, const CDefectRecord& before, const CDefectRecord& after,
                        std::string& out);
