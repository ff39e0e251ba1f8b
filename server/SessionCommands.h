// The commands that open, use and close a web session without editing a record: Login,
// DefectStatus, UseFilter, Logout, DefectIDToRecordID, LoadEditPrefs, SaveEditPrefs and
// GetListPermissions. Their requests and replies are those of wire/SessionMessages.h.
//
// Each runs in the request frame of GatewayConnection.h: it answers status 0 and its reply, or
// throws the status of its failure, which is the whole reply. The exceptions to that frame are
// named with each command: DefectStatus answers a field that cannot be received with
// wire::WireStatus::MissingParameters, and the two preference commands answer it with
// wire::WireStatus::NetworkError, where every other command ends without a reply.
//
// The session check of the commands that carry a cookie: with no project open they answer
// wire::WireStatus::DatabaseNotOpen, for a cookie that names no live session
// wire::WireStatus::NotLoggedIn (RequireWebSession). Only UseFilter counts as the session's
// activity; the others leave the idle clock alone.
//
// Changes to the user record. UseFilter and SaveEditPrefs store the session user's record before
// they answer: when the store fails, the record and the session are put back as they were and
// the answer is wire::WireStatus::DatabaseError; when it succeeds, the other stations of a
// multi-user project are told once that the user record changed.
#pragma once

class CGatewaySocket;

// Login: the project name (not compared: there is one open project), the user name and the
// password. Answers the cookie of a new session; for a user who already has a web session, that
// session's cookie (its activity untouched). An empty or unknown name answers UnknownUserName, a
// wrong password WrongPassword (passwords compare without regard to letter case), a user logged
// in to the project file elsewhere without a web session AlreadyLoggedIn, and a project with no
// user table or no session number left OtherError.
void LoginCommand(CGatewaySocket& socket);

// DefectStatus, which needs no session: the project file's path, a user's name and password and
// a defect number. Answers the defect's status text and workaround. Every failure is answered:
// MissingParameters for a field not received, DatabaseNotOpen when the path does not name the
// open project's file (IShell::FindOpenProject), UnknownUserName for an empty or unknown name,
// WrongPassword, SecurityError when the user may not view defects, and RecordNotFound for the
// number 0, a number no live defect has, or a defect the user's group hides from the user.
void DefectStatusCommand(CGatewaySocket& socket);

// UseFilter: the cookie and a filter id. The session's defect filter becomes that filter (0, or
// an id that names no live filter, clears it) and the defect list is built again; the id is
// stored in the user's list settings. A filter the user is not offered answers SecurityError.
void UseFilterCommand(CGatewaySocket& socket);

// Logout: the cookie. Ends the session as the idle check does.
void LogoutCommand(CGatewaySocket& socket);

// DefectIDToRecordID: the cookie and a defect number. Answers the record id of the first live
// defect in table order with that number. SecurityError without a right to the defect list;
// RecordNotFound for the number 0, for a number no live defect has, and for a defect the user's
// group hides from the user (the session's own filter does not count).
void DefectIDToRecordIDCommand(CGatewaySocket& socket);

// LoadEditPrefs: the cookie. Answers the list permission mask, the password (always empty: a
// password is never sent back), the rows per page, the notification flags and the filters the
// user is offered with the user's default filter selected. UnknownUserName when the user record
// is gone; NetworkError, sent, for a cookie that cannot be received.
void LoadEditPrefsCommand(CGatewaySocket& socket);

// SaveEditPrefs: the cookie, then the password, the rows per page, the notification flags and
// the default filter id. An empty password keeps the stored one; line ends are made single CRs
// first; a password over 32 bytes, or one the user record refuses, answers InvalidParameters.
// Rows per page 0xFFFF keep the stored value. Only the four mail flags (0x1 to 0x8) are
// replaced; the others keep their values. The default filter is checked as UseFilter checks its
// filter: an id that names no live filter is stored as 0, except 0xFFFFFFFF, which the gateway
// sends for a form without a filter choice and which is stored as it is.
// UnknownUserName when the user record is gone; NetworkError, sent, for a field that cannot be
// received, with nothing changed.
void SaveEditPrefsCommand(CGatewaySocket& socket);

// GetListPermissions: the cookie. The reply is the session's u16 list permission mask alone,
// without a status byte; its failures are the one status byte as usual. The gateway also uses it
// as its cheapest probe of whether the server is up and serving.
void GetListPermissionsCommand(CGatewaySocket& socket);
