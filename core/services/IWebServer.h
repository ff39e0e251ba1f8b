// The web request server as the application and the project document see it: the listening
// socket of the gateway, the web sessions of browser users, and the Active Users dialog.
//
// Everything here runs on the GUI thread: gateway requests are served one at a time between
// window messages, so a session never sees a half-applied change notice.
#pragma once

#include <cstdint>
#include <memory>

class CDBDoc;
class CRecord;

// The listening socket for gateway connections. The application makes one at start-up, whether
// or not a project is open, and destroys it at exit. While it listens, each accepted connection
// is served on the GUI thread: exactly one gateway command is run against the open project (a
// request with no project open gets the request server's own error status) and the connection
// is closed.
//
// Failures are answered as Windows Sockets error codes, because that is what the start-up
// messages are keyed by: 10048 when the port is taken, 10024 when no descriptor is left, and so
// on. 0 is success.
class IGatewayListener {
public:
    // Closes the socket when it is open.
    virtual ~IGatewayListener() = default;

    // Makes a stream socket bound to port on every local address. A port in use by another
    // program fails here (binding is part of creating), with 10048.
    virtual int Create(uint16_t port) = 0;
    // Starts listening with that backlog (start-up passes 5) and serving connections.
    virtual int Listen(int backlog) = 0;
    // Stops listening and closes the socket; nothing when it is not open.
    virtual void Close() = 0;
};

// A browser user's session on the open project. The project document keeps its sessions in one
// array, owns them and deletes them; it tells every session, first to last, of each record that
// was added, changed or deleted in one of the tables 'dfct', 'user', 'cust', 'ugrp', 'scfg',
// 'dflt', 'rprt' and 'task' (users and customers under 'user' or 'cust' by the record's customer
// flag), after the record store has been updated.
//
// A session enters its user in the project file's user block when it is made. Its destructor
// releases the record it holds open with that record's lock, frees its cached lists and removes
// its user from the user block only when its own registration succeeded: a user who was already
// registered (logged in at a desktop, or by another station) stays registered. The record
// store's own current user is the same before and after either call.
//
// Idle sessions. The project document's ExpireIdleSessions walks its sessions from the last to
// the first and ends each that has been idle longer than the session timeout, counted on the
// document clock's ticks from GetLastActivityTicks (a session idle exactly the timeout is kept):
// the user's record, when it exists, gets its last log-out time stamped and stored
// (CUserRecord::StampLastLogout), the session leaves the array, SaveUserRecord runs, and the
// session is deleted; afterwards the next check is due in 60 seconds. The document runs the check
// on every one-second tick while a project is open, whether or not its periodic-work flag is set,
// so sessions expire in a project that has no scheduled checks too.
class IWebSession {
public:
    virtual ~IWebSession() = default;

    // The record id of the session's user.
    virtual uint32_t GetUserId() const = 0;
    // The document clock's Ticks() when the session's last request came. Idleness is measured on
    // that monotonic clock, so a change of the wall clock or of daylight saving time neither
    // expires every session nor keeps one alive; the value is never stored or shown.
    virtual uint64_t GetLastActivityTicks() const = 0;

    // A record was just stored in its table (which already holds it). The session puts it into
    // its cached list of that table when the user may see it there, at its sorted place; a list
    // not built yet stays so, and holds the record once it is built. A defect is also offered to
    // the session's to-do list.
    virtual void OnRecordAdded(uint32_t tableCode, CRecord* record) = 0;
    // A stored record changed. The session brings its cached list of that table up to date (a
    // defect is tested again, a deleted one leaves; a change to the user's own group reloads the
    // rights). It posts no inter-user message: the code that stored the change posts 1002 once,
    // however many sessions are open.
    virtual void OnRecordChanged(uint32_t tableCode, CRecord* record) = 0;
    // A record is being deleted (still alive, already out of its table). The session drops it
    // from its cached list of that table, and a defect's mirror item from its to-do list.
    virtual void OnRecordDeleted(uint32_t tableCode, CRecord* record) = 0;

    // Stores the session user's record through the user table. True when the store answered 0;
    // false when it failed or the user record is gone. The document calls it for every session
    // before deleting it when the project closes.
    virtual bool SaveUserRecord() = 0;

    // True once a change notice has left the session nothing to serve (its user was deleted):
    // the document ends it as the idle check does, after the notice has reached every session.
    virtual bool WantsToEnd() const { return false; }
};

// The request server's entry points for the application and the project document.
class IWebServer {
public:
    virtual ~IWebServer() = default;

    // A new listening socket, not yet created; the caller owns it.
    virtual std::unique_ptr<IGatewayListener> CreateListener() = 0;
    // Shows the Active Users dialog for the project, modally: the users of the project file's
    // user block, web sessions marked " (web)", with a button that ends the selected web session.
    virtual void RunActiveUsersDialog(CDBDoc& document) = 0;
};
