// MakeDemoProject: a new project file to try the system with, made by the project document's own
// code, so that it holds exactly what a project made and worked on in the program holds.
//
//   std::string error;
//   if (!MakeDemoProject("/home/ann/Demo.knr", &error)) {
//       std::fprintf(stderr, "%s\n", error.c_str());
//   }
//
// What it holds. A secured (multi-user) project as CDBDoc::CreateProject makes one, with its
// pick lists, then:
//   users   "demo" (password "demo"), the administrator the creation made, in the group
//           "Administration"; "alice" and "bob" (passwords "alice" and "bob") in a new group
//           "Developers" that takes no right away, with the Internet addresses
//           "alice@demo.example" and "bob@demo.example". Each user's first name is the login
//           name; no last name.
//   customer "Carla Reyes" of "Harbour Freight Lines" ("carla@harbour.example"): in the same
//           table as the users, with no group, login name or password.
//   filters "Open defects", demo's and public, and "Mine", bob's and private: only bob sees it.
//   defects six, numbered 1 to 6 by the project's defect-number counter, classified by the new
//           project's own pick-list items (the product is the one the creation made), with
//           reported-by entries and histories that leave them in different states:
//             1  open, assigned to bob
//             2  open, assigned to alice, estimated and commented
//             3  fixed by alice
//             4  fixed by bob and passed verification
//             5  fixed, verified and closed
//             6  fixed, closed, re-opened and assigned to bob again
//           The dates lie in the last two weeks before now.
//
// Nobody stays logged in: the file's user block is empty afterwards, so anyone of the three can
// log in at once.
//
// Failure. Nothing is ever written over: any file (or link) at path is refused and left alone.
// A failure after the file was made removes it, provided it is still the file this call made, so
// that no half-filled demo is left behind. Either way the answer is false and error (when given)
// says what went wrong, naming the path.
#pragma once

#include <cstdint>
#include <string>

class CDBDoc;

bool MakeDemoProject(const std::string& path, std::string* error = nullptr);

// The filling alone, for makers of projects that hold the demo and more (MakeFilledProject's fill,
// tools/demo/ProjectMaker.h): the document's freshly created secured project, its administrator
// logged in, at the time now. Throws ProjectFillFailure.
void FillDemoProject(CDBDoc& document, uint32_t now);
// The least number of days after 1904 the clock must show for the demo's dates.
inline constexpr uint32_t kDemoEarliestDays = 15;
