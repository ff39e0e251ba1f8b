// Release notes: the texts entered with the "Release Fix or Feature" event of each defect,
// gathered by version and written as plain text with CR LF line ends.
//
//   ReleaseNotesOptions options;              // the program keeps one block for every run
//   options.fromVersion = "1.0";
//   options.throughVersion = "1.9";
//   CMemoryFile notes;
//   WriteReleaseNotes(document, options, notes, document.GetCurrentUserId());
//
// Which events. Every release-notes event of every defect that is not marked deleted and that the
// user may see (the user's limitation to own defects and the group's defect-security filter, as
// the defect list applies them), in defect-table order and then history order. With a from or a
// through version an event is kept when its version lies in that range; with neither, when it
// has notes. A product id keeps only the defects of that product; a filter id that names a
// filter keeps only the defects that pass it for the user.
//
// Versions are texts: they compare without ASCII case, never as numbers, so "1.10" sorts before
// "1.9" and a range from 1.10 through 1.9 holds 1.2 but not 2.0. Events of equal versions keep
// the order in which they were gathered.
//
// The text. A heading "version <v>" over a line of 14 hyphens opens each version; the first
// heading stands at the very start, every later one follows an empty line. An empty version that
// follows another gets the heading "version ?.?.?"; empty versions at the very start get none.
// Each note is the prefix, then its text with every line end made CR LF, and ends in exactly one
// CR LF whatever line end it was entered with. With the blank-line option an empty line follows
// every event, with notes or without. No matching event writes nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/containers/KeyComparator.h"

class CRecord;
class CReleaseNotesEvent;
class IDBDoc;

// The choices of one run of the command. The program keeps one block for all runs (it is neither
// stored in the project nor in the registry), starting from these defaults.
struct ReleaseNotesOptions {
    // The most bytes each of the three texts keeps (cut at a character boundary).
    static constexpr size_t kTextLimit = 31;

    std::string fromVersion;
    std::string throughVersion;
    std::string notePrefix = "- ";
    // Take only the defects selected in the defect list window.
    uint8_t selectedOnly = 0;
    // An empty line after every event.
    uint8_t blankLine = 0;
    // The filter to apply; 0 none.
    int32_t filterId = 0;
    // Versions from newest to oldest.
    uint8_t newestFirst = 0;
    // The product item ('prod') to restrict to; 0 every product.
    int32_t productId = 0;

    bool operator==(const ReleaseNotesOptions&) const = default;
};

// Orders release-notes events by their version texts without ASCII case: ascending, or
// descending with newestFirst. As a comparator of a dynamic array its elements are
// `const CReleaseNotesEvent*`.
class CReleaseNotesComparator : public CKeyComparator {
public:
    explicit CReleaseNotesComparator(bool newestFirst) : newestFirst_(newestFirst) {}

    int Compare(const void* a, const void* b, uint32_t lengthA, uint32_t lengthB) const override;
    // -1, 0 or 1 as a's version sorts before, with or after b's in this comparator's direction.
    int CompareEvents(const CReleaseNotesEvent& a, const CReleaseNotesEvent& b) const;
    // For sorting algorithms: a belongs strictly before b.
    bool operator()(const CReleaseNotesEvent* a, const CReleaseNotesEvent* b) const {
        return CompareEvents(*a, *b) < 0;
    }

    bool NewestFirst() const { return newestFirst_; }

private:
    bool newestFirst_;
};

// Writes the release notes of document into file at its position (see the top of this file).
// userId is the person whose view of the defects counts (0: nobody logged in, every defect).
// With options.selectedOnly and a selection (the defects selected in the defect list window, in
// list order) only those defects are looked at, in that order; without a selection the option
// changes nothing. Throws what the file throws.
void WriteReleaseNotes(IDBDoc& document, const ReleaseNotesOptions& options, CFileStream& file,
                       uint32_t userId, const std::vector<CRecord*>* selection = nullptr);
